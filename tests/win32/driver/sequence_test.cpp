// The sequence's own small steps: the "-argv0" command line (also in a double-byte code page)
// and the platform family.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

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

TEST(DetectWindowsNT, FollowsThePlatformId) {
  OSVERSIONINFOA version = {};
  version.dwOSVersionInfoSize = sizeof version;
  ASSERT_TRUE(GetVersionExA(&version));
  ::Setup.IsWindowsNT = 7;
  DetectWindowsNT();
  EXPECT_EQ(version.dwPlatformId == VER_PLATFORM_WIN32_NT, ::Setup.IsWindowsNT == TRUE);
}

TEST(FolderDialog, ResultDecidesHowTheRunGoesOn) {
  struct Case {
    INT_PTR result;
    FolderDialogOutcome outcome;
  } cases[] = {{1, FOLDER_GO_ON},
               {0, FOLDER_END_QUIETLY},
               {1006, FOLDER_END_NOT_INSTALLED},
               {-1, FOLDER_END_NOT_INSTALLED},  // the dialog could not be created
               {2, FOLDER_END_NOT_INSTALLED}};
  for (const Case& c : cases) EXPECT_EQ(c.outcome, JudgeFolderDialogResult(c.result)) << c.result;
}

}  // namespace
