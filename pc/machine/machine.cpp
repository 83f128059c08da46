// The machine object, and the machine each thread's pc calls go to.
#include "pc/machine/machine.h"

#include <utility>

#include "pc/record/recorder.h"

namespace pc {
namespace {

thread_local Machine* t_machine = nullptr;

}  // namespace

Machine::Machine() = default;
Machine::~Machine() = default;

Machine& M() { return *t_machine; }
bool MachineRunning() { return t_machine != nullptr; }

Machine* UseMachine(Machine* m) { return std::exchange(t_machine, m); }

}  // namespace pc
