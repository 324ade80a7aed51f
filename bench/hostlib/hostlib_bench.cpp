// Prints timings of the host libraries: vault open/save with production Argon2 limits,
// loopback redirect round trip, minisign verification of a large release.
#include <sodium.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>
#include <algorithm>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "velnix/minisign.h"
#include "velnix/oauth_listener.h"
#include "velnix/vault.h"

using Clock = std::chrono::steady_clock;

namespace {

// Uses the steady clock, so a change of the system time cannot distort a sample.
double ms_since(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// Sorts its own copy and picks samples by index, so the vector must not be empty. With 5 samples
// p50 is index 2 and p95 is index 475 / 100 = 4, the same as the maximum; with 20 samples p95 is
// index 19, again the maximum.
void report(const char* name, std::vector<double> samples) {
  std::sort(samples.begin(), samples.end());
  std::printf("%-40s n=%-4zu p50=%8.2f ms  p95=%8.2f ms  max=%8.2f ms\n", name, samples.size(),
              samples[samples.size() / 2], samples[samples.size() * 95 / 100], samples.back());
}

// Every round times one open without a snapshot, one save and one open of the snapshot just saved.
// Only the snapshot is removed between rounds; salt.txt is left alone.
void bench_vault(const std::filesystem::path& dir) {
  auto snapshot = dir / "vault.hold", salt = dir / "salt.txt";
  std::vector<double> open_new, open_existing, save;
  for (int i = 0; i < 5; ++i) {
    std::filesystem::remove(snapshot);
    auto t = Clock::now();
    auto v = velnix::vault::Vault::open(snapshot, salt, "01234567890123456789");
    open_new.push_back(ms_since(t));
    (void)v.value()->create_client("velnix");
    for (int k = 0; k < 4; ++k)
      (void)v.value()->save_record("velnix", "key" + std::to_string(k), velnix::vault::Bytes(512, 'v'));
    // Restarting the timer here keeps the client and record creation out of the save figure.
    t = Clock::now();
    (void)v.value()->save();
    save.push_back(ms_since(t));
    t = Clock::now();
    auto again = velnix::vault::Vault::open(snapshot, salt, "01234567890123456789");
    open_existing.push_back(ms_since(t));
  }
  report("vault open, new (INTERACTIVE Argon2id)", open_new);
  report("vault open, existing snapshot", open_existing);
  report("vault save (4 records, fsync)", save);
}

// Plays the browser's part of the redirect: start a listener, send the callback request, read the
// answer, then poll until the callback shows up.
void bench_listener() {
  std::vector<double> rtt;
  for (int i = 0; i < 20; ++i) {
    auto t = Clock::now();
    auto port = velnix::oauth::start_oauth_server().value();
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    std::string req = "GET /callback?code=c&state=s HTTP/1.1\r\nHost: x\r\n\r\n";
    ::send(fd, req.data(), req.size(), 0);
    char buf[8192];
    // Reads until the peer closes the connection or an error occurs; the content is not used.
    while (::recv(fd, buf, sizeof buf, 0) > 0) {
    }
    ::close(fd);
    // Spins without sleeping, so no sleep interval is added to the sample.
    while (velnix::oauth::poll_oauth_callback().empty()) {
    }
    rtt.push_back(ms_since(t));
  }
  report("listener start + redirect + poll", rtt);
  velnix::oauth::stop_oauth_listeners();
}

void bench_minisign() {
  // A throwaway Ed25519 key in minisign's layout, signing a 64 MiB release (prehashed).
  unsigned char pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES];
  crypto_sign_keypair(pk, sk);
  velnix::minisign::PublicKey key;
  std::copy(pk, pk + 32, key.key.begin());
  velnix::minisign::Signature sig;
  sig.prehashed = true;
  sig.trusted_comment = "bench";
  std::vector<std::uint8_t> data(64u << 20, 0x5a);
  // The signature covers this 64-byte BLAKE2b hash rather than the data, matching prehashed =
  // true.
  unsigned char hash[64];
  crypto_generichash(hash, 64, data.data(), data.size(), nullptr, 0);
  crypto_sign_detached(sig.signature.data(), nullptr, hash, 64, sk);
  // The global signature covers the 64 signature bytes followed by the trusted comment, 69 bytes
  // here, so the first signature must exist before this copy is made.
  std::vector<std::uint8_t> global(sig.signature.begin(), sig.signature.end());
  global.insert(global.end(), sig.trusted_comment.begin(), sig.trusted_comment.end());
  crypto_sign_detached(sig.global_signature.data(), nullptr, global.data(), global.size(), sk);
  std::vector<double> t_verify;
  for (int i = 0; i < 5; ++i) {
    auto t = Clock::now();
    // A failed check is printed but still timed.
    if (!velnix::minisign::verify(key, sig, data)) std::puts("verification failed");
    t_verify.push_back(ms_since(t));
  }
  report("minisign verify 64 MiB (prehashed)", t_verify);
}

}  // namespace

int main() {
  // Must run before other sodium calls. It returns 1 when already initialised, so only a negative
  // value is a failure.
  if (sodium_init() < 0) return 1;
  // mkdtemp overwrites the six X characters in place, hence a writable string.
  std::string pattern = (std::filesystem::temp_directory_path() / "velnix-bench-XXXXXX").string();
  std::filesystem::path dir = ::mkdtemp(pattern.data());
  bench_vault(dir);
  bench_listener();
  bench_minisign();
  std::filesystem::remove_all(dir);
}
