// The application file: a two-column table drawn with code page 437 box
// characters, a left column of 30 and a right one of 46, CR LF lines,
// named after the applicant's alias with ".APP".
#include <string>

#include "appgen.h"
#include "pc/dos.h"
#include "pc/runtime.h"
#include "pc/textfile.h"

namespace appgen {

std::string ApplicationFileName;

namespace {

constexpr int kLeftWidth = 30;
constexpr int kRightWidth = 46;
constexpr size_t kMaxFileName = 8;

// Code page 437 frame characters.
constexpr char kVertical = '\xB3';
constexpr char kHorizontal = '\xC4';

std::string Rule(char left, char joint, char right) {
  return left + std::string(kLeftWidth, kHorizontal) + joint + std::string(kRightWidth, kHorizontal) +
         right;
}

// Blanks for the missing width, then the text; a longer text is kept whole.
std::string RightAligned(std::string_view text, int width) {
  std::string s;
  if (static_cast<int>(text.size()) < width) s.assign(width - text.size(), ' ');
  s += text;
  return s;
}

// The names DOS keeps for its devices: a file of that name, with any
// extension, is the device, and whatever is written to it is lost.
bool IsDeviceName(std::string_view name) {
  std::string up(name);
  for (char& c : up) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  if (up == "CON" || up == "PRN" || up == "AUX" || up == "NUL") return true;
  return up.size() == 4 && (up.compare(0, 3, "COM") == 0 || up.compare(0, 3, "LPT") == 0) &&
         up[3] >= '1' && up[3] <= '9';
}

void WriteLine(pc::rt::TextFile& f, const std::string& line) {
  f.WriteLn(line);
  pc::rt::CheckIO();
}

}  // namespace

std::string MakeApplicationFileName(std::string_view alias) {
  std::string name;
  for (char c : alias) {
    bool keep = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    name += keep ? c : '_';
  }
  if (name.empty()) name = "NoName";
  if (name.size() > kMaxFileName) name.resize(kMaxFileName);
  if (IsDeviceName(name)) name.insert(0, "_");
  return name + ".APP";
}

void WriteApplicationFile() {
  ApplicationFileName = MakeApplicationFileName(AnswerTable[0][1]);
  pc::rt::TextFile f;
  f.Assign(ApplicationFileName);
  f.Rewrite();
  pc::rt::CheckIO();
  const std::string separator = Rule('\xC3', '\xC5', '\xB4');
  WriteLine(f, Rule('\xDA', '\xC2', '\xBF'));
  for (int s = 0; s <= 4; ++s) {
    const bool asked = s == 0 || RoleEnabled[s];
    std::string title = kVertical + RightAligned(QuestionTable[s][0], kLeftWidth) + kVertical;
    title += asked ? std::string(kRightWidth, ' ') : " Not Filled out" + std::string(31, ' ');
    WriteLine(f, title + kVertical);
    if (s <= 3) WriteLine(f, separator);
    if (asked) {
      for (int q = 1; q <= 6; ++q) {
        std::string_view label = QuestionTable[s][q];
        label.remove_suffix(1);  // the colon
        // The answer and one blank, as far as a 255-character string holds.
        std::string answer = AnswerTable[s][q] + ' ';
        if (answer.size() > kMaxAnswer) answer.resize(kMaxAnswer);
        WriteLine(f, kVertical + RightAligned(label, kLeftWidth) + kVertical +
                         RightAligned(answer, kRightWidth) + kVertical);
      }
      if (s <= 3) WriteLine(f, separator);
    }
  }
  WriteLine(f, Rule('\xC0', '\xC1', '\xD9'));
  f.Close();
  pc::rt::CheckIO();
  // An existing file matched whatever its letter case, and kept its name:
  // the end screen names the file as it stands.
  std::string stored;
  if (pc::dos::StoredName(ApplicationFileName, stored) == pc::dos::kOk) ApplicationFileName = stored;
}

}  // namespace appgen
