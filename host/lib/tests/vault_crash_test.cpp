// A save interrupted by SIGKILL at random moments must leave a snapshot that opens with
// the old or the new content.
#include <gtest/gtest.h>
#include <signal.h>
#include <sodium.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

#include "temp_dir.h"
#include "velnix/vault.h"
#include "vault_fixture.h"

// Starts a helper process that keeps saving one vault record, kills it after a random delay and
// opens the vault again, fifty times over the same files. The fixture supplies the paths, an open
// with cheap key derivation and the helper's command line. Each round carries on from what the
// killed process before it left on disk, so damage from an earlier round can't go unnoticed.
extern char** environ;

using velnix::testing::TempDir;
using velnix::vault::Bytes;
using velnix::vault::OpenOptions;
using velnix::vault::Vault;

namespace {

const std::string& kTool = velnix::testing::kVaultTool;
const std::string& kPass = velnix::testing::kVaultPass;
OpenOptions fast() { return velnix::testing::fast_kdf(); }
using velnix::testing::bytes;

class VaultTest : public ::testing::Test {
 protected:
  TempDir dir;
  std::filesystem::path snapshot = dir / "vault.hold";
  std::filesystem::path salt = dir / "salt.txt";

  std::unique_ptr<Vault> open_ok() {
    auto v = Vault::open(snapshot, salt, kPass, fast());
    EXPECT_TRUE(v.ok()) << v.error();
    return v.ok() ? std::move(v).value() : nullptr;
  }

  std::vector<std::string> tool(std::initializer_list<std::string> args) {
    std::vector<std::string> argv{kTool, "--fast-kdf", snapshot.string(), salt.string(), kPass};
    argv.insert(argv.end(), args);
    return argv;
  }
};

TEST_F(VaultTest, SaveKilledAtRandomMomentsKeepsOldOrNewContent) {
  // The values have 98304 and 24576 bytes and different letters, so a cut value or a mixture of
  // both equals neither.
  const std::string a(96 * 1024, 'a');
  const std::string b(24 * 1024, 'b');
  {
    // The scope ends this Vault before the helper starts to work on the same files.
    auto v = open_ok();
    ASSERT_TRUE(v->create_client("velnix").ok());
    ASSERT_TRUE(v->save_record("velnix", "big", bytes(a)).ok());
    ASSERT_TRUE(v->save().ok());
  }
  // The fixed seed repeats the same delays in each run, though the scheduler still shifts the
  // moment of the kill.
  std::mt19937 rng(12345);
  std::uniform_int_distribution<int> delay_us(0, 20000);
  auto argv_strings = tool({"churn", "velnix", "big", std::to_string(a.size()), std::to_string(b.size())});
  std::vector<char*> argv;
  // The pointers refer to the strings in argv_strings, which must stay unchanged through all
  // rounds.
  for (auto& s : argv_strings) argv.push_back(s.data());
  argv.push_back(nullptr);

  for (int round = 0; round < 50; ++round) {
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    pid_t pid;
    ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    char ready[6] = {};
    // The parent has closed its write end, so a helper that dies early makes read() return 0 and
    // the test fails instead of hanging.
    ASSERT_GT(::read(out[0], ready, 5), 0) << "round " << round;  // first save done
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(rng)));
    ::kill(pid, SIGKILL);
    int status;
    ::waitpid(pid, &status, 0);
    ::close(out[0]);

    // The helper has been reaped by now, so nothing else writes to the files while they are
    // opened.
    auto v = Vault::open(snapshot, salt, kPass, fast());
    ASSERT_TRUE(v.ok()) << "round " << round << ": " << v.error();
    auto value = v.value()->get_record("velnix", "big");
    // The first condition says that the lookup worked, the second that the record is there.
    ASSERT_TRUE(value.ok() && value.value());
    std::string text(value.value()->begin(), value.value()->end());
    ASSERT_TRUE(text == a || text == b) << "round " << round << " size " << text.size();
  }
  // Opening removed the temporary files the killed saves left behind.
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    EXPECT_TRUE(entry.path().filename() == "vault.hold" || entry.path().filename() == "salt.txt")
        << entry.path();
}

}  // namespace
