// The run time: exit chain, exit code, run-time errors and the heap.
#include "pc/runtime.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "pc/dos.h"
#include "pc/machine/machine.h"
#include "pc/opl.h"

#ifndef __EMSCRIPTEN__
extern "C" char __executable_start;  // the linker's start of the image
#endif

namespace pc::rt {

// The System unit's variables, one set for each thread running a machine.
thread_local ExitProcedure ExitProc = nullptr;
thread_local uint16_t ExitCode = 0;
thread_local Address ErrorAddr;

namespace {

// A procedure of the chain ended the run again (Halt inside an exit
// procedure): the chain goes on with the next one.
struct ChainContinue {};

Address AddressOf(const void* code) {
  // Where in the program the error happened, as a segment:offset pair:
  // the distance from the start of the image, 64 KiB a segment.
#ifdef __EMSCRIPTEN__
  // In WebAssembly a function's address is its index in the function table.
  uintptr_t d = reinterpret_cast<uintptr_t>(code);
#else
  uintptr_t d = reinterpret_cast<uintptr_t>(code) - reinterpret_cast<uintptr_t>(&__executable_start);
#endif
  return {static_cast<uint16_t>(d >> 16), static_cast<uint16_t>(d & 0xFFFF)};
}

[[noreturn]] void End() {
  Machine& m = M();
  if (m.in_exit_chain) throw ChainContinue{};
  m.ending = true;
  RunExitChainAndReport();
  throw ProgramEnd{ExitCode & 0xFF};
}

}  // namespace

[[noreturn]] void Halt(uint16_t code) {
  ExitCode = code;
  ErrorAddr = {};
  End();
}

[[noreturn]] __attribute__((noinline)) void RunError(uint16_t code) {
  ExitCode = code;
  ErrorAddr = AddressOf(__builtin_return_address(0));
  End();
}

void* GetMem(size_t size) {
  Heap& h = M().heap;
  if (size == 0) size = 1;
  if (size > h.budget - h.used) RunError(203);
  void* p = std::calloc(1, size);
  if (!p) RunError(203);
  h.used += size;
  return p;
}

void FreeMem(void* block, size_t size) {
  if (!block) return;
  Heap& h = M().heap;
  std::free(block);
  if (size == 0) size = 1;
  h.used = size > h.used ? 0 : h.used - size;
}

size_t MaxAvail() {
  const Heap& h = M().heap;
  return h.budget - h.used;
}

void CheckIO() {
  uint16_t code = IOResult();
  if (code != 0) {
    ExitCode = code;
    ErrorAddr = AddressOf(__builtin_return_address(0));
    End();
  }
}

}  // namespace pc::rt

namespace pc {

// The run time's end: every exit procedure in turn, then the report of a
// run-time error if one is still recorded.
void RunExitChainAndReport() {
  Machine& m = M();
  m.in_exit_chain = true;
  while (rt::ExitProc) {
    rt::ExitProcedure p = rt::ExitProc;
    rt::ExitProc = nullptr;
    try {
      p();
    } catch (const rt::ChainContinue&) {
    }
  }
  m.in_exit_chain = false;
  if (rt::ErrorAddr.segment != 0 || rt::ErrorAddr.offset != 0) {
    char line[64];
    std::snprintf(line, sizeof line, "Runtime error %u at %04X:%04X.\r\n", rt::ExitCode,
                  rt::ErrorAddr.segment, rt::ErrorAddr.offset);
    dos::WriteStdout(line);
    m.error_report = line;
    // Also on the host's standard error, where a script or a launcher's log
    // sees it (the terminal shows it on the screen already).
    if (m.settings.host != HostKind::kTerminal) {
      std::fflush(stdout);
      std::fprintf(stderr, "Runtime error %u at %04X:%04X.\n", rt::ExitCode, rt::ErrorAddr.segment,
                   rt::ErrorAddr.offset);
    }
  }
  opl::Silence();
}

[[noreturn]] void Abort(int exit_code) {
  Machine& m = M();
  if (!m.ending) {
    m.ending = true;
    // The run ends as a DOS break does: the exit chain runs with the
    // break's exit code.
    rt::ExitCode = 255;
    RunExitChainAndReport();
  }
  throw ProgramEnd{exit_code};
}

}  // namespace pc
