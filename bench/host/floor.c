/* The smallest WebKitGTK window: an empty page, for comparison with the host.
 * Prints "floor first paint at <epoch microseconds> us {"now": <ms since navigation start>}" once the
 * page has drawn a frame. */
#include <stdio.h>
#include <webkit2/webkit2.h>

static void painted(GObject *source, GAsyncResult *result, gpointer data) {
  (void)data;
  JSCValue *value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, NULL);
  char *timing = value && jsc_value_is_string(value) ? jsc_value_to_string(value) : NULL;
  printf("floor first paint at %" G_GINT64_FORMAT " us %s\n", g_get_real_time(), timing ? timing : "");
  g_free(timing);
  if (value) g_object_unref(value);
  fflush(stdout);
}

static void load_changed(WebKitWebView *view, WebKitLoadEvent event, gpointer data) {
  (void)data;
  if (event != WEBKIT_LOAD_FINISHED) return;
  webkit_web_view_call_async_javascript_function(
      view,
      "await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));"
      "return JSON.stringify({ now: Math.round(performance.now()) });",
      -1, NULL, NULL, NULL, NULL, painted, NULL);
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
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), "<!doctype html><html><body></body></html>", "about:blank");
  gtk_main();
  return 0;
}
