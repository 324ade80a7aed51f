#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/process.h"

namespace velnix::platform {

namespace {
std::vector<std::string> g_command_line;
}

void remember_command_line(int argc, char** argv) { g_command_line.assign(argv, argv + argc); }

std::string restart_process() {
  std::vector<char*> args;
  for (auto& arg : g_command_line) args.push_back(arg.data());
  args.push_back(nullptr);
  execv("/proc/self/exe", args.data());
  return std::string("restart failed: ") + std::strerror(errno);
}

}  // namespace velnix::platform
