/*
 * Tests the updater against a local HTTP server and minisign key pairs: version order, the
 * manifest check, the download with its signature, and the replacement of the installed file. An
 * install test runs publish() to put a binary and a manifest on the server, checked() to turn the
 * manifest into a Release, and download_and_install() on the scratch file from installed(). A
 * refusal is then confirmed by that file still reading "old build". The key pairs are shared by
 * the suite, while the server and the scratch directory are new for each test.
 */
#include "velnix/updater.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "minisign_fixture.h"
#include "test_http_server.h"

using namespace velnix::testing;
using velnix::updater::compare_versions;
using velnix::updater::Config;
using velnix::updater::DownloadCallbacks;
using velnix::updater::install_file;
using velnix::updater::Release;
using velnix::updater::Updater;

namespace {

TEST(CompareVersions, SemanticOrder) {
  struct Case {
    const char* a;
    const char* b;
    // nullopt means that one of the two strings is no valid version, which must not be mistaken
    // for 0, the answer for equal ones.
    std::optional<int> order;
  };
  // Fields compare as numbers, so 0.6.9 is below 0.6.23, and a pre-release sorts below its
  // release. 18446744073709551615 is the largest 64-bit value and must still parse, while the 20
  // nines exceed it and must be refused, not wrapped around.
  const Case cases[] = {
      {"0.6.23", "0.6.23", 0},
      {"0.6.24", "0.6.23", 1},
      {"0.6.9", "0.6.23", -1},
      {"0.10.0", "0.9.99", 1},
      {"1.0.0", "0.99.99", 1},
      {"v1.2.3", "1.2.3", 0},
      {"1.2.3+build.7", "1.2.3", 0},
      {"1.0.0-alpha", "1.0.0", -1},
      {"1.0.0-alpha", "1.0.0-alpha.1", -1},
      {"1.0.0-alpha.1", "1.0.0-alpha.beta", -1},
      {"1.0.0-beta.2", "1.0.0-beta.11", -1},
      {"1.0.0-rc.1", "1.0.0-beta.11", 1},
      {"18446744073709551615.0.0", "1.0.0", 1},
      {"1.2", "1.2.0", std::nullopt},
      {"1.2.3.4", "1.2.3", std::nullopt},
      {"01.2.3", "1.2.3", std::nullopt},
      {"1.2.x", "1.2.3", std::nullopt},
      {"", "1.2.3", std::nullopt},
      {"1.0.0-", "1.0.0", std::nullopt},
      {"1.0.0-a..b", "1.0.0", std::nullopt},
      {"1.0.0-01", "1.0.0", std::nullopt},
      {"99999999999999999999.0.0", "1.0.0", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(compare_versions(c.a, c.b), c.order) << c.a << " vs " << c.b;
}

class UpdaterTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The directory is handed to both key pairs, so it is made before them and deleted after them.
    keys_dir = new TempDir;
    keys = new MinisignKeys(*keys_dir, "release");
    other = new MinisignKeys(*keys_dir, "other");
  }
  static void TearDownTestSuite() {
    delete keys;
    delete other;
    delete keys_dir;
  }
  // A fatal failure in SetUp() skips the test body, so no test tries to sign with keys that could
  // not be made.
  void SetUp() override { ASSERT_TRUE(keys->ok() && other->ok()) << "minisign -G failed"; }

  Config config() const {
    Config c;
    c.endpoint = server.url("/velnix/latest.json");
    c.public_key = base64(keys->public_file());
    c.timeout = std::chrono::milliseconds(5000);
    return c;
  }

  // Publishes a release: the binary at /download/velnix and a manifest pointing to it.
  void publish(const std::string& version, const std::string& binary, const std::string& signature_b64,
               bool send_length = true) {
    server.set("/download/velnix", {200, binary, send_length});
    // The check is expected to pick the linux-x86_64 entry. The other one has a different address
    // and signature, so a wrong pick shows in the resulting Release.
    nlohmann::json manifest = {
        {"version", version},
        {"notes", "Corrections"},
        {"pub_date", "2026-12-01T10:00:00Z"},
        {"platforms",
         {{"linux-x86_64", {{"signature", signature_b64}, {"url", server.url("/download/velnix")}}},
          {"darwin-aarch64", {{"signature", "x"}, {"url", "https://elsewhere.invalid/velnix.dmg"}}}}}};
    server.set("/velnix/latest.json", {200, manifest.dump()});
  }

  // ASSERT can't be used in a function that returns a value. A failed check is therefore recorded
  // with EXPECT and yields an empty Release, so the caller goes on without reading a missing
  // value.
  Release checked(const std::string& current = "0.6.23") {
    auto result = Updater(config()).check(current);
    EXPECT_TRUE(result.ok()) << result.error();
    EXPECT_TRUE(result.ok() && result.value().has_value());
    return result.ok() && result.value() ? *result.value() : Release{};
  }

  // A scratch "installed executable".
  std::filesystem::path installed() {
    // The mode 0751 set below is an unusual one. A test that finds it on the replaced file knows
    // that it was carried over and isn't a default.
    auto path = dir / "velnix";
    std::ofstream(path, std::ios::binary) << "old build";
    ::chmod(path.c_str(), 0751);
    return path;
  }

  TestHttpServer server;
  TempDir dir;
  static inline TempDir* keys_dir;
  static inline MinisignKeys* keys;
  static inline MinisignKeys* other;
};

struct Events {
  std::vector<std::string> log;
  std::size_t bytes = 0;
  // The callbacks capture this, so the Events object must outlive the download they are given to.
  DownloadCallbacks callbacks() {
    return {[this](std::optional<std::uint64_t> length) {
              log.push_back("Started " + (length ? std::to_string(*length) : std::string("-")));
            },
            [this](std::size_t n) { bytes += n; },
            [this] { log.push_back("Finished"); }};
  }
};

TEST_F(UpdaterTest, CheckOffersANewerRelease) {
  // This signature was made by no key, yet the check succeeds and passes it on: verification
  // belongs to the download step.
  publish("0.7.0", "new build", "c2ln");
  Release r = checked("0.6.23");
  EXPECT_EQ(r.version, "0.7.0");
  EXPECT_EQ(r.current_version, "0.6.23");
  EXPECT_EQ(r.date, "2026-12-01T10:00:00Z");
  EXPECT_EQ(r.notes, "Corrections");
  EXPECT_EQ(r.url, server.url("/download/velnix"));
  EXPECT_EQ(r.signature, "c2ln");
}

TEST_F(UpdaterTest, CheckAnswersNothingWhenNothingIsNewer) {
  // An equal version, an older one, a pre-release of the current one and an older one with a "v"
  // must each give a successful result without a release, not an error.
  for (const char* version : {"0.6.23", "0.6.22", "0.6.23-rc.1", "v0.5.0"}) {
    publish(version, "x", "c2ln");
    auto result = Updater(config()).check("0.6.23");
    ASSERT_TRUE(result.ok()) << version << ": " << result.error();
    EXPECT_FALSE(result.value().has_value()) << version;
  }
}

TEST_F(UpdaterTest, CheckFailuresAreErrors) {
  const std::pair<const char*, TestHttpServer::Answer> cases[] = {
      {"not found", {404, "{}"}},
      {"server error", {500, "{\"version\":\"9.9.9\"}"}},
      {"not json", {200, "<html>"}},
      {"json array", {200, "[1,2]"}},
      {"no version", {200, "{\"platforms\":{}}"}},
      {"bad version", {200, "{\"version\":\"nine\"}"}},
      {"no platform", {200, "{\"version\":\"1.0.0\",\"platforms\":{\"windows-x86_64\":{\"url\":\"u\",\"signature\":\"s\"}}}"}},
      {"no url", {200, "{\"version\":\"1.0.0\",\"platforms\":{\"linux-x86_64\":{\"signature\":\"s\"}}}"}},
      {"no signature", {200, "{\"version\":\"1.0.0\",\"platforms\":{\"linux-x86_64\":{\"url\":\"u\"}}}"}},
      {"empty signature", {200, "{\"version\":\"1.0.0\",\"platforms\":{\"linux-x86_64\":{\"url\":\"u\",\"signature\":\"\"}}}"}},
      {"huge manifest", {200, std::string(2 << 20, ' ')}},
  };
  for (const auto& [name, answer] : cases) {
    // set() replaces the answer of the round before, and each round has a new Updater, so no case
    // depends on another.
    server.set("/velnix/latest.json", answer);
    auto result = Updater(config()).check("0.6.23");
    EXPECT_FALSE(result.ok()) << name;
    EXPECT_FALSE(result.error().empty()) << name;
  }
  Config unreachable = config();
  // Nothing is expected to listen on port 1 of the loopback address, so the connection is refused
  // at once and doesn't run into the timeout.
  unreachable.endpoint = "http://127.0.0.1:1/velnix/latest.json";
  EXPECT_FALSE(Updater(unreachable).check("0.6.23").ok());
  Config other_scheme = config();
  // Only the scheme is at issue here: a file URL must be an error, or a local file could be read
  // as a manifest.
  other_scheme.endpoint = "file:///etc/passwd";
  EXPECT_FALSE(Updater(other_scheme).check("0.6.23").ok());
  EXPECT_FALSE(Updater(config()).check("not-a-version").ok());
}

TEST_F(UpdaterTest, SignedReleaseIsDownloadedVerifiedAndInstalled) {
  // The size is 200000 + 9 = 200009 bytes, so the log must read "Started 200009" and the reported
  // chunks must add up to the same number.
  const std::string binary = std::string(200000, 'x') + "new build";
  // Both signature forms that sign() can make must be accepted. installed() runs in each round, so
  // the second one starts from "old build" again.
  for (bool legacy : {false, true}) {
    publish("0.7.0", binary, base64(keys->sign(binary, legacy)));
    Release r = checked();
    auto target = installed();
    Events events;
    auto status = Updater(config()).download_and_install(r, events.callbacks(), target);
    ASSERT_TRUE(status.ok()) << "legacy=" << legacy << ": " << status.error();
    EXPECT_EQ(file_text(target), binary);
    EXPECT_EQ(events.log, (std::vector<std::string>{"Started " + std::to_string(binary.size()), "Finished"}));
    EXPECT_EQ(events.bytes, binary.size());
    struct stat st{};
    ::stat(target.c_str(), &st);
    // The mask drops the file type and keeps the permission and special bits, which must be those
    // that installed() had set.
    EXPECT_EQ(st.st_mode & 07777, 0751u);
  }
}

TEST_F(UpdaterTest, DownloadWithoutContentLengthStartsWithoutOne) {
  const std::string binary = "streamed build";
  // Without a Content-Length the end of the body is the closing of the connection. The start
  // callback then gets no length, logged as "-", and the finish callback must still come.
  publish("0.7.0", binary, base64(keys->sign(binary)), /*send_length=*/false);
  Events events;
  auto data = Updater(config()).download(checked(), events.callbacks());
  ASSERT_TRUE(data.ok()) << data.error();
  EXPECT_EQ(events.log, (std::vector<std::string>{"Started -", "Finished"}));
  EXPECT_EQ(events.bytes, binary.size());
}

TEST_F(UpdaterTest, BadSignaturesAreRefusedAndNothingIsInstalled) {
  const std::string binary = "genuine build";
  const std::string good_sig = keys->sign(binary);
  struct Case {
    const char* name;
    std::string served;
    std::string signature_b64;
    // A signature that can't be parsed is refused without any request for the file. A well-formed
    // one can be judged only against the downloaded bytes.
    bool reaches_download;  // whether the file is fetched before the refusal
  };
  const Case cases[] = {
      {"tampered file", "genuine build!", base64(good_sig), true},
      {"wrong key", binary, base64(other->sign(binary)), true},
      {"signature of another file", binary, base64(keys->sign("other build")), true},
      {"malformed signature", binary, base64("untrusted comment: x\nnot a signature\n"), false},
      {"signature not base64", binary, "%%%", false},
      {"raw text with a cut line", binary, good_sig.substr(0, good_sig.size() / 2), false},
  };
  for (const auto& c : cases) {
    publish("0.7.0", c.served, c.signature_b64);
    Release r = checked();
    auto target = installed();
    // The server counts requests over its whole life and the cases share it, so only the
    // difference tells what this case fetched.
    int fetched_before = server.requests("/download/velnix");
    auto status = Updater(config()).download_and_install(r, {}, target);
    EXPECT_FALSE(status.ok()) << c.name;
    EXPECT_EQ(file_text(target), "old build") << c.name;
    EXPECT_EQ(server.requests("/download/velnix") - fetched_before, c.reaches_download ? 1 : 0) << c.name;
  }
  // A release without any signature (built by hand) is refused before downloading.
  publish("0.7.0", binary, base64(good_sig));
  Release unsigned_release = checked();
  // The signature is cleared after the check because check() itself refuses a manifest with an
  // empty one.
  unsigned_release.signature.clear();
  auto target = installed();
  EXPECT_FALSE(Updater(config()).download_and_install(unsigned_release, {}, target).ok());
  EXPECT_EQ(file_text(target), "old build");
}

TEST_F(UpdaterTest, BrokenPublicKeyRefusesEveryRelease) {
  const std::string binary = "genuine build";
  publish("0.7.0", binary, base64(keys->sign(binary)));
  Config broken = config();
  broken.public_key = "not a key";
  auto target = installed();
  // checked() uses the intact config(), so the broken key comes into play only in the download and
  // install step.
  EXPECT_FALSE(Updater(broken).download_and_install(checked(), {}, target).ok());
  EXPECT_EQ(file_text(target), "old build");
}

TEST_F(UpdaterTest, OversizedDownloadIsRefused) {
  const std::string binary(4096, 'z');
  publish("0.7.0", binary, base64(keys->sign(binary)));
  Config small = config();
  // The served file has 4096 bytes and a valid signature, so the limit of 1000 is the only ground
  // for refusing it.
  small.max_download_bytes = 1000;
  auto result = Updater(small).download(checked(), {});
  EXPECT_FALSE(result.ok());
}

TEST_F(UpdaterTest, InstallReplacesTheTargetAtomically) {
  auto target = installed();
  struct stat before{};
  ::stat(target.c_str(), &before);
  const std::string data = "fresh build";
  // install_file() takes no signature, so whoever calls it must have verified the bytes before.
  ASSERT_TRUE(install_file({data.begin(), data.end()}, target).ok());
  struct stat after{};
  ::stat(target.c_str(), &after);
  EXPECT_EQ(file_text(target), data);
  EXPECT_NE(after.st_ino, before.st_ino);  // a new file renamed over, not rewritten in place
  EXPECT_EQ(after.st_mode & 07777, 0751u);
  // A temporary file left beside the target would appear here under another name.
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    EXPECT_EQ(entry.path().filename(), "velnix") << "left behind: " << entry.path();
}

TEST_F(UpdaterTest, InstallFailsClearlyWhenTheTargetCannotBeReplaced) {
  const velnix::updater::Bytes data{'x'};
  EXPECT_FALSE(install_file(data, dir / "missing" / "velnix").ok());
  // The directory exists but the file doesn't: install_file() replaces an existing target and must
  // not create a new one.
  EXPECT_FALSE(install_file(data, dir / "absent").ok());
  EXPECT_FALSE(install_file(data, dir.path()).ok());  // a directory
  // Not even root can create or rename a file in this directory, so the failure and the path in
  // its message can be expected for every user.
  auto status = install_file(data, "/proc/self/status");
  ASSERT_FALSE(status.ok());
  EXPECT_NE(status.error().find("/proc/self/status"), std::string::npos) << status.error();
  // Root passes over directory permissions, so the denial can be provoked only as another user.
  if (::geteuid() != 0) {
    auto target = installed();
    ::chmod(dir.path().c_str(), 0555);
    // Renaming over a file needs write permission on its directory, which 0555 takes away. The
    // mode is restored before the assertions, because a failing ASSERT leaves the test at once and
    // TempDir could then not remove the file.
    auto denied = install_file(data, target);
    ::chmod(dir.path().c_str(), 0755);
    ASSERT_FALSE(denied.ok());
    EXPECT_NE(denied.error().find("Permission denied"), std::string::npos) << denied.error();
    EXPECT_EQ(file_text(target), "old build");
  }
}

TEST_F(UpdaterTest, ADownloadThatStallsIsAbandonedAndNothingIsInstalled) {
  const std::string binary(100000, 's');
  publish("0.7.0", binary, base64(keys->sign(binary)));
  Release r = checked();
  // The server sends 50000 of the 100000 bytes and then stays silent for 4000 ms with the
  // connection open.
  TestHttpServer::Answer stalled{200, binary, true, std::chrono::milliseconds(4000)};
  // Set after checked(), so the manifest stays as published and only the answer for the binary
  // changes.
  server.set("/download/velnix", stalled);
  Config quick = config();
  quick.timeout = std::chrono::milliseconds(500);
  auto target = installed();
  const auto started = std::chrono::steady_clock::now();
  auto status = Updater(quick).download_and_install(r, {}, target);
  const auto waited = std::chrono::steady_clock::now() - started;
  EXPECT_FALSE(status.ok());
  // The timeout is 500 ms and the stall 4000 ms. A bound of 3500 ms leaves room for a slow machine
  // and still proves that the download was given up before the server closed.
  EXPECT_LT(waited, std::chrono::milliseconds(3500)) << "the stall was waited out, not detected";
  EXPECT_EQ(file_text(target), "old build");
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    EXPECT_EQ(entry.path().filename(), "velnix") << "left behind: " << entry.path();
}

TEST_F(UpdaterTest, OnlyAUserWritableInstallOutsideThePackageTreeIsReplaceable) {
  using velnix::updater::is_user_replaceable;
  auto target = installed();
  EXPECT_TRUE(is_user_replaceable(target));
  EXPECT_FALSE(is_user_replaceable(dir / "absent"));
  EXPECT_FALSE(is_user_replaceable(dir.path()));  // a directory
  // Files the package manager owns, whoever may write there.
  for (const char* packaged : {"/usr/bin/env", "/bin/sh"}) EXPECT_FALSE(is_user_replaceable(packaged)) << packaged;
  // A link in a user directory to a packaged executable is the packaged executable.
  std::filesystem::create_symlink("/usr/bin/env", dir / "linked");
  // The link itself lies in a writable directory, so a judgement by its own path would wrongly
  // allow it. It has to be resolved first.
  EXPECT_FALSE(is_user_replaceable(dir / "linked"));
  if (::geteuid() != 0) {
    ::chmod(dir.path().c_str(), 0555);
    // The file is still writable by its owner, but a replacement needs write permission on the
    // directory.
    EXPECT_FALSE(is_user_replaceable(target));
    ::chmod(dir.path().c_str(), 0755);
  }
}

}  // namespace
