// Loaded by WebKit into the web process. On the host's request it runs a full JavaScript
// collection and hands the allocator's free pages back to the system: left to itself the
// engine mostly collects young objects, so what scrolling a long list allocated stays in
// the process. Answers with the process's private dirty memory before and after (kB).
#include <JavaScriptCore/JavaScript.h>
#include <dlfcn.h>
#include <malloc.h>
#include <webkit2/webkit-web-extension.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr char kReleaseMessage[] = "velnix:release-memory";
constexpr int kMaxPasses = 4;
constexpr guint64 kWorthAnotherPassKb = 2048;

guint64 private_dirty_kb() {
  guint64 kb = 0;
  if (FILE* file = std::fopen("/proc/self/smaps_rollup", "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, file)) {
      if (std::strncmp(line, "Private_Dirty:", 14) == 0) kb = std::strtoull(line + 14, nullptr, 10);
    }
    std::fclose(file);
  }
  return kb;
}

using Collector = void (*)(JSContextRef);

// The synchronous full collection is exported by JavaScriptCore but not declared in its
// public headers; the public JSGarbageCollect only makes the next collection come sooner.
Collector full_collector() {
  static const Collector collector = [] {
    void* found = dlsym(RTLD_DEFAULT, "JSSynchronousGarbageCollectForDebugging");
    return found ? reinterpret_cast<Collector>(found) : &JSGarbageCollect;
  }();
  return collector;
}

gboolean on_user_message(WebKitWebPage* page, WebKitUserMessage* message, gpointer) {
  if (g_strcmp0(webkit_user_message_get_name(message), kReleaseMessage) != 0) return FALSE;
  const guint64 before = private_dirty_kb();
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  JSGlobalContextRef context = webkit_frame_get_javascript_global_context(webkit_web_page_get_main_frame(page));
  G_GNUC_END_IGNORE_DEPRECATIONS
  // Objects freed by one collection can hold the last references to others (wrappers of
  // removed rows and their subtrees), so collect again while a pass still frees a lot.
  guint64 after = before;
  for (int pass = 0; context && pass < kMaxPasses; ++pass) {
    full_collector()(context);
    malloc_trim(0);
    const guint64 now = private_dirty_kb();
    const bool progressed = after > now + kWorthAnotherPassKb;
    after = now;
    if (!progressed) break;
  }
  webkit_user_message_send_reply(message, webkit_user_message_new(kReleaseMessage, g_variant_new("(tt)", before, after)));
  return TRUE;
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
  g_signal_connect(page, "user-message-received", G_CALLBACK(on_user_message), nullptr);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
  g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
}
