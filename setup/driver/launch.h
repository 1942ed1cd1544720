// The last step of a run: the installed main program finishes the installation on its own.
#pragma once

// Starts KAVRIN32.EXE from the install folder with its "/install" command line.
void LaunchMainProgram();
