/*
 * Covers two startup helpers: creating the application's data directory, tested on real
 * directories under the system's temporary path, and turning text into a quoted JavaScript
 * literal. The directory helper returns an error text on failure and nothing on success, so
 * EXPECT_FALSE means it worked.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/startup.h"

namespace velnix {
namespace {

namespace fs = std::filesystem;

class TempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name keep tests running at the same time out of each other's
    // directories.
    root = fs::temp_directory_path() / ("velnix-startup-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
    fs::create_directories(root);
  }
  void TearDown() override { fs::remove_all(root); }
  fs::path root;
};

TEST_F(TempDir, CreatesMissingParents) {
  const fs::path dir = root / "share" / "net.fennimoxa.velnix";
  EXPECT_FALSE(create_app_local_data_dir(dir.string()));
  EXPECT_TRUE(fs::is_directory(dir));
  EXPECT_FALSE(create_app_local_data_dir(dir.string())) << "an existing directory is fine";
}

TEST_F(TempDir, ReportsADirectoryThatCannotBeCreated) {
  // The temporary stream closes at the end of this statement, so the file exists before the loop
  // starts.
  std::ofstream(root / "file") << "x";
  // A regular file blocks creation first as the parent, then as the target itself.
  for (const fs::path& dir : {root / "file" / "net.fennimoxa.velnix", root / "file"}) {
    const auto error = create_app_local_data_dir(dir.string());
    ASSERT_TRUE(error) << dir;
    // Searching back from position 0 can match only at the start, so further detail may follow the
    // prefix.
    EXPECT_EQ(error->rfind("could not create app local data directory", 0), 0u) << *error;
  }
}

TEST(StartupTest, EmptyPathCannotBeResolved) {
  EXPECT_EQ(create_app_local_data_dir(""), "could not resolve app local data path");
}

struct LiteralCase {
  std::string text;
  std::string literal;
};

class ScriptLiterals : public ::testing::TestWithParam<LiteralCase> {};

TEST_P(ScriptLiterals, StayInsideTheirQuotes) { EXPECT_EQ(js_string_literal(GetParam().text), GetParam().literal); }

INSTANTIATE_TEST_SUITE_P(
    Texts, ScriptLiterals,
    ::testing::Values(LiteralCase{"http://127.0.0.1:3000", "\"http://127.0.0.1:3000\""},
                      LiteralCase{"a\"b\\c", "\"a\\\"b\\\\c\""}, LiteralCase{"x\ny", "\"x\\ny\""},
                      LiteralCase{"</script><script>alert(1)", "\"\\u003c/script>\\u003cscript>alert(1)\""},
                      LiteralCase{"\xE2\x80\xA8\xE2\x80\xA9", "\"\\u2028\\u2029\""},
                      LiteralCase{"caf\xC3\xA9", "\"caf\xC3\xA9\""}));

}  // namespace
}  // namespace velnix
