/*
 * Assembles the start-up context and can run that work on a thread with a chosen stack size. The
 * builder signals failure by throwing; the thread entry turns a throw into a value, so the caller
 * reads one variant holding the context, a thread-start failure or a build failure.
 */
#include "core/app_context.h"

#include <pthread.h>

#include <stdexcept>

namespace velnix {

std::unique_ptr<AppContext> build_app_context(EmbeddedFileTable files, UpdaterConfig updater) {
  auto context = std::make_unique<AppContext>(
      AppContext{PermissionTable::granted(), EmbeddedFiles(files), std::move(updater)});
  if (!context->files.find("/index.html")) throw std::runtime_error("the embedded UI files have no /index.html");
  return context;
}

namespace {

struct Job {
  const std::function<std::unique_ptr<AppContext>()>* build;
  ContextResult result;
};

void* run_job(void* raw) {
  auto* job = static_cast<Job*>(raw);
  // An exception leaving a thread's entry function would end the process.
  try {
    job->result = (*job->build)();
  } catch (const std::exception& e) {
    job->result = BuildFailed{e.what()};
  } catch (...) {
    job->result = BuildFailed{"unknown error"};
  }
  return nullptr;
}

}  // namespace

ContextResult build_on_large_stack(const std::function<std::unique_ptr<AppContext>()>& build,
                                   std::size_t stack_size) {
  // The thread works on this stack frame's object, so the join must come before the return.
  Job job{&build, ThreadStartFailed{}};
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return ThreadStartFailed{};
  pthread_t thread;
  const bool started = pthread_attr_setstacksize(&attr, stack_size) == 0 &&
                       pthread_create(&thread, &attr, run_job, &job) == 0;
  pthread_attr_destroy(&attr);
  if (!started) return ThreadStartFailed{};
  pthread_join(thread, nullptr);
  return std::move(job.result);
}

}  // namespace velnix
