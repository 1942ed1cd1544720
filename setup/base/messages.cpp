// The message catalogue: numbered texts from the string table of the installer's module.
//
// LoadMessage joins "!" continuation entries and hands out one of three rotating result
// buffers, so that up to three texts can be in use at once; the fourth call reuses the first.
// ShowMessage formats a plain entry with the caller's arguments under the setup caption.
#include "setup/base/messages.h"

#include <stdarg.h>
#include "setup/setup_context.h"

namespace {

constexpr int kMessageLimit = 512;  // characters of a whole message, chains joined
constexpr int kPieceRoom = 514;     // one entry as loaded, "!" included
constexpr int kFormatRoom = 512;    // ShowMessage: the loaded text
constexpr int kOutputRoom = 1024;   // ShowMessage: the formatted text (wvsprintfA's own limit)

// LoadMessage's state, for the whole run.
struct MessageState {
  char Results[3][kMessageLimit + 1];  // the three result buffers
  int Rotation;                        // buffer of the next call: 0, 1, 2, 0, ...
};
MessageState Messages;

MessageBoxHook TestHook;  // when set, receives every box of this module instead of MessageBoxA

int ShowBox(HWND owner, const char* text, const char* caption, UINT style) {
  if (TestHook) return TestHook(owner, text, caption, style);
  return MessageBoxA(owner, text, caption, style);
}

// Shows one of the two internal-error texts with the id that failed: no owner, no caption.
void ShowInternalError(const char* format, UINT id) {
  char text[80];
  wsprintfA(text, format, static_cast<int>(id));
  ShowBox(nullptr, text, nullptr, MB_ICONERROR);
}

}  // namespace

void SetMessageBoxHook(MessageBoxHook hook) { TestHook = hook; }

// Returns entry `id` with every "!" continuation appended (the "!" dropped). A missing or empty
// entry, or a chain that would pass 512 characters, shows an internal-error box and returns
// what was gathered before it. The text stays valid until the third following call.
const char* LoadMessage(UINT id) {
  char* result = Messages.Results[Messages.Rotation];
  Messages.Rotation = (Messages.Rotation + 1) % 3;
  result[0] = '\0';
  int length = 0;
  char piece[kPieceRoom];
  for (;;) {
    int pieceLength = LoadStringA(Setup.Instance, id, piece, kPieceRoom);
    if (pieceLength <= 0) {
      ShowInternalError("Internal error: string resource not found: %d", id);
      return result;
    }
    if (length + pieceLength > kMessageLimit) {
      ShowInternalError("Internal error: string resource too long: %d", id);
      return result;
    }
    if (piece[0] != '!') {
      lstrcpyA(result + length, piece);
      return result;
    }
    lstrcpyA(result + length, piece + 1);
    length += pieceLength - 1;
    ++id;
  }
}

// Loads entry `id` plainly (a leading "!" would stay), formats it with the arguments and shows
// it under Caption with `style`; returns the box's answer. An id without an entry shows an
// empty text.
int ShowMessage(HWND owner, UINT id, UINT style, ...) {
  char format[kFormatRoom];
  char output[kOutputRoom + 1];
  if (LoadStringA(Setup.Instance, id, format, kFormatRoom) <= 0) format[0] = '\0';
  va_list arguments;
  va_start(arguments, style);
  wvsprintfA(output, format, arguments);
  va_end(arguments);
  return ShowBox(owner, output, Setup.Caption, style);
}
