// The shell extension's registrations, removed before the main program registers it again (and
// when the user turns the extension off).
#pragma once

// Deletes the product's shell-extension trees under HKEY_CLASSES_ROOT. Every tree is tried; one
// that is missing or cannot be deleted is passed over.
void RemoveShellExtensionRegistrations();
