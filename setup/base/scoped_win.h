// Thin owners of Windows handles: each holds one handle, releases it when it goes out of scope,
// and cannot be copied. Where a step releases a handle itself (Close, Reset), the owner is then
// empty, so no path releases it twice and every other way out releases it too.
// Header-only and free of the C++ run-time library, so that the stub DLL can use it as well.
#pragma once
#include <windows.h>

// An open registry key (RegOpenKeyExA, RegCreateKeyExA).
class RegistryKey {
 public:
  RegistryKey() = default;
  ~RegistryKey() { Close(); }
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;
  // Where an opening call stores the key; a key held before is closed first.
  HKEY* Receive() {
    Close();
    return &key_;
  }
  HKEY Get() const { return key_; }
  void Close() {
    if (key_) RegCloseKey(key_);
    key_ = nullptr;
  }

 private:
  HKEY key_ = nullptr;
};

// A file of _lopen or _lcreat; HFILE_ERROR is "none".
class ScopedFile {
 public:
  explicit ScopedFile(HFILE file = HFILE_ERROR) : file_(file) {}
  ~ScopedFile() { Close(); }
  ScopedFile(const ScopedFile&) = delete;
  ScopedFile& operator=(const ScopedFile&) = delete;
  bool IsOpen() const { return file_ != HFILE_ERROR; }
  HFILE Get() const { return file_; }
  // Takes `file` over; a file held before is closed first.
  void Reset(HFILE file) {
    Close();
    file_ = file;
  }
  // Gives the file up without closing it: the caller holds it from now on.
  HFILE Release() {
    const HFILE file = file_;
    file_ = HFILE_ERROR;
    return file;
  }
  // Closes the file now; 0 when _lclose reports a failure (a write it could not complete).
  int Close() {
    if (!IsOpen()) return 1;
    const HFILE file = file_;
    file_ = HFILE_ERROR;
    return _lclose(file) != HFILE_ERROR;
  }

 private:
  HFILE file_;
};

// A kernel handle; both null and INVALID_HANDLE_VALUE are "none".
class ScopedHandle {
 public:
  explicit ScopedHandle(HANDLE handle = nullptr) : handle_(handle) {}
  ~ScopedHandle() { Close(); }
  ScopedHandle(const ScopedHandle&) = delete;
  ScopedHandle& operator=(const ScopedHandle&) = delete;
  bool IsValid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
  HANDLE Get() const { return handle_; }
  // Where an opening call stores the handle; a handle held before is closed first.
  HANDLE* Receive() {
    Close();
    return &handle_;
  }
  void Close() {
    if (IsValid()) CloseHandle(handle_);
    handle_ = nullptr;
  }

 private:
  HANDLE handle_;
};

// A loaded module (LoadLibraryA); freed when it goes out of scope.
class ScopedModule {
 public:
  explicit ScopedModule(HMODULE module = nullptr) : module_(module) {}
  ~ScopedModule() { Reset(); }
  ScopedModule(const ScopedModule&) = delete;
  ScopedModule& operator=(const ScopedModule&) = delete;
  HMODULE Get() const { return module_; }
  // Frees the module held (if any) and holds `module` instead.
  void Reset(HMODULE module = nullptr) {
    if (module_) FreeLibrary(module_);
    module_ = module;
  }

 private:
  HMODULE module_;
};

// Global memory (GlobalAlloc with the given flags), locked for the whole of its scope and freed
// when the scope ends; Bytes() is null when it could not be had.
class ScopedGlobalMemory {
 public:
  ScopedGlobalMemory(UINT flags, SIZE_T size) {
    HGLOBAL memory = GlobalAlloc(flags, size);
    if (!memory) return;
    bytes_ = static_cast<char*>(GlobalLock(memory));
    if (!bytes_) GlobalFree(memory);
  }
  ~ScopedGlobalMemory() {
    if (!bytes_) return;
    HGLOBAL memory = GlobalHandle(bytes_);
    GlobalUnlock(memory);
    GlobalFree(memory);
  }
  ScopedGlobalMemory(const ScopedGlobalMemory&) = delete;
  ScopedGlobalMemory& operator=(const ScopedGlobalMemory&) = delete;
  char* Bytes() const { return bytes_; }

 private:
  char* bytes_ = nullptr;
};

// A window's device context (GetDC), released when it goes out of scope.
class ScopedWindowDc {
 public:
  explicit ScopedWindowDc(HWND window) : window_(window), dc_(GetDC(window)) {}
  ~ScopedWindowDc() {
    if (dc_) ReleaseDC(window_, dc_);
  }
  ScopedWindowDc(const ScopedWindowDc&) = delete;
  ScopedWindowDc& operator=(const ScopedWindowDc&) = delete;
  HDC Get() const { return dc_; }

 private:
  HWND window_;
  HDC dc_;
};

// A memory device context (CreateCompatibleDC), deleted when it goes out of scope. Objects
// selected into it are put back first by their ScopedSelection, declared after it.
class ScopedMemoryDc {
 public:
  explicit ScopedMemoryDc(HDC compatibleWith) : dc_(CreateCompatibleDC(compatibleWith)) {}
  ~ScopedMemoryDc() {
    if (dc_) DeleteDC(dc_);
  }
  ScopedMemoryDc(const ScopedMemoryDc&) = delete;
  ScopedMemoryDc& operator=(const ScopedMemoryDc&) = delete;
  HDC Get() const { return dc_; }

 private:
  HDC dc_;
};

// A GDI object selected into a device context for one scope; the object it replaced goes back
// when the scope ends. A null object selects nothing.
class ScopedSelection {
 public:
  ScopedSelection(HDC dc, HGDIOBJ object) : dc_(dc) {
    if (dc_ && object) previous_ = SelectObject(dc_, object);
  }
  ~ScopedSelection() {
    if (previous_) SelectObject(dc_, previous_);
  }
  ScopedSelection(const ScopedSelection&) = delete;
  ScopedSelection& operator=(const ScopedSelection&) = delete;

 private:
  HDC dc_;
  HGDIOBJ previous_ = nullptr;
};

// Holds a critical section for one scope (it may be entered again by the same thread).
class ScopedLock {
 public:
  explicit ScopedLock(CRITICAL_SECTION& section) : section_(section) { EnterCriticalSection(&section_); }
  ~ScopedLock() { LeaveCriticalSection(&section_); }
  ScopedLock(const ScopedLock&) = delete;
  ScopedLock& operator=(const ScopedLock&) = delete;

 private:
  CRITICAL_SECTION& section_;
};

// A GDI object this scope made (a bitmap, a font...), deleted when it goes out of scope.
// Declare it before any ScopedSelection of it, so that it is put back first.
class ScopedGdiObject {
 public:
  explicit ScopedGdiObject(HGDIOBJ object = nullptr) : object_(object) {}
  ~ScopedGdiObject() {
    if (object_) DeleteObject(object_);
  }
  ScopedGdiObject(const ScopedGdiObject&) = delete;
  ScopedGdiObject& operator=(const ScopedGdiObject&) = delete;
  HGDIOBJ Get() const { return object_; }

 private:
  HGDIOBJ object_;
};
