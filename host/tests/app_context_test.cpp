/*
 * Tests building the application context on a separate thread with a large stack. Each case
 * inspects which alternative the returned variant holds: the finished context, a failure raised by
 * the builder, or a thread that could not be started.
 */
#include <gtest/gtest.h>
#include <pthread.h>

#include "core/app_context.h"

velnix::EmbeddedFileTable velnix_fixture_files();

namespace velnix {
namespace {

// Reports the stack of the calling thread, so it has to run inside the builder to measure the
// right one.
std::size_t current_stack_size() {
  pthread_attr_t attr;
  pthread_getattr_np(pthread_self(), &attr);
  std::size_t size = 0;
  pthread_attr_getstacksize(&attr, &size);
  pthread_attr_destroy(&attr);
  return size;
}

TEST(AppContextTest, BuildsOnAThreadWithAnEightMebibyteStack) {
  std::size_t stack = 0;
  auto result = build_on_large_stack([&stack] {
    stack = current_stack_size();
    return build_app_context(velnix_fixture_files(), UpdaterConfig{"https://example.com/latest.json", "key"});
  });
  // Asserted rather than expected, because std::get below would throw on another alternative.
  ASSERT_TRUE(std::holds_alternative<std::unique_ptr<AppContext>>(result));
  // At least 8388608 bytes; the system may round the size up.
  EXPECT_GE(stack, 8u * 1024u * 1024u);
  const auto& context = *std::get<std::unique_ptr<AppContext>>(result);
  EXPECT_TRUE(context.permissions.allows("vault.remove_record"));
  EXPECT_TRUE(context.files.find("/index.html"));
  EXPECT_EQ(context.updater.endpoint, "https://example.com/latest.json");
}

TEST(AppContextTest, BuildFailureCarriesItsMessage) {
  // The exception is thrown on the other thread and must come back as a value, not end the
  // process.
  auto result = build_on_large_stack([]() -> std::unique_ptr<AppContext> { throw std::runtime_error("no config"); });
  ASSERT_TRUE(std::holds_alternative<BuildFailed>(result));
  EXPECT_EQ(std::get<BuildFailed>(result).message, "no config");
}

TEST(AppContextTest, UiWithoutRootDocumentFailsToBuild) {
  auto result = build_on_large_stack([] { return build_app_context(EmbeddedFileTable{nullptr, 0}, {}); });
  EXPECT_TRUE(std::holds_alternative<BuildFailed>(result));
}

TEST(AppContextTest, ImpossibleStackReportsThreadFailure) {
  // Half the range of size_t, 2^63-1 bytes on a 64-bit system, cannot be provided as a stack, so
  // the builder never runs.
  auto result = build_on_large_stack([] { return std::unique_ptr<AppContext>(); }, ~std::size_t{0} / 2);
  EXPECT_TRUE(std::holds_alternative<ThreadStartFailed>(result));
}

}  // namespace
}  // namespace velnix
