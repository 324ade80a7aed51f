/*
 * Compares what EmbeddedFiles serves from the fixture table with the same files on disk, byte for
 * byte, along with the type. The remaining tests check that inexact paths find nothing, and that
 * an entry with a broken stream or a wrong recorded size yields no content.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "core/embedded_files.h"

velnix::EmbeddedFileTable velnix_fixture_files();

namespace velnix {
namespace {

// Binary mode keeps line endings as stored. An empty file inserts no characters and sets the fail
// bit on out, but str() still returns the empty string needed for empty.txt.
std::string on_disk(const std::string& relative) {
  std::ifstream in(std::string(VELNIX_FIXTURE_DIR) + relative, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

struct FileCase {
  const char* request;
  const char* file;  // relative to the fixture root
  const char* type;
};

class EmbeddedLookup : public ::testing::TestWithParam<FileCase> {};

TEST_P(EmbeddedLookup, ServesTheOriginalBytesWithTheirType) {
  const EmbeddedFiles files(velnix_fixture_files());
  const auto served = files.open(GetParam().request);
  ASSERT_TRUE(served) << GetParam().request;
  EXPECT_EQ(served->mime_type, GetParam().type);
  EXPECT_EQ(served->body, on_disk(GetParam().file));
}

INSTANTIATE_TEST_SUITE_P(Fixture, EmbeddedLookup,
                         ::testing::Values(FileCase{"/index.html", "/index.html", "text/html"},
                                           FileCase{"/", "/index.html", "text/html"},
                                           FileCase{"", "/index.html", "text/html"},
                                           FileCase{"/assets/app.js", "/assets/app.js", "text/javascript"},
                                           FileCase{"/assets/style.css", "/assets/style.css", "text/css"},
                                           FileCase{"/assets/fonts/Logo.PNG", "/assets/fonts/Logo.PNG", "image/png"},
                                           FileCase{"/assets/empty.txt", "/assets/empty.txt", "text/plain"}));

TEST(EmbeddedFilesTest, UnknownPathsAreMissing) {
  const EmbeddedFiles files(velnix_fixture_files());
  // The seven requests above reach five files, because "/", "" and "/index.html" share one.
  EXPECT_EQ(files.size(), 5u);
  // Matching is exact: case counts, the leading slash is required, and neither ".." nor a query is
  // resolved away.
  for (const char* path : {"/missing.js", "/assets", "/assets/", "assets/app.js", "/ASSETS/app.js", "/../index.html",
                           "/index.html?x=1"}) {
    EXPECT_FALSE(files.open(path)) << path;
  }
}

TEST(EmbeddedFilesTest, DamagedEntryIsNotServed) {
  const unsigned char garbage[] = {0x1b, 0x03, 0x00, 0xf8, 0xff, 0x12};
  const EmbeddedFile damaged{"/index.html", "text/html", garbage, sizeof garbage, 4};
  EXPECT_FALSE(decompress(damaged));
  const EmbeddedFiles files(EmbeddedFileTable{&damaged, 1});
  EXPECT_FALSE(files.open("/index.html"));

  // Right stream, wrong recorded size.
  const auto table = velnix_fixture_files();
  // Changes a copy, so the stream stays valid and only the length comparison can reject it.
  EmbeddedFile wrong_size = table.files[0];
  wrong_size.size += 1;
  EXPECT_FALSE(decompress(wrong_size));
}

}  // namespace
}  // namespace velnix
