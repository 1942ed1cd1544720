// The eligibility tests over the real (Wine) registry, and the decisions over plain values for
// the states Wine can't be put into (Windows 2000 SP2, a non-administrator, no
// CheckTokenMembership); the export called in this program and by a program that loads SETUP.exe.
#include <gtest/gtest.h>

#include <stdio.h>

#include <optional>
#include <string>

#include "setup/offers/eligibility.h"
#include "setup/offers/offers.h"
#include "tests/win32/support/registry_state.h"

namespace {

// The class tests write to this deeper key but delete kClassRoot, its parent, so that no empty
// class key stays behind.
const char kClassKey[] = "CLSID\\{00EF2092-6AC5-47c0-BD25-CF2D5D657FEB}\\InprocServer32";
const char kClassRoot[] = "CLSID\\{00EF2092-6AC5-47c0-BD25-CF2D5D657FEB}";
const char kOpenKey[] = "http\\shell\\open\\command";
const char kMainKey[] = "Software\\Microsoft\\Internet Explorer\\Main";
const char kExtensions[] = "Enable Browser Extensions";
const char kGoogleKey[] = "SOFTWARE\\Google";
const char kProbeKey[] = "SOFTWARE\\Google\\NavClient";
const char kDesktopKey[] = "Software\\Google\\Google Desktop";
const char kScratchKey[] = "Software\\KavrinOfferTests";
// Holds "iexplore" in lower case once, at offset 36; the folder name "Internet Explorer" before it
// doesn't match.
const char kIeCommand[] = "\"C:\\Program Files\\Internet Explorer\\iexplore.exe\" -nohome";

// ---- ReadRegistryText, IsRegistryKeyWritable, FindSubstring ----

class ScratchKey : public ::testing::Test {
 protected:
  // Cleared before the test as well as after it, so that keys left by a run that broke off can't
  // change a result.
  void SetUp() override { DeleteTree(HKEY_CURRENT_USER, kScratchKey); }
  void TearDown() override { DeleteTree(HKEY_CURRENT_USER, kScratchKey); }
};

TEST_F(ScratchKey, ReadRegistryTextGivesTextsAsStoredAndEmptyForEverythingElse) {
  // Texts written without their zero. The byte after them must not be a zero either: the
  // platform then counts the zero in, as if the caller had forgotten it.
  std::string full(REGISTRY_TEXT_SIZE + 1, 'f');
  // With its zero this makes REGISTRY_TEXT_SIZE + 2 bytes. A text that doesn't fit is expected to
  // read as empty, not as its first part.
  std::string tooLong(REGISTRY_TEXT_SIZE + 1, 'x');
  DWORD number = 5;
  ASSERT_TRUE(SetText(HKEY_CURRENT_USER, kScratchKey, "", "default text"));
  ASSERT_TRUE(SetText(HKEY_CURRENT_USER, kScratchKey, "sz", "plain"));
  ASSERT_TRUE(SetText(HKEY_CURRENT_USER, kScratchKey, "expand", "%SystemRoot%\\x", REG_EXPAND_SZ));
  // The 14 bytes are the 13 written out ("first", zero, "second", zero) and the literal's own
  // closing zero, which ends the list. Read as a C string, the value stops after "first".
  ASSERT_TRUE(SetValue(HKEY_CURRENT_USER, kScratchKey, "multi", REG_MULTI_SZ, "first\0second\0", 14));
  // A length of 3 leaves out the "d", so the stored data is "abc" with no zero and the reader has
  // to supply one.
  ASSERT_TRUE(SetValue(HKEY_CURRENT_USER, kScratchKey, "unterminated", REG_SZ, "abcd", 3));
  // Fills the limit exactly with no zero. The terminator then has to take the place of the last
  // byte, which is why REGISTRY_TEXT_SIZE - 1 letters are expected.
  ASSERT_TRUE(SetValue(HKEY_CURRENT_USER, kScratchKey, "full", REG_SZ, full.data(), REGISTRY_TEXT_SIZE));
  ASSERT_TRUE(SetValue(HKEY_CURRENT_USER, kScratchKey, "toolong", REG_SZ, tooLong.c_str(),
                       static_cast<DWORD>(tooLong.size() + 1)));
  ASSERT_TRUE(SetValue(HKEY_CURRENT_USER, kScratchKey, "number", REG_DWORD, &number, sizeof number));
  ASSERT_TRUE(SetValue(HKEY_CURRENT_USER, kScratchKey, "binary", REG_BINARY, "text", 4));
  struct Case {
    const char* path;
    const char* name;
    std::string expected;
  } cases[] = {
      {kScratchKey, "", "default text"},
      {kScratchKey, "sz", "plain"},
      {kScratchKey, "expand", "%SystemRoot%\\x"},  // not expanded
      {kScratchKey, "multi", "first"},
      {kScratchKey, "unterminated", "abc"},
      {kScratchKey, "full", std::string(REGISTRY_TEXT_SIZE - 1, 'f')},  // last byte cut
      {kScratchKey, "toolong", ""},
      {kScratchKey, "number", ""},
      {kScratchKey, "binary", ""},
      {kScratchKey, "missing", ""},
      {"Software\\KavrinOfferTests\\NoSuchKey", "", ""},
  };
  for (const Case& c : cases) {
    // A long text first, so that a result that isn't terminated where it should be shows.
    ReadRegistryText(HKEY_CURRENT_USER, kScratchKey, "full");
    // The expected side is a std::string, so the characters are compared and not the pointers.
    EXPECT_EQ(ReadRegistryText(HKEY_CURRENT_USER, c.path, c.name), c.expected) << c.name;
  }
}

// Neither "Parent" nor "Probe" exists at the start. The probe has to create both to write its
// value, but takes back only the last key of the path.
TEST_F(ScratchKey, ProbeOfANewKeyLeavesNeitherValueNorKeyButKeepsACreatedParent) {
  std::string path = std::string(kScratchKey) + "\\Parent\\Probe";
  EXPECT_TRUE(IsRegistryKeyWritable(HKEY_CURRENT_USER, path.c_str(), "test", "test"));
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, path));
  EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, std::string(kScratchKey) + "\\Parent"));
}

// The counterpart of the new key: the probe removes its own "test" value, while a key that it did
// not create has to stay, along with what is in it.
TEST_F(ScratchKey, ProbeOfAnExistingKeyKeepsTheKeyAndItsOtherValues) {
  std::string path = std::string(kScratchKey) + "\\Existing";
  ASSERT_TRUE(SetText(HKEY_CURRENT_USER, path, "other", "kept"));
  EXPECT_TRUE(IsRegistryKeyWritable(HKEY_CURRENT_USER, path.c_str(), "test", "test"));
  EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, path));
  EXPECT_FALSE(ValueExists(HKEY_CURRENT_USER, path, "test"));
  EXPECT_TRUE(ValueExists(HKEY_CURRENT_USER, path, "other"));
}

// A "test" value that was there (another program's) is judged by the key's opening for
// writing, never written over or deleted.
TEST_F(ScratchKey, ProbeOfAnExistingValueKeepsItsData) {
  std::string path = std::string(kScratchKey) + "\\Existing";
  ASSERT_TRUE(SetText(HKEY_CURRENT_USER, path, "test", "another program's"));
  EXPECT_TRUE(IsRegistryKeyWritable(HKEY_CURRENT_USER, path.c_str(), "test", "test"));
  EXPECT_STREQ(ReadRegistryText(HKEY_CURRENT_USER, path.c_str(), "test"), "another program's");
}

// Forces a failure that doesn't depend on access rights, so it also works for an administrator.
TEST_F(ScratchKey, ProbeFailsWhereNoKeyCanBeCreated) {
  // A non-volatile key can't be created under a volatile one.
  std::string parent = std::string(kScratchKey) + "\\Volatile";
  HKEY key;
  // Option 0 makes the scratch key itself non-volatile, so that only the "Volatile" key created
  // under it carries the restriction.
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kScratchKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(key);
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, parent.c_str(), 0, nullptr, REG_OPTION_VOLATILE, KEY_WRITE, nullptr,
                            &key, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_FALSE(IsRegistryKeyWritable(HKEY_CURRENT_USER, (parent + "\\Probe").c_str(), "test", "test"));
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, parent + "\\Probe"));
}

// The row "aab" / "ab" needs a search that steps back: the match begun at 0 fails on the second
// letter, and the next try must start at 1, not at 2. An empty pattern is found at 0, even in an
// empty text.
TEST(FindSubstring, FindsTheFirstCaseSensitiveRun) {
  struct Case {
    const char* text;
    const char* pattern;
    int position;  // -1: none
  } cases[] = {
      {kIeCommand, "iexplore", 36},
      {"\"C:\\Program Files\\Internet Explorer\\IEXPLORE.EXE\" -nohome", "iexplore", -1},
      {"abcabc", "bc", 1},
      {"aab", "ab", 1},
      {"abc", "", 0},
      {"", "", 0},
      {"", "a", -1},
      {"ab", "abc", -1},
  };
  for (const Case& c : cases) {
    const char* found = FindSubstring(c.text, c.pattern);
    // Turns the returned pointer into an offset, with -1 for null, so that one number in the table
    // covers both outcomes.
    EXPECT_EQ(found ? static_cast<int>(found - c.text) : -1, c.position) << c.text << " / " << c.pattern;
  }
}

// ---- CheckToolbarEligibility over the real registry ----

// What one case puts into the registry; nullopt leaves the place empty.
enum class ClassValue { None, Text, EmptyText, Number };
// One row of the toolbar tables. PutInPlace turns the middle fields into registry contents;
// `expected` is the mask the check must then report.
struct ToolbarCase {
  const char* name;
  ClassValue toolbarClass;
  std::optional<std::string> openCommand;  // nullopt: the key's default value is missing
  std::optional<std::string> extensions;
  // True makes the write probe fail, by way of BlockProbe.
  bool probeBlocked;
  // The TOOLBAR_ bits joined by OR; 0 means that the toolbar may be offered.
  DWORD expected;
};

// The four places the toolbar tests look at, saved and put back around each case.
class ToolbarState : public ::testing::Test {
 protected:
  void SetUp() override {
    classRootExisted_ = KeyExists(HKEY_CLASSES_ROOT, kClassRoot);
    ASSERT_FALSE(classRootExisted_) << "the prefix has a toolbar class of its own";
    // A Google key that earlier probes left empty is removed, so that the probe creates it.
    googleExisted_ = KeyExists(HKEY_LOCAL_MACHINE, kGoogleKey);
    // RegDeleteKeyA refuses a key that has subkeys, so success here means that nothing lay below
    // it.
    if (googleExisted_) {
      ASSERT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, kGoogleKey), ERROR_SUCCESS) << "Google key not empty";
    }
  }
  void TearDown() override {
    DeleteTree(HKEY_CLASSES_ROOT, kClassRoot);
    DeleteTree(HKEY_LOCAL_MACHINE, kGoogleKey);
    // The key was taken away in SetUp, so it is made again, this time as an ordinary non-volatile
    // key even if the last case had blocked the probe.
    if (googleExisted_) {
      HKEY key;
      RegCreateKeyExA(HKEY_LOCAL_MACHINE, kGoogleKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr);
      RegCloseKey(key);
    }
  }
  // Blocks the probe: HKLM "SOFTWARE\Google" made volatile, so "NavClient" can't be created.
  void BlockProbe() {
    HKEY key;
    // The volatile option counts only when the call creates the key; an existing key would just be
    // opened and block nothing. PutInPlace therefore deletes the Google tree first.
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kGoogleKey, 0, nullptr, REG_OPTION_VOLATILE, KEY_WRITE, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }
  // Puts the four places into the state that case `c` names.
  void PutInPlace(const ToolbarCase& c) {
    // Each case starts without the class, so a value from the row before can't show through,
    // whatever type it had.
    DeleteTree(HKEY_CLASSES_ROOT, kClassRoot);
    DWORD number = 1;
    switch (c.toolbarClass) {
      case ClassValue::None: break;
      case ClassValue::Text: ASSERT_TRUE(SetText(HKEY_CLASSES_ROOT, kClassKey, "", "C:\\Toolbar\\gtb.dll")); break;
      // The key exists here but its text is empty. The table expects 0 for it, so the mere
      // presence of the key must not count as an installed toolbar.
      case ClassValue::EmptyText: ASSERT_TRUE(SetText(HKEY_CLASSES_ROOT, kClassKey, "", "")); break;
      case ClassValue::Number:
        // A value of the wrong type. ReadRegistryText gives an empty text for a number, and the
        // table likewise expects "not installed".
        ASSERT_TRUE(SetValue(HKEY_CLASSES_ROOT, kClassKey, "", REG_DWORD, &number, sizeof number));
        break;
    }
    if (c.openCommand) {
      ASSERT_TRUE(SetText(HKEY_CLASSES_ROOT, kOpenKey, "", *c.openCommand));
    } else {
      DeleteValue(HKEY_CLASSES_ROOT, kOpenKey, "");
    }
    if (c.extensions) {
      ASSERT_TRUE(SetText(HKEY_CURRENT_USER, kMainKey, kExtensions, *c.extensions));
    } else {
      DeleteValue(HKEY_CURRENT_USER, kMainKey, kExtensions);
    }
    // Must come before BlockProbe, and also undoes the volatile key of an earlier blocked case.
    DeleteTree(HKEY_LOCAL_MACHINE, kGoogleKey);
    if (c.probeBlocked) BlockProbe();
  }
  // gtest builds a new fixture for each test, so this member and the next are constructed before
  // SetUp and destroyed after TearDown.
  SavedValue openCommand_{HKEY_CLASSES_ROOT, kOpenKey, ""};
  SavedValue extensions_{HKEY_CURRENT_USER, kMainKey, kExtensions};
  bool classRootExisted_ = false;
  // Set in SetUp and read in TearDown, to decide whether an empty Google key has to be put back.
  bool googleExisted_ = false;
};

TEST_F(ToolbarState, EachTestAloneAndAllTogether) {
  // The first row passes everything, and the later ones mostly change one place, so a wrong bit
  // points at one test. The last row breaks all four at once and expects all four bits, which
  // shows that the check doesn't stop at the first failure.
  const ToolbarCase cases[] = {
      {"all pass", ClassValue::None, kIeCommand, std::nullopt, false, 0},
      {"toolbar class registered", ClassValue::Text, kIeCommand, std::nullopt, false, TOOLBAR_ALREADY_INSTALLED},
      {"class with an empty text", ClassValue::EmptyText, kIeCommand, std::nullopt, false, 0},
      {"class with a number", ClassValue::Number, kIeCommand, std::nullopt, false, 0},
      {"IEXPLORE.EXE in capitals", ClassValue::None, "\"C:\\Program Files\\Internet Explorer\\IEXPLORE.EXE\" -nohome",
       std::nullopt, false, TOOLBAR_BROWSER_NOT_IE},
      {"another browser", ClassValue::None, "\"C:\\windows\\system32\\winebrowser.exe\" -nohome", std::nullopt, false,
       TOOLBAR_BROWSER_NOT_IE},
      {"no open command", ClassValue::None, std::nullopt, std::nullopt, false, TOOLBAR_BROWSER_NOT_IE},
      {"extensions no", ClassValue::None, kIeCommand, "no", false, TOOLBAR_EXTENSIONS_OFF},
      {"extensions NO", ClassValue::None, kIeCommand, "NO", false, TOOLBAR_EXTENSIONS_OFF},
      {"extensions nO", ClassValue::None, kIeCommand, "nO", false, TOOLBAR_EXTENSIONS_OFF},
      {"extensions yes", ClassValue::None, kIeCommand, "yes", false, 0},
      {"extensions none", ClassValue::None, kIeCommand, "none", false, 0},
      {"probe cannot write", ClassValue::None, kIeCommand, std::nullopt, true, TOOLBAR_NO_WRITE_ACCESS},
      {"all four", ClassValue::Text, std::nullopt, "No", true,
       TOOLBAR_ALREADY_INSTALLED | TOOLBAR_NO_WRITE_ACCESS | TOOLBAR_BROWSER_NOT_IE | TOOLBAR_EXTENSIONS_OFF},
  };
  for (const ToolbarCase& c : cases) {
    SCOPED_TRACE(c.name);
    PutInPlace(c);
    // An ASSERT inside PutInPlace or BlockProbe leaves only that function. This line ends the test
    // too, so that no case is judged over a half-made state.
    ASSERT_FALSE(HasFatalFailure());

    // A marker that matches no expected mask. It shows whether the check writes its result on
    // success too, where 0 has to replace it.
    DWORD bits = 0xdead;
    EXPECT_EQ(CheckToolbarEligibility(&bits), c.expected == 0);
    EXPECT_EQ(bits, c.expected);
    // The pointer is optional. This second run must also give the same answer, although the first
    // has already probed the registry.
    EXPECT_EQ(CheckToolbarEligibility(nullptr), c.expected == 0);
    // The probe leaves neither its value nor the key it created.
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kProbeKey));
    EXPECT_FALSE(ValueExists(HKEY_LOCAL_MACHINE, kProbeKey, "test"));
  }
}

// Here the probed key exists beforehand with a value of its own, unlike in the table above, where
// PutInPlace removes the Google tree.
TEST_F(ToolbarState, ProbeOfAnExistingNavClientKeyKeepsIt) {
  ASSERT_TRUE(SetText(HKEY_LOCAL_MACHINE, kProbeKey, "other", "kept"));
  ASSERT_TRUE(SetText(HKEY_CLASSES_ROOT, kOpenKey, "", kIeCommand));
  DWORD bits = 0xdead;
  EXPECT_TRUE(CheckToolbarEligibility(&bits));
  EXPECT_EQ(bits, 0u);
  EXPECT_TRUE(ValueExists(HKEY_LOCAL_MACHINE, kProbeKey, "other"));
  EXPECT_FALSE(ValueExists(HKEY_LOCAL_MACHINE, kProbeKey, "test"));
}

// ---- Desktop Search: the decisions, the registry, the export ----

TEST(DesktopSearchDecisions, OsSuitability) {
  struct Case {
    const char* name;
    // In order: whether the extended version record was read, major version, minor version,
    // service pack. The service pack matters only for 5.0, where 3 is the lowest that passes; 5.1
    // passes with 0, and 4.0 fails even with 6. The first row has numbers that would pass, so its
    // FALSE comes from the missing record alone.
    OsVersionFacts facts;
    BOOL expected;
  } cases[] = {
      {"extended record unknown", {FALSE, 5, 1, 2}, FALSE}, {"Windows 98", {TRUE, 4, 10, 0}, FALSE},
      {"Windows NT 4 SP6", {TRUE, 4, 0, 6}, FALSE},         {"Windows 2000", {TRUE, 5, 0, 0}, FALSE},
      {"Windows 2000 SP2", {TRUE, 5, 0, 2}, FALSE},         {"Windows 2000 SP3", {TRUE, 5, 0, 3}, TRUE},
      {"Windows 2000 SP4", {TRUE, 5, 0, 4}, TRUE},          {"Windows XP", {TRUE, 5, 1, 0}, TRUE},
      {"Windows Server 2003", {TRUE, 5, 2, 0}, TRUE},       {"Windows 7", {TRUE, 6, 1, 0}, TRUE},
  };
  for (const Case& c : cases) EXPECT_EQ(DecideOsSuitability(c.facts), c.expected) << c.name;
}

// Stand-ins for the three advapi32 functions, answering as one case says.
struct FakeAdvapi {
  // Static because AdministratorApi takes plain function pointers, which carry no object. A test
  // sets these before it asks.
  static inline BOOL allocates = TRUE, asks = TRUE, member = TRUE;
  static inline int freed = 0;
  static inline DWORD subAuthority0 = 0, subAuthority1 = 0;
  static BOOL WINAPI Allocate(PSID_IDENTIFIER_AUTHORITY authority, BYTE count, DWORD a0, DWORD a1, DWORD, DWORD, DWORD,
                              DWORD, DWORD, DWORD, PSID* sid) {
    static BYTE fakeSid[16];
    subAuthority0 = a0;
    subAuthority1 = a1;
    // Accepts only two subauthorities under the NT authority, whose six bytes end in 5. A request
    // for another SID fails here and shows as a wrong answer in the rows that expect TRUE from a
    // membership.
    if (!allocates || count != 2 || authority->Value[5] != 5) return FALSE;
    *sid = fakeSid;
    return TRUE;
  }
  static BOOL WINAPI Check(HANDLE token, PSID, PBOOL isMember) {
    // A null token asks about the caller itself, so any other token is refused. On failure
    // `isMember` stays unwritten, as the caller must not rely on it then.
    if (token || !asks) return FALSE;
    *isMember = member;
    return TRUE;
  }
  static PVOID WINAPI Free(PSID) {
    // Counted so that the test can tell a SID that was freed once from one that was leaked or
    // freed twice.
    ++freed;
    return nullptr;
  }
};

// Separates two kinds of trouble. When one of the three functions is absent, the user counts as an
// administrator, even with `member` FALSE; when all are present but a call fails, the answer is
// FALSE, even with `member` TRUE.
TEST(DesktopSearchDecisions, AdministratorMembership) {
  struct Case {
    const char* name;
    bool haveAllocate, haveCheck, haveFree;
    BOOL allocates, asks, member;
    BOOL expected;
    // 1 in the rows where a SID was built, also when the question about it then fails; 0 where
    // none was built.
    int freed;
  } cases[] = {
      {"member", true, true, true, TRUE, TRUE, TRUE, TRUE, 1},
      {"not a member", true, true, true, TRUE, TRUE, FALSE, FALSE, 1},
      {"question fails", true, true, true, TRUE, FALSE, TRUE, FALSE, 1},
      {"SID not built", true, true, true, FALSE, TRUE, TRUE, FALSE, 0},
      {"no CheckTokenMembership", true, false, true, TRUE, TRUE, FALSE, TRUE, 0},
      {"no AllocateAndInitializeSid", false, true, true, TRUE, TRUE, FALSE, TRUE, 0},
      {"no FreeSid", true, true, false, TRUE, TRUE, FALSE, TRUE, 0},
  };
  for (const Case& c : cases) {
    FakeAdvapi::allocates = c.allocates;
    FakeAdvapi::asks = c.asks;
    FakeAdvapi::member = c.member;
    FakeAdvapi::freed = 0;
    AdministratorApi api = {c.haveAllocate ? &FakeAdvapi::Allocate : nullptr,
                            c.haveCheck ? &FakeAdvapi::Check : nullptr, c.haveFree ? &FakeAdvapi::Free : nullptr};
    EXPECT_EQ(AskAdministratorMembership(api), c.expected) << c.name;
    EXPECT_EQ(FakeAdvapi::freed, c.freed) << c.name;
  }
  // The last row left `member` FALSE, so the switches are set again before one full call records
  // which subauthorities are requested.
  FakeAdvapi::allocates = FakeAdvapi::asks = FakeAdvapi::member = TRUE;
  AdministratorApi api = {&FakeAdvapi::Allocate, &FakeAdvapi::Check, &FakeAdvapi::Free};
  AskAdministratorMembership(api);
  // Together with the NT authority, these two numbers name the built-in Administrators group,
  // S-1-5-32-544.
  EXPECT_EQ(FakeAdvapi::subAuthority0, static_cast<DWORD>(SECURITY_BUILTIN_DOMAIN_RID));
  EXPECT_EQ(FakeAdvapi::subAuthority1, static_cast<DWORD>(DOMAIN_ALIAS_RID_ADMINS));
}

TEST(DesktopSearchDecisions, CombinedAnswer) {
  struct Case {
    const char* name;
    // `installed` runs the other way from the first two: TRUE is the failure there.
    BOOL os, admin, installed;
    DWORD bits;
    // 1 only when no bit is set. The bits add up: with all three failures the mask is 7.
    int result;
  } cases[] = {
      {"all pass", TRUE, TRUE, FALSE, 0, 1},
      {"installed", TRUE, TRUE, TRUE, GDS_ALREADY_INSTALLED, 0},
      {"non-administrator on XP with Desktop Search", TRUE, FALSE, TRUE, GDS_ALREADY_INSTALLED | GDS_NOT_ADMINISTRATOR,
       0},
      {"Windows 98", FALSE, TRUE, FALSE, GDS_OS_UNSUPPORTED, 0},
      {"Windows 98 with Desktop Search", FALSE, TRUE, TRUE, GDS_OS_UNSUPPORTED | GDS_ALREADY_INSTALLED, 0},
      {"everything fails", FALSE, FALSE, TRUE, 7, 0},
  };
  for (const Case& c : cases) {
    DWORD bits = 0xdead;
    EXPECT_EQ(CombineDesktopSearchTests(c.os, c.admin, c.installed, &bits), c.result) << c.name;
    EXPECT_EQ(bits, c.bits) << c.name;
  }
}

class DesktopSearchState : public ::testing::Test {
 protected:
  // Deletes the parent "Google" key and not just kDesktopKey, since creating the Desktop key
  // creates the parent along with it.
  void TearDown() override { DeleteTree(HKEY_CURRENT_USER, "Software\\Google"); }
  SavedValue timestamp_{HKEY_CURRENT_USER, kDesktopKey, "timestamp"};
};

TEST_F(DesktopSearchState, TimestampDecidesWhetherInstalled) {
  // Not zero on purpose: its low 4 bytes alone would read as 7, so code that ignored the value's
  // size would answer "installed".
  ULONGLONG wide = 7;
  struct Case {
    const char* name;
    int kind;  // 0 no key, 1 key without value, 2 DWORD value, 3 8-byte value
    DWORD number;
    BOOL expected;
  } cases[] = {
      {"no key", 0, 0, FALSE},
      {"no timestamp", 1, 0, FALSE},
      {"timestamp 0", 2, 0, FALSE},
      {"timestamp 1127000000", 2, 1127000000, TRUE},
      {"timestamp wider than 4 bytes", 3, 0, FALSE},
  };
  for (const Case& c : cases) {
    // Removes the timestamp of the row before; without this, the "no timestamp" row would depend
    // on the order of the table.
    DeleteTree(HKEY_CURRENT_USER, kDesktopKey);
    // Kinds 1 to 3 all get an unrelated value, which creates the key. Kind 1 stops there, so the
    // key exists without a timestamp.
    if (c.kind >= 1) {
      ASSERT_TRUE(SetText(HKEY_CURRENT_USER, kDesktopKey, "other", "x"));
    }
    if (c.kind == 2) {
      ASSERT_TRUE(SetNumber(HKEY_CURRENT_USER, kDesktopKey, "timestamp", c.number));
    }
    if (c.kind == 3) {
      ASSERT_TRUE(SetValue(HKEY_CURRENT_USER, kDesktopKey, "timestamp", REG_QWORD, &wide, sizeof wide));
    }
    EXPECT_EQ(IsDesktopSearchInstalled(), c.expected) << c.name;
  }
}

// The export as outside callers reach it: looked up by name and by ordinal 1 in this program,
// which exports it through the installer's own .def file.
typedef int(__stdcall* CompatibilityCheckFn)(DWORD*);

TEST_F(DesktopSearchState, ExportedCheckWithAndWithoutPointer) {
  HMODULE self = GetModuleHandleA(nullptr);
  auto byName =
      reinterpret_cast<CompatibilityCheckFn>(reinterpret_cast<void*>(GetProcAddress(self, "GDSCompatibilityCheck")));
  auto byOrdinal =
      reinterpret_cast<CompatibilityCheckFn>(reinterpret_cast<void*>(GetProcAddress(self, MAKEINTRESOURCEA(1))));
  ASSERT_NE(byName, nullptr);
  // Equal addresses show that the name and the ordinal lead to the same function, so the calls
  // below need only one of them.
  EXPECT_EQ(byName, byOrdinal);

  // Wine's default: Windows 7, the user an administrator, Desktop Search not recorded.
  ASSERT_TRUE(IsOsSuitableForDesktopSearch());
  ASSERT_TRUE(IsUserAdministrator());
  DeleteTree(HKEY_CURRENT_USER, kDesktopKey);
  EXPECT_EQ(byName(nullptr), 1);
  DWORD bits = 0xdead;
  EXPECT_EQ(byName(&bits), 1);
  EXPECT_EQ(bits, 0u);

  ASSERT_TRUE(SetNumber(HKEY_CURRENT_USER, kDesktopKey, "timestamp", 1127000000));
  EXPECT_EQ(byName(nullptr), 0);
  // Set back to the marker, because the call before left 0 in it.
  bits = 0xdead;
  EXPECT_EQ(byName(&bits), 0);
  EXPECT_EQ(bits, static_cast<DWORD>(GDS_ALREADY_INSTALLED));
}

// ---- the export as a program that loads SETUP.exe calls it ----

// What gds_caller printed: the two overlapping first calls (with a pointer, by name and by
// ordinal 1) and the later call with null.
struct OutsideAnswers {
  // The starting values are ones that a successful run doesn't report, so a caller that fails to
  // start or prints something else fails the comparisons.
  DWORD exitCode = 0xffffffff;
  int pointerResult = -1, threadResult = -1, nullResult = -1;
  DWORD pointerBits = 0xdead, threadBits = 0xdead;
};

// Runs gds_caller on the built SETUP.exe and reads its report from its output.
OutsideAnswers AskOutsideCaller() {
  OutsideAnswers answers;
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE readEnd, writeEnd;
  if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return answers;
  // Both ends were created inheritable. The child needs only the writing end, so the reading end
  // is kept out of it.
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = startup.hStdError = writeEnd;
  // Both paths are quoted because they may contain spaces; the second becomes the caller's only
  // argument.
  std::string commandLine = std::string("\"") + GDS_CALLER_PATH + "\" \"" + SETUP_EXE_PATH + "\"";
  PROCESS_INFORMATION process = {};
  // Handle inheritance must be TRUE for the child to get the pipe as its output. The command line
  // is passed through data() because the parameter is a writable buffer.
  BOOL started = CreateProcessA(GDS_CALLER_PATH, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                &startup, &process);
  // Closed before reading: while this program held a writing end itself, the pipe would not end
  // and ReadFile would wait forever after the child's exit.
  CloseHandle(writeEnd);
  std::string output;
  char buffer[256];
  DWORD got = 0;
  while (started && ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr) && got) output.append(buffer, got);
  CloseHandle(readEnd);
  if (!started) return answers;
  WaitForSingleObject(process.hProcess, INFINITE);  // its output has ended; its exit code follows
  GetExitCodeProcess(process.hProcess, &answers.exitCode);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  // A blank in the format also matches the line breaks, so one call reads all three lines, such as
  // "pointer 1 0x0", "thread 1 0x0", "null 1". Reading stops at the first mismatch, and the
  // remaining fields keep their starting values.
  sscanf(output.c_str(), "pointer %d 0x%lx thread %d 0x%lx null %d", &answers.pointerResult, &answers.pointerBits,
         &answers.threadResult, &answers.threadBits, &answers.nullResult);
  return answers;
}

// The toolbar's places and Desktop Search's timestamp, saved and put back around each case.
class OutsideCallerState : public ToolbarState {
 protected:
  // This override hides the base version, so the toolbar's cleanup has to be called by name.
  void TearDown() override {
    ToolbarState::TearDown();
    DeleteTree(HKEY_CURRENT_USER, "Software\\Google");
  }
  SavedValue timestamp_{HKEY_CURRENT_USER, kDesktopKey, "timestamp"};
};

// The toolbar states vary along with the timestamp to show that they have no influence on the
// export: a row with all four toolbar failures still expects only GDS_ALREADY_INSTALLED.
TEST_F(OutsideCallerState, AnswersAsTheInstallersOwnCheck) {
  struct Case {
    ToolbarCase toolbar;
    DWORD timestamp;  // 0: Desktop Search not recorded
  } cases[] = {
      {{"all pass", ClassValue::None, kIeCommand, std::nullopt, false, 0}, 0},
      {{"Desktop Search installed", ClassValue::None, kIeCommand, std::nullopt, false, 0}, 1127000000},
      {{"toolbar installed", ClassValue::Text, kIeCommand, std::nullopt, false, TOOLBAR_ALREADY_INSTALLED}, 1127000000},
      {{"another browser, extensions off", ClassValue::None, std::nullopt, "no", false,
        TOOLBAR_BROWSER_NOT_IE | TOOLBAR_EXTENSIONS_OFF},
       0},
      {{"probe cannot write", ClassValue::None, kIeCommand, std::nullopt, true, TOOLBAR_NO_WRITE_ACCESS}, 0},
      {{"all four", ClassValue::Text, std::nullopt, "No", true,
        TOOLBAR_ALREADY_INSTALLED | TOOLBAR_NO_WRITE_ACCESS | TOOLBAR_BROWSER_NOT_IE | TOOLBAR_EXTENSIONS_OFF},
       1127000000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.toolbar.name);
    PutInPlace(c.toolbar);
    ASSERT_FALSE(HasFatalFailure());
    DeleteTree(HKEY_CURRENT_USER, kDesktopKey);
    if (c.timestamp) {
      ASSERT_TRUE(SetNumber(HKEY_CURRENT_USER, kDesktopKey, "timestamp", c.timestamp));
    }
    DWORD toolbarBits = 0xdead;
    CheckToolbarEligibility(&toolbarBits);
    // Confirms that the toolbar state really took hold, as otherwise the row would prove nothing
    // about its influence.
    ASSERT_EQ(toolbarBits, c.toolbar.expected);
    DWORD expectedBits = 0xdead;
    // The copy of the check linked into this program gives the answer that the one in SETUP.exe is
    // measured against.
    int expected = GDSCompatibilityCheck(&expectedBits);
    // Pins the reference to a fixed value first, so that two copies wrong in the same way can't
    // agree unnoticed.
    ASSERT_EQ(expectedBits, c.timestamp ? static_cast<DWORD>(GDS_ALREADY_INSTALLED) : 0u);

    OutsideAnswers outside = AskOutsideCaller();
    EXPECT_EQ(outside.exitCode, 0u);
    EXPECT_EQ(outside.pointerResult, expected);
    EXPECT_EQ(outside.pointerBits, expectedBits);
    // The answer from the second thread, whose call overlaps the first one; both must be complete
    // and equal.
    EXPECT_EQ(outside.threadResult, expected);
    EXPECT_EQ(outside.threadBits, expectedBits);
    EXPECT_EQ(outside.nullResult, expected);
  }
}

}  // namespace
