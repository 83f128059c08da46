// The language run time the programs were built with: the exit-procedure
// chain, exit code and error address, run-time error stops with their
// one-line report, and the heap.
//
// Ending the run unwinds to pc::Run (pc::ProgramEnd), after the exit chain
// has run. Code between the program and pc::Run must let it pass.
#pragma once
#include <cstddef>
#include <cstdint>

namespace pc::rt {

using ExitProcedure = void (*)();

// The chain head. A procedure installs itself by saving ExitProc and putting
// itself in; when it runs it puts the saved one back, and that runs next.
extern thread_local ExitProcedure ExitProc;
// The code the process ends with; an exit procedure may change it.
extern thread_local uint16_t ExitCode;
// Where a run-time error happened; 0:0 when the program ended by itself.
struct Address {
  uint16_t segment = 0;
  uint16_t offset = 0;
};
extern thread_local Address ErrorAddr;

// End the run with this exit code: the exit chain runs, then the process ends.
[[noreturn]] void Halt(uint16_t code = 0);
// A run-time error stop: ErrorAddr is set, the exit chain runs, and unless a
// procedure cleared ErrorAddr the report "Runtime error N at SSSS:OOOO." is
// written; the exit code is N.
[[noreturn]] void RunError(uint16_t code);

// The heap: a DOS-like conventional memory budget (KRLPC_HEAP). GetMem stops
// the run with run-time error 203 when no block is large enough.
void* GetMem(size_t size);
void FreeMem(void* block, size_t size);
size_t MaxAvail();   // largest block that GetMem can give now

// {$I-} style checking: file operations of pc::rt::TextFile leave their DOS
// error here; IOResult reads and clears it; CheckIO stops the run with the
// pending error as a run-time error ({$I+}).
uint16_t IOResult();
void SetInOutRes(uint16_t code);
void CheckIO();

}  // namespace pc::rt

namespace pc {
// Thrown by Halt/RunError after the exit chain, caught by pc::Run.
struct ProgramEnd {
  int exit_code;
};
}  // namespace pc
