// The hosts a machine can run on, and how one is chosen.
#pragma once
#include <memory>
#include <string>

#include "pc/machine/host.h"
#include "pc/machine/settings.h"

namespace pc::host {

// Each returns null with a one-line reason when the host cannot start here.
// The headless host ends the run on a break signal (TERM, INT, HUP, ALRM,
// ...) as the others do, unless `own_signals` is false: a process that
// only embeds a machine (a test, a fuzz target, the page's key script)
// keeps its signals to itself.
std::unique_ptr<Host> CreateHeadless(const Settings& settings, std::string& error,
                                     bool own_signals = true);
std::unique_ptr<Host> CreateTerminal(const Settings& settings, std::string& error);
std::unique_ptr<Host> CreateWindow(const Settings& settings, std::string& error);

// KRLPC_HOST, or by default: the window when built with SDL2 and a display
// is there, else the terminal when standard input and output are one, else
// headless. A teletype program prefers the terminal.
HostKind ChooseHost(const Settings& settings, bool prefer_terminal);

}  // namespace pc::host
