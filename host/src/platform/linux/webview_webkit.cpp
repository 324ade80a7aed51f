/*
 * Hosts the application's page in WebKitGTK and connects it to the host. A WebContext owns the
 * storage, the app scheme and the options; create_view builds views that share them. Page messages
 * arrive through the script handlers, are checked against the page's origin and go to the option
 * callbacks, while answers return through a Responder and host events through evaluated script.
 * WebKit callbacks receive raw pointers to the Impl structs, so those must stay at one address,
 * and a context must outlive its views. Process-wide settings, such as CPU painting and the helper
 * module, have to be in place before a web process starts.
 */
#include <glib/gstdio.h>
#include <webkit2/webkit2.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>

#include "core/identity.h"
#include "core/navigation_policy.h"
#include "core/startup.h"
#include "platform/shell_open.h"
#include "platform/webview.h"

// Declared at global scope, outside the namespace. install_web_process_module looks up the helper
// library in the table it returns.
velnix::EmbeddedFileTable velnix_embedded_web_process();

namespace velnix::platform {

// Its address is the user data of the scheme handler and of several signals, so it is held by
// pointer and never moved.
struct WebContext::Impl {
  WebContextOptions options;
  WebKitWebsiteDataManager* data_manager = nullptr;
  WebKitWebContext* context = nullptr;
};

// `owner` is a plain pointer to the context's Impl, while `view` is a strong reference released in
// ~WebView.
struct WebView::Impl {
  WebContext::Impl* owner = nullptr;
  WebKitWebView* view = nullptr;
  std::function<void()> on_close;
  // One-shot: emptied when the first result is delivered.
  std::function<void(const std::string&)> on_first_paint;
};

namespace {

void finish_with(WebKitURISchemeRequest* request, guint status, const char* reason, const char* mime_type,
                 std::string body) {
  // The body moves to the heap and the GBytes points straight into it without a copy. The string
  // is deleted with the last reference to the bytes, which WebKit may hold until it has read the
  // stream, well after this function returns.
  auto* owned = new std::string(std::move(body));
  GBytes* bytes = g_bytes_new_with_free_func(owned->data(), owned->size(),
                                             [](gpointer data) { delete static_cast<std::string*>(data); }, owned);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  // The length is stated up front: the 404 body "not found" gives 9.
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_content_type(response, mime_type);
  webkit_uri_scheme_response_set_status(response, status, reason);
  // fetch() only sees headers given explicitly.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", mime_type);
  // The response takes ownership of the headers, so they are not released here.
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

// Serves the embedded UI files at app://main/<path>; everything else is 404.
void serve_ui_file(WebKitURISchemeRequest* request, gpointer data) {
  auto* impl = static_cast<WebContext::Impl*>(data);
  // A URI that does not parse gives null, which leaves the path empty and ends in the 404 below.
  GUri* uri = g_uri_parse(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_NONE, nullptr);
  const bool our_host = uri && g_strcmp0(g_uri_get_host(uri), std::string(identity::kUiHost).c_str()) == 0;
  std::string path = uri ? g_uri_get_path(uri) : "";
  if (uri) g_uri_unref(uri);
  if (our_host) {
    if (auto file = impl->options.files->open(path)) {
      finish_with(request, 200, "OK", file->mime_type.c_str(), std::move(file->body));
      return;
    }
  }
  finish_with(request, 404, "Not Found", "text/plain", "not found");
}

bool is_own_page(const char* uri) {
  const std::string origin = std::string(identity::kUiScheme) + "://" + std::string(identity::kUiHost) + "/";
  return uri && std::strncmp(uri, origin.c_str(), origin.size()) == 0;
}

gboolean on_script_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                           gpointer data) {
  auto* self = static_cast<WebView::Impl*>(data);
  auto* impl = self->owner;
  // Only the embedded UI may use the host: a page from elsewhere gets nothing.
  if (!is_own_page(webkit_web_view_get_uri(self->view))) {
    webkit_script_message_reply_return_error_message(reply, "host commands are only available to the application");
    // TRUE tells WebKit that the reply is taken care of, also on the error paths and when the
    // answer comes later.
    return TRUE;
  }
  // The context is borrowed from the message and the reply from the signal. Both get a reference
  // here because a command may answer after this handler has returned; the answer itself drops
  // them.
  JSCContext* js = jsc_value_get_context(message);
  g_object_ref(js);
  webkit_script_message_reply_ref(reply);
  // Answered now or later, always on the main thread.
  Responder responder([js, reply](bool ok, const Json& value, const std::string& error) {
    if (ok) {
      // Invalid UTF-8 in the value is replaced; with the default setting dump() would throw
      // instead.
      const std::string text = value.dump(-1, ' ', false, Json::error_handler_t::replace);
      JSCValue* result = jsc_value_new_from_json(js, text.c_str());
      webkit_script_message_reply_return_value(reply, result);
      g_object_unref(result);
    } else {
      webkit_script_message_reply_return_error_message(reply, error.c_str());
    }
    webkit_script_message_reply_unref(reply);
    g_object_unref(js);
  });

  char* text = jsc_value_to_json(message, 0);
  // A message with no JSON form, such as undefined, gives null text and is parsed as "null".
  // Exceptions are off, so bad text yields a discarded value for parse_page_message to deal with.
  Json parsed = Json::parse(text ? text : "null", nullptr, false);
  g_free(text);
  auto command = parse_page_message(parsed);
  // The parse result holds either an error text or a command; after this branch std::get cannot
  // throw.
  if (auto* error = std::get_if<std::string>(&command)) {
    responder.reject(*error);
    return TRUE;
  }
  auto& page_command = std::get<PageCommand>(command);
  impl->options.on_command(page_command.cmd, page_command.args, responder);
  return TRUE;
}

gboolean on_permission_request(WebKitWebView*, WebKitPermissionRequest* request, gpointer data) {
  auto* impl = static_cast<WebContext::Impl*>(data);
  if (!WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) return FALSE;  // default: denied
  // Asked on each request, so a changed answer takes effect at once. A missing callback counts as
  // a no.
  if (impl->options.allow_notifications && impl->options.allow_notifications()) {
    webkit_permission_request_allow(request);
  } else {
    webkit_permission_request_deny(request);
  }
  return TRUE;
}

gboolean on_show_notification(WebKitWebView*, WebKitNotification* notification, gpointer data) {
  auto* impl = static_cast<WebContext::Impl*>(data);
  // FALSE leaves the notification to WebKit's own display; TRUE below says the host has taken it
  // over.
  if (!impl->options.on_notification) return FALSE;
  const char* title = webkit_notification_get_title(notification);
  const char* body = webkit_notification_get_body(notification);
  // A std::string must not be built from null, so missing texts become empty ones.
  impl->options.on_notification(title ? title : "", body ? body : "");
  return TRUE;
}

// The page's own origin starts with the desktop's answer, so Notification.permission is
// already settled when the page loads (and views driven by automation never prompt).
void on_initialize_notification_permissions(WebKitWebContext* context, gpointer data) {
  auto* impl = static_cast<WebContext::Impl*>(data);
  // Returning early names no origin as allowed, so a later request goes through
  // on_permission_request.
  if (!impl->options.allow_notifications || !impl->options.allow_notifications()) return;
  const std::string origin_uri = std::string(identity::kUiScheme) + "://" + std::string(identity::kUiHost);
  WebKitSecurityOrigin* origin = webkit_security_origin_new_for_uri(origin_uri.c_str());
  GList* allowed = g_list_append(nullptr, origin);
  webkit_web_context_initialize_notification_permissions(context, allowed, nullptr);
  // Frees only the list cells; the origin has its own reference, dropped on the next line.
  g_list_free(allowed);
  webkit_security_origin_unref(origin);
}

// The window shows only the application's document: a link the user follows out of it opens in
// the system browser, every other navigation elsewhere is refused (the page would be lost).
gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer) {
  // The cast below is valid only for these two decision types. Others, such as response decisions,
  // keep WebKit's default.
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;
  }
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const char* current = webkit_web_view_get_uri(view);
  const std::string target = uri ? uri : "";
  const navigation::Request request{
      target, current ? current : "", type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION,
      webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED &&
          webkit_navigation_action_is_user_gesture(action)};
  switch (navigation::decide(request)) {
    case navigation::Verdict::kAllow:
      return FALSE;
    case navigation::Verdict::kOpenExternally:
      // A failed launch is only logged; the navigation is still ignored below, so the window keeps
      // its page.
      if (auto error = open_with_default_handler(target)) {
        g_warning("velnix: could not open %s: %s", target.c_str(), error->c_str());
      }
      break;
    case navigation::Verdict::kRefuse:
      g_warning("velnix: refused to navigate the window to %s", target.c_str());
      break;
  }
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// A mark is a short lower-case name; anything else from the page is ignored.
bool is_mark_name(const char* text) {
  // With these limits "first-paint" passes, "First" fails at its capital, and a name of 41
  // characters fails on length.
  if (!text || !*text || std::strlen(text) > 40) return false;
  for (const char* c = text; *c; ++c) {
    if (!g_ascii_islower(*c) && !g_ascii_isdigit(*c) && *c != '-') return false;
  }
  return true;
}

// No reply goes back to the page, so a message from a foreign page, a non-string or a bad name is
// dropped silently.
void on_timing_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  auto* self = static_cast<WebView::Impl*>(data);
  JSCValue* message = webkit_javascript_result_get_js_value(result);
  if (!is_own_page(webkit_web_view_get_uri(self->view)) || !jsc_value_is_string(message)) return;
  char* name = jsc_value_to_string(message);
  // on_timing_mark needs no check here: create_view connects this handler only when the callback
  // is set.
  if (is_mark_name(name)) self->owner->options.on_timing_mark(name);
  g_free(name);
}

// Navigation timing of the page (ms from navigation start), read at first paint.
constexpr const char* kFirstPaintScript = R"JS(
await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
const nav = performance.getEntriesByType('navigation')[0];
if (!nav) return '';
const fcp = performance.getEntriesByType('paint').find((e) => e.name === 'first-contentful-paint');
const ms = (v) => Math.round(v);
return JSON.stringify({ response: ms(nav.responseEnd), domContentLoaded: ms(nav.domContentLoadedEventStart),
  load: ms(nav.loadEventStart), firstContentfulPaint: fcp ? ms(fcp.startTime) : null, now: ms(performance.now()) });
)JS";

WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer data) {
  auto* impl = static_cast<WebContext::Impl*>(data);
  WebView* view = impl->options.on_automation_view ? impl->options.on_automation_view() : nullptr;
  // A null result leaves the automation session without a view.
  return view ? WEBKIT_WEB_VIEW(view->native_widget()) : nullptr;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  auto* impl = static_cast<WebContext::Impl*>(data);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, impl->options.app_name.c_str());
  unsigned major = 0, minor = 0, micro = 0;
  // Parts that are absent keep their 0: "2.5" becomes 2.5.0, and "1.4.2-beta" is read as 1.4.2.
  std::sscanf(impl->options.app_version.c_str(), "%u.%u.%u", &major, &minor, &micro);
  webkit_application_info_set_version(info, major, minor, micro);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), impl);
}

// GTK's own fields stop blinking the caret after gtk-cursor-blink-timeout seconds without
// input; WebKit blinks it forever, and each blink redraws the page and wakes both processes
// (about 1 % of a core with compositing off, 6 % with it on, for a window that just sits there
// with the composer focused). The caret rests the GTK way: steady after that time, blinking again
// at the next key, click or focus. (Turning gtk-cursor-blink off instead sets WebKit redrawing
// without end; a long blink time does not, and WebKit shows the caret when it changes.)
class CaretBlinkRest {
 public:
  static CaretBlinkRest& instance() {
    static CaretBlinkRest* rest = new CaretBlinkRest;  // lives as long as the settings it changes
    return *rest;
  }

  // One timer and one GTK setting serve the whole process, so input in one view wakes the caret in
  // the others too.
  void watch(WebKitWebView* view) {
    if (!blinks_) return;
    for (const char* signal : {"key-press-event", "button-press-event", "focus-in-event"}) {
      g_signal_connect(view, signal, G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer) -> gboolean {
                         instance().input();
                         // FALSE passes the event on; TRUE would swallow the user's keys and
                         // clicks.
                         return FALSE;
                       }),
                       nullptr);
    }
    // Starts the countdown right away, so a view that never gets input also comes to rest.
    input();
  }

 private:
  // 24 hours is 86,400,000 ms, which fits in a gint. The blink is stretched, not switched off.
  static constexpr gint kRestingBlinkMs = 24 * 60 * 60 * 1000;

  CaretBlinkRest() {
    gboolean blink = TRUE;
    g_object_get(gtk_settings_get_default(), "gtk-cursor-blink", &blink, "gtk-cursor-blink-time", &blink_ms_,
                 "gtk-cursor-blink-timeout", &timeout_s_, nullptr);
    // Does nothing when blinking is off, or when the timeout is G_MAXINT and so means blinking
    // without end.
    blinks_ = blink && timeout_s_ > 0 && timeout_s_ < G_MAXINT;
  }

  void input() {
    // The setting is written only when leaving rest, not at each key, since a change is announced
    // to the listeners of the GTK settings.
    if (resting_) {
      resting_ = false;
      g_object_set(gtk_settings_get_default(), "gtk-cursor-blink-time", blink_ms_, nullptr);
    }
    // Each input restarts the countdown: with a timeout of 10 s, keys at 0 s and 7 s bring rest at
    // 17 s.
    if (timer_) g_source_remove(timer_);
    timer_ = g_timeout_add_seconds(static_cast<guint>(timeout_s_), +[](gpointer) -> gboolean {
      auto& self = instance();
      // Returning G_SOURCE_REMOVE destroys this source, so its id is cleared first; otherwise the
      // next input would try to remove a source that is gone.
      self.timer_ = 0;
      self.resting_ = true;
      g_object_set(gtk_settings_get_default(), "gtk-cursor-blink-time", kRestingBlinkMs, nullptr);
      return G_SOURCE_REMOVE;
    }, nullptr);
  }

  bool blinks_ = false;
  gint blink_ms_ = 1200;
  gint timeout_s_ = 10;
  bool resting_ = false;
  guint timer_ = 0;
};

// Without a GPU (no DRM render node: virtual machines, remote and headless displays) OpenGL is
// Mesa's software renderer, and WebKit's GPU painting then compiles a shader program through
// LLVM for every new kind of content: the first sign-in screen or channel list waits seconds
// for its first frame. Painting with the CPU avoids that. The user's own choice stands.
void paint_with_cpu_without_gpu() {
  // Only the variable's presence counts, so a user's "0" is kept as well.
  if (g_getenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING")) return;
  // A missing or unreadable /dev/dri is treated as having no GPU.
  if (GDir* dri = g_dir_open("/dev/dri", 0, nullptr)) {
    bool render_node = false;
    while (const char* name = g_dir_read_name(dri)) render_node = render_node || g_str_has_prefix(name, "renderD");
    g_dir_close(dri);
    if (render_node) return;
  }
  g_setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", FALSE);
}

// Used both as the name in the embedded table, after a slash, and as the file name on disk.
constexpr char kWebProcessModule[] = "libvelnix-web-process.so";
constexpr char kReleaseMemoryMessage[] = "velnix:release-memory";

// Compares whole contents, so a helper of equal size but different bytes is still replaced. A file
// that cannot be opened counts as different.
bool file_holds(const std::string& path, const std::string& body) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream current;
  current << in.rdbuf();
  return current.str() == body;
}

// The web-process helper travels inside the executable; WebKit loads modules from a
// directory, so it is written under the cache directory (again only when it differs, through
// a temporary so a running web process keeps the file it mapped).
void install_web_process_module(WebKitWebContext* context, const std::string& cache_dir) {
  const EmbeddedFiles modules(velnix_embedded_web_process());
  const auto module = modules.open(std::string("/") + kWebProcessModule);
  const std::string dir = cache_dir + "/web-process";
  const std::string path = dir + "/" + kWebProcessModule;
  // Mode 0700 keeps the directories created here private to the user. Failure is not fatal: views
  // work without the helper.
  if (!module || g_mkdir_with_parents(dir.c_str(), 0700) != 0) {
    std::cerr << "[webview] no web-process helper: memory is not handed back on request\n";
    return;
  }
  if (!file_holds(path, module->body)) {
    const std::string temp = path + ".tmp";
    GError* error = nullptr;
    // The temporary lies in the same directory so that the rename replaces the target in one step.
    // If writing fails, the rename is skipped and `error` is set; if only the rename fails,
    // `error` stays null and errno gives the reason.
    if (!g_file_set_contents(temp.c_str(), module->body.data(), static_cast<gssize>(module->body.size()), &error) ||
        g_rename(temp.c_str(), path.c_str()) != 0) {
      std::cerr << "[webview] cannot write " << path << ": " << (error ? error->message : g_strerror(errno)) << "\n";
      g_clear_error(&error);
      // Leaves before the directory is registered, so a differing module already at the path is
      // not loaded.
      return;
    }
  }
  // WebKit reads this setting when it launches a web process, so it must be made before the first
  // view loads a page.
  webkit_web_context_set_web_extensions_directory(context, dir.c_str());
}

}  // namespace

WebContext::WebContext(WebContextOptions options) : impl_(std::make_unique<Impl>()) {
  impl_->options = std::move(options);
  // Before any web process starts: they inherit the environment.
  paint_with_cpu_without_gpu();
  // Website data and cache go to the directories chosen by the caller. The context created next
  // uses this manager for its whole life.
  impl_->data_manager = webkit_website_data_manager_new("base-data-directory", impl_->options.data_dir.c_str(),
                                                        "base-cache-directory", impl_->options.cache_dir.c_str(),
                                                        nullptr);
  impl_->context = webkit_web_context_new_with_website_data_manager(impl_->data_manager);
  install_web_process_module(impl_->context, impl_->options.cache_dir);
  const std::string cookies = impl_->options.data_dir + "/cookies.sqlite";
  // Cookies need their own call: without it the cookie manager keeps them in memory and they are
  // lost at exit.
  webkit_cookie_manager_set_persistent_storage(webkit_web_context_get_cookie_manager(impl_->context),
                                               cookies.c_str(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  // No destroy function is given, because the Impl belongs to this WebContext and not to WebKit.
  webkit_web_context_register_uri_scheme(impl_->context, std::string(identity::kUiScheme).c_str(), serve_ui_file,
                                         impl_.get(), nullptr);
  g_signal_connect(impl_->context, "initialize-notification-permissions",
                   G_CALLBACK(on_initialize_notification_permissions), impl_.get());
  if (impl_->options.automation) {
    webkit_web_context_set_automation_allowed(impl_->context, TRUE);
    g_signal_connect(impl_->context, "automation-started", G_CALLBACK(on_automation_started), impl_.get());
  }
}

WebContext::~WebContext() {
  // The context goes first because it was built on the data manager. g_clear_object accepts null
  // and clears the pointer.
  g_clear_object(&impl_->context);
  g_clear_object(&impl_->data_manager);
}

std::unique_ptr<WebView> WebContext::create_view(bool controlled_by_automation) {
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  for (const auto& source : impl_->options.user_scripts) {
    // Runs in the top frame only and before the page's own scripts, so the page can rely on what
    // these scripts define.
    WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
  }
  // Exposes window.webkit.messageHandlers.velnix, whose postMessage gives the page a promise for
  // the answer.
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "velnix", nullptr);
  if (impl_->options.on_timing_mark) {
    webkit_user_content_manager_register_script_message_handler(content, "velnixTiming");
  }

  // These three properties can be set only at construction, hence g_object_new and not setters
  // afterwards.
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", impl_->context,
                                            "user-content-manager", content, "is-controlled-by-automation",
                                            controlled_by_automation, nullptr));
  g_object_unref(content);
  // Turns the widget's floating reference into one of our own, so removing the view from its
  // container does not destroy it.
  g_object_ref_sink(view);

  g_signal_connect(view, "permission-request", G_CALLBACK(on_permission_request), impl_.get());
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  g_signal_connect(view, "show-notification", G_CALLBACK(on_show_notification), impl_.get());
  CaretBlinkRest::instance().watch(view);

  // Created before the WebView because the signals below need its address. Moving the unique_ptr
  // at the end leaves that address unchanged.
  auto impl = std::make_unique<WebView::Impl>();
  impl->owner = impl_.get();
  impl->view = view;
  g_signal_connect(webkit_web_view_get_user_content_manager(view), "script-message-with-reply-received::velnix",
                   G_CALLBACK(on_script_message), impl.get());
  // Must use the same condition as the registration above, since on_timing_message calls the
  // callback unchecked.
  if (impl_->options.on_timing_mark) {
    g_signal_connect(webkit_web_view_get_user_content_manager(view), "script-message-received::velnixTiming",
                     G_CALLBACK(on_timing_message), impl.get());
  }
  // The swapped form passes the Impl as first argument. on_close is read when the signal fires, so
  // a handler set or replaced later still works.
  g_signal_connect_swapped(view, "close", G_CALLBACK(+[](WebView::Impl* self) {
                             if (self->on_close) self->on_close();
                           }),
                           impl.get());
  return std::make_unique<WebView>(std::move(impl));
}

WebView::WebView(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

WebView::~WebView() {
  // Both the view and its content manager carry handlers that point to this Impl. They are cut
  // before the unref because a container may keep the widget alive after this object is gone.
  g_signal_handlers_disconnect_by_data(impl_->view, impl_.get());
  g_signal_handlers_disconnect_by_data(webkit_web_view_get_user_content_manager(impl_->view), impl_.get());
  g_object_unref(impl_->view);
}

void WebView::load(const std::string& url) { webkit_web_view_load_uri(impl_->view, url.c_str()); }

void WebView::evaluate(const std::string& script) {
  // Fire and forget: there is no callback, so the script's result and its errors are not reported.
  webkit_web_view_evaluate_javascript(impl_->view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

void WebView::emit_event(const std::string& name, const Json& payload) {
  // The guard drops the event when the page has not defined its receiver yet; nothing is queued.
  // The payload is inserted as a literal, so {"n":1} reaches the page as an object, not as a
  // string.
  evaluate("window.__velnixHostEvent && window.__velnixHostEvent(" + js_string_literal(name) + ", " +
           payload.dump(-1, ' ', false, Json::error_handler_t::replace) + ");");
}

void WebView::release_memory(std::function<void(const Json& kib, const std::string& error)> done) {
  using Done = std::function<void(const Json&, const std::string&)>;
  // Returns at once. `done` runs later from the main loop, exactly once, with either the figures
  // or an error text. The callback does not use this WebView, so the answer may arrive after it is
  // destroyed.
  webkit_web_view_send_message_to_page(
      impl_->view, webkit_user_message_new(kReleaseMemoryMessage, nullptr), nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        // Takes back the heap copy made for the call, so it is freed on the success and the error
        // path alike.
        std::unique_ptr<Done> done(static_cast<Done*>(data));
        GError* error = nullptr;
        WebKitUserMessage* reply = webkit_web_view_send_message_to_page_finish(WEBKIT_WEB_VIEW(source), result, &error);
        GVariant* kib = reply ? webkit_user_message_get_parameters(reply) : nullptr;
        // Checked because g_variant_get needs this exact signature: two unsigned 64-bit numbers,
        // before and after. A reply (512000, 300000) becomes beforeKiB 512000 and afterKiB 300000.
        if (kib && g_variant_is_of_type(kib, G_VARIANT_TYPE("(tt)"))) {
          guint64 before = 0, after = 0;
          g_variant_get(kib, "(tt)", &before, &after);
          (*done)(Json{{"beforeKiB", before}, {"afterKiB", after}}, "");
        } else {
          (*done)(nullptr, error ? error->message : "the web process gave no answer");
        }
        g_clear_error(&error);
        // The parameters are borrowed from the reply, so it is released only after they have been
        // read.
        if (reply) g_object_unref(reply);
      },
      new Done(std::move(done)));
}

void WebView::on_close_requested(std::function<void()> handler) { impl_->on_close = std::move(handler); }

void WebView::on_first_paint(std::function<void(const std::string&)> handler) {
  impl_->on_first_paint = std::move(handler);
  // Each call connects another load handler, so register once per view and before load().
  g_signal_connect(impl_->view, "load-changed", G_CALLBACK(+[](WebKitWebView* view, WebKitLoadEvent event, Impl* self) {
                     if (event != WEBKIT_LOAD_FINISHED || !self->on_first_paint) return;
                     // Two animation frames: the second starts once the first has been drawn.
                     webkit_web_view_call_async_javascript_function(
                         view, kFirstPaintScript, -1, nullptr, nullptr, nullptr, nullptr,
                         +[](GObject* source, GAsyncResult* result, gpointer data) {
                           auto* impl = static_cast<Impl*>(data);
                           JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
                               WEBKIT_WEB_VIEW(source), result, nullptr);
                           // Stays empty when the script fails or the page has no navigation
                           // entry; the handler is called even then.
                           std::string timing;
                           if (value && jsc_value_is_string(value)) {
                             char* text = jsc_value_to_string(value);
                             timing = text ? text : "";
                             g_free(text);
                           }
                           if (value) g_object_unref(value);
                           // Emptied before the call, so a reload does not report again and the
                           // handler may itself register a new one.
                           if (auto handler = std::exchange(impl->on_first_paint, nullptr)) handler(timing);
                         },
                         self);
                   }),
                   impl_.get());
}

// Borrowed: the widget stays owned by this object, and a caller that keeps it longer needs its own
// reference.
void* WebView::native_widget() const { return impl_->view; }

}  // namespace velnix::platform
