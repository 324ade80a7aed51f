/*
 * Ties the host together: reads the command line, registers the handlers the page can call, builds
 * the web context with one view and one window, and passes system events to the page. A request
 * enters through on_command, goes to the dispatcher and is answered through a Responder; news
 * travels the other way through emit(). Handlers look at window_, view_ and app_data_dir_ when
 * called, so they can be registered before those exist. build() must run before
 * open_main_window(), which needs the web context. The vault and updater commands exist only after
 * run_startup_hook() has succeeded.
 */
#include "app/host_app.h"

#include <chrono>
#include <cstring>
#include <filesystem>
#include <iostream>

#include "app/page_scripts.h"
#include "app/system_event_relay.h"
#include "app/updater_service.h"
#include "app/vault_service.h"
#include "core/base_commands.h"
#include "core/identity.h"
#include "core/startup.h"
#include "platform/badge.h"
#include "platform/dirs.h"
#include "platform/event_loop.h"
#include "platform/notifications.h"
#include "platform/process.h"
#include "platform/shell_open.h"
#include "platform/single_instance.h"
#include "platform/system_events.h"
#include "platform/webview.h"
#include "platform/window.h"
#include "velnix/oauth_listener.h"
#include "velnix_build_config.h"

namespace velnix {

namespace {

// The snapshot of the page's settings store, in app data.
constexpr const char* kVaultFileName = "vault.hold";

// "velnix <what> at <epoch microseconds> us" on standard output, for the start-up benchmarks.
void print_timing(const std::string& what, const std::string& detail = "") {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  // std::endl flushes, so a benchmark reading from a pipe gets the line at once and not when the
  // buffer fills.
  std::cout << "velnix " << what << " at " << std::chrono::duration_cast<std::chrono::microseconds>(now).count()
            << " us" << (detail.empty() ? "" : " " + detail) << std::endl;
}

}  // namespace

LaunchOptions parse_command_line(int argc, char** argv) {
  LaunchOptions options;
  // The colon belongs to the prefix, so a longer word that merely begins with the scheme name is
  // not taken for a link.
  const std::string scheme_prefix = std::string(identity::kDeepLinkScheme) + ":";
  // Keeps a later --automation from undoing an explicit choice: both orders of --automation and
  // --single-instance end with single_instance true, while --automation alone ends with false.
  bool single_instance_asked = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--automation") {
      options.automation = true;
      if (!single_instance_asked) options.single_instance = false;
    } else if (arg == "--single-instance") {
      single_instance_asked = true;
      options.single_instance = true;
    } else if (arg == "--dev-instance-url" && i + 1 < argc) {
      // ++i steps over the value so that it is not parsed as an argument itself. When the flag
      // comes last, with no value after it, it falls through to the warning below.
      options.dev_instance_url = argv[++i];
    } else if (arg.rfind("--dev-instance-url=", 0) == 0) {
      // Nothing after the equals sign gives an empty string, which build() treats as not given.
      options.dev_instance_url = arg.substr(std::strlen("--dev-instance-url="));
    } else if (arg == "--startup-timing") {
      options.startup_timing = true;
    } else if (arg.rfind(scheme_prefix, 0) == 0) {
      options.deep_link = arg;
    } else {
      std::cerr << "velnix: ignoring unknown argument " << arg << "\n";
    }
  }
  return options;
}

// Members are initialised in the order of their declaration, context_ first, so dispatcher_ can
// take the permissions from context_. The parameter is already null by then, and declaring
// dispatcher_ above context_ would break this.
HostApp::HostApp(std::unique_ptr<AppContext> context, LaunchOptions options)
    : context_(std::move(context)), options_(std::move(options)), dispatcher_(context_->permissions) {
  // Both loopback commands are available before anything else is registered.
  dispatcher_.add("start_oauth_server", [](const Json&, const Responder& reply) {
    auto port = oauth::start_oauth_server();
    if (!port) return reply.reject(port.error());
    reply.resolve(port.value());
  });
  dispatcher_.add("poll_oauth_callback",
                  [](const Json&, const Responder& reply) { reply.resolve(oauth::poll_oauth_callback()); });
}

// Takes the parts down from user to used: the watch first, because its callbacks reach the relay
// and, through emit(), the view; then the window, which was built on the view; then the view; then
// the context that created it. The dispatcher and context_, which the web context relies on, go
// after this body.
HostApp::~HostApp() {
  system_watch_.reset();
  window_.reset();
  view_.reset();
  web_context_.reset();
}

// Without a view the event is dropped, not queued. Anything the page must learn later has to be
// stored as well, as handle_later_launch() does with the link.
void HostApp::emit(const std::string& name, const Json& payload) {
  if (view_) view_->emit_event(name, payload);
}

void HostApp::watch_system_events() {
  // The watch reports on the main loop only, so the relay exists by the first report.
  system_watch_ = platform::watch_system_events({
      [this](bool going_to_sleep) { system_relay_->prepare_for_sleep(going_to_sleep); },
      [this](bool available) { system_relay_->network_changed(available); },
  });
  // Created second because it starts from the network state that the watch reports.
  system_relay_ = std::make_unique<SystemEventRelay>([this](const std::string& name, const Json& payload) { emit(name, payload); },
                                                     system_watch_->network_available());
}

void HostApp::register_capabilities() {
  add_shell_commands(dispatcher_, platform::open_with_default_handler);
  // Answers an array holding the one stored link, or null. Asking does not clear it, so a reloaded
  // page gets the same link again.
  dispatcher_.add("deep_link.get_current", [this](const Json&, const Responder& reply) {
    reply.resolve(options_.deep_link ? Json::array({*options_.deep_link}) : Json(nullptr));
  });
  platform::init_notifications(std::string(identity::kProductName));
  // A click can come while no window is open, so window_ is tested at the click and not at
  // registration.
  platform::on_notification_clicked([this] {
    if (window_) window_->present();
  });
  add_notification_commands();
  add_runtime_commands();
  add_app_commands(dispatcher_);
  add_window_commands();
}

void HostApp::add_notification_commands() {
  // Worked out at each call, not stored. Requesting permission shows no prompt here; it gives the
  // same answer as reading the state.
  auto state = [] { return platform::notifications_available() ? "granted" : "denied"; };
  dispatcher_.add("notification.permission_state", [state](const Json&, const Responder& r) { r.resolve(state()); });
  dispatcher_.add("notification.request_permission", [state](const Json&, const Responder& r) { r.resolve(state()); });
  dispatcher_.add("notification.is_permission_granted",
                  [](const Json&, const Responder& r) { r.resolve(platform::notifications_available()); });
  // Serves both notify and show. The title is required, as at() throws when it is missing; a
  // missing body becomes empty text.
  auto show = [](const Json& args, const Responder& r) {
    auto error = platform::show_notification(args.at("title").get<std::string>(), args.value("body", std::string()));
    if (error) return r.reject(*error);
    r.resolve(nullptr);
  };
  dispatcher_.add("notification.notify", show);
  dispatcher_.add("notification.show", show);
  // Shown notifications are handed to the desktop and not tracked afterwards.
  for (const char* listing : {"notification.get_pending", "notification.get_active", "notification.list_channels"}) {
    dispatcher_.add(listing, [](const Json&, const Responder& r) { r.resolve(Json::array()); });
  }
  // With no tracked notifications there is nothing to act on, but these still resolve so that a
  // page calling them sees no error.
  for (const char* noop : {"notification.cancel", "notification.create_channel", "notification.delete_channel",
                           "notification.register_action_types"}) {
    dispatcher_.add(noop, [](const Json&, const Responder& r) { r.resolve(nullptr); });
  }
}

void HostApp::add_runtime_commands() {
  dispatcher_.add("process.restart", [](const Json&, const Responder& r) {
    // Answer first; the page is gone once the process image is replaced.
    platform::post_to_main([r] {
      // Given up before the image is replaced, so that the restarted program does not find its
      // predecessor still holding the single-instance claim.
      platform::release_single_instance();
      const std::string error = platform::restart_process();
      // Reached only when the restart failed; a successful one sends no reply.
      r.reject(error);
    });
  });
  dispatcher_.add("process.exit", [](const Json& args, const Responder& r) {
    const int code = args.value("code", 0);
    // The reply goes out before the quit, which is posted to the main loop and so runs after this
    // handler has returned.
    r.resolve(nullptr);
    platform::post_to_main([code] { platform::quit(code); });
  });
  dispatcher_.add("path.app_data_dir", [this](const Json&, const Responder& r) {
    // Filled in by run_startup_hook(), so the request is rejected before that, and also when the
    // directory could not be resolved.
    if (!app_data_dir_) return r.reject("could not resolve app data path");
    r.resolve(*app_data_dir_);
  });
  dispatcher_.add("path.app_local_data_dir", [](const Json&, const Responder& r) {
    auto dir = platform::app_local_data_dir();
    if (!dir) return r.reject("could not resolve app local data path");
    r.resolve(*dir);
  });
  // Listening needs no record on this side: emit() hands events to the view whether or not the
  // page asked for them.
  dispatcher_.add("event.listen", [](const Json&, const Responder& r) { r.resolve(nullptr); });
  dispatcher_.add("event.unlisten", [](const Json&, const Responder& r) { r.resolve(nullptr); });
  dispatcher_.add("event.emit", [this](const Json& args, const Responder& r) {
    emit(args.at("event").get<std::string>(), args.value("payload", Json(nullptr)));
    r.resolve(nullptr);
  });
  dispatcher_.add("event.emit_to", [this](const Json& args, const Responder& r) {
    // A missing target means the main window. For another label the event is dropped, yet the
    // request still resolves.
    if (args.value("target", std::string(identity::kWindowLabel)) == identity::kWindowLabel) {
      emit(args.at("event").get<std::string>(), args.value("payload", Json(nullptr)));
    }
    r.resolve(nullptr);
  });
  // The page asks once it has been left idle; the gate bounds how often that stalls it.
  dispatcher_.add("webview.release_memory", [this](const Json&, const Responder& r) {
    if (!view_) return r.reject("the main window is not open");
    // Comes after the view test, so a request without a view does not use up the gate's turn.
    // Being held back is not an error: the page gets released false, and the gate is set to 30
    // seconds.
    if (!memory_release_gate_.try_start(MemoryReleaseGate::Clock::now())) return r.resolve(Json{{"released", false}});
    view_->release_memory([r](const Json& kib, const std::string& error) {
      if (!error.empty()) return r.reject(error);
      Json answer = kib;
      answer["released"] = true;
      r.resolve(answer);
    });
  });
  dispatcher_.add("webview.get_all_webviews", [this](const Json&, const Responder& r) {
    r.resolve(view_ ? Json::array({{{"label", identity::kWindowLabel}, {"windowLabel", identity::kWindowLabel}}})
                    : Json::array());
  });
}

void HostApp::add_window_commands() {
  // Every window operation needs the window; under automation it appears with the session.
  auto with_window = [this](std::function<Json(platform::Window&, const Json&)> query) {
    // Turns a query that assumes a window into a handler that checks for one. The test runs at
    // each call because registration can come before the window, and it lets the queries use their
    // reference without a test of their own.
    return [this, query = std::move(query)](const Json& args, const Responder& r) {
      if (!window_) return r.reject("the main window is not open");
      r.resolve(query(*window_, args));
    };
  };
  auto size = [](platform::Size s) { return Json{{"width", s.width}, {"height", s.height}}; };
  auto position = [](platform::Position p) { return Json{{"x", p.x}, {"y", p.y}}; };
  // The return type is spelled out because nullptr and a braced object would not deduce to one
  // type. No monitor becomes null.
  auto monitor = [](const std::optional<platform::Monitor>& m) -> Json {
    if (!m) return nullptr;
    return {{"name", m->name},
            {"position", {{"x", m->position.x}, {"y", m->position.y}}},
            {"size", {{"width", m->size.width}, {"height", m->size.height}}},
            {"scaleFactor", m->scale_factor}};
  };
  auto& d = dispatcher_;
  d.add("window.inner_size", with_window([size](platform::Window& w, const Json&) { return size(w.inner_size()); }));
  d.add("window.outer_size", with_window([size](platform::Window& w, const Json&) { return size(w.outer_size()); }));
  d.add("window.inner_position",
        with_window([position](platform::Window& w, const Json&) { return position(w.inner_position()); }));
  d.add("window.outer_position",
        with_window([position](platform::Window& w, const Json&) { return position(w.outer_position()); }));
  d.add("window.scale_factor", with_window([](platform::Window& w, const Json&) { return Json(w.scale_factor()); }));
  d.add("window.is_fullscreen", with_window([](platform::Window& w, const Json&) { return Json(w.flags().fullscreen); }));
  d.add("window.is_minimized", with_window([](platform::Window& w, const Json&) { return Json(w.flags().minimized); }));
  d.add("window.is_maximized", with_window([](platform::Window& w, const Json&) { return Json(w.flags().maximized); }));
  d.add("window.is_focused", with_window([](platform::Window& w, const Json&) { return Json(w.flags().focused); }));
  d.add("window.is_decorated", with_window([](platform::Window& w, const Json&) { return Json(w.flags().decorated); }));
  d.add("window.is_resizable", with_window([](platform::Window& w, const Json&) { return Json(w.flags().resizable); }));
  d.add("window.is_visible", with_window([](platform::Window& w, const Json&) { return Json(w.flags().visible); }));
  // Fixed answers, still wrapped so that they reject like the others when the window is not open.
  for (const char* always : {"window.is_maximizable", "window.is_minimizable", "window.is_closable"}) {
    d.add(always, with_window([](platform::Window&, const Json&) { return Json(true); }));
  }
  d.add("window.title", with_window([](platform::Window& w, const Json&) { return Json(w.title()); }));
  d.add("window.theme", with_window([](platform::Window& w, const Json&) { return Json(w.theme()); }));
  d.add("window.current_monitor",
        with_window([monitor](platform::Window& w, const Json&) { return monitor(w.current_monitor()); }));
  d.add("window.primary_monitor",
        with_window([monitor](platform::Window& w, const Json&) { return monitor(w.primary_monitor()); }));
  d.add("window.available_monitors", with_window([monitor](platform::Window& w, const Json&) {
          Json list = Json::array();
          for (const auto& m : w.monitors()) list.push_back(monitor(m));
          return list;
        }));
  // The view's size is taken to be the window's inner size, so this answers the same as
  // window.inner_size.
  d.add("webview.webview_size", with_window([size](platform::Window& w, const Json&) { return size(w.inner_size()); }));
  // Posted by drag_region_script() on a primary-button press.
  d.add("window.start_dragging", with_window([](platform::Window& w, const Json&) {
          w.start_dragging();
          return Json(nullptr);
        }));
  // Registered without with_window, as it does not use the window and works while none is open.
  d.add("window.set_badge_count", [](const Json& args, const Responder& r) {
    std::optional<std::int64_t> count;
    // Missing, null, zero and negative counts all reach the platform as no count: 5 is passed as
    // 5, while 0 and -1 become an empty optional.
    if (const auto it = args.find("count"); it != args.end() && !it->is_null()) {
      const auto value = it->get<std::int64_t>();
      if (value > 0) count = value;
    }
    if (auto error = platform::set_badge_count(count)) return r.reject(*error);
    r.resolve(nullptr);
  });
}

// Fills in the options completely before they are moved into the web context. The callbacks
// capture this, so the HostApp must outlive the context and stay at its address.
void HostApp::build() {
  platform::WebContextOptions web;
  // A plain pointer without ownership: context_ has to outlive web_context_.
  web.files = &context_->files;
  const auto local = platform::app_local_data_dir();
  // If the local data directory cannot be resolved, storage moves to the cache directory, and
  // data_dir and cache_dir are then the same folder.
  web.data_dir = (std::filesystem::path(local.value_or(platform::app_cache_dir())) / "webview").string();
  web.cache_dir = (std::filesystem::path(platform::app_cache_dir()) / "webview").string();
  web.user_scripts = {link_interceptor_script(), drag_region_script()};
  if (!options_.dev_instance_url.empty()) web.user_scripts.push_back(dev_instance_script(options_.dev_instance_url));
  web.automation = options_.automation;
  web.app_name = std::string(identity::kProductName);
  web.app_version = std::string(identity::kVersion);
  web.on_command = [this](const std::string& cmd, const Json& args, const Responder& reply) {
    dispatcher_.dispatch(cmd, args, reply);
  };
  // Under automation the window is created here, when the session asks for its view, and not by
  // open_main_window().
  web.on_automation_view = [this] { return create_main_window(true); };
  if (options_.startup_timing) web.on_timing_mark = [](const std::string& mark) { print_timing("mark " + mark); };
  web.allow_notifications = [] { return platform::notifications_available(); };
  web.on_notification = [](const std::string& title, const std::string& body) {
    if (auto error = platform::show_notification(title, body)) std::cerr << "[notifications] " << *error << "\n";
  };
  web_context_ = std::make_unique<platform::WebContext>(std::move(web));
  watch_system_events();
}

// Needs the context from build(). While the window is open, a second call gives back the same view
// instead of creating another.
platform::WebView* HostApp::create_main_window(bool automation) {
  if (window_) return view_.get();  // the only window
  view_ = web_context_->create_view(automation);
  window_ = std::make_unique<platform::Window>(*view_);
  // The window is the only one, so losing it ends the main loop with code 0, as does a close
  // request from the view below.
  window_->on_destroyed([] { platform::quit(0); });
  view_->on_close_requested([this] { window_.reset(); platform::quit(0); });
  window_->show();
  if (options_.startup_timing) {
    view_->on_first_paint([](const std::string& page_timing) { print_timing("first paint", page_timing); });
  }
  // Loading comes last, so the close and first-paint handlers are in place before the page runs.
  // An automation view is left without a start page.
  if (!automation) view_->load(std::string(identity::kStartUrl));
  return view_.get();
}

// The window comes forward even when no link is taken. From "other:x", "velnix:a" and "velnix:b"
// the last two are kept: the event carries both, and deep_link.get_current then answers
// "velnix:b".
void HostApp::handle_later_launch(const std::vector<std::string>& links) {
  if (window_) window_->present();
  // Any program of the session may call the bus method: only velnix: links are taken.
  const std::string scheme_prefix = std::string(identity::kDeepLinkScheme) + ":";
  std::vector<std::string> taken;
  for (const auto& link : links) {
    if (link.rfind(scheme_prefix, 0) == 0) taken.push_back(link);
  }
  if (taken.empty()) return;
  // Stored as well as sent, because a page that is not there yet misses the event but can still
  // ask for the link.
  options_.deep_link = taken.back();
  emit("deep-link://new-url", taken);
}

void HostApp::open_main_window() {
  if (!options_.automation) create_main_window(false);
}

// An empty result means success. The directory is created first because the salt file's path lies
// in it. An early return leaves the vault and updater commands unregistered.
std::optional<std::string> HostApp::run_startup_hook() {
  const auto local = platform::app_local_data_dir();
  if (!local) return std::string("could not resolve app local data path");
  if (auto error = create_app_local_data_dir(*local)) return error;
  // Unlike the local directory, a missing one does not stop start-up: the vault then resolves
  // relative paths against the local directory, and no snapshot is opened in advance.
  app_data_dir_ = platform::app_data_dir();

  const std::string salt = (std::filesystem::path(*local) / identity::kSaltFileName).string();
  vault_ = std::make_unique<VaultService>(salt, app_data_dir_.value_or(*local), build_config::kVaultPassphrase);
  vault_->add_commands(dispatcher_);
  // The page opens this snapshot first thing at start (the vault file of its settings store).
  if (app_data_dir_) vault_->open_in_advance((std::filesystem::path(*app_data_dir_) / kVaultFileName).string());

  updater::Config config;
  config.endpoint = build_config::kUpdateEndpoint;
  config.public_key = build_config::kUpdatePublicKey;
  // The running executable is the file that an update replaces.
  updater_ = std::make_unique<UpdaterService>(std::move(config), platform::executable_path(),
                                              [this](const std::string& name, const Json& payload) { emit(name, payload); });
  updater_->add_commands(dispatcher_);
  return std::nullopt;
}

}  // namespace velnix
