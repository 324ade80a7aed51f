/*
 * Runs one blocking GET on a curl easy handle, with a Transfer on the stack that both curl
 * callbacks receive as their user pointer. on_data stores chunks and enforces the size bound,
 * while on_progress measures silence; either one stops the transfer through its return value and
 * leaves a flag behind. Once curl returns, http_get reads those flags first, then curl's own
 * result, then the HTTP status, and hands over the body only if all three pass.
 */
#include "http_get.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>

namespace velnix::updater {
namespace {

struct Transfer {
  CURL* curl;
  const HttpLimits* limits;
  const HttpHooks* hooks;
  std::vector<std::uint8_t> body;
  bool started = false;
  bool too_large = false;
  bool stalled = false;
  curl_off_t last_count = 0;
  // Set at construction, so the wait for the first byte, connecting included, counts as silence
  // too.
  std::chrono::steady_clock::time_point last_byte = std::chrono::steady_clock::now();

  void start() {
    if (started) return;
    started = true;
    curl_off_t length = -1;
    curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    // An announced length above the bound makes on_data refuse the first chunk before storing it.
    // An unknown length stays -1 and leaves the check to the running total.
    if (length >= 0 && static_cast<std::uint64_t>(length) > limits->max_bytes) too_large = true;
    if (hooks->on_started)
      hooks->on_started(length >= 0 ? std::optional<std::uint64_t>(static_cast<std::uint64_t>(length))
                                    : std::nullopt);
  }
};

std::size_t on_data(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::size_t n = size * count;
  t->start();
  // A body of exactly max_bytes passes. With a bound of 1048576 and 1040384 bytes stored, a chunk
  // of 16384 would make 1056768 and is refused.
  if (t->too_large || t->body.size() + n > t->limits->max_bytes) {
    t->too_large = true;
    return 0;  // aborts the transfer
  }
  t->body.insert(t->body.end(), data, data + n);
  if (t->hooks->on_chunk) t->hooks->on_chunk(n);
  return n;
}

// curl's own low-speed check averages over a few seconds, so a transfer that stops after a
// fast start would run on for up to five seconds past the bound: time the last byte here.
int on_progress(void* user, curl_off_t, curl_off_t received, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(user);
  const auto now = std::chrono::steady_clock::now();
  if (received != t->last_count) {
    t->last_count = received;
    t->last_byte = now;
    return 0;
  }
  if (now - t->last_byte < t->limits->stall_timeout) return 0;
  t->stalled = true;
  return 1;  // aborts the transfer
}

// curl's global setup has to precede the first handle; call_once makes threads that arrive
// together wait for it.
void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

Result<std::vector<std::uint8_t>> http_get(const std::string& url, const HttpLimits& limits,
                                           const HttpHooks& hooks) {
  global_init();
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) return make_error("cannot start an HTTP request");
  Transfer t{curl.get(), &limits, &hooks, {}};
  char error_text[CURL_ERROR_SIZE] = {};

  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  // Redirects get the same restriction, so a server cannot send the request on to another scheme
  // such as file.
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
  // Keeps curl from using signals for its timeouts, which would disturb a program with several
  // threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_USERAGENT, "velnix-updater");
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connect_timeout.count()));
  if (limits.total_timeout.count() > 0)
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.total_timeout.count()));
  // curl calls on_progress only when this is off; without it the stall bound would not work.
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_data);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error_text);

  CURLcode rc = curl_easy_perform(c);
  // An abort from a callback also sets rc, so the flags come first to give the precise reason.
  if (t.too_large) return make_error("answer of " + url + " is larger than allowed");
  if (t.stalled)
    return make_error("request to " + url + " stalled: no data for " + std::to_string(limits.stall_timeout.count()) + " ms");
  if (rc != CURLE_OK)
    return make_error("request to " + url + " failed: " + (error_text[0] ? error_text : curl_easy_strerror(rc)));
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  // curl reports success for an answer such as 404, so the status needs its own check.
  if (status < 200 || status > 299) return make_error("request to " + url + " answered HTTP " + std::to_string(status));
  // An empty body does not reach on_data, so on_started is called from here; after a non-empty one
  // this returns at once.
  t.start();
  return std::move(t.body);
}

}  // namespace velnix::updater
