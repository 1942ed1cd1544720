// Window helpers of the installer's dialogs and long steps: centring, and the one drain of the
// thread's message queue.
#pragma once
#include <windows.h>

// Top-left corner that centres a window of the given size on a screen of the given size,
// each halved with truncation toward zero (negative when the window is the larger).
void CenterPosition(int screenWidth, int screenHeight, int windowWidth, int windowHeight, int* x, int* y);
// Moves `window` to the centre of the primary display, keeping its size and Z order.
void CenterWindow(HWND window);

// A window's procedure, read and replaced for subclassing (the links, the offer pictures).
inline WNDPROC GetWindowProc(HWND window) { return reinterpret_cast<WNDPROC>(GetWindowLongA(window, GWL_WNDPROC)); }
inline void SetWindowProc(HWND window, WNDPROC proc) {
  SetWindowLongA(window, GWL_WNDPROC, static_cast<LONG>(reinterpret_cast<LONG_PTR>(proc)));
}

// How DrainMessageQueue hands messages on: the waits of the checks and the handover take no
// typing and only dispatch; the loose-file copy also translates keys (its progress window has a
// Cancel button that takes Space and Enter).
enum QueueDrain { DRAIN_DISPATCH_ONLY, DRAIN_TRANSLATE_KEYS };

// Hands every message waiting in this thread's queue to its window procedure, so that the
// windows stay painted and answer while a long step polls or copies.
void DrainMessageQueue(QueueDrain drain);
