#pragma once
// The main window: overlay title bar (content up to the top edge), own window buttons.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velnix::platform {

class WebView;

struct Size {
  int width = 0;
  int height = 0;
};
struct Position {
  int x = 0;
  int y = 0;
};
struct Monitor {
  std::string name;
  Position position;
  Size size;
  double scale_factor = 1.0;
};
struct WindowFlags {
  bool fullscreen, minimized, maximized, focused, decorated, resizable, visible;
};

// PNG images, largest last; used by every window and the task switcher.
void set_app_icons(const std::vector<std::string>& png_images);

class Window {
 public:
  explicit Window(WebView& content);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  void show();
  // Raises and focuses the window (a second launch, a notification click).
  void present();
  void on_destroyed(std::function<void()> handler);

  // Starts an interactive move from the pointer press that is still held.
  void start_dragging();

  Size inner_size() const;
  Size outer_size() const;
  Position inner_position() const;
  Position outer_position() const;
  double scale_factor() const;
  WindowFlags flags() const;
  std::string title() const;
  std::string theme() const;  // "light" or "dark"
  std::optional<Monitor> current_monitor() const;
  std::optional<Monitor> primary_monitor() const;
  std::vector<Monitor> monitors() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace velnix::platform
