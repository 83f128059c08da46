// Starting a program on the machine: settings from the KRLPC_ environment,
// the host chosen, the program run, its end turned into the process's exit
// code.
#pragma once
#include <cstdint>
#include <string>

namespace pc {

using ProgramMain = void (*)();

struct RunOptions {
  // A teletype program (nupsetup) prefers the terminal over the window.
  bool prefer_terminal = false;
};

// Runs `program` as a DOS program with this command line. Returns the exit
// code for main() to return: the program's (0-255), 2 for a bad setting or
// key script, 124 on the headless time limit, 125 when the key script ran
// out, 130 when the window was closed or the terminal interrupted.
int Run(int argc, char** argv, ProgramMain program, RunOptions options = {});

// Machine time in nanoseconds since the machine started.
int64_t NowNs();

}  // namespace pc
