// The crash trap: the first exit procedure once the intro is near. Any end
// with a non-zero exit code (a run-time error, or the hidden word's 500)
// gets a short report on the text screen instead of the run time's line,
// and the process ends with exit code 0.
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
    pc::rt::ExitCode = 0;
    pc::rt::ErrorAddr = {};
  }
  pc::rt::ExitProc = SavedExitProc;
}

}  // namespace appgen
