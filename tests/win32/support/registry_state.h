// Registry state for the win32 tests: values and keys put in place for one case and put back as
// they were when the case ends.
#pragma once
#include <windows.h>

#include <string>

// One registry value as it stood; restored (or deleted again when it was missing) at the end.
class SavedValue {
 public:
  // Only reads: the value must be saved before the test changes it, since the destructor writes
  // back whatever stood here at construction.
  SavedValue(HKEY root, std::string path, std::string name)
      : root_(root), path_(std::move(path)), name_(std::move(name)) {
    HKEY key;
    if (RegOpenKeyExA(root_, path_.c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS) {
      keyExisted_ = true;
      DWORD size = 0;
      // Asked without a buffer, the call yields just the type and the byte count; the second call
      // then fills the buffer of that size.
      if (RegQueryValueExA(key, Name(), nullptr, &type_, nullptr, &size) == ERROR_SUCCESS) {
        data_.resize(size);
        existed_ = RegQueryValueExA(key, Name(), nullptr, &type_, reinterpret_cast<BYTE*>(data_.data()), &size) ==
                   ERROR_SUCCESS;
        // The second call leaves in size the bytes it really delivered, so the buffer is cut to
        // that.
        data_.resize(size);
      }
      RegCloseKey(key);
    }
  }
  ~SavedValue() {
    HKEY key;
    if (existed_) {
      // Creating rather than opening brings the key back if the test deleted it meanwhile.
      if (RegCreateKeyExA(root_, path_.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) == ERROR_SUCCESS) {
        RegSetValueExA(key, Name(), 0, type_, reinterpret_cast<const BYTE*>(data_.data()),
                       static_cast<DWORD>(data_.size()));
        RegCloseKey(key);
      }
    } else if (RegOpenKeyExA(root_, path_.c_str(), 0, KEY_WRITE, &key) == ERROR_SUCCESS) {
      // Only the value goes; a key the test created stays, and keyExisted() tells the caller
      // whether it was there before.
      RegDeleteValueA(key, Name());
      RegCloseKey(key);
    }
  }
  // A copy would restore the same value a second time when it is destroyed.
  SavedValue(const SavedValue&) = delete;
  SavedValue& operator=(const SavedValue&) = delete;
  bool keyExisted() const { return keyExisted_; }

 private:
  // Null stands for the key's default value.
  const char* Name() const { return name_.empty() ? nullptr : name_.c_str(); }
  HKEY root_;
  std::string path_, name_;
  bool keyExisted_ = false;
  bool existed_ = false;
  DWORD type_ = 0;
  // Raw bytes of whatever type, with any terminators the registry held.
  std::string data_;
};

// Sets a value (creating its key); the empty name is the key's default value.
inline bool SetValue(HKEY root, const std::string& path, const std::string& name, DWORD type, const void* data,
                     DWORD size) {
  HKEY key;
  if (RegCreateKeyExA(root, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS)
    return false;
  LONG status =
      RegSetValueExA(key, name.empty() ? nullptr : name.c_str(), 0, type, static_cast<const BYTE*>(data), size);
  RegCloseKey(key);
  return status == ERROR_SUCCESS;
}
inline bool SetText(HKEY root, const std::string& path, const std::string& name, const std::string& text,
                    DWORD type = REG_SZ) {
  // The terminating null counts in the stored size: "abc" is written as 4 bytes.
  return SetValue(root, path, name, type, text.c_str(), static_cast<DWORD>(text.size() + 1));
}
inline bool SetNumber(HKEY root, const std::string& path, const std::string& name, DWORD number) {
  return SetValue(root, path, name, REG_DWORD, &number, sizeof number);
}
inline void DeleteValue(HKEY root, const std::string& path, const std::string& name) {
  HKEY key;
  // Opens without creating, so a missing key stays missing.
  if (RegOpenKeyExA(root, path.c_str(), 0, KEY_WRITE, &key) != ERROR_SUCCESS) return;
  RegDeleteValueA(key, name.empty() ? nullptr : name.c_str());
  RegCloseKey(key);
}
inline bool KeyExists(HKEY root, const std::string& path) {
  HKEY key;
  // A key that may not be opened for reading also counts as absent.
  if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}
inline bool ValueExists(HKEY root, const std::string& path, const std::string& name) {
  HKEY key;
  if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  bool found = RegQueryValueExA(key, name.c_str(), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
  RegCloseKey(key);
  return found;
}
// Deletes a key with everything under it; a missing key is fine.
inline void DeleteTree(HKEY root, const std::string& path) {
  HKEY key;
  if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ | KEY_WRITE, &key) == ERROR_SUCCESS) {
    char name[256];
    DWORD size = sizeof name;
    // Index 0 every time: once a subkey is deleted the others move up, and a rising index would
    // skip some.
    while (RegEnumKeyExA(key, 0, name, &size, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS) {
      DeleteTree(key, name);
      // The enumeration replaced size with the name's length, so the full room is set again.
      size = sizeof name;
    }
    RegCloseKey(key);
  }
  // RegDeleteKeyA refuses a key that still has subkeys, hence the children go first.
  RegDeleteKeyA(root, path.c_str());
}
