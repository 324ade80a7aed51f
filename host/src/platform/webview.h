#pragma once
// The web context (UI file scheme, storage, user scripts, page bridge) and its views.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/dispatcher.h"
#include "core/embedded_files.h"

namespace velnix::platform {

class WebView;

struct WebContextOptions {
  const EmbeddedFiles* files = nullptr;
  std::string data_dir;   // persistent website data (localStorage, IndexedDB, cookies)
  std::string cache_dir;
  std::vector<std::string> user_scripts;  // run at document start in the top frame
  bool automation = false;
  std::string app_name;
  std::string app_version;
  // A page command; answer through the responder.
  std::function<void(const std::string& cmd, const Json& args, const Responder& reply)> on_command;
  // Automation asked for a browsing context; return the view to drive.
  std::function<WebView*()> on_automation_view;
  // The page's standard Notification interface: permission answer and display.
  std::function<bool()> allow_notifications;
  std::function<void(const std::string& title, const std::string& body)> on_notification;
  // Start-up timing only (benchmarks): the page reports named moments once they are drawn,
  // through the "velnixTiming" message handler, which exists only when this is set.
  std::function<void(const std::string& mark)> on_timing_mark;
};

class WebContext {
 public:
  explicit WebContext(WebContextOptions options);
  ~WebContext();
  WebContext(const WebContext&) = delete;
  WebContext& operator=(const WebContext&) = delete;

  std::unique_ptr<WebView> create_view(bool controlled_by_automation);

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

class WebView {
 public:
  ~WebView();
  void load(const std::string& url);
  void evaluate(const std::string& script);
  // Delivers a host event to window.__velnixHostEvent(name, payload).
  void emit_event(const std::string& name, const Json& payload);
  // Asks the web process for a full collection and its free pages back (the page's helper
  // module); `done` gets its private dirty memory before and after in kB, or an error text.
  void release_memory(std::function<void(const Json& kib, const std::string& error)> done);
  void on_close_requested(std::function<void()> handler);
  // Called once, when the first document has loaded and a frame has been drawn after it,
  // with the page's own timing of its load as JSON (empty when unavailable).
  void on_first_paint(std::function<void(const std::string& page_timing)> handler);
  void* native_widget() const;

  struct Impl;
  explicit WebView(std::unique_ptr<Impl> impl);

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace velnix::platform
