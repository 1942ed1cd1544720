// The loose-file test and copy and the move of the main program, on real files. The progress
// window is stood in for by a window whose control 100 records the bar positions it is sent.
#include <gtest/gtest.h>

#include <string>
#include <vector>
#include <windows.h>

#include "setup/controls/meter.h"
#include "setup/driver/progress_window.h"
#include "setup/driver/loose_files.h"
#include "setup/setup_context.h"
#include "setup/resources/resource.h"
#include "tests/win32/driver/test_support.h"

namespace {

// Control 100 of the stand-in window: records every MTR_SETPOS; can confirm a cancel on the
// first one, as a user answering Yes while the copy runs would.
std::vector<WPARAM> BarPositions;
bool CancelAtFirstMove = false;

LRESULT CALLBACK RecordingMeterProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == MTR_SETPOS) {
    BarPositions.push_back(wParam);
    if (CancelAtFirstMove) ::Setup.CancelRequested = 1;
    return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

class LooseFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::Setup = SetupContext{};
    ::Setup.Instance = GetModuleHandleA(nullptr);
    lstrcpyA(::Setup.Caption, "Kavrin Setup");
    lstrcpyA(::Setup.SetupFolder, medium_.dir().c_str());
    lstrcpyA(::Setup.InstallFolder, install_.dir().c_str());
    ::Setup.SetupTime = TimeOf(2005, 7, 1, 12, 0, 0);
    ::Setup.LooseFileTime = TimeOf(2006, 3, 4, 5, 6, 8);
    BarPositions.clear();
    CancelAtFirstMove = false;

    WNDCLASSA recorder = {};
    recorder.lpfnWndProc = RecordingMeterProc;
    recorder.hInstance = ::Setup.Instance;
    recorder.lpszClassName = "RecordingMeter";
    RegisterClassA(&recorder);
    window_ = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, ::Setup.Instance, nullptr);
    ASSERT_NE(window_, nullptr);
    CreateWindowExA(0, "RecordingMeter", "", WS_CHILD, 0, 0, 10, 10, window_,
                    reinterpret_cast<HMENU>(IDC_PROGRESS_METER), ::Setup.Instance, nullptr);
    CreateWindowExA(0, "STATIC", "", WS_CHILD, 0, 0, 10, 10, window_, reinterpret_cast<HMENU>(IDC_PROGRESS_FILE),
                    ::Setup.Instance, nullptr);
    ::Setup.ProgressWindow = window_;
  }
  void TearDown() override { DestroyWindow(window_); }

  // README.TXT beside the installer with the given bytes and the installer's time stamp.
  void PutReadme(const std::string& bytes) {
    ASSERT_TRUE(WriteBytes(medium_.file("README.TXT"), bytes));
    ASSERT_TRUE(SetWriteTime(medium_.file("README.TXT"), ::Setup.SetupTime));
  }
  std::string NameLine() const {
    char text[300];
    GetDlgItemTextA(window_, IDC_PROGRESS_FILE, text, sizeof text);
    return text;
  }

  ScratchFolder medium_{"progress-medium"};
  ScratchFolder install_{"progress-install"};
  HWND window_ = nullptr;
};

std::string SzddHeader(const std::string& magic2, DWORD size) {
  std::string header = "SZDD" + magic2 + "A_";
  for (int i = 0; i < 4; ++i) header += static_cast<char>(size >> (8 * i));
  return header;
}
const std::string kSzddMagic2("\x88\xF0\x27\x33", 4);

// Test mode: each case's README.TXT adds its expanded size to InstallTotal, or stops the
// acceptance with the message naming it.
TEST_F(LooseFilesTest, TestModeCountsExpandedSizesAndInsistsOnTheTimeStamp) {
  struct Case {
    const char* what;
    std::string bytes;  // README.TXT's content; empty: no README.TXT
    bool setupTime;     // carries the installer's time stamp
    int result;
    DWORD added;          // to InstallTotal
    const char* message;  // the box shown, or nullptr
  } cases[] = {
      {"plain", PatternBytes(1000), true, 1, 1000, nullptr},
      {"SZDD", SzddHeader(kSzddMagic2, 4096) + "payload", true, 1, 4096, nullptr},
      {"SZDD, other magic", SzddHeader("\x88\xF0\x27\x34", 4096) + "payload", true, 1, 21, nullptr},
      {"SZDD, too short", SzddHeader(kSzddMagic2, 4096).substr(0, 13), true, 1, 13, nullptr},
      {"saved later", PatternBytes(1000), false, 0, 0,
       "Date/time stamp on the file README.TXT does not match the date/time stamp on SETUP.EXE."},
      {"missing", "", true, 0, 0,
       "Cannot find required file README.TXT.  Please verify that the file exists on the installation disk."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DeleteFileA(medium_.file("README.TXT").c_str());
    if (!c.bytes.empty()) {
      PutReadme(c.bytes);
      if (!c.setupTime) SetWriteTime(medium_.file("README.TXT"), TimeOf(2005, 7, 1, 12, 0, 2));
    }
    ::Setup.InstallTotal = 500;
    BoxRecorder boxes;
    HWND owner = GetDesktopWindow();  // as the folder dialog would be
    EXPECT_EQ(CheckOrCopyLooseFiles(owner, LOOSE_FILES_TEST), c.result);
    EXPECT_EQ(::Setup.InstallTotal, 500 + c.added);
    if (c.message) {
      ASSERT_EQ(boxes.boxes().size(), 1u);
      EXPECT_EQ(boxes.boxes()[0].text, c.message);
      EXPECT_EQ(boxes.boxes()[0].owner, owner);
      EXPECT_EQ(boxes.boxes()[0].style, static_cast<UINT>(MB_ICONERROR));
    } else {
      EXPECT_TRUE(boxes.boxes().empty());
    }
  }
  EXPECT_EQ(GetExpandedSize(medium_.file("NONE.TXT").c_str(), 77), 77u);
}

// The bar moves after every 10240 bytes copied, on top of the extraction's units; a file is
// read in pieces of 15360 bytes, the last one short (0 bytes for an exact multiple).
TEST_F(LooseFilesTest, CopyMovesTheBarByCopiedBytes) {
  struct Case {
    const char* what;
    size_t size;
    unsigned units;                 // ArchiveProgressUnits when the copy starts
    DWORD copiedBefore;             // BytesCopied when the copy starts (LastMeterBytes 0)
    std::vector<WPARAM> positions;  // the bar's moves
  } cases[] = {
      {"two whole pieces", 30720, 12, 0, {13, 15}}, {"one whole piece", 15360, 0, 0, {1}},
      {"exactly one step", 10240, 0, 0, {1}},       {"short", 1000, 4, 0, {}},
      {"counted across files", 1000, 4, 9500, {5}}, {"empty", 0, 4, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bytes = PatternBytes(c.size);
    ASSERT_TRUE(WriteBytes(medium_.file("SOURCE.BIN"), bytes));
    ::Setup.ArchiveProgressUnits = c.units;
    ::Setup.BytesCopied = c.copiedBefore;
    ::Setup.LastMeterBytes = 0;
    BarPositions.clear();
    EXPECT_EQ(CopyFileWithProgress(medium_.file("SOURCE.BIN").c_str(), install_.file("TARGET.BIN").c_str()), COPY_OK);
    EXPECT_EQ(BarPositions, c.positions);
    EXPECT_EQ(::Setup.BytesCopied, c.copiedBefore + c.size);
    EXPECT_TRUE(ReadBytes(install_.file("TARGET.BIN")) == bytes);
    FileTimes times = TimesOf(install_.file("TARGET.BIN"));
    EXPECT_TRUE(SameTime(times.write, ::Setup.LooseFileTime));
    EXPECT_TRUE(SameTime(times.creation, ::Setup.LooseFileTime));
  }
}

// A cancel confirmed while a file is copied ends it after the piece in hand: the partial copy
// stays, stamped, and the copy mode stops without a message.
TEST_F(LooseFilesTest, CancelStopsAfterThePieceInHand) {
  PutReadme(PatternBytes(3 * LOOSE_COPY_PIECE));
  CancelAtFirstMove = true;
  BoxRecorder boxes;
  EXPECT_EQ(CheckOrCopyLooseFiles(window_, LOOSE_FILES_COPY), 0);
  EXPECT_TRUE(boxes.boxes().empty());
  EXPECT_EQ(BarPositions, std::vector<WPARAM>{1});
  EXPECT_TRUE(ReadBytes(install_.file("README.TXT")) == PatternBytes(LOOSE_COPY_PIECE));
  EXPECT_TRUE(SameTime(TimesOf(install_.file("README.TXT")).write, ::Setup.LooseFileTime));
}

// The same through the real progress window: the click on Cancel waits in the queue until the
// copy drains it before the file; Yes there lets the first piece through, then the copy stops.
TEST_F(LooseFilesTest, YesInTheProgressWindowStopsTheCopy) {
  PutReadme(PatternBytes(3 * LOOSE_COPY_PIECE));
  RegisterMeterClass(::Setup.Instance);
  HWND progress = CreateDialogParamA(::Setup.Instance, MAKEINTRESOURCEA(IDD_PROGRESS), nullptr, ProgressDlgProc, 0);
  ASSERT_NE(progress, nullptr);
  ::Setup.ProgressWindow = progress;
  PostMessageA(progress, WM_COMMAND, IDCANCEL, 0);
  BoxRecorder boxes({IDYES});
  EXPECT_EQ(CheckOrCopyLooseFiles(progress, LOOSE_FILES_COPY), 0);
  ASSERT_EQ(boxes.boxes().size(), 1u);  // the question, and no failure message
  EXPECT_EQ(::Setup.CancelRequested, 1);
  EXPECT_EQ(SendDlgItemMessageA(progress, IDC_PROGRESS_METER, MTR_GETPOS, 0, 0), 1);
  EXPECT_TRUE(ReadBytes(install_.file("README.TXT")) == PatternBytes(LOOSE_COPY_PIECE));
  DestroyWindow(progress);
}

TEST_F(LooseFilesTest, CopyModeCopiesWithTheMainProgramsTime) {
  PutReadme(PatternBytes(20000));
  BoxRecorder boxes;
  EXPECT_EQ(CheckOrCopyLooseFiles(window_, LOOSE_FILES_COPY), 1);
  EXPECT_TRUE(boxes.boxes().empty());
  EXPECT_EQ(NameLine(), "README.TXT");
  EXPECT_TRUE(ReadBytes(install_.file("README.TXT")) == PatternBytes(20000));
  EXPECT_TRUE(SameTime(TimesOf(install_.file("README.TXT")).write, ::Setup.LooseFileTime));
  EXPECT_TRUE(SameTime(TimesOf(medium_.file("README.TXT")).write, ::Setup.SetupTime));  // source untouched
}

// A target name that is a second name of a file elsewhere (a hard link) is replaced by a file
// of its own: the other file keeps its bytes.
TEST_F(LooseFilesTest, CopyReplacesAHardLinkAtTheTargetsName) {
  PutReadme(PatternBytes(20000));
  const std::string elsewhere = medium_.file("elsewhere.txt");
  ASSERT_TRUE(WriteBytes(elsewhere, "another file"));
  ASSERT_TRUE(CreateHardLinkA(install_.file("README.TXT").c_str(), elsewhere.c_str(), nullptr));
  BoxRecorder boxes;
  EXPECT_EQ(CheckOrCopyLooseFiles(window_, LOOSE_FILES_COPY), 1);
  EXPECT_TRUE(boxes.boxes().empty());
  EXPECT_TRUE(ReadBytes(install_.file("README.TXT")) == PatternBytes(20000));
  EXPECT_EQ(ReadBytes(elsewhere), "another file");
}

// Failures of the copy name the file concerned, in a box owned by the progress window.
TEST_F(LooseFilesTest, CopyFailuresNameTheirFile) {
  PutReadme(PatternBytes(100));
  const std::string target = install_.file("README.TXT");
  {
    // The target held open without sharing by another holder: it cannot be created.
    ASSERT_TRUE(WriteBytes(target, "old"));
    HANDLE holder = CreateFileA(target.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    BoxRecorder boxes;
    EXPECT_EQ(CheckOrCopyLooseFiles(window_, LOOSE_FILES_COPY), 0);
    CloseHandle(holder);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, "Cannot open " + target + " for writing");
    EXPECT_EQ(boxes.boxes()[0].owner, window_);
    EXPECT_EQ(ReadBytes(target), "old");
  }
  {
    // The source held without sharing: it cannot be opened.
    const std::string source = medium_.file("README.TXT");
    HANDLE holder = CreateFileA(source.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    BoxRecorder boxes;
    EXPECT_EQ(CopyLooseFile(source.c_str(), 0), 0);
    CloseHandle(holder);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, "Cannot open " + source);
  }
  {
    BoxRecorder boxes;
    EXPECT_EQ(ReportCopyResult(COPY_WRITE_FAILED, "S", "T"), 0);
    EXPECT_EQ(ReportCopyResult(COPY_OK, "S", "T"), 1);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, "Error writing to T");
  }
}

// An install folder that is the installer's own under another spelling would have the copy
// create (truncate) its own source: the target is never opened, 1018 names it, and the source
// keeps its bytes and time.
TEST_F(LooseFilesTest, TargetThatIsItsOwnSourceIsNeverOpened) {
  PutReadme(PatternBytes(100));
  const std::string medium = medium_.dir();
  std::string slashed = medium;
  for (char& c : slashed)
    if (c == '\\') c = '/';
  std::string upper = medium;
  CharUpperBuffA(upper.data(), static_cast<DWORD>(upper.size()));
  char shortForm[MAX_PATH];
  ASSERT_GT(GetShortPathNameA(medium.c_str(), shortForm, sizeof shortForm), 0u);
  for (const std::string& folder :
       {medium, slashed, medium + ".\\", upper, std::string(shortForm), std::string("\\\\?\\") + medium}) {
    lstrcpyA(::Setup.InstallFolder, folder.c_str());
    BoxRecorder boxes;
    EXPECT_EQ(CheckOrCopyLooseFiles(window_, LOOSE_FILES_COPY), 0) << folder;
    ASSERT_EQ(boxes.boxes().size(), 1u) << folder;
    EXPECT_EQ(boxes.boxes()[0].text, "Cannot open " + folder + "README.TXT for writing");
    EXPECT_TRUE(ReadBytes(medium_.file("README.TXT")) == PatternBytes(100)) << folder;
    EXPECT_TRUE(SameTime(TimesOf(medium_.file("README.TXT")).write, ::Setup.SetupTime)) << folder;
  }
}

TEST_F(LooseFilesTest, MainProgramIsMovedIntoPlace) {
  const std::string packed = install_.file("kavrin32.ex_");
  const std::string final_ = install_.file("KAVRIN32.EXE");
  struct Case {
    const char* what;
    bool oldProgram;  // a KAVRIN32.EXE is there already
    bool held;        // ... and held open, as by the running program
    bool linked;      // ... as a second name of a file elsewhere (a hard link)
    int result;
  } cases[] = {
      {"fresh", false, false, false, 1},
      {"replaces the old one", true, false, false, 1},
      {"old one in use", true, true, false, 0},
      {"replaces a link, not what it leads to", false, false, true, 1},
  };
  const std::string elsewhere = medium_.file("elsewhere.exe");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DeleteFileA(final_.c_str());
    ASSERT_TRUE(WriteBytes(packed, "new program"));
    if (c.oldProgram) {
      ASSERT_TRUE(WriteBytes(final_, "old program"));
    }
    if (c.linked) {
      ASSERT_TRUE(WriteBytes(elsewhere, "another program"));
      ASSERT_TRUE(CreateHardLinkA(final_.c_str(), elsewhere.c_str(), nullptr));
    }
    HANDLE holder = c.held ? CreateFileA(final_.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr)
                           : INVALID_HANDLE_VALUE;
    BoxRecorder boxes;
    EXPECT_EQ(MoveMainProgramIntoPlace(::Setup.InstallFolder, "KAVRIN32.EXE"), c.result);
    if (holder != INVALID_HANDLE_VALUE) CloseHandle(holder);
    EXPECT_FALSE(Exists(packed));
    if (c.linked) {
      EXPECT_EQ(ReadBytes(elsewhere), "another program");
    }
    if (c.result) {
      EXPECT_TRUE(boxes.boxes().empty());
      EXPECT_EQ(ReadBytes(final_), "new program");
    } else {
      ASSERT_EQ(boxes.boxes().size(), 1u);
      EXPECT_EQ(boxes.boxes()[0].text, "Cannot open " + final_ + " for writing");
      EXPECT_EQ(boxes.boxes()[0].owner, window_);
    }
  }
}

}  // namespace
