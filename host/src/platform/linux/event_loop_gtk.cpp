/*
 * Wraps GTK's main loop and carries work between threads: workers run detached and hand results
 * back through post_to_main.
 */
#include <gtk/gtk.h>

#include <string>
#include <thread>

#include "core/identity.h"

#include "platform/event_loop.h"

namespace velnix::platform {

namespace {
int g_exit_code = 0;
}

bool init_toolkit(int& argc, char**& argv) {
  // Window class and application name match the desktop entry.
  g_set_prgname(std::string(identity::kIdentifier).c_str());
  g_set_application_name(std::string(identity::kProductName).c_str());
  return gtk_init_check(&argc, &argv);
}

int run_event_loop() {
  gtk_main();
  return g_exit_code;
}

void quit(int exit_code) {
  // Stored before the loop is told to stop, because run_event_loop reads it once gtk_main returns.
  g_exit_code = exit_code;
  if (gtk_main_level() > 0) gtk_main_quit();
}

void post_to_main(std::function<void()> task) {
  auto* boxed = new std::function<void()>(std::move(task));
  // Called on the main thread inside the loop, this runs the task at once, before returning.
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

// Nothing joins the thread, and an exception escaping `work` ends the process.
void start_worker(std::function<void()> work) { std::thread(std::move(work)).detach(); }

}  // namespace velnix::platform
