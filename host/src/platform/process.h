#pragma once
#include <string>
#include <vector>

namespace velnix::platform {

// Remembers the command line so a restart can reuse it.
void remember_command_line(int argc, char** argv);
// Replaces the process with a fresh copy of the executable; returns the error text
// only when that fails.
std::string restart_process();

}  // namespace velnix::platform
