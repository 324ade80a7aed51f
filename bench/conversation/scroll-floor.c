/* What scrolling costs WebKitGTK itself on this machine: a bare window (the host's size) holding
 * a static page of 2,000 message-like rows (avatar, name, one to three lines of text), scrolled
 * end to top by 240 px a frame exactly as the conversation benchmark scrolls the application.
 * No script runs between frames, so its frame times are the floor the application can reach.
 * Prints one line: "scroll floor {"frames":…,"medianMs":…,"longestMs":…}". */
#include <stdio.h>
#include <webkit2/webkit2.h>

/* The script in the page builds every row before the load finishes, and #list, not the document,
   is the element that scrolls, so kScroll depends on that id. text(n) steps through the ten words
   by 7, which shares no factor with 10, so ten words in a row are all different. With n = 12 it
   starts at word 2, then 9, then 6. */
static const char *const kPage =
    "<!doctype html><html><head><meta charset=utf-8><style>"
    "html,body{margin:0;height:100%;font-family:system-ui,sans-serif;font-size:14px}"
    "#list{height:100%;overflow-y:auto}"
    ".row{display:flex;gap:12px;padding:6px 16px}"
    ".avatar{width:36px;height:36px;border-radius:6px;background:#4f46e5;color:#fff;"
    "display:flex;align-items:center;justify-content:center;flex:none}"
    ".name{font-weight:600}.time{color:#6b7280;font-size:12px;margin-left:8px}"
    "p{margin:2px 0;line-height:1.45}"
    "</style></head><body><div id=list></div><script>"
    "const words='projet livraison revue client équipe demain analyse agent rapport réunion'.split(' ');"
    "const text=(n)=>Array.from({length:n},(_,i)=>words[(i*7+n)%words.length]).join(' ');"
    "const rows=[];"
    "for(let i=0;i<2000;i+=1){"
    "const lines=1+(i%3);"
    "rows.push('<div class=row><div class=avatar>'+'CJ'[i%2]+'M</div><div><div><span class=name>'+"
    "(i%2?'Julien':'Camille')+'</span><span class=time>10:'+String(i%60).padStart(2,'0')+'</span></div>'+"
    "'<p>'+text(12*lines)+' '+i+'</p></div></div>');}"
    "document.getElementById('list').innerHTML=rows.join('');"
    "</script></body></html>";

/* Runs as the body of an async function, which is why await and return stand at its top level. Two
   frames pass after the jump to the end so that its cost stays out of the figures. The loop stops
   once scrollTop no longer moves, and that last still frame is counted: from 500 it goes to 260,
   20, 0 and 0 again, giving four durations. The sort needs its comparator because the default one
   orders numbers as text. */
static const char *const kScroll =
    "const frame = () => new Promise((r) => requestAnimationFrame(r));"
    "const el = document.getElementById('list');"
    "el.scrollTop = el.scrollHeight;"
    "await frame(); await frame();"
    "const durations = [];"
    "let last = await frame();"
    "for (;;) {"
    "  const before = el.scrollTop;"
    "  el.scrollTop -= 240;"
    "  const now = await frame();"
    "  durations.push(now - last);"
    "  last = now;"
    "  if (el.scrollTop === before) break;"
    "}"
    "durations.sort((a, b) => a - b);"
    "return JSON.stringify({ frames: durations.length, medianMs: durations[Math.floor(durations.length / 2)],"
    "  longestMs: durations[durations.length - 1] });";

/* Ends the main loop on success and on failure alike, so the program does not hang when the script
   throws. */
static void scrolled(GObject *source, GAsyncResult *result, gpointer data) {
  (void)data;
  GError *error = NULL;
  JSCValue *value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
  if (value && jsc_value_is_string(value)) {
    /* The converted string belongs to the caller and must be released with g_free. */
    char *figures = jsc_value_to_string(value);
    printf("scroll floor %s\n", figures);
    g_free(figures);
  } else {
    printf("scroll floor failed: %s\n", error ? error->message : "no answer");
  }
  g_clear_error(&error);
  if (value) g_object_unref(value);
  fflush(stdout);
  gtk_main_quit();
}

static void load_changed(WebKitWebView *view, WebKitLoadEvent event, gpointer data) {
  (void)data;
  /* The signal also fires for earlier stages of the load, when the list may not be built yet. */
  if (event != WEBKIT_LOAD_FINISHED) return;
  /* A length of -1 means the script is NUL-terminated. */
  webkit_web_view_call_async_javascript_function(view, kScroll, -1, NULL, NULL, NULL, NULL, scrolled, NULL);
}

int main(int argc, char **argv) {
  gtk_init(&argc, &argv);
  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1200, 800);
  GtkWidget *view = webkit_web_view_new();
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(view, "load-changed", G_CALLBACK(load_changed), NULL);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  gtk_widget_show_all(window);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), kPage, "about:blank");
  gtk_main();
  return 0;
}
