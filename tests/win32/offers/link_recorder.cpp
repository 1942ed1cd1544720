// Stands in for whatever a link opens: appends its command line and a line break to the file
// named by the environment variable OFFERS_LINK_LOG, and ends.
#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  char log[MAX_PATH];
  if (!GetEnvironmentVariableA("OFFERS_LINK_LOG", log, MAX_PATH)) return 1;
  for (int attempt = 0; attempt < 100; ++attempt) {
    HANDLE file = CreateFileA(log, FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, 0, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      const char* line = GetCommandLineA();
      DWORD written = 0;
      SetFilePointer(file, 0, nullptr, FILE_END);
      WriteFile(file, line, lstrlenA(line), &written, nullptr);
      WriteFile(file, "\r\n", 2, &written, nullptr);
      CloseHandle(file);
      return 0;
    }
    Sleep(20);
  }
  return 1;
}
