// The sequence's own small steps: the "-argv0" command line (also in a double-byte code page)
// and the platform family, the open command of an earlier installation.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "setup/driver/default_folder.h"
#include "setup/driver/folder_dialog.h"
#include "setup/driver/sequence.h"
#include "setup/setup_context.h"

namespace {

TEST(ParseArgv0, TakesTheTextAfterTheOptionOnly) {
  const std::string text300(300, 'x');
  struct Case {
    std::string commandLine;
    std::string argvText;
  } cases[] = {
      {"  -argv0   C:\\Temp\\a.exe", "C:\\Temp\\a.exe"},
      {"-ARGV0x", "x"},                                                     // no blank needed, any case
      {"-Argv0 \"C:\\My Files\\a.zip\" b ", "\"C:\\My Files\\a.zip\" b "},  // quotes, inner blanks kept
      {"/argv0 x", ""},
      {"x -argv0 y", ""},
      {"-argv0", ""},
      {"-argv0    ", ""},
      {"   ", ""},
      {"", ""},
      {"-argv", ""},
      {"\t-argv0 x", ""},  // only the space character is a blank
      {"-argv0 " + text300, text300.substr(0, 259)},
  };
  for (const Case& c : cases) {
    lstrcpyA(::Setup.ArgvText, "left over");
    ParseArgv0(c.commandLine.c_str());
    EXPECT_EQ(c.argvText, ::Setup.ArgvText) << "[" << c.commandLine << "]";
  }
}

// In code page 932, 0x95 0x5C is one character. A cut at 259 bytes that would keep only its
// lead byte ends before it; one that keeps it whole, or that falls after it, is not moved.
TEST(DoubleByte, Argv0CutKeepsWholeCharacters) {
  if (GetACP() != 932) GTEST_SKIP() << "the ANSI code page is " << GetACP() << ", not 932";
  const std::string character = "\x95\x5C";
  struct Case {
    std::string text;
    std::string argvText;
  } cases[] = {
      {std::string(258, 'x') + character + "y", std::string(258, 'x')},              // lead byte is the 259th
      {std::string(257, 'x') + character + "y", std::string(257, 'x') + character},  // ends at 259
      {character + std::string(300, 'x'), character + std::string(257, 'x')},
  };
  for (const Case& c : cases) {
    ParseArgv0(("-argv0 " + c.text).c_str());
    EXPECT_EQ(c.argvText, ::Setup.ArgvText) << c.text.size();
  }
}

// The test prefix runs as Wine's default Windows, of the NT family; the 98 family's answer is
// seen in the scenarios that set Wine's version to win98.
TEST(DetectWindowsNT, SaysTrueOnTheNtFamily) {
  ::Setup.IsWindowsNT = 7;
  DetectWindowsNT();
  EXPECT_EQ(TRUE, ::Setup.IsWindowsNT);
}

// The open command of an earlier installation comes from the machine's own class only. A
// user's own class (here this process's HKEY_CLASSES_ROOT pointed at a key of the user's, as
// the merge of Windows 2000 and later does for a user who registered one) and a win.ini
// [extensions] entry (the user's own registry on the NT family) are passed over.
TEST(ReadOpenCommand, OnlyTheMachinesClassCounts) {
  const char* userClasses = "Software\\KavrinSequenceTest\\Classes";
  const char* machineCommand = "Software\\Classes\\Kavrin\\shell\\open\\command";
  HKEY probe;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, machineCommand, 0, KEY_READ, &probe) == ERROR_SUCCESS) {
    RegCloseKey(probe);
    GTEST_SKIP() << "the prefix has a registered Kavrin class";
  }
  HKEY user;
  ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, userClasses, &user), ERROR_SUCCESS);
  const char userCommand[] = "C:\\Users\\Public\\Kavrin\\KAVRIN32.EXE \"%1\"";
  ASSERT_EQ(RegSetValueA(user, "Kavrin\\shell\\open\\command", REG_SZ, userCommand, sizeof userCommand - 1),
            ERROR_SUCCESS);
  ASSERT_EQ(RegOverridePredefKey(HKEY_CLASSES_ROOT, user), ERROR_SUCCESS);
  ASSERT_TRUE(WriteProfileStringA("extensions", ".zip", "C:\\Users\\Public\\Kavrin\\KAVRIN32.EXE ^.zip"));

  char command[300] = "left over";
  ReadOpenCommand(command);
  EXPECT_STREQ(command, "");

  const char machine[] = "C:\\Program Files\\Kavrin Old\\KAVRIN32.EXE \"%1\"";
  ASSERT_EQ(RegSetValueA(HKEY_LOCAL_MACHINE, machineCommand, REG_SZ, machine, sizeof machine - 1), ERROR_SUCCESS);
  ReadOpenCommand(command);
  EXPECT_STREQ(command, machine);

  RegOverridePredefKey(HKEY_CLASSES_ROOT, nullptr);
  RegCloseKey(user);
  for (const char* key : {"\\Kavrin\\shell\\open\\command", "\\Kavrin\\shell\\open", "\\Kavrin\\shell", "\\Kavrin"}) {
    RegDeleteKeyA(HKEY_CURRENT_USER, (std::string(userClasses) + key).c_str());
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, (std::string("Software\\Classes") + key).c_str());
  }
  RegDeleteKeyA(HKEY_CURRENT_USER, userClasses);
  RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\KavrinSequenceTest");
  WriteProfileStringA("extensions", ".zip", nullptr);
}

// The dialog ends with its own named results; what DialogBoxParamA gives when the dialog cannot
// be made (-1, or 0 without a usable owner) must not read as one of them.
TEST(FolderDialog, ResultDecidesHowTheRunGoesOn) {
  struct Case {
    INT_PTR result;
    FolderDialogResult judged;
  } cases[] = {{FOLDER_ACCEPTED, FOLDER_ACCEPTED},
               {FOLDER_EXTENSION_TURNED_OFF, FOLDER_EXTENSION_TURNED_OFF},
               {FOLDER_NOT_INSTALLED, FOLDER_NOT_INSTALLED},
               {-1, FOLDER_NOT_INSTALLED},
               {0, FOLDER_NOT_INSTALLED},
               {1006, FOLDER_NOT_INSTALLED}};
  for (const Case& c : cases) EXPECT_EQ(c.judged, JudgeFolderDialogResult(c.result)) << c.result;
}

}  // namespace
