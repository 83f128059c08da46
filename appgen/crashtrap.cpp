// The crash trap: the first exit procedure once the intro is near. Any end
// with a non-zero exit code (a run-time error, or the hidden word's 500)
// gets a short report on the text screen instead of the run time's line,
// and the process ends with exit code 0 - except after a file error (the
// run time's codes below 200: a full disk, a file that could not be made),
// whose code stays the exit status, so a script sees that the application
// file was not written.
#include <string>

#include "appgen.h"
#include "pc/bios.h"
#include "pc/console.h"
#include "pc/dos.h"
#include "pc/runtime.h"

namespace appgen {

namespace {
pc::rt::ExitProcedure SavedExitProc = nullptr;

std::string_view ErrorText(uint16_t code) {
  switch (code) {
    case 2: return " - Disk Access error";
    case 203: return " - Out of memory!";
    case 500: return " - LATK error";
    default: return " - unknown error";
  }
}
// DOS errors (1-99) and the run time's I/O errors (100-199); 200 and up are
// the program's own faults (203 out of memory), and 500 the hidden word.
bool IsFileError(uint16_t code) { return code < 200; }

}  // namespace

void InstallCrashTrap() {
  SavedExitProc = pc::rt::ExitProc;
  pc::rt::ExitProc = CrashTrap;
}

void CrashTrap() {
  const uint16_t code = pc::rt::ExitCode;
  if (code != 0) {
    pc::bios::SetVideoMode(3);
    pc::console::WriteLn("Tormek's Error trapper");
    pc::console::WriteLn("CRASH! Unexpected error #" + std::to_string(code) + std::string(ErrorText(code)));
    pc::console::WriteLn("CRASH ADDR: " + std::to_string(pc::rt::ErrorAddr.segment) + ":" +
                         std::to_string(pc::rt::ErrorAddr.offset));
    pc::console::WriteLn("Memory free: " + std::to_string(pc::rt::MaxAvail()));
    if (code == 500) {
      pc::console::WriteLn("run " + pc::dos::ParamStr(0) + " /500 for explaination.");
    }
    if (!IsFileError(code)) pc::rt::ExitCode = 0;
    pc::rt::ErrorAddr = {};
  }
  pc::rt::ExitProc = SavedExitProc;
}

}  // namespace appgen
