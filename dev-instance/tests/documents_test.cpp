// Documents: search, browsing, mention candidates, snippets, the document page, mentions.
#include <gtest/gtest.h>

#include "core/text.h"
#include "multipart_form.h"
#include "test_server.h"

using namespace velnix::dev;
using namespace velnix::dev::testing;
using nlohmann::json;

namespace {

// The server is shared by the suite, so snippets saved by one test can turn up in the searches of
// another. Tests that save documents use names and contents that do not match the words searched
// elsewhere.
class DocumentsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server = new TestServer();
    camille = server->sign_in("camille");
    julien = server->sign_in("julien");
  }
  static void TearDownTestSuite() { delete server; }

  // Checks the status and returns the parsed body. Passing 403 or 404 turns the call into a check
  // that the request is refused, and the result is then ignored. A wrong status is reported but
  // does not stop the test.
  static json get(const Session& s, const std::string& path, long status = 200) {
    auto res = server->get(path, s.access_token);
    EXPECT_EQ(res.status, status) << path << " " << res.body;
    return res.json();
  }
  // Keeps the order of the list, so comparing with a vector checks the sorting as well as the
  // content.
  static std::vector<std::string> names(const json& list) {
    std::vector<std::string> out;
    for (auto& e : list) out.push_back(e["name"]);
    return out;
  }
  // The query is percent-encoded so that characters such as %, quotes and spaces reach the server
  // as text and not as URL syntax.
  static json search(const Session& s, const std::string& q) {
    return get(s, "/velnix/api/v1/documents/search?q=" + percent_encode(q));
  }

  static TestServer* server;
  static Session camille, julien;
};
TestServer* DocumentsTest::server;
Session DocumentsTest::camille, DocumentsTest::julien;

// Matching ignores case, as "FEUILLE de" finds "Feuille de route 2027.md". It also looks at the
// path, so the three files of a folder come back although two of them do not have the folder's
// word in their own name. A blank query gives an empty list and not the whole collection.
TEST_F(DocumentsTest, SearchMatchesNamesAndPathsWithoutWildcards) {
  json hits = search(camille, "FEUILLE de");
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0]["name"], "Feuille de route 2027.md");
  EXPECT_EQ(hits[0]["path"], "Espace Velnix/Produit");
  EXPECT_EQ(hits[0]["contentType"], "text/markdown");
  EXPECT_GT(hits[0]["size"].get<int>(), 0);
  // A folder name finds what it holds.
  EXPECT_EQ(names(search(camille, "spécifications")),
            (std::vector<std::string>{"API publique v2.md", "Notifications.txt", "Spécification recherche.md"}));
  // Wildcards and quotes are plain characters.
  for (const char* q : {"%", "_", "\\", "' OR 1=1 --", "", "   "}) EXPECT_EQ(search(camille, q), json::array()) << q;
  // A query of 201 characters is refused outright, not shortened. Without a token the answer is
  // 401.
  EXPECT_EQ(server->get("/velnix/api/v1/documents/search?q=" + std::string(201, 'a'), camille.access_token).status, 422);
  EXPECT_EQ(server->get("/velnix/api/v1/documents/search?q=a").status, 401);
}

// Each step uses ids taken from the previous answer: root, workspace, folder, subfolder. The last
// requests must all give 404: an unknown folder, a workspace id given as a folder, a folder id
// given as a workspace, and an id that is really a relative path. The two kinds of id are thus not
// interchangeable.
TEST_F(DocumentsTest, BrowsingWalksFromTheRootToAFolder) {
  // The root holds only workspaces, so it has neither a breadcrumb nor files of its own. The
  // workspace is read from the first entry, which makes its position part of what is tested.
  json root = get(camille, "/velnix/api/v1/documents/browse");
  EXPECT_EQ(root["breadcrumb"], json::array());
  EXPECT_EQ(root["files"], json::array());
  ASSERT_FALSE(root["entries"].empty());
  json espace = root["entries"][0];
  EXPECT_EQ(espace["name"], "Espace Velnix");
  EXPECT_EQ(espace["kind"], "workspace");

  json ws = get(camille, "/velnix/api/v1/documents/browse?workspace_id=" + espace["id"].get<std::string>());
  EXPECT_EQ(names(ws["breadcrumb"]), std::vector<std::string>{"Espace Velnix"});
  EXPECT_EQ(names(ws["entries"]), (std::vector<std::string>{"Ingénierie", "Marketing", "Produit"}));
  EXPECT_EQ(names(ws["files"]), std::vector<std::string>{"Bienvenue.md"});
  // Index 2 is Produit because the entries come in alphabetical order, as compared just above.
  // Another folder sorting before it in the seed would shift this index.
  std::string produit = ws["entries"][2]["id"];
  EXPECT_EQ(ws["entries"][2]["kind"], "folder");

  json folder = get(camille, "/velnix/api/v1/documents/browse?folder_id=" + produit);
  std::string specs = folder["entries"][0]["id"];
  // A folder wins over a workspace given with it.
  json deep = get(camille, "/velnix/api/v1/documents/browse?workspace_id=" + espace["id"].get<std::string>() +
                               "&folder_id=" + specs);
  // The breadcrumb runs from the workspace down to the folder being shown, which is included. Its
  // first element is therefore a workspace and the others are folders.
  EXPECT_EQ(names(deep["breadcrumb"]), (std::vector<std::string>{"Espace Velnix", "Produit", "Spécifications"}));
  EXPECT_EQ(deep["breadcrumb"][0]["kind"], "workspace");
  EXPECT_EQ(deep["breadcrumb"][2]["kind"], "folder");
  EXPECT_EQ(deep["entries"], json::array());
  EXPECT_EQ(deep["files"].size(), 3u);

  get(camille, "/velnix/api/v1/documents/browse?folder_id=0000aaaa-0000-4000-8000-000000000000", 404);
  get(camille, "/velnix/api/v1/documents/browse?folder_id=" + espace["id"].get<std::string>(), 404);
  get(camille, "/velnix/api/v1/documents/browse?workspace_id=" + produit, 404);
  get(camille, "/velnix/api/v1/documents/browse?folder_id=..%2Fetc", 404);
}

// Follows a snippet from its creation to its download as an attachment. The name is trimmed. The
// type stays text/markdown even when the name ends in .sql.
TEST_F(DocumentsTest, SnippetsAreOwnDocumentsThatCanBeAttached) {
  auto named = server->post("/velnix/api/v1/snippets", {{"name", "  requête.sql "}, {"content", "SELECT 1;"}},
                            camille.access_token);
  ASSERT_EQ(named.status, 201) << named.body;
  json doc = named.json();
  EXPECT_EQ(doc["name"], "requête.sql");
  EXPECT_EQ(doc["contentType"], "text/markdown");
  // "SELECT 1;" is 9 bytes long.
  EXPECT_EQ(doc["size"], 9);
  EXPECT_EQ(doc["path"], "Mes documents/Extraits");
  auto unnamed = server->post("/velnix/api/v1/snippets", {{"content", "x"}}, camille.access_token);
  ASSERT_EQ(unnamed.status, 201);
  // rfind with position 0 is a "starts with" test. Only the beginning of the generated name is
  // compared, so the rest may vary from run to run.
  EXPECT_EQ(unnamed.json()["name"].get<std::string>().rfind("Extrait du ", 0), 0u);
  struct Case {
    json body;
    long status;
  };
  // In order: no content, content that is only white space, content that is a number, and 300 KiB
  // of text (307200 bytes). Each must be refused with 422.
  for (auto& c : std::vector<Case>{{{{"name", "x"}}, 422},
                                   {{{"content", " \n "}}, 422},
                                   {{{"content", 5}}, 422},
                                   {{{"content", std::string(300 * 1024, 'a')}}, 422}})
    EXPECT_EQ(server->post("/velnix/api/v1/snippets", c.body, camille.access_token).status, c.status) << c.body.dump().substr(0, 80);

  // The snippet is Camille's: found by her, attachable by her only.
  EXPECT_EQ(names(search(camille, "requête")), std::vector<std::string>{"requête.sql"});
  // The same word that finds the document for Camille finds nothing for Julien, and the folder
  // holding her snippets does not appear at his root.
  EXPECT_EQ(search(julien, "requête"), json::array());
  json julien_root = get(julien, "/velnix/api/v1/documents/browse");
  EXPECT_EQ(names(julien_root["entries"]), std::vector<std::string>{"Espace Velnix"});
  std::string general = server->channel_id("général");
  std::string path = "/velnix/api/v1/channels/" + general + "/messages";
  // Julien tries first and is refused, then Camille attaches the same id in the same channel and
  // succeeds. The pair shows that the refusal depends on who owns the document, not on the id or
  // the channel.
  EXPECT_EQ(server->post(path, {{"content", "x"}, {"attachment_ids", {doc["id"]}}}, julien.access_token).status, 422);
  auto sent = server->post(path, {{"content", "Voici la requête"}, {"attachment_ids", {doc["id"]}}}, camille.access_token);
  ASSERT_EQ(sent.status, 201) << sent.body;
  EXPECT_EQ(sent.json()["attachments"][0]["attachableId"], doc["id"]);
  // The attachment URL is fetched without an access token and must return the snippet's exact
  // content.
  EXPECT_EQ(server->get(sent.json()["attachments"][0]["url"]).body, "SELECT 1;");
}

// Candidates are asked for in the context of a channel, so someone who may not read that channel
// gets 403, as Julien does for "recrutement". Without q the list must not be empty, unlike a
// search with an empty query.
TEST_F(DocumentsTest, MentionCandidatesAndMentionedDocuments) {
  std::string general = server->channel_id("général");
  std::string base = "/velnix/api/v1/channels/" + general;
  json candidates = get(camille, base + "/mentionable_documents?q=charte");
  ASSERT_EQ(candidates.size(), 1u);
  EXPECT_EQ(candidates[0]["name"], "Charte graphique.pdf");
  EXPECT_EQ(candidates[0]["contentType"], "application/pdf");
  EXPECT_FALSE(get(camille, base + "/mentionable_documents").empty());
  std::string direction = server->channel_id("équipe-direction");
  get(julien, "/velnix/api/v1/channels/" + server->channel_id("recrutement") + "/mentionable_documents?q=a", 403);
  (void)direction;

  std::string id = candidates[0]["id"];
  // A document mention is written +[name](id). The id between the parentheses is what must come
  // back in mentionedDocumentIds.
  auto sent = server->post(base + "/messages", {{"content", "Lisez +[Charte graphique.pdf](" + id + ") svp"}},
                           camille.access_token);
  ASSERT_EQ(sent.status, 201) << sent.body;
  EXPECT_EQ(sent.json()["mentionedDocumentIds"], json::array({id}));
}

// The name and the content both carry markup, because the page shows both and each needs its own
// escaping.
TEST_F(DocumentsTest, TheDocumentPageEscapesEverything) {
  auto made = server->post("/velnix/api/v1/snippets",
                           {{"name", "<script>alert(1)</script>"}, {"content", "<img src=x onerror=alert(2)> & co"}},
                           camille.access_token);
  ASSERT_EQ(made.status, 201);
  auto page = server->get("/documents/files/" + made.json()["id"].get<std::string>());
  ASSERT_EQ(page.status, 200);
  EXPECT_EQ(page.header("content-type"), "text/html; charset=utf-8");
  // Absence and presence are both checked. Without the two checks on the escaped text, a page that
  // simply dropped the name or the content would pass.
  EXPECT_EQ(page.body.find("<script>"), std::string::npos);
  EXPECT_EQ(page.body.find("<img src=x"), std::string::npos);
  EXPECT_NE(page.body.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
  EXPECT_NE(page.body.find("<pre>&lt;img src=x onerror=alert(2)&gt; &amp; co</pre>"), std::string::npos);
  EXPECT_NE(page.header("content-security-policy").find("default-src 'none'"), std::string::npos);

  // An image document does get a real img tag, pointing at the stored file. This is why the
  // earlier check looks for "<img src=x" and not for any img tag.
  json logo = search(camille, "logo")[0];
  auto image_page = server->get("/documents/files/" + logo["id"].get<std::string>());
  EXPECT_NE(image_page.body.find("<img src=\"/velnix/files/"), std::string::npos);
  EXPECT_EQ(server->get("/documents/files/0000aaaa-0000-4000-8000-000000000000").status, 404);
  // The id decodes to "<x>". An id with an impossible form gets the same 404 as a well-formed one
  // that does not exist.
  EXPECT_EQ(server->get("/documents/files/%3Cx%3E").status, 404);
}

// The command is stored as an ordinary message of the sender, and a system message marked
// visible_to her follows it.
TEST_F(DocumentsTest, StatusCommandGetsAnAnswerOnlyTheSenderSees) {
  std::string channel = server->channel_id("produit");
  std::string base = "/velnix/api/v1/channels/" + channel;
  auto sent = server->post(base + "/messages", {{"content", "/status"}}, camille.access_token);
  ASSERT_EQ(sent.status, 201) << sent.body;
  EXPECT_EQ(sent.json()["content"], "/status");
  // The two latest messages come oldest first, so index 0 is the command and index 1 is the
  // answer.
  json mine = get(camille, base + "/messages?limit=2")["messages"];
  ASSERT_EQ(mine.size(), 2u);
  EXPECT_EQ(mine[1]["messageType"], "system");
  EXPECT_EQ(mine[1]["metadata"]["visible_to"], camille.user_id);
  EXPECT_EQ(mine[1]["blocks"][0]["text"], "Statut des agents");
  EXPECT_EQ(mine[1]["blocks"][1]["text"], "**Aria** · Assistante de recherche");
  // With limit=1 Julien gets the command itself. The hidden answer is newer but must be left out
  // before the limit applies, otherwise his page would come back empty.
  json theirs = get(julien, base + "/messages?limit=1")["messages"];
  EXPECT_EQ(theirs[0]["id"], sent.json()["id"]);
}

// The seed is compared as a set: repeated kinds do not matter, but a missing kind or an additional
// one fails. A block kind added to this channel of the seed must be added here too.
TEST_F(DocumentsTest, TheDemoSeedShowsEveryBlockKindAndAnAttachment) {
  json all = server->admin_get("/admin/channels/" + server->channel_id("démo-blocs") + "/messages").json();
  std::set<std::string> kinds;
  for (auto& m : all["messages"])
    for (auto& b : m.value("blocks", json::array())) kinds.insert(b["type"]);
  EXPECT_EQ(kinds, (std::set<std::string>{"section", "collapsible", "actions", "form", "progress", "context", "divider",
                                          "header", "mention_invite"}));
  json general = server->admin_get("/admin/channels/" + server->channel_id("général") + "/messages").json();
  // The loop checks only messages with exactly two attachments, so without this flag a seed that
  // had none would pass unnoticed.
  bool found = false;
  for (auto& m : general["messages"])
    if (m["attachments"].size() == 2) {
      found = true;
      EXPECT_EQ(m["attachments"][0]["contentType"], "image/png");
      EXPECT_EQ(m["attachments"][1]["contentType"], "application/pdf");
      // A PDF file starts with "%PDF-", so this shows that the URL serves a document of the
      // announced type.
      EXPECT_EQ(server->get(m["attachments"][1]["url"]).body.rfind("%PDF-", 0), 0u);
    }
  EXPECT_TRUE(found);
}

}  // namespace
