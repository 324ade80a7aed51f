// velnix desktop host: start-up sequence.
#include <cstdlib>
#include <iostream>

#include "app/host_app.h"
#include "core/app_context.h"
#include "core/identity.h"
#include "platform/event_loop.h"
#include "platform/process.h"
#include "platform/single_instance.h"
#include "platform/window.h"
#include "velnix/oauth_listener.h"
#include "velnix_build_config.h"

velnix::EmbeddedFileTable velnix_embedded_ui();
velnix::EmbeddedFileTable velnix_embedded_icons();

namespace {

constexpr int kFatalExit = 101;

[[noreturn]] void fatal(const std::string& message) {
  std::cerr << message << std::endl;
  std::exit(kFatalExit);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace velnix;
  platform::remember_command_line(argc, argv);
  const LaunchOptions options = parse_command_line(argc, argv);

  // A later launch (e.g. a velnix: link opened from the desktop) goes to the running window.
  HostApp* running = nullptr;
  if (options.single_instance) {
    std::vector<std::string> links;
    if (options.deep_link) links.push_back(*options.deep_link);
    const auto role = platform::claim_single_instance(
        std::string(identity::kIdentifier), links,
        [&running](const std::vector<std::string>& later) { if (running) running->handle_later_launch(later); });
    if (role == platform::InstanceRole::forwarded) return 0;
  }

  // The window shell.
  if (!platform::init_toolkit(argc, argv)) fatal("error while running velnix application: cannot open display");

  // The generated context is built on a thread of its own with a large stack.
  auto built = build_on_large_stack([] {
    return build_app_context(velnix_embedded_ui(),
                             UpdaterConfig{build_config::kUpdateEndpoint, build_config::kUpdatePublicKey});
  });
  if (std::holds_alternative<ThreadStartFailed>(built)) fatal("unable to create thread with 8MiB stack");
  if (auto* failed = std::get_if<BuildFailed>(&built)) fatal("failed to build the application context: " + failed->message);

  const EmbeddedFiles icons(velnix_embedded_icons());
  std::vector<std::string> icon_images;
  for (const char* name : {"/32x32.png", "/128x128.png", "/128x128@2x.png"}) {
    if (auto icon = icons.open(name)) icon_images.push_back(std::move(icon->body));
  }
  platform::set_app_icons(icon_images);

  HostApp app(std::move(std::get<std::unique_ptr<AppContext>>(built)), options);
  running = &app;
  app.register_capabilities();
  app.build();

  // Once the loop runs: the window, then the start-up hook.
  platform::post_to_main([&app] {
    app.open_main_window();
    if (auto error = app.run_startup_hook()) fatal(*error);
  });
  const int status = platform::run_event_loop();
  oauth::stop_oauth_listeners();
  return status;
}
