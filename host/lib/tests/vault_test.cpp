/*
 * Tests the vault through its public calls and, with the help of a small tool, from a second
 * process. The fixture gives each test its own directory with paths for the snapshot and the salt,
 * and open_ok() opens them with cheap key derivation. Persistence is checked by calling save() and
 * opening the vault again. The damage tests rewrite one of the files and require an error that
 * leaves the file's bytes as they were.
 */
#include "velnix/vault.h"
#include "vault_fixture.h"

#include <gtest/gtest.h>
#include <sodium.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <thread>

#include "subprocess.h"
#include "temp_dir.h"
#include "velnix/atomic_file.h"

using velnix::testing::run_program;
using velnix::testing::TempDir;
using velnix::vault::Bytes;
using velnix::vault::OpenOptions;
using velnix::vault::Vault;

namespace {

const std::string& kTool = velnix::testing::kVaultTool;
const std::string& kPass = velnix::testing::kVaultPass;
OpenOptions fast() { return velnix::testing::fast_kdf(); }
using velnix::testing::bytes;

std::string read_text(const std::filesystem::path& p) {
  auto data = velnix::read_whole_file(p);
  // An unreadable file gives a marker text, so a comparison with the expected content fails with a
  // readable message.
  return data ? std::string(data.value().begin(), data.value().end()) : std::string("<unreadable>");
}

void write_text(const std::filesystem::path& p, const std::string& text) {
  // The stream is a temporary that closes at the end of the statement, so the bytes are written
  // before the next open.
  std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
}

class VaultTest : public ::testing::Test {
 protected:
  TempDir dir;
  std::filesystem::path snapshot = dir / "vault.hold";
  std::filesystem::path salt = dir / "salt.txt";

  std::unique_ptr<Vault> open_ok(const std::string& pass = kPass) {
    auto v = Vault::open(snapshot, salt, pass, fast());
    EXPECT_TRUE(v.ok()) << v.error();
    return v.ok() ? std::move(v).value() : nullptr;
  }

  // A saved snapshot with one client and two records.
  void make_snapshot() {
    // An ASSERT in this helper leaves only the helper. The Vault ends with it, so the tests that
    // follow read the saved file.
    auto v = open_ok();
    ASSERT_TRUE(v->create_client("velnix").ok());
    ASSERT_TRUE(v->save_record("velnix", "velnix_tokens", bytes("{\"accessToken\":\"a\"}")).ok());
    ASSERT_TRUE(v->save_record("velnix", "velnix_instance_url", bytes("https://x.example")).ok());
    ASSERT_TRUE(v->save().ok());
  }

  std::vector<std::string> tool(std::initializer_list<std::string> args) {
    std::vector<std::string> argv{kTool, "--fast-kdf", snapshot.string(), salt.string(), kPass};
    argv.insert(argv.end(), args);
    return argv;
  }
};

TEST_F(VaultTest, AbsentFileOpensEmptyAndCreatesNothingButTheSalt) {
  auto v = open_ok();
  // A missing snapshot opens as an empty vault and not as an error; only the clients are missing.
  EXPECT_FALSE(v->load_client("velnix").ok());
  EXPECT_FALSE(std::filesystem::exists(snapshot));
  EXPECT_TRUE(std::filesystem::exists(salt));
}

TEST_F(VaultTest, RoundTripAcrossProcesses) {
  // Written by another process, read here.
  ASSERT_EQ(run_program(tool({"put", "velnix", "velnix_client_id", "client-\xc3\xa9"})).exit_code, 0);
  auto v = open_ok();
  ASSERT_TRUE(v->load_client("velnix").ok());
  auto got = v->get_record("velnix", "velnix_client_id");
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(got.value(), bytes("client-\xc3\xa9"));

  // Written here, read by another process.
  ASSERT_TRUE(v->save_record("velnix", "velnix_tokens", bytes("tok")).ok());
  ASSERT_TRUE(v->save().ok());
  // v is still open at this point, so an open Vault must not keep another process from reading the
  // snapshot.
  auto read = run_program(tool({"get", "velnix", "velnix_tokens"}));
  EXPECT_EQ(read.exit_code, 0);
  EXPECT_EQ(read.out, "tok");
  // The tool reports a missing record with exit code 3, which can't be confused with the -1 for a
  // program that didn't run or exit normally.
  EXPECT_EQ(run_program(tool({"get", "velnix", "absent"})).exit_code, 3);
}

TEST_F(VaultTest, BinaryValuesAndManyClientsSurviveAReopen) {
  Bytes binary;
  // All 256 byte values occur, zero included, so code that treated a value as terminated text
  // would fail here.
  for (int i = 0; i < 256; ++i) binary.push_back(static_cast<std::uint8_t>(i));
  {
    auto v = open_ok();
    for (const char* c : {"velnix", "", "other \xe2\x9c\x93"}) ASSERT_TRUE(v->create_client(c).ok());
    ASSERT_TRUE(v->save_record("velnix", "bin", binary).ok());
    ASSERT_TRUE(v->save_record("velnix", "", Bytes{}).ok());
    ASSERT_TRUE(v->save_record("", "k", bytes("v")).ok());
    ASSERT_TRUE(v->save().ok());
  }
  auto v = open_ok();
  EXPECT_EQ(v->get_record("velnix", "bin").value(), binary);
  // An empty value is a record that exists, unlike the nullopt that a missing record gives.
  EXPECT_EQ(v->get_record("velnix", "").value(), Bytes{});
  EXPECT_EQ(v->get_record("", "k").value(), bytes("v"));
  EXPECT_TRUE(v->load_client("other \xe2\x9c\x93").ok());
}

TEST_F(VaultTest, WrongPassPhraseIsAnErrorAndLeavesTheFileAlone) {
  make_snapshot();
  std::string before = read_text(snapshot);
  auto v = Vault::open(snapshot, salt, "not the pass phrase!", fast());
  ASSERT_FALSE(v.ok());
  // The message names both causes because a failed decryption can't tell a wrong key from damaged
  // bytes.
  EXPECT_NE(v.error().find("wrong pass phrase or damaged vault file"), std::string::npos) << v.error();
  EXPECT_EQ(read_text(snapshot), before);
  EXPECT_TRUE(open_ok()->load_client("velnix").ok());
}

TEST_F(VaultTest, AnotherSaltCannotOpenTheSnapshot) {
  make_snapshot();
  std::filesystem::remove(salt);
  // With the salt file gone, opening makes a new salt, so even the right pass phrase leads to a
  // different key.
  EXPECT_FALSE(Vault::open(snapshot, salt, kPass, fast()).ok());
}

struct Damage {
  const char* name;
  std::function<void(std::string&)> apply;
};

TEST_F(VaultTest, DamagedFilesAreRefusedWithoutCrashOrOverwrite) {
  make_snapshot();
  const std::string good = read_text(snapshot);
  auto flip = [](std::size_t pos, std::uint8_t mask = 0x01) {
    // An offset beyond the end falls back to the last byte. XOR with a nonzero mask changes the
    // byte whatever it held, so the damage is real in each case.
    return [=](std::string& s) { s[pos < s.size() ? pos : s.size() - 1] ^= static_cast<char>(mask); };
  };
  auto set_u64 = [](std::size_t pos, std::uint64_t v) {
    return [=](std::string& s) {
      // Writes the number with its lowest byte first, as the header stores it; the string must
      // reach at least to pos + 7.
      for (int i = 0; i < 8; ++i) s[pos + static_cast<std::size_t>(i)] = static_cast<char>(v >> (8 * i));
    };
  };
  // The offsets follow the header: magic at 0, version, cipher, kdf and reserved at 8 to 11,
  // opslimit at 12, memlimit at 20, the 24-byte nonce at 28 and the ciphertext from 52. Mask 0x80
  // at offset 21 flips bit 15 of memlimit, which turns the minimum of 8192 into 40960. The huge
  // limits must be refused before any derivation is tried with them.
  const Damage cases[] = {
      {"empty", [](std::string& s) { s.clear(); }},
      {"magic only", [](std::string& s) { s.resize(8); }},
      {"header cut", [](std::string& s) { s.resize(20); }},
      {"header without ciphertext", [](std::string& s) { s.resize(28 + 24); }},
      {"last byte missing", [](std::string& s) { s.pop_back(); }},
      {"half", [](std::string& s) { s.resize(s.size() / 2); }},
      {"byte appended", [](std::string& s) { s.push_back('x'); }},
      {"magic", flip(0)},
      {"format version", flip(8)},
      {"cipher id", flip(9)},
      {"kdf id", flip(10)},
      {"reserved", flip(11)},
      {"opslimit bit", flip(12)},
      {"memlimit bit", flip(21, 0x80)},
      {"huge memlimit", set_u64(20, 1ull << 40)},
      {"huge opslimit", set_u64(12, 1ull << 40)},
      {"zero limits", [=](std::string& s) { set_u64(12, 0)(s); set_u64(20, 0)(s); }},
      {"nonce", flip(30)},
      {"first ciphertext byte", flip(28 + 24)},
      {"middle ciphertext byte", [](std::string& s) { s[s.size() / 2 + 10] ^= 0x40; }},
      {"tag", [](std::string& s) { s.back() ^= 0x01; }},
      {"random garbage", [](std::string& s) { for (auto& c : s) c = static_cast<char>(c * 31 + 7); }},
  };
  for (const auto& c : cases) {
    // Each case starts from the intact bytes, so the damages don't add up.
    std::string damaged = good;
    c.apply(damaged);
    write_text(snapshot, damaged);
    auto v = Vault::open(snapshot, salt, kPass, fast());
    EXPECT_FALSE(v.ok()) << c.name;
    EXPECT_FALSE(v.error().empty()) << c.name;
    // A refused file must keep its bytes, because overwriting it would destroy what might still be
    // recovered.
    EXPECT_EQ(read_text(snapshot), damaged) << c.name;
  }
  write_text(snapshot, good);
  // The intact bytes must open again, which shows that the failed attempts didn't change the salt
  // either.
  EXPECT_TRUE(open_ok()->get_record("velnix", "velnix_tokens").ok());
}

TEST_F(VaultTest, SaltIsCreatedOnFirstStartAndReused) {
  ASSERT_FALSE(std::filesystem::exists(salt));
  make_snapshot();
  std::string first = read_text(salt);
  // The file holds 32 hex digits and a newline, 33 bytes in all.
  EXPECT_EQ(first.size(), 33u);
  EXPECT_EQ(first.find_first_not_of("0123456789abcdef\n"), std::string::npos);
  EXPECT_EQ(std::filesystem::status(salt).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  auto v = open_ok();
  // The key depends on the salt, so a second start that wrote a new one would lose access to the
  // snapshot.
  EXPECT_EQ(read_text(salt), first);
  EXPECT_EQ(v->get_record("velnix", "velnix_tokens").value(), bytes("{\"accessToken\":\"a\"}"));
}

TEST_F(VaultTest, SaltFileInMissingDirectoryIsCreatedWithItsParents) {
  auto nested = dir / "a" / "b" / "salt.txt";
  ASSERT_TRUE(Vault::open(snapshot, nested, kPass, fast()).ok());
  EXPECT_TRUE(std::filesystem::exists(nested));
}

TEST_F(VaultTest, DamagedSaltFileIsAnErrorAndIsNeverReplaced) {
  // The right length is 32 digits: the cases with 31 and 33 miss it by one on either side, and the
  // one with "z" has the length but no hex digits.
  const std::pair<const char*, std::string> cases[] = {
      {"empty", ""},
      {"short", "0123456789abcdef\n"},
      {"31 digits", std::string(31, 'a')},
      {"33 digits", std::string(33, 'a')},
      {"not hex", std::string(32, 'z')},
      {"binary", std::string("\x00\x01\x02", 3)},
  };
  for (const auto& [name, content] : cases) {
    write_text(salt, content);
    auto v = Vault::open(snapshot, salt, kPass, fast());
    ASSERT_FALSE(v.ok()) << name;
    EXPECT_NE(v.error().find("salt"), std::string::npos) << name;
    // Replacing a damaged salt would make an existing snapshot impossible to open for good, so the
    // file has to stay as it is.
    EXPECT_EQ(read_text(salt), content) << name;
  }
}

TEST_F(VaultTest, RecordRemovalPersists) {
  make_snapshot();
  {
    auto v = open_ok();
    ASSERT_TRUE(v->remove_record("velnix", "velnix_tokens").ok());
    // Removing a record that isn't there succeeds, so a caller needn't look first.
    ASSERT_TRUE(v->remove_record("velnix", "never-there").ok());
    ASSERT_TRUE(v->save().ok());
  }
  auto v = open_ok();
  // The lookup itself succeeds and holds nullopt. It would be an error only if the client were
  // missing.
  EXPECT_EQ(v->get_record("velnix", "velnix_tokens").value(), std::nullopt);
  EXPECT_EQ(v->get_record("velnix", "velnix_instance_url").value(), bytes("https://x.example"));
  EXPECT_EQ(run_program(tool({"remove", "velnix", "velnix_instance_url"})).exit_code, 0);
  EXPECT_EQ(run_program(tool({"get", "velnix", "velnix_instance_url"})).exit_code, 3);
}

TEST_F(VaultTest, ClientOperations) {
  auto v = open_ok();
  EXPECT_FALSE(v->load_client("velnix").ok());
  // Without its client each of these calls is an error; none of them creates the client on the
  // way.
  EXPECT_FALSE(v->get_record("velnix", "k").ok());
  EXPECT_FALSE(v->save_record("velnix", "k", bytes("v")).ok());
  EXPECT_FALSE(v->remove_record("velnix", "k").ok());
  EXPECT_FALSE(v->save_secret("velnix", "k", bytes("v")).ok());
  ASSERT_TRUE(v->create_client("velnix").ok());
  ASSERT_TRUE(v->save_record("velnix", "k", bytes("v")).ok());
  // Creating it again keeps what it holds.
  ASSERT_TRUE(v->create_client("velnix").ok());
  EXPECT_EQ(v->get_record("velnix", "k").value(), bytes("v"));
  EXPECT_EQ(v->execute_procedure("velnix", "anything").error(), "unsupported");
}

TEST_F(VaultTest, SecretsAreKeptButNeverReadBack) {
  {
    auto v = open_ok();
    ASSERT_TRUE(v->create_client("velnix").ok());
    ASSERT_TRUE(v->save_secret("velnix", "seed", bytes("s3cr3t")).ok());
    ASSERT_TRUE(v->save().ok());
  }
  auto v = open_ok();
  // Secrets are kept apart from records, so a lookup under the same name finds nothing.
  EXPECT_EQ(v->get_record("velnix", "seed").value(), std::nullopt);
  EXPECT_EQ(read_text(snapshot).find("s3cr3t"), std::string::npos);
}

TEST_F(VaultTest, SnapshotIsEncryptedAndPrivate) {
  make_snapshot();
  std::string file = read_text(snapshot);
  // rfind() with position 0 tests only the start of the file, where the magic stands unencrypted.
  EXPECT_EQ(file.rfind("VLXVAULT", 0), 0u);
  for (const char* plain : {"velnix_tokens", "accessToken", "x.example"})
    EXPECT_EQ(file.find(plain), std::string::npos) << plain;
  EXPECT_EQ(std::filesystem::status(snapshot).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST_F(VaultTest, NewSnapshotsUseInteractiveLimitsByDefault) {
  {
    // No options are passed, so this open pays the full cost of the default limits.
    auto v = Vault::open(snapshot, salt, kPass);
    ASSERT_TRUE(v.ok()) << v.error();
    ASSERT_TRUE(v.value()->create_client("velnix").ok());
    ASSERT_TRUE(v.value()->save().ok());
  }
  std::string file = read_text(snapshot);
  auto u64 = [&](std::size_t pos) {
    std::uint64_t x = 0;
    // Goes from the highest byte down, since the lowest is stored first. The cast to uint8_t keeps
    // bytes above 0x7F from being sign-extended into the result.
    for (int i = 7; i >= 0; --i) x = (x << 8) | static_cast<std::uint8_t>(file[pos + static_cast<std::size_t>(i)]);
    return x;
  };
  EXPECT_EQ(u64(12), crypto_pwhash_OPSLIMIT_INTERACTIVE);
  EXPECT_EQ(u64(20), crypto_pwhash_MEMLIMIT_INTERACTIVE);
  // The header's limits, not the caller's, decide how an existing file is opened.
  EXPECT_TRUE(Vault::open(snapshot, salt, kPass, fast()).ok());
}

TEST_F(VaultTest, ConcurrentCallersAreSerialised) {
  auto v = open_ok();
  ASSERT_TRUE(v->create_client("velnix").ok());
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i) {
        // The thread number in the key keeps the threads from overwriting each other, and i % 5
        // lets each rewrite its own five records.
        std::string key = "k" + std::to_string(t) + "-" + std::to_string(i % 5);
        EXPECT_TRUE(v->save_record("velnix", key, bytes(std::to_string(i))).ok());
        EXPECT_TRUE(v->get_record("velnix", key).ok());
        // Saves at i = 0, 10, 20, 30 and 40 run while other threads may be changing records.
        if (i % 10 == 0) EXPECT_TRUE(v->save().ok());
      }
    });
  }
  for (auto& th : threads) th.join();
  // No thread saves after its i = 40, so this save is what guarantees that the last writes reach
  // the file.
  ASSERT_TRUE(v->save().ok());
  auto reopened = open_ok();
  // Thread 3 writes k3-4 at i = 4, 9 and so on up to 49, so 49 is the value that must remain.
  EXPECT_EQ(reopened->get_record("velnix", "k3-4").value(), bytes("49"));
}

}  // namespace
