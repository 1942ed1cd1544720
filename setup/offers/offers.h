// Partner offers shown after the folder is accepted.
//
// Results in the offers: yes/no answers are BOOL, as the eligibility checks and their export
// give them to other programs; outcomes of more than two kinds are named enums (OfferStepResult,
// PartnerOutcome).
#pragma once
#include <windows.h>

// Results of OfferStep.
enum OfferStepResult {
  OFFER_STEP_GO_ON = 1,      // nothing offered, or the choice carried out
  OFFER_STEP_CANCELLED = 2,  // the user cancelled the offer, or a partner installer is not the
                             // medium's own: the run ends
};

// Runs the whole offer: the eligibility tests, the offer dialog, the chosen partner installers
// and the closing notice. Reads Setup.Instance, Setup.IsWindowsNT and Setup.CurrentCursor.
OfferStepResult OfferStep();

// Whether Google Desktop Search may be offered: 1 when the system is suitable, the user is an
// administrator and Desktop Search is not installed yet, else 0. When reasons is not null it
// receives the GDS_* bits (eligibility.h), 0 when the answer is 1.
// Exported from SETUP.exe under this plain name as ordinal 1 (setup.def). Standard call: the
// callee pops its one 4-byte argument, as for every Windows export looked up by GetProcAddress.
extern "C" int __stdcall GDSCompatibilityCheck(DWORD* reasons);
