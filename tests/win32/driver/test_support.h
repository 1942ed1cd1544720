// Helpers of the progress tests: recorded message boxes, a scratch folder, small files.
#pragma once
#include <string>
#include <vector>
#include <windows.h>

#include "setup/base/messages.h"

// One message box that the code under test asked for.
struct RecordedBox {
  HWND owner;
  // Text and caption are copies, so a test can check them after the caller's buffers are gone.
  std::string text;
  std::string caption;
  UINT style;
};

// Takes this module's message boxes while it lives: records each and answers it with the next
// of `answers` (IDOK once they run out).
class BoxRecorder {
 public:
  explicit BoxRecorder(std::vector<int> answers = {}) {
    // Set before the hook, and cleared after it in the destructor, so that Take finds a recorder.
    // Keep one alive at a time: the end of a second one would remove the hook from the first.
    Current() = this;
    answers_ = std::move(answers);
    SetMessageBoxHook(&BoxRecorder::Take);
  }
  ~BoxRecorder() {
    SetMessageBoxHook(nullptr);
    Current() = nullptr;
  }
  BoxRecorder(const BoxRecorder&) = delete;
  BoxRecorder& operator=(const BoxRecorder&) = delete;
  const std::vector<RecordedBox>& boxes() const { return boxes_; }

 private:
  // The hook gets no object argument, so the static Take reaches the live recorder through this
  // pointer. It is returned by reference so that the constructor and destructor can set it.
  static BoxRecorder*& Current() {
    static BoxRecorder* current = nullptr;
    return current;
  }
  static int Take(HWND owner, const char* text, const char* caption, UINT style) {
    BoxRecorder* self = Current();
    // A null text or caption is kept as "", since a std::string cannot be built from null.
    self->boxes_.push_back({owner, text ? text : "", caption ? caption : "", style});
    if (self->next_ < self->answers_.size()) return self->answers_[self->next_++];
    return IDOK;
  }
  std::vector<int> answers_;
  size_t next_ = 0;
  std::vector<RecordedBox> boxes_;
};

// A fresh folder under the temporary folder, emptied and removed at the end (one level deep).
class ScratchFolder {
 public:
  explicit ScratchFolder(const char* name) {
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    // GetTempPathA ends its result with a backslash; the process id keeps simultaneous runs apart.
    path_ = std::string(temp) + name + "-" + std::to_string(GetCurrentProcessId());
    // Clears what an earlier process with the same id may have left.
    Remove();
    CreateDirectoryA(path_.c_str(), nullptr);
  }
  ~ScratchFolder() { Remove(); }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  // The folder with a trailing backslash, and a file in it.
  std::string dir() const { return path_ + "\\"; }
  std::string file(const std::string& name) const { return dir() + name; }

 private:
  void Remove() {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((path_ + "\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
      do {
        std::string entry = path_ + "\\" + found.cFileName;
        // DeleteFileA fails on a read-only file, so that attribute is cleared first. The folder
        // check below uses the attributes the search returned.
        SetFileAttributesA(entry.c_str(), FILE_ATTRIBUTE_NORMAL);
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
          // Skips "." and ".."; RemoveDirectoryA removes only an empty folder, hence the one
          // level.
          if (found.cFileName[0] != '.') RemoveDirectoryA(entry.c_str());
        } else {
          DeleteFileA(entry.c_str());
        }
      } while (FindNextFileA(search, &found));
      // An open search would keep the folder from going away.
      FindClose(search);
    }
    RemoveDirectoryA(path_.c_str());
  }
  std::string path_;
};

// Byte i is the low 8 bits of i * 7 + i / 251. The first term alone would repeat every 256 bytes;
// with the second, byte 256 is 1793 mod 256 = 1 while byte 0 is 0.
inline std::string PatternBytes(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 + i / 251);
  return bytes;
}

// Replaces an existing file's content; a partial write counts as failure.
inline bool WriteBytes(const std::string& path, const std::string& bytes) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  BOOL ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
  return ok && written == bytes.size();
}

// A file that cannot be opened for whatever reason gives "<missing>", an empty one "".
inline std::string ReadBytes(const std::string& path) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "<missing>";
  std::string bytes;
  char piece[4096];
  DWORD got = 0;
  while (ReadFile(file, piece, sizeof piece, &got, nullptr) && got) bytes.append(piece, got);
  CloseHandle(file);
  return bytes;
}

// True for a folder too.
inline bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// A file time from a calendar date, UTC.
inline FILETIME TimeOf(WORD year, WORD month, WORD day, WORD hour, WORD minute, WORD second) {
  SYSTEMTIME system = {};
  system.wYear = year;
  system.wMonth = month;
  system.wDay = day;
  system.wHour = hour;
  system.wMinute = minute;
  system.wSecond = second;
  FILETIME time;
  SystemTimeToFileTime(&system, &time);
  return time;
}

inline bool SetWriteTime(const std::string& path, const FILETIME& time) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  // The null arguments leave the creation and access times as they are.
  BOOL ok = SetFileTime(file, nullptr, nullptr, &time);
  CloseHandle(file);
  return ok;
}

// Creation and last-write time of a file.
struct FileTimes {
  FILETIME creation, write;
};
// Takes the times from the search result without opening the file. If nothing is found both stay
// zero, so two missing files compare as equal.
inline FileTimes TimesOf(const std::string& path) {
  FileTimes times = {};
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(path.c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    times.creation = found.ftCreationTime;
    times.write = found.ftLastWriteTime;
    FindClose(search);
  }
  return times;
}
inline bool SameTime(const FILETIME& a, const FILETIME& b) {
  return a.dwLowDateTime == b.dwLowDateTime && a.dwHighDateTime == b.dwHighDateTime;
}
