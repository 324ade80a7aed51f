/*
 * Builds the application's top-level GTK window around a web view and answers questions about its
 * geometry, state, theme and monitors. The constructor assembles the widget tree and connects two
 * signals that write into the shared Impl: a press on the content is stored for a later drag, and
 * the end of the GTK window clears the window pointer. GTK can destroy that window before the C++
 * object goes away, so the methods that read or raise it test the pointer first and fall back to
 * neutral values. Icons are set separately, for the whole process.
 */
#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include <cstring>

#include "core/identity.h"
#include "platform/webview.h"
#include "platform/window.h"

namespace velnix::platform {

// The signal handlers receive this object's raw address as user data, so it must stay at one heap
// address and outlive the GTK window.
struct Window::Impl {
  // Not an owned reference: GTK owns the toplevel, and the destroy handler resets this to null.
  GtkWidget* window = nullptr;
  GtkWidget* content = nullptr;
  std::function<void()> on_destroyed;
  // The press a later start_dragging() continues from.
  guint press_button = 0;
  // Root-window coordinates, not widget-relative ones, because gtk_window_begin_move_drag expects
  // them that way.
  double press_x = 0, press_y = 0;
  guint32 press_time = 0;
};

namespace {

// Window buttons drawn over the page's top-right corner: the page itself reaches the top edge.
constexpr const char* kButtonCss = R"(
.velnix-no-titlebar { min-height: 0; padding: 0; margin: 0; border: none; background: none; box-shadow: none; }
.velnix-window-buttons button { min-width: 28px; min-height: 24px; padding: 2px; margin: 4px 2px;
  border: none; box-shadow: none; background: transparent; border-radius: 6px; }
.velnix-window-buttons button:hover { background: alpha(currentColor, 0.12); }
.velnix-window-buttons button.close:hover { background: #e0443e; color: white; }
)";

// The swapped connection passes the window as the first argument of on_click, so GTK functions
// such as gtk_window_iconify can serve as handlers directly.
GtkWidget* window_button(const char* icon, const char* css_class, GCallback on_click, GtkWidget* window) {
  GtkWidget* button = gtk_button_new_from_icon_name(icon, GTK_ICON_SIZE_MENU);
  // Keeps keyboard focus and Tab navigation in the page instead of on these buttons.
  gtk_widget_set_can_focus(button, FALSE);
  gtk_style_context_add_class(gtk_widget_get_style_context(button), css_class);
  g_signal_connect_swapped(button, "clicked", on_click, window);
  return button;
}

// Asks GTK for the current state on each click, so it stays right when the window manager has
// maximized the window by other means.
void toggle_maximize(GtkWindow* window) {
  if (gtk_window_is_maximized(window)) gtk_window_unmaximize(window);
  else gtk_window_maximize(window);
}

// Connected handlers run before the web view's own press handling, so the press is already stored
// when the page reacts and asks for a drag.
gboolean remember_press(GtkWidget*, GdkEventButton* event, gpointer data) {
  auto* impl = static_cast<Window::Impl*>(data);
  impl->press_button = event->button;
  impl->press_x = event->x_root;
  impl->press_y = event->y_root;
  impl->press_time = event->time;
  // FALSE lets the event travel on; TRUE would stop the page from seeing any mouse press.
  return FALSE;
}

// Geometry is in application pixels, so a 3840x2160 panel at scale 2 is described as 1920x1080
// with scale_factor 2.
Monitor describe(GdkMonitor* monitor) {
  GdkRectangle area;
  gdk_monitor_get_geometry(monitor, &area);
  // The model may be null, which std::string must not be built from.
  const char* model = gdk_monitor_get_model(monitor);
  return Monitor{model ? model : "", {area.x, area.y}, {area.width, area.height},
                 static_cast<double>(gdk_monitor_get_scale_factor(monitor))};
}

}  // namespace

void set_app_icons(const std::vector<std::string>& png_images) {
  GList* icons = nullptr;
  for (const auto& png : png_images) {
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
    if (loader && gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png.data()), png.size(), nullptr) &&
        gdk_pixbuf_loader_close(loader, nullptr)) {
      // The loader owns the pixbuf, so the list takes its own reference before the loader is
      // released. Appending keeps the caller's order, and an image that fails to decode is left
      // out.
      if (GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader)) icons = g_list_append(icons, g_object_ref(pixbuf));
    }
    if (loader) g_object_unref(loader);
  }
  // GTK copies the list and references the images, so the local list and its references are
  // released afterwards. With no usable image the default icon list becomes empty.
  gtk_window_set_default_icon_list(icons);
  g_list_free_full(icons, g_object_unref);
}

Window::Window(WebView& content) : impl_(std::make_unique<Impl>()) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  impl_->window = window;
  impl_->content = static_cast<GtkWidget*>(content.native_widget());
  // The temporary string lives until the call returns, and GTK keeps its own copy of the title.
  gtk_window_set_title(GTK_WINDOW(window), std::string(identity::kWindowTitle).c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), identity::kWindowWidth, identity::kWindowHeight);
  GdkGeometry hints{};
  hints.min_width = identity::kWindowMinWidth;
  hints.min_height = identity::kWindowMinHeight;
  // Only the minimum size is flagged as valid, so the other zeroed fields of hints are ignored.
  gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &hints, GDK_HINT_MIN_SIZE);
  gtk_window_set_resizable(GTK_WINDOW(window), TRUE);

  // An empty client-side title bar: no title text, no strip, resize borders kept.
  GtkWidget* no_titlebar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  gtk_style_context_add_class(gtk_widget_get_style_context(no_titlebar), "velnix-no-titlebar");
  // Must happen before the window is realized, since GTK chooses the kind of decoration then.
  gtk_window_set_titlebar(GTK_WINDOW(window), no_titlebar);

  GtkCssProvider* css = gtk_css_provider_new();
  gtk_css_provider_load_from_data(css, kButtonCss, -1, nullptr);
  // The provider applies to the whole screen, not just this window, which is why the rules use
  // prefixed class names. The screen holds its own reference, so ours can be dropped.
  gtk_style_context_add_provider_for_screen(gtk_widget_get_screen(window), GTK_STYLE_PROVIDER(css),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);

  GtkWidget* overlay = gtk_overlay_new();
  // The content is the overlay's main child and determines its size; the buttons float above it
  // without taking layout space.
  gtk_container_add(GTK_CONTAINER(overlay), impl_->content);
  GtkWidget* buttons = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  gtk_style_context_add_class(gtk_widget_get_style_context(buttons), "velnix-window-buttons");
  // End and start alignment keep the box at its natural size in the corner; the default would
  // stretch it across the page.
  gtk_widget_set_halign(buttons, GTK_ALIGN_END);
  gtk_widget_set_valign(buttons, GTK_ALIGN_START);
  gtk_box_pack_start(GTK_BOX(buttons),
                     window_button("window-minimize-symbolic", "minimize", G_CALLBACK(gtk_window_iconify), window),
                     FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(buttons),
                     window_button("window-maximize-symbolic", "maximize", G_CALLBACK(toggle_maximize), window),
                     FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(buttons),
                     window_button("window-close-symbolic", "close", G_CALLBACK(gtk_window_close), window), FALSE,
                     FALSE, 0);
  gtk_overlay_add_overlay(GTK_OVERLAY(overlay), buttons);
  gtk_container_add(GTK_CONTAINER(window), overlay);

  g_signal_connect(impl_->content, "button-press-event", G_CALLBACK(remember_press), impl_.get());
  // Clears the pointer before calling the handler, so a handler that queries this object already
  // finds the window gone. The unary plus turns the lambda into the plain function pointer that
  // G_CALLBACK can cast.
  g_signal_connect_swapped(window, "destroy", G_CALLBACK(+[](Impl* impl) {
                             impl->window = nullptr;
                             if (impl->on_destroyed) impl->on_destroyed();
                           }),
                           impl_.get());
}

Window::~Window() {
  if (impl_->window) {
    GtkWidget* window = impl_->window;
    // Dropped first because gtk_widget_destroy emits "destroy" synchronously: the owner is not
    // called back during its own teardown, while the signal still finds a live Impl.
    impl_->on_destroyed = nullptr;
    gtk_widget_destroy(window);
  }
}

void Window::show() {
  gtk_widget_show_all(impl_->window);
  // Comes after showing, so that key presses go to the page from the start.
  gtk_widget_grab_focus(impl_->content);
}

void Window::present() {
  if (!impl_->window) return;
  gtk_widget_show(impl_->window);
  // A current server time lets the window manager accept the request as user-driven
  // (the caller is a second launch or a notification click, not this window's input).
  guint32 time = GDK_CURRENT_TIME;
#ifdef GDK_WINDOWING_X11
  GdkWindow* gdk_window = gtk_widget_get_window(impl_->window);
  // One GTK build can run on X11 or Wayland, so the backend is checked at run time; elsewhere, or
  // before the window is realized, GDK_CURRENT_TIME remains.
  if (gdk_window && GDK_IS_X11_WINDOW(gdk_window)) time = gdk_x11_get_server_time(gdk_window);
#endif
  gtk_window_present_with_time(GTK_WINDOW(impl_->window), time);
}

void Window::on_destroyed(std::function<void()> handler) { impl_->on_destroyed = std::move(handler); }

void Window::start_dragging() {
  // Button 0 means no press has been recorded yet, so there is nothing to continue a move from.
  if (!impl_->window || impl_->press_button == 0) return;
  gtk_window_begin_move_drag(GTK_WINDOW(impl_->window), static_cast<gint>(impl_->press_button),
                             static_cast<gint>(impl_->press_x), static_cast<gint>(impl_->press_y),
                             impl_->press_time);
}

Size Window::inner_size() const {
  Size size;
  if (impl_->window) gtk_window_get_size(GTK_WINDOW(impl_->window), &size.width, &size.height);
  return size;
}

Size Window::outer_size() const {
  GdkWindow* gdk = impl_->window ? gtk_widget_get_window(impl_->window) : nullptr;
  // No GDK window exists before realization or after destruction; the inner size then stands in,
  // which is 0x0 once the window is gone.
  if (!gdk) return inner_size();
  GdkRectangle frame;
  gdk_window_get_frame_extents(gdk, &frame);
  return {frame.width, frame.height};
}

Position Window::inner_position() const {
  Position position;
  if (impl_->window) gtk_window_get_position(GTK_WINDOW(impl_->window), &position.x, &position.y);
  return position;
}

Position Window::outer_position() const {
  GdkWindow* gdk = impl_->window ? gtk_widget_get_window(impl_->window) : nullptr;
  if (!gdk) return inner_position();
  GdkRectangle frame;
  gdk_window_get_frame_extents(gdk, &frame);
  return {frame.x, frame.y};
}

double Window::scale_factor() const {
  return impl_->window ? gtk_widget_get_scale_factor(impl_->window) : 1.0;
}

WindowFlags Window::flags() const {
  // The braces matter: WindowFlags has no default values, and this makes every flag false for a
  // destroyed window.
  WindowFlags flags{};
  if (!impl_->window) return flags;
  GtkWindow* window = GTK_WINDOW(impl_->window);
  GdkWindow* gdk = gtk_widget_get_window(impl_->window);
  const GdkWindowState state = gdk ? gdk_window_get_state(gdk) : GdkWindowState{};
  // The masked bit converts to bool, so any nonzero result becomes true. Without a GDK window the
  // state is 0, giving neither fullscreen nor minimized.
  flags.fullscreen = state & GDK_WINDOW_STATE_FULLSCREEN;
  flags.minimized = state & GDK_WINDOW_STATE_ICONIFIED;
  flags.maximized = gtk_window_is_maximized(window);
  flags.focused = gtk_window_is_active(window);
  flags.decorated = gtk_window_get_decorated(window);
  flags.resizable = gtk_window_get_resizable(window);
  flags.visible = gtk_widget_get_visible(impl_->window);
  return flags;
}

std::string Window::title() const {
  const char* title = impl_->window ? gtk_window_get_title(GTK_WINDOW(impl_->window)) : nullptr;
  return title ? title : "";
}

std::string Window::theme() const {
  GtkSettings* settings = gtk_settings_get_default();
  // Must be gboolean, not bool: g_object_get writes a full int through this untyped pointer.
  gboolean prefer_dark = FALSE;
  gchar* theme_name = nullptr;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name", &theme_name, nullptr);
  // Either signal is enough: the preference flag, or a theme name such as "Adwaita-dark".
  const bool dark = prefer_dark || (theme_name && g_str_has_suffix(theme_name, "-dark"));
  g_free(theme_name);
  return dark ? "dark" : "light";
}

std::optional<Monitor> Window::current_monitor() const {
  GdkWindow* gdk = impl_->window ? gtk_widget_get_window(impl_->window) : nullptr;
  if (!gdk) return std::nullopt;
  GdkMonitor* monitor = gdk_display_get_monitor_at_window(gdk_window_get_display(gdk), gdk);
  if (!monitor) return std::nullopt;
  return describe(monitor);
}

std::optional<Monitor> Window::primary_monitor() const {
  GdkMonitor* monitor = gdk_display_get_primary_monitor(gdk_display_get_default());
  // Some desktops, notably under Wayland, name no primary monitor; the first one is then used, and
  // nullopt is left for a display without monitors.
  if (!monitor && gdk_display_get_n_monitors(gdk_display_get_default()) > 0) {
    monitor = gdk_display_get_monitor(gdk_display_get_default(), 0);
  }
  if (!monitor) return std::nullopt;
  return describe(monitor);
}

std::vector<Monitor> Window::monitors() const {
  std::vector<Monitor> list;
  GdkDisplay* display = gdk_display_get_default();
  for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) list.push_back(describe(gdk_display_get_monitor(display, i)));
  return list;
}

}  // namespace velnix::platform
