// The message catalogue as SETUP.exe carries it (driver.rc linked into this program): chains,
// lengths, the three rotating buffers, the internal-error boxes and ShowMessage's formatting.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "build_settings.h"
#include "setup/base/messages.h"
#include "setup/setup_context.h"

namespace {

// One message box call as the hook saw it. The texts are copies, so a record stays good when the
// message buffers are filled again.
struct Box {
  HWND owner;
  std::string text;
  std::string caption;  // "(none)" for a box without a caption of its own
  UINT style;
};
// A plain function serves as the hook and has no state of its own, so the records live here, in
// order of the calls.
std::vector<Box> Boxes;

// Stands in for the real box, so no test waits for a click. A null caption must be replaced before
// it reaches std::string, which cannot be built from a null pointer.
int RecordBox(HWND owner, const char* text, const char* caption, UINT style) {
  Boxes.push_back({owner, text, caption ? caption : "(none)", style});
  return IDOK;
}

class Catalogue : public ::testing::Test {
 protected:
  // The instance is set before the caption is loaded, because that load reads from it. The leading
  // :: is needed: testing::Test has a private member called Setup, which would hide the global.
  void SetUp() override {
    ::Setup.Instance = GetModuleHandleA(nullptr);
    LoadStringA(::Setup.Instance, 1021, ::Setup.Caption, sizeof ::Setup.Caption);
    Boxes.clear();
    SetMessageBoxHook(RecordBox);
  }
  // Takes the hook out again, so later tests in this program do not record into Boxes.
  void TearDown() override { SetMessageBoxHook(nullptr); }
};

// Reads one raw entry, with its "!" if it has one and without following the chain. A missing id
// gives a length of 0, so nothing of the unset buffer is read.
std::string Entry(UINT id) {
  char text[600];
  int n = LoadStringA(GetModuleHandleA(nullptr), id, text, sizeof text);
  return std::string(text, n > 0 ? n : 0);
}

TEST_F(Catalogue, EveryIdOfTheCatalogueIsThereAndNoOther) {
  const std::vector<UINT> ids = {1004, 1005, 1006, 1013, 1016, 1017, 1018, 1019, 1021, 1022, 1023,
                                 1024, 1025, 1026, 1029, 1030, 1031, 1032, 1033, 1034, 1035, 1036,
                                 1037, 1039, 1040, 1041, 1042, 1044, 1045, 1046, 1047, 1048, 1049,
                                 1050, 1051, 1052, 1053, 1054, 1055, 1056, 1057, 1058, 1059, 1060,
                                 1070, 1071};
  // The sweep checks both directions: a listed id without text fails, and so does a text whose id
  // is not listed. A new message in this range must therefore be added to ids. The 9000 entries
  // lie outside it.
  for (UINT id = 1000; id <= 1100; ++id) {
    bool listed = std::find(ids.begin(), ids.end(), id) != ids.end();
    EXPECT_EQ(listed, !Entry(id).empty()) << "id " << id;
  }
  EXPECT_EQ(::Setup.Caption, std::string("Kavrin Setup"));
}

// Loading from the middle of a chain gives the rest of it: 1041 has 127 characters, of which its
// own "Would you like to continue?" and two line feeds are 29, leaving the 98 of 1042.
TEST_F(Catalogue, ChainsJoinWithoutTheirMarks) {
  struct Case {
    UINT id;
    size_t length;
    const char* begins;
    const char* ends;
  } cases[] = {
      {1039, 407, "Setup can not close the \"Kavrin Shell Extension\"", "existing version of Kavrin."},
      {1040, 272, "\t1) Click on \"Yes\"", "existing version of Kavrin."},
      {1041, 127, "Would you like to continue?\n\nIf you click", "existing version of Kavrin."},
      {1042, 98, "If you click on \"No\"", "existing version of Kavrin."},
      {1044, 329, "The Kavrin installation procedure", "Run the Kavrin installation procedure again"},
      {1046, 266, "\nKavrin's Shell Extension", "turned on when you are done.\n"},
  };
  for (const Case& c : cases) {
    std::string text = LoadMessage(c.id);
    EXPECT_EQ(c.length, text.size()) << c.id;
    EXPECT_EQ(0u, text.find(c.begins)) << c.id;
    // rfind gives npos when the ending is absent, which cannot equal the expected position.
    EXPECT_EQ(text.size() - strlen(c.ends), text.rfind(c.ends)) << c.id;
    EXPECT_EQ(std::string::npos, text.find('!')) << c.id;
  }
  EXPECT_TRUE(Boxes.empty());
}

TEST_F(Catalogue, SitesFromTheBuildSettings) {
  EXPECT_EQ(Entry(1059),
            "Kavrin was unable to install the Google Toolbar. If you wish to install the Toolbar "
            "manually, please visit " SETUP_PARTNER_SITE ".");
  EXPECT_EQ(Entry(1060),
            "Kavrin was unable to install Google Desktop Search. If you wish to install Desktop "
            "Search manually, please visit " SETUP_PARTNER_SITE ".");
}

TEST_F(Catalogue, AFourthCallReusesTheFirstBuffer) {
  const char* first = LoadMessage(1021);
  const char* second = LoadMessage(1022);
  const char* third = LoadMessage(1056);
  // Copies taken before the fourth call, to compare with what the buffers hold after it.
  std::string secondText = second, thirdText = third;
  const char* fourth = LoadMessage(1024);
  // The same address now holds the text of 1024, so a pointer from LoadMessage outlasts only two
  // further calls.
  EXPECT_EQ(first, fourth);
  EXPECT_STREQ("Invalid destination folder", first);
  EXPECT_EQ("Kavrin Wrapcraft", secondText);
  EXPECT_STREQ("Kavrin Wrapcraft", second);
  EXPECT_STREQ("Install to:", third);
  EXPECT_NE(second, third);
  EXPECT_NE(first, second);
}

TEST_F(Catalogue, AMissingIdShowsTheInternalErrorAndGivesAnEmptyText) {
  EXPECT_STREQ("", LoadMessage(1001));
  ASSERT_EQ(1u, Boxes.size());
  EXPECT_EQ("Internal error: string resource not found: 1001", Boxes[0].text);
  EXPECT_EQ("(none)", Boxes[0].caption);
  EXPECT_EQ(nullptr, Boxes[0].owner);
  EXPECT_EQ(static_cast<UINT>(MB_ICONERROR), Boxes[0].style);
}

// The test resources below (in this program's own string table, ids 9000 and up) make the
// broken chains that the catalogue itself never has.
TEST_F(Catalogue, AChainWhoseNextEntryIsMissingGivesWhatWasGathered) {
  // The box names the missing 9001, not the head 9000, and the text gathered so far is still
  // returned.
  EXPECT_STREQ("first part, ", LoadMessage(9000));
  ASSERT_EQ(1u, Boxes.size());
  EXPECT_EQ("Internal error: string resource not found: 9001", Boxes[0].text);
}

TEST_F(Catalogue, AChainOver512CharactersStopsBeforeThePieceThatPassesIt) {
  // 9010 and 9011 are 300 characters each with their "!", 9012 is "end".
  std::string text = LoadMessage(9010);
  // The first piece is 299 characters without its mark; with the second the text would pass 512,
  // so that piece is dropped whole rather than cut.
  EXPECT_EQ(299u, text.size());
  EXPECT_EQ(std::string(299, 'a'), text);
  ASSERT_EQ(1u, Boxes.size());
  EXPECT_EQ("Internal error: string resource too long: 9011", Boxes[0].text);
  EXPECT_EQ("(none)", Boxes[0].caption);
}

TEST_F(Catalogue, AChainOfExactly512CharactersIsWhole) {
  // 9020 is "!" and 299 characters, 9021 is 213 characters: 512 in all.
  std::string text = LoadMessage(9020);
  // The mark does not count: 299 + 213 = 512, where counting it would give 513.
  EXPECT_EQ(512u, text.size());
  EXPECT_TRUE(Boxes.empty());
}

TEST_F(Catalogue, ShowMessageFormatsUnderTheCaption) {
  // A folder of 247 characters makes a box text of 649, so formatting must have room well beyond
  // the 512 of a chain.
  std::string folder(247, 'F');
  folder[0] = 'C', folder[1] = ':', folder[2] = '\\';
  EXPECT_EQ(IDOK, ShowMessage(nullptr, 1051, MB_YESNO | MB_ICONQUESTION, folder.c_str()));
  // The owner is a made-up handle, usable only because the hook records it and no window is
  // opened.
  ShowMessage(reinterpret_cast<HWND>(0x1234), 1004, MB_ICONINFORMATION, "C:\\Tools");
  ASSERT_EQ(2u, Boxes.size());
  EXPECT_EQ(649u, Boxes[0].text.size());
  EXPECT_EQ(0u, Boxes[0].text.find("You have chosen to DELETE the 16-bit Windows 3.1 version of "
                                   "Kavrin from the folder\n\n\t" +
                                   folder + "\n\nNote that"));
  // 26 is the length of the closing question with its two line feeds, so the text must end there.
  EXPECT_EQ(Boxes[0].text.size() - 26, Boxes[0].text.rfind("\n\nDo you want to continue?"));
  EXPECT_EQ("Kavrin Setup", Boxes[0].caption);
  EXPECT_EQ(static_cast<UINT>(MB_YESNO | MB_ICONQUESTION), Boxes[0].style);
  EXPECT_EQ("The C:\\Tools folder cannot be created.\nEnter another folder or try another drive.", Boxes[1].text);
  EXPECT_EQ(reinterpret_cast<HWND>(0x1234), Boxes[1].owner);
}

TEST_F(Catalogue, ShowMessageLoadsPlainly) {
  ShowMessage(nullptr, 1039, MB_OK);  // a chain's head: shown as one entry, "!" and all
  ShowMessage(nullptr, 1002, MB_OK);  // no entry: an empty text, no internal error
  ASSERT_EQ(2u, Boxes.size());
  EXPECT_EQ('!', Boxes[0].text[0]);
  EXPECT_EQ(Entry(1039), Boxes[0].text);
  EXPECT_EQ("", Boxes[1].text);
}

}  // namespace
