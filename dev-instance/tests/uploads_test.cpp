// Uploads, attaching them to messages, and serving their bytes safely.
#include <gtest/gtest.h>

#include "multipart_form.h"
#include "test_server.h"

using namespace velnix::dev;
using namespace velnix::dev::testing;
using nlohmann::json;

namespace {

// PNG signature and bytes that a text path would mangle: NUL, CR LF, high bytes.
constexpr char kPngLiteral[] = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\xff\xfe";
// The explicit length keeps the embedded NUL bytes: built from the pointer alone, the string would
// stop after the 8 signature bytes instead of holding all 18. The minus one drops the NUL that the
// compiler appends to the literal.
const std::string kPngBytes(kPngLiteral, sizeof kPngLiteral - 1);
const std::string kHostileHtml = "<html><script>alert(document.cookie)</script></html>";

// Each test gets a fresh fixture, and with it its own server, two signed-in users and one private
// channel holding both. Tests can therefore post and count messages without seeing each other's
// data.
class UploadsTest : public ::testing::Test {
 protected:
  // The options are handed to the server while it is being constructed, so a derived fixture has
  // to supply them through this constructor; SetUp() runs too late.
  explicit UploadsTest(InstanceOptions options = {}) : server(options) {}

  void SetUp() override {
    // Both sign-ins come before the channel is created, because the member list needs julien's
    // user id.
    camille = server.sign_in("camille");
    julien = server.sign_in("julien");
    auto created = server.post("/velnix/api/v1/channels",
                               {{"name", "fichiers"}, {"channel_type", "private"}, {"member_ids", {julien.user_id}}},
                               camille.access_token);
    // A fatal failure in SetUp() makes gtest skip the test body, so no test runs with an empty
    // channel id.
    ASSERT_EQ(created.status, 201) << created.body;
    channel = created.json()["id"];
    base = "/velnix/api/v1/channels/" + channel;
  }

  // Returns the raw result without checking it, so tests can use it for refused uploads as well.
  // The content type has to come from the same helper family as the body, since it carries the
  // boundary that separates the parts.
  HttpResult upload(const Session& s, const std::vector<FilePart>& parts) {
    return server.raw("POST", "/velnix/api/v1/uploads", form_body(parts),
                      {{"Authorization", "Bearer " + s.access_token}, {"Content-Type", form_content_type()}});
  }

  // For uploads that are expected to succeed. It uses EXPECT because gtest's ASSERT macros need a
  // function returning void; after a failure the caller gets "" if the reply has no id.
  std::string upload_id(const Session& s, const FilePart& part) {
    auto res = upload(s, {part});
    EXPECT_EQ(res.status, 201) << res.body;
    return res.json().value("id", "");
  }

  // Reads the messages through the admin route, so the check does not depend on what a member's
  // own view of the channel shows.
  json stored_messages() { return server.admin_get("/admin/channels/" + channel + "/messages").json()["messages"]; }

  TestServer server;
  Session camille, julien;
  std::string channel, base;
};

TEST_F(UploadsTest, UploadedFilesAreAttachedAndServedByteForByte) {
  // The space and the accented letter in the name are deliberate: the name must come back
  // unchanged in the attachment below.
  std::string png = upload_id(camille, {"file", "logo équipe.png", "image/png", kPngBytes});
  std::string html = upload_id(camille, {"file", "page.html", "text/html", kHostileHtml});
  auto posted = server.post(base + "/messages",
                            {{"content", "Les fichiers"}, {"attachment_ids", {png, html}}, {"client_id", "c-1"}},
                            camille.access_token);
  ASSERT_EQ(posted.status, 201) << posted.body;
  json attachments = posted.json()["attachments"];
  // Fatal, because indexing a non-const JSON array past its end adds null entries instead of
  // failing.
  ASSERT_EQ(attachments.size(), 2u);
  json image = attachments[0], page = attachments[1];
  EXPECT_EQ(image["name"], "logo équipe.png");
  EXPECT_EQ(image["contentType"], "image/png");
  EXPECT_EQ(image["size"], kPngBytes.size());
  EXPECT_EQ(image["attachableId"], png);
  EXPECT_EQ(image["previewUrl"], image["url"]);
  // Only the image gets a preview link; the HTML page must not be offered for inline display.
  EXPECT_FALSE(page.contains("previewUrl"));
  EXPECT_EQ(page["attachableId"], html);

  // The URL works without a bearer token, and only with its unguessable part.
  std::string url = image["url"];
  // Searching backwards from position 0 can match only at position 0, so this is a "starts with"
  // test. The same idiom checks the disposition headers.
  ASSERT_EQ(url.rfind("/velnix/files/", 0), 0u) << url;
  auto bytes = server.get(url);
  ASSERT_EQ(bytes.status, 200);
  EXPECT_EQ(bytes.body, kPngBytes);
  EXPECT_EQ(bytes.header("content-type"), "image/png");
  EXPECT_EQ(bytes.header("x-content-type-options"), "nosniff");
  EXPECT_EQ(bytes.header("content-security-policy"), "sandbox");
  EXPECT_EQ(bytes.header("content-disposition").rfind("inline;", 0), 0u);

  // The page comes back unaltered, script included. What protects the reader is the headers:
  // "attachment" makes a browser download it, "sandbox" denies it scripts and the site's origin if
  // it is rendered, and "nosniff" keeps the declared type.
  auto hostile = server.get(page["url"]);
  ASSERT_EQ(hostile.status, 200);
  EXPECT_EQ(hostile.body, kHostileHtml);
  EXPECT_EQ(hostile.header("content-disposition").rfind("attachment;", 0), 0u);
  EXPECT_EQ(hostile.header("content-security-policy"), "sandbox");
  EXPECT_EQ(hostile.header("x-content-type-options"), "nosniff");

  // "/velnix/files/" is 14 characters long, so the token starts at index 14. Changing its first
  // character to 'b' if it was 'a', and to 'a' otherwise, gives a URL of the same length that is
  // certain to differ.
  std::string token = url.substr(14, 32);
  std::string forged = url;
  forged[14] = token[0] == 'a' ? 'b' : 'a';
  EXPECT_EQ(server.get(forged).status, 404);
  EXPECT_EQ(server.get("/velnix/files/../x").status, 404);

  // Everyone in the channel sees the same attachments, live and in the file list.
  auto events = server.get(base + "/events?since_seq=0", julien.access_token).json()["events"];
  // Fatal, because back() on an empty array is undefined.
  ASSERT_FALSE(events.empty());
  // The comparison covers the whole JSON value, so ids, URLs and order must match what the poster
  // received.
  EXPECT_EQ(events.back()["message"]["attachments"], attachments);
  auto listed = server.get(base + "/attachments", julien.access_token).json()["attachments"];
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0]["sharedBy"], "Camille Martin");
  EXPECT_EQ(listed[0]["attachableId"], png);
  auto snapshot = server.get(base, julien.access_token).json();
  EXPECT_EQ(snapshot["messages"].back()["attachments"], attachments);
}

TEST_F(UploadsTest, OnlyTheUploaderMayAttachAndUnknownIdsAreRefused) {
  // The file belongs to camille. Julien is a member of the same channel, so his refusal below can
  // only come from not being the uploader.
  std::string mine = upload_id(camille, {"file", "secret.txt", "text/plain", "confidentiel"});
  struct Case {
    const Session* who;
    json ids;
  };
  // The third case pairs a valid id with an unknown one: a single bad id must refuse the whole
  // message, not just drop that file.
  std::vector<Case> cases = {
      {&julien, {mine}},
      {&camille, {"0000aaaa-0000-4000-8000-000000000000"}},
      {&camille, {mine, "0000aaaa-0000-4000-8000-000000000000"}},
  };
  for (auto& c : cases) {
    auto res = server.post(base + "/messages", {{"content", "x"}, {"attachment_ids", c.ids}}, c.who->access_token);
    EXPECT_EQ(res.status, 422) << c.ids.dump() << " " << res.body;
  }
  // A refusal must leave nothing behind, not even a message without its files.
  EXPECT_TRUE(stored_messages().empty());
}

TEST_F(UploadsTest, FilesAloneMakeAMessageAndTheSameFileTwiceIsAttachedOnce) {
  std::string id = upload_id(camille, {"file", "notes.md", "text/markdown", "# Notes"});
  // Empty text is accepted here because a file comes with it, and the repeated id collapses into
  // one attachment.
  auto res = server.post(base + "/messages", {{"content", ""}, {"attachment_ids", {id, id}}}, camille.access_token);
  ASSERT_EQ(res.status, 201) << res.body;
  EXPECT_EQ(res.json()["attachments"].size(), 1u);
  // Without files, blank text is still refused.
  EXPECT_EQ(server.post(base + "/messages", {{"content", " "}, {"attachment_ids", json::array()}}, camille.access_token).status,
            422);
}

TEST_F(UploadsTest, MalformedFormsAreRefusedWithAClearError) {
  // One valid body serves several cases, so each of those fails only for the header or the cut it
  // introduces.
  std::string good = form_body({{"file", "a.txt", "text/plain", "abc"}});
  std::string auth = "Bearer " + camille.access_token;
  struct Case {
    std::string content_type, body;
    long status;
  };
  // The expected status separates two kinds of error: 400 when the body cannot be read as a form
  // at all, 422 when the form is well formed but lacks the field the route needs.
  std::vector<Case> cases = {
      {"application/json", "{}", 400},
      {"multipart/form-data", good, 400},                               // no boundary
      {"multipart/form-data; boundary=other", good, 400},               // wrong boundary
      {form_content_type(), good.substr(0, good.size() - 10), 400},     // cut before the end
      {form_content_type(), "", 400},
      {form_content_type(), form_body({{"other", "a.txt", "text/plain", "abc"}}), 422},  // no "file" field
  };
  for (auto& c : cases) {
    auto res = server.raw("POST", "/velnix/api/v1/uploads", c.body, {{"Authorization", auth}, {"Content-Type", c.content_type}});
    EXPECT_EQ(res.status, c.status) << c.content_type << " " << res.body;
    EXPECT_TRUE(res.json().contains("error")) << res.body;
  }
  // The form is valid here and only the token is missing, so the 401 is about authentication
  // alone.
  EXPECT_EQ(server.raw("POST", "/velnix/api/v1/uploads", good, {{"Content-Type", form_content_type()}}).status, 401);
}

TEST_F(UploadsTest, UploadsMayExceedTheJsonBodyLimitButJsonMayNot) {
  // The same 2 MiB (2,097,152 bytes) go to both routes, so the differing results come from the
  // route's limit and not from the size.
  std::string big(2 * 1024 * 1024, 'x');
  auto res = upload(camille, {{"file", "gros.bin", "application/octet-stream", big}});
  ASSERT_EQ(res.status, 201) << res.body;
  EXPECT_EQ(res.json()["size"], big.size());
  std::string bytes = server.get(res.json()["url"]).body;
  EXPECT_EQ(bytes.size(), big.size());
  auto json_res = server.post(base + "/messages", {{"content", big}}, camille.access_token);
  EXPECT_EQ(json_res.status, 413);
}

class SmallUploadsTest : public UploadsTest {
 protected:
  // Static because it runs before the base class is constructed, when no member function may be
  // called on the object yet.
  static InstanceOptions small() {
    InstanceOptions o;
    o.max_upload_bytes = 1000;
    return o;
  }
  SmallUploadsTest() : UploadsTest(small()) {}
};

TEST_F(SmallUploadsTest, FilesPastTheLimitAreRefusedNamingIt) {
  // The limit is inclusive and applies to the file's own bytes: 1000 pass although the form around
  // them makes the body longer, and 1001 are refused.
  EXPECT_EQ(upload(camille, {{"file", "ok.bin", "application/octet-stream", std::string(1000, 'a')}}).status, 201);
  auto over = upload(camille, {{"file", "over.bin", "application/octet-stream", std::string(1001, 'a')}});
  EXPECT_EQ(over.status, 413);
  // A missing "message" reads as "", in which nothing is found, so the check fails instead of
  // throwing.
  EXPECT_NE(over.json().value("message", "").find("1000 bytes"), std::string::npos) << over.body;
  // Far past the limit the server refuses before reading the body.
  auto huge = upload(camille, {{"file", "huge.bin", "application/octet-stream", std::string(300 * 1000, 'a')}});
  // The early refusal must give the same status and name the same limit as the one for 1001 bytes,
  // so a client need not tell them apart.
  EXPECT_EQ(huge.status, 413);
  EXPECT_NE(huge.json().value("message", "").find("1000 bytes"), std::string::npos) << huge.body;
  // A body without a length is cut off at the same limit.
  auto chunked = server.raw("POST", "/velnix/api/v1/uploads",
                            form_body({{"file", "flux.bin", "application/octet-stream", std::string(300 * 1000, 'a')}}),
                            {{"Authorization", "Bearer " + camille.access_token},
                             {"Content-Type", form_content_type()},
                             {"Transfer-Encoding", "chunked"}});
  EXPECT_EQ(chunked.status, 413) << chunked.body;
  // The JSON route must also stop a body sent without a declared length. The filler is plain
  // letters, so the text needs no escaping to be valid JSON.
  auto json_chunked = server.raw("POST", base + "/messages", "{\"content\": \"" + std::string(2 * 1024 * 1024, 'a') + "\"}",
                                 {{"Authorization", "Bearer " + camille.access_token},
                                  {"Content-Type", "application/json"},
                                  {"Transfer-Encoding", "chunked"}});
  EXPECT_EQ(json_chunked.status, 413) << json_chunked.body;
}

TEST_F(UploadsTest, AvatarsAreImagesOnly) {
  // The avatar is a form field of the profile update, not a call to the uploads route.
  auto patch = [&](const FilePart& part) {
    return server.raw("PATCH", "/velnix/api/v1/me", form_body({part}),
                      {{"Authorization", "Bearer " + camille.access_token}, {"Content-Type", form_content_type()}});
  };
  // SVG is refused despite its image/ type, because it can carry script, as the onload here shows.
  EXPECT_EQ(patch({"user[avatar]", "a.svg", "image/svg+xml", "<svg onload='x()'/>"}).status, 415);
  auto res = patch({"user[avatar]", "moi.png", "image/png", kPngBytes});
  ASSERT_EQ(res.status, 200) << res.body;
  std::string url = res.json()["avatarUrl"];
  EXPECT_EQ(server.get(url).body, kPngBytes);
  // Reading the profile again shows that the new avatar was stored and not merely echoed in the
  // reply.
  EXPECT_EQ(server.get("/velnix/api/v1/me", camille.access_token).json()["avatarUrl"], url);
}

}  // namespace
