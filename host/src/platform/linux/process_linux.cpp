#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/process.h"

namespace velnix::platform {

namespace {
std::vector<std::string> g_command_line;
// The executable's path as started. After an update has replaced the file, /proc/self/exe
// still names the old, deleted image; a restart must start the file now at this path.
std::string g_executable;
}  // namespace

void remember_command_line(int argc, char** argv) {
  g_command_line.assign(argv, argv + argc);
  std::error_code error;
  const auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) g_executable = path.string();
}

std::string restart_process() {
  std::vector<char*> args;
  for (auto& arg : g_command_line) args.push_back(arg.data());
  args.push_back(nullptr);
  execv(g_executable.empty() ? "/proc/self/exe" : g_executable.c_str(), args.data());
  return std::string("restart failed: ") + std::strerror(errno);
}

}  // namespace velnix::platform
