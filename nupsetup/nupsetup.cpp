// The program flow: title, three paths, the two copies, the move to the
// Iniquity directory, TRLK.DAT with nine display strings and three NUPs.
#include <cstdint>
#include <string>
#include <string_view>

#include "nupsetup.h"
#include "pc/dos.h"
#include "pc/runtime.h"

namespace nupsetup {
namespace {

// Exit statuses other than 0.
constexpr uint16_t kExitNotCreated = 254;
constexpr uint16_t kExitNotClosed = 255;

// The stream writes a line feed as CR LF.
constexpr std::string_view kNewLine = "\r\n";

// Two light and two double horizontal lines, a bullet, the name, a bullet,
// two double and two light lines (code page 437).
constexpr std::string_view kTitleLine =
    "\xC4\xC4\xCD\xCD\x20\xF9 Trelock Utility \xF9\x20\xCD\xCD\xC4\xC4";

// The display strings, in the order of their lines in TRLK.DAT.
constexpr std::string_view kDisplayStringNames[9] = {
    "Enter NUP #1",     "Enter NUP #2",     "Enter NUP #3",
    "NUP #1 incorrect", "NUP #2 incorrect", "NUP #3 incorrect",
    "NUP #1 correct",   "NUP #2 correct",   "NUP #3 correct",
};

char iniquity_path[kPathCapacity + 2];
char iplx_path[kPathCapacity + 2];
char text_path[kPathCapacity + 2];
// One display string or NUP at a time, written out as soon as it is taken.
char entry[kTextCapacity + 2];

void Say(std::string_view text) { pc::dos::WriteStdout(text); }

// Hands "copy SOURCE DEST" to the command interpreter COMSPEC names and
// waits for it; whatever it prints is left on the screen. Without COMSPEC,
// or when the interpreter cannot be started, nothing happens.
void RunCopy(std::string_view copy_source, const char* destination) {
  std::string comspec;
  if (!pc::dos::GetEnv("COMSPEC", comspec)) return;
  std::string tail(1, pc::dos::SwitchChar());
  tail += "c ";
  tail += copy_source;
  tail += destination;
  pc::dos::Exec(comspec, tail);
}

// A drive prefix selects that drive first; then the path, as typed, becomes
// the current directory. Neither step is checked: TRLK.DAT goes into
// whatever directory is current afterwards.
void GoToIniquityPath() {
  if (iniquity_path[1] == ':') {
    const int drive = static_cast<uint8_t>(iniquity_path[0]) - 64;  // A: = 1
    if (drive >= 1 && drive <= 26) pc::dos::SelectDrive(static_cast<uint8_t>(drive - 1));
  }
  pc::dos::ChangeDir(iniquity_path);
}

}  // namespace

void Main() {
  Say(kNewLine);
  Say(kTitleLine);
  Say(kNewLine);
  Say("Written by Vardek");
  Say(kNewLine);
  Say("Released on 08/23/97");
  Say(kNewLine);

  Say("Enter your Iniquity path: ");
  AskUntilFilled(ReadPathEntry, kPathCapacity, iniquity_path);
  Say(kNewLine);
  Say("Enter your IPLX path: ");
  AskUntilFilled(ReadPathEntry, kPathCapacity, iplx_path);
  RunCopy("copy vk-trlk.ipx ", iplx_path);
  Say("Enter your TEXT path: ");
  AskUntilFilled(ReadPathEntry, kPathCapacity, text_path);
  RunCopy("copy trlk.ans ", text_path);

  GoToIniquityPath();
  if (!CreateTrlkDat()) {
    // Nothing is asked that could not be kept.
    Say(kNewLine);
    Say("Cannot create TRLK.DAT");
    Say(kNewLine);
    pc::rt::Halt(kExitNotCreated);
  }

  Say(kNewLine);
  Say("For all of the following strings, pipe codes ARE allowed.");
  Say(kNewLine);
  for (std::string_view name : kDisplayStringNames) {
    Say(kNewLine);
    Say("Enter the \"");
    Say(name);
    Say("\" string: ");
    AskUntilFilled(ReadTextEntry, kTextCapacity, entry);
    WriteTrlkLine(entry);
  }

  Say(kNewLine);
  Say("The following are passwords, it is recommended that you do not use special");
  Say(kNewLine);
  Say("characters when you enter these.");
  Say(kNewLine);
  for (char number = '1'; number <= '3'; ++number) {
    Say(kNewLine);
    Say("Enter NUP #");
    Say(std::string_view(&number, 1));
    Say(": ");
    AskUntilFilled(ReadNupEntry, kNupCapacity, entry);
    WriteTrlkLine(entry);
  }

  if (!CloseTrlkDat()) {
    // The old TRLK.DAT, if any, is still the board's.
    Say(kNewLine);
    Say("Cannot write TRLK.DAT");
    Say(kNewLine);
    pc::rt::Halt(kExitNotClosed);
  }
  pc::rt::Halt(0);
}

}  // namespace nupsetup
