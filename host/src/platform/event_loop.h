#pragma once
// The native event loop of the main thread.
#include <functional>
#include <memory>

namespace velnix::platform {

// Initialises the toolkit; false when no display can be opened.
bool init_toolkit(int& argc, char**& argv);
// Runs the loop until quit(); returns the exit code given to quit().
int run_event_loop();
void quit(int exit_code);

// Queues work onto the main thread (callable from any thread).
void post_to_main(std::function<void()> task);

// Runs `work` on a worker thread, then `done` on the main thread.
template <class Work, class Done>
void run_in_background(Work work, Done done);

void start_worker(std::function<void()> work);

template <class Work, class Done>
void run_in_background(Work work, Done done) {
  // Shared pointers keep move-only results inside copyable std::function wrappers.
  auto shared_done = std::make_shared<Done>(std::move(done));
  start_worker([work = std::move(work), shared_done]() mutable {
    auto result = std::make_shared<decltype(work())>(work());
    post_to_main([shared_done, result] { (*shared_done)(std::move(*result)); });
  });
}

}  // namespace velnix::platform
