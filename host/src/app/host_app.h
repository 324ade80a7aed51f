#pragma once
// The running host: context, webview, main window and the command handlers.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/app_context.h"
#include "core/dispatcher.h"
#include "core/memory_release_gate.h"

namespace velnix {

namespace platform {
class WebContext;
class WebView;
class Window;
class SystemEventWatch;
}  // namespace platform
class VaultService;
class UpdaterService;
class SystemEventRelay;

struct LaunchOptions {
  bool automation = false;
  std::string dev_instance_url;
  std::optional<std::string> deep_link;  // a velnix: URL from the command line
  bool startup_timing = false;           // print the wall clock at first paint and page marks (benchmarks)
  // One instance per session. Off by default under --automation, where each WebDriver
  // session starts its own host; --single-instance turns it on there too.
  bool single_instance = true;
};

// Parses the command line; unknown arguments give a warning on stderr.
LaunchOptions parse_command_line(int argc, char** argv);

class HostApp {
 public:
  HostApp(std::unique_ptr<AppContext> context, LaunchOptions options);
  ~HostApp();

  // Registers the capabilities that need no directory: shell, deep links, notifications, process.
  void register_capabilities();
  // Builds the web context (file scheme, storage, scripts, bridge).
  void build();
  // Creates the main window unless a WebDriver session will ask for it.
  void open_main_window();
  // Resolves and creates app-local-data, then registers the vault and the updater.
  // Gives the error text that stops start-up.
  std::optional<std::string> run_startup_hook();
  // A later launch of the application: bring the window forward and hand over its
  // velnix: links (answered by deep_link.get_current and sent as "deep-link://new-url").
  void handle_later_launch(const std::vector<std::string>& links);

 private:
  void add_window_commands();
  void add_runtime_commands();
  void add_notification_commands();
  platform::WebView* create_main_window(bool automation);
  void emit(const std::string& name, const Json& payload);
  // Tells the page about resumes and network changes.
  void watch_system_events();

  std::unique_ptr<AppContext> context_;
  LaunchOptions options_;
  Dispatcher dispatcher_;
  MemoryReleaseGate memory_release_gate_{std::chrono::seconds(30)};
  std::unique_ptr<platform::WebContext> web_context_;
  std::unique_ptr<platform::WebView> view_;
  std::unique_ptr<platform::Window> window_;
  std::unique_ptr<VaultService> vault_;
  std::unique_ptr<UpdaterService> updater_;
  std::unique_ptr<SystemEventRelay> system_relay_;
  std::unique_ptr<platform::SystemEventWatch> system_watch_;
  std::optional<std::string> app_data_dir_;
};

}  // namespace velnix
