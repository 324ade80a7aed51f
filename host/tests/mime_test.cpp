/*
 * Runs mime_type_for over a table of paths and compares the type chosen from each extension.
 */
#include <gtest/gtest.h>

#include "core/mime.h"

namespace velnix {
namespace {

struct MimeCase {
  const char* path;
  const char* type;
};

class MimeTable : public ::testing::TestWithParam<MimeCase> {};

TEST_P(MimeTable, ChoosesTypeByExtension) { EXPECT_EQ(mime_type_for(GetParam().path), GetParam().type); }

// Only the last dot of the last path segment counts: "/dir.js/file" has no extension although its
// directory ends in ".js", and "/archive.tar.gz" is not matched by "tar". Case is ignored, so
// "/PHOTO.JPG" is a JPEG. Whatever has no known extension, the empty path included, falls back to
// application/octet-stream.
INSTANTIATE_TEST_SUITE_P(
    Paths, MimeTable,
    ::testing::Values(MimeCase{"/index.html", "text/html"}, MimeCase{"/assets/index-FGTsbyFa.js", "text/javascript"},
                      MimeCase{"/assets/chunk.mjs", "text/javascript"}, MimeCase{"/assets/index-C-wQmrmP.css", "text/css"},
                      MimeCase{"/manifest.json", "application/json"}, MimeCase{"/logo.svg", "image/svg+xml"},
                      MimeCase{"/icons/32x32.png", "image/png"}, MimeCase{"/PHOTO.JPG", "image/jpeg"},
                      MimeCase{"/favicon.ico", "image/x-icon"}, MimeCase{"/fonts/inter.woff2", "font/woff2"},
                      MimeCase{"/app.wasm", "application/wasm"}, MimeCase{"/archive.tar.gz", "application/octet-stream"},
                      MimeCase{"/README", "application/octet-stream"}, MimeCase{"/.hidden", "application/octet-stream"},
                      MimeCase{"/dir.js/file", "application/octet-stream"}, MimeCase{"", "application/octet-stream"}));

}  // namespace
}  // namespace velnix
