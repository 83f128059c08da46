// The kit's version and the commit a build was made from.
#pragma once
#include <string>

namespace krl {

// "NAME (Krellwright release kit) VERSION, commit COMMIT" and a line end:
// what every program and tool answers to --version.
std::string VersionText(const std::string& name);

}  // namespace krl
