// nupsetup run headless as a sysop would run it: from the mod's folder in
// the sample BBS tree on drive C:, answering the fifteen questions from a
// key script. Checked: TRLK.DAT byte for byte, the copied files, the
// dialogue on standard output, where the files land, the exit status.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "common/disk_room.h"
#include "common/run_program.h"

namespace {

namespace fs = std::filesystem;
using krltest::ReadFile;

const std::string kProgram = KRL_BIN_DIR "/nupsetup";
const fs::path kSampleTree = fs::path(KRL_SOURCE_DIR) / "samples" / "bbs";

// One answer as typed, then Enter.
using krltest::Typed;

struct Answers {
  std::string iniquity = "c:\\iniq";
  std::string iplx = "c:\\iniq\\iplx";
  std::string text = "c:\\iniq\\text";
  std::vector<std::string> strings = {"1", "2", "3", "4", "5", "6", "7", "8", "9"};
  std::vector<std::string> nups = {"a", "b", "c"};

  std::string Script() const {
    std::string script = Typed(iniquity) + Typed(iplx) + Typed(text);
    for (const std::string& s : strings) script += Typed(s);
    for (const std::string& n : nups) script += Typed(n);
    return script;
  }
};

class InstallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::copy(kSampleTree, c_, fs::copy_options::recursive);
    fs::create_directories(d_ / "BBS");
    // What a path that climbed out of drive C:'s folder would reach.
    fs::create_directories(tmp_ / "INIQ" / "IPLX");
  }
  void TearDown() override {
    // Nothing outside the drives' folders is ever written.
    EXPECT_TRUE(fs::is_empty(tmp_ / "INIQ" / "IPLX"));
    EXPECT_EQ(std::distance(fs::directory_iterator(tmp_ / "INIQ"), fs::directory_iterator()), 1);
  }

  krltest::Result Run(const std::string& keys, std::map<std::string, std::string> env = {}) {
    env["KRLPC_DRIVE_C"] = c_.string();
    env["KRLPC_DRIVE_D"] = d_.string();
    env["KRLPC_KEYS"] = keys;
    env["KRLPC_DUMP"] = (tmp_ / "dump").string();
    fs::create_directories(tmp_ / "dump");
    return krltest::RunProgram(kProgram, {}, mod_, env);
  }

  std::string Mod(const std::string& name) const { return ReadFile(kSampleTree / "TRELOCK" / name); }

  krltest::TempDir tmp_;
  fs::path c_ = tmp_ / "c";
  fs::path d_ = tmp_ / "d";
  fs::path mod_ = c_ / "TRELOCK";
  fs::path iniq_ = c_ / "INIQ";
};

// The dialogue as it reaches the prompt (carriage returns and bells aside).
std::string Dialogue(const Answers& a, const std::string& iplx_copy, const std::string& text_copy) {
  std::string s = "\n──══ ∙ Trelock Utility ∙ ══──\nWritten by Vardek\nReleased on 08/23/97\n";
  s += "Enter your Iniquity path: C:\\INIQ\n";
  s += "Enter your IPLX path: C:\\INIQ\\IPLX" + iplx_copy;
  s += "Enter your TEXT path: C:\\INIQ\\TEXT" + text_copy;
  s += "\nFor all of the following strings, pipe codes ARE allowed.\n";
  const char* names[9] = {"Enter NUP #1",     "Enter NUP #2",     "Enter NUP #3",
                          "NUP #1 incorrect", "NUP #2 incorrect", "NUP #3 incorrect",
                          "NUP #1 correct",   "NUP #2 correct",   "NUP #3 correct"};
  for (int i = 0; i < 9; ++i) s += "\nEnter the \"" + std::string(names[i]) + "\" string: " + a.strings[i];
  s += "\nThe following are passwords, it is recommended that you do not use special\n"
       "characters when you enter these.\n";
  for (int i = 0; i < 3; ++i) {
    s += "\nEnter NUP #" + std::to_string(i + 1) + ": " + std::string(a.nups[i].size(), '*');
  }
  return s;
}

constexpr const char* kCopied = "        1 file(s) copied\n";

TEST_F(InstallTest, OneCharacterAnswersGiveThirtySixBytes) {
  Answers a;
  krltest::Result r = Run(a.Script());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(ReadFile(iniq_ / "TRLK.DAT"), "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\nA\r\nB\r\nC\r\n");
  EXPECT_EQ(r.out, Dialogue(a, kCopied, kCopied));
  EXPECT_EQ(ReadFile(iniq_ / "IPLX" / "vk-trlk.ipx"), Mod("vk-trlk.ipx"));
  EXPECT_EQ(ReadFile(iniq_ / "TEXT" / "trlk.ans"), Mod("trlk.ans"));
}

// Forty-character display strings with pipe codes and lower case, twenty-
// character NUPs typed in lower case; one key more each time, refused.
Answers FullLength() {
  Answers a;
  a.strings.clear();
  for (int i = 1; i <= 9; ++i) {
    std::string s = "|" + std::string(i < 6 ? "1" : "0") + std::to_string(i + 4) + "Trelock says: string " +
                    std::to_string(i) + " |07ok";
    s.resize(40, '.');
    a.strings.push_back(s);
  }
  a.nups = {"abcdefghijklmnopqrst", "zyxwvutsrqponmlkjihg", "n0p-2-is-20-chars-xy"};
  return a;
}

std::string FullLengthFile() {
  std::string file;
  for (const std::string& s : FullLength().strings) file += s + "\r\n";
  file += "ABCDEFGHIJKLMNOPQRST\r\nZYXWVUTSRQPONMLKJIHG\r\nN0P-2-IS-20-CHARS-XY\r\n";
  return file;
}

TEST_F(InstallTest, FullLengthAnswersGiveFourHundredFortyFourBytes) {
  Answers typed = FullLength();
  for (std::string& s : typed.strings) s += "!";
  for (std::string& n : typed.nups) n += "!";
  krltest::Result r = Run(typed.Script());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::string file = ReadFile(iniq_ / "TRLK.DAT");
  EXPECT_EQ(file.size(), 444u);
  EXPECT_EQ(file, FullLengthFile());
  EXPECT_EQ(r.out, Dialogue(FullLength(), kCopied, kCopied));
  for (const char* nup : {"abcdefghij", "ABCDEFGHIJ", "ZYXWVUTSRQ", "N0P-2"}) {
    EXPECT_EQ(r.out.find(nup), std::string::npos) << nup;
  }
}

TEST_F(InstallTest, SecondRunReplacesTheFile) {
  Answers full = FullLength();
  ASSERT_EQ(Run(full.Script()).exit_code, 0);
  ASSERT_EQ(ReadFile(iniq_ / "TRLK.DAT"), FullLengthFile());
  Answers small;
  small.nups = {"x", "y", "z"};
  ASSERT_EQ(Run(small.Script()).exit_code, 0);
  EXPECT_EQ(ReadFile(iniq_ / "TRLK.DAT"), "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\nX\r\nY\r\nZ\r\n");
}

TEST_F(InstallTest, MissingSourceIsReportedByTheInterpreterAndTheRunGoesOn) {
  fs::remove(mod_ / "vk-trlk.ipx");
  Answers a;
  krltest::Result r = Run(a.Script());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, Dialogue(a, "File not found - vk-trlk.ipx\n        0 file(s) copied\n", kCopied));
  EXPECT_FALSE(fs::exists(iniq_ / "IPLX" / "vk-trlk.ipx"));
  EXPECT_EQ(ReadFile(iniq_ / "TEXT" / "trlk.ans"), Mod("trlk.ans"));
  EXPECT_EQ(ReadFile(iniq_ / "TRLK.DAT").size(), 36u);
}

TEST_F(InstallTest, WithoutComspecTheCopiesAreSkippedSilently) {
  Answers a;
  krltest::Result r = Run(a.Script(), {{"KRLPC_COMSPEC", "none"}});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, Dialogue(a, "", ""));
  EXPECT_FALSE(fs::exists(iniq_ / "IPLX" / "vk-trlk.ipx"));
  EXPECT_FALSE(fs::exists(iniq_ / "TEXT" / "trlk.ans"));
  EXPECT_EQ(ReadFile(iniq_ / "TRLK.DAT").size(), 36u);
}

// Where TRLK.DAT lands: a drive prefix selects the drive, the path becomes
// the directory; the copy destinations move neither; a failed change leaves
// the program where it was, and a typed ".." climbs nowhere.
struct PlaceCase {
  const char* what;
  std::string iniquity, iplx, text;
  std::string trlk_dat;  // relative to the temporary folder
};

class PlaceTest : public InstallTest, public ::testing::WithParamInterface<PlaceCase> {};

TEST_P(PlaceTest, TrlkDatLandsInTheCurrentDirectoryAfterTheChange) {
  const PlaceCase& c = GetParam();
  Answers a;
  a.iniquity = c.iniquity;
  a.iplx = c.iplx;
  a.text = c.text;
  krltest::Result r = Run(a.Script());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(ReadFile(tmp_ / c.trlk_dat), "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\nA\r\nB\r\nC\r\n");
  int found = 0;
  for (const auto& entry : fs::recursive_directory_iterator(tmp_.path())) {
    found += entry.path().filename() == "TRLK.DAT";
  }
  EXPECT_EQ(found, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Places, PlaceTest,
    ::testing::Values(
        PlaceCase{"DrivePrefixSelectsTheDrive", "d:\\bbs", "c:\\iniq\\iplx", "c:\\iniq\\text", "d/BBS/TRLK.DAT"},
        PlaceCase{"NoPrefixStaysOnTheCurrentDrive", "\\iniq", "d:\\bbs", "d:\\bbs", "c/INIQ/TRLK.DAT"},
        PlaceCase{"DriveAloneSelectsIt", "d:", "c:\\iniq\\iplx", "c:\\iniq\\text", "d/TRLK.DAT"},
        PlaceCase{"NoSuchDirectory", "c:\\nowhere", "c:\\iniq\\iplx", "c:\\iniq\\text", "c/TRELOCK/TRLK.DAT"},
        PlaceCase{"NoSuchDrive", "e:\\iniq", "c:\\iniq\\iplx", "c:\\iniq\\text", "c/TRELOCK/TRLK.DAT"},
        // Typed as "..\..\INIQ", kept as ".\.\INIQ": C:\TRELOCK\INIQ does
        // not exist, and the copies find no ".\INIQ\IPLX" either.
        PlaceCase{"DoubledDotsClimbNowhere", "..\\..\\iniq", "..\\iniq\\iplx", "..\\..\\..\\..\\iniq\\text",
                  "c/TRELOCK/TRLK.DAT"}),
    [](const ::testing::TestParamInfo<PlaceCase>& info) { return std::string(info.param.what); });

TEST_F(InstallTest, DrivePrefixedPathsCopyOntoThatDrive) {
  Answers a;
  a.iplx = "d:\\bbs";
  a.text = "d:bbs";
  ASSERT_EQ(Run(a.Script()).exit_code, 0);
  EXPECT_EQ(ReadFile(d_ / "BBS" / "vk-trlk.ipx"), Mod("vk-trlk.ipx"));
  EXPECT_EQ(ReadFile(d_ / "BBS" / "trlk.ans"), Mod("trlk.ans"));
}

// The path entry in a whole run: an empty Enter and a Backspace do nothing,
// lower case shows and counts as capitals, refused keys leave no trace, and
// the 67th key is refused; the path wraps after its prompt, and Backspace
// erases back over the row end.
TEST_F(InstallTest, PathEntryInARun) {
  const std::string name(55, 'N');
  fs::create_directories(c_ / "IQ.DIR" / name);
  std::string keys = "Enter Backspace Enter ";
  keys += "\"c: \\\\\\\\*i+q\\\".;.?d<i>r/\\\\|\\\\[]=\" ";  // c: \\*i+q".;.?d<i>r/\\|\\[]=
  keys += "\"" + std::string(43, 'n') + std::string(13, 'x') + "x\" ";
  for (int i = 0; i < 13; ++i) keys += "Backspace ";
  keys += "\"" + std::string(12, 'n') + "\" Enter snap:path ";
  Answers rest;
  keys += Typed(rest.iplx) + Typed(rest.text);
  for (const std::string& s : rest.strings) keys += Typed(s);
  for (const std::string& n : rest.nups) keys += Typed(n);

  krltest::Result r = Run(keys);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(ReadFile(c_ / "IQ.DIR" / name / "TRLK.DAT").size(), 36u);
  const std::string path = "C:\\IQ.DIR\\" + name;
  const std::string cells = ReadFile(tmp_ / "dump" / "path.cells");
  EXPECT_EQ(krltest::CellsRow(cells, 5), "Enter your Iniquity path: " + path.substr(0, 54));
  EXPECT_EQ(krltest::CellsRow(cells, 6), path.substr(54) + std::string(80 - 11, ' '));
  EXPECT_EQ(krltest::CellsRow(cells, 7, 1, 22), "Enter your IPLX path: ");
}

// A folder, or a FIFO that a plain open would wait on forever, under the
// name: the run stops at once, before asking anything more.
TEST_F(InstallTest, TrlkDatThatCannotBeCreatedStopsTheRun) {
  for (const bool fifo : {false, true}) {
    SCOPED_TRACE(fifo ? "FIFO" : "folder");
    fs::remove_all(iniq_ / "TRLK.DAT");
    if (fifo) {
      ASSERT_EQ(::mkfifo((iniq_ / "TRLK.DAT").c_str(), 0666), 0);
    } else {
      fs::create_directories(iniq_ / "TRLK.DAT");
    }
    Answers a;
    // Only the paths: asking for anything more would run the script dry.
    krltest::Result r = Run(Typed(a.iniquity) + Typed(a.iplx) + Typed(a.text));
    EXPECT_EQ(r.exit_code, 254) << r.err;
    const std::string end = std::string("Enter your TEXT path: C:\\INIQ\\TEXT") + kCopied + "\nCannot create TRLK.DAT\n";
    ASSERT_GE(r.out.size(), end.size());
    EXPECT_EQ(r.out.substr(r.out.size() - end.size()), end);
    EXPECT_EQ(fs::is_directory(iniq_ / "TRLK.DAT"), !fifo);
    EXPECT_EQ(fs::is_fifo(iniq_ / "TRLK.DAT"), fifo);
    EXPECT_FALSE(fs::exists(mod_ / "TRLK.DAT"));
  }
}

// The board's TRLK.DAT is kept whole until the new one is: a run broken
// off before the last NUP (here the key script running dry) and a disk that
// fills up at any write of the new file leave the old one as it was; only
// a run that writes all twelve lines replaces it.
TEST_F(InstallTest, TheOldTrlkDatStaysUntilTheNewOneIsWhole) {
  krltest::WriteFile(iniq_ / "TRLK.DAT", FullLengthFile());
  Answers a;
  const std::string script = a.Script();
  const std::string last_nup = Typed(a.nups[2]);
  krltest::Result r = Run(script.substr(0, script.size() - last_nup.size()));
  EXPECT_EQ(r.exit_code, 125) << r.err;
  EXPECT_EQ(ReadFile(iniq_ / "TRLK.DAT"), FullLengthFile());

  const std::string fresh = "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\nA\r\nB\r\nC\r\n";
  for (size_t room = 0; room <= fresh.size(); ++room) {
    SCOPED_TRACE("room for " + std::to_string(room) + " bytes");
    krltest::WriteFile(iniq_ / "TRLK.DAT", FullLengthFile());
    {
      krltest::DiskRoom disk(room);
      r = Run(script);
    }
    const bool fits = room == fresh.size();
    EXPECT_EQ(r.exit_code, fits ? 0 : 255);
    EXPECT_EQ(ReadFile(iniq_ / "TRLK.DAT"), fits ? fresh : FullLengthFile());
    // Nothing beside it: the unfinished file is gone.
    EXPECT_EQ(std::distance(fs::directory_iterator(iniq_), fs::directory_iterator()), 4);
  }
}

}  // namespace
