/*
 * Serves the updater commands, one operation at a time. A handler claims busy_ through begin(),
 * the first lambda does the network or file work in the background on copies of what it needs, and
 * the second, back on the main thread, clears busy_, stores the result and replies. A successful
 * check leaves its release in offered_ for the next download, and a download without install
 * leaves its bytes in downloaded_ for updater.install.
 */
#include "app/updater_service.h"

#include "core/identity.h"
#include "platform/event_loop.h"

namespace velnix {

namespace {

const char* kDownloadEvent = "updater://download";

// installMode "manual": this user cannot replace the running executable, so the UI
// offers the release's page instead of an install that can only fail.
Json describe(const updater::Release& release, const std::string& install_target) {
  // Empty date or notes become null, so the page can tell them from real text.
  return {{"version", release.version},
          {"currentVersion", release.current_version},
          {"date", release.date.empty() ? Json(nullptr) : Json(release.date)},
          {"body", release.notes.empty() ? Json(nullptr) : Json(release.notes)},
          {"installMode", updater::is_user_replaceable(install_target) ? "automatic" : "manual"}};
}

// What the worker hands back to the main thread.
struct Outcome {
  // An empty error means success. A successful check without a release means there is no update.
  std::string error;
  std::optional<updater::Release> release;
  std::shared_ptr<updater::Bytes> bytes;
};

}  // namespace

UpdaterService::UpdaterService(updater::Config config, std::string install_target, EventSink emit)
    : updater_(std::make_shared<updater::Updater>(std::move(config))),
      install_target_(std::move(install_target)),
      emit_(std::move(emit)) {}

// On false the reply has already been sent, so the caller just returns. After true, the completion
// lambda must clear busy_ before it can return, or later operations are all refused.
bool UpdaterService::begin(const Responder& reply) {
  if (busy_) {
    reply.reject("an update operation is already running");
    return false;
  }
  busy_ = true;
  return true;
}

updater::DownloadCallbacks UpdaterService::progress_events() const {
  // The callbacks hold their own copy of the sink instead of this, and post each event to the main
  // loop. A file of 1000 bytes in two chunks could give Started with 1000, Progress with 400,
  // Progress with 600, then Finished: chunkLength is not a running total.
  auto emit = emit_;
  return {
      [emit](std::optional<std::uint64_t> length) {
        Json data = {{"contentLength", length ? Json(*length) : Json(nullptr)}};
        platform::post_to_main([emit, data] { emit(kDownloadEvent, {{"event", "Started"}, {"data", data}}); });
      },
      [emit](std::size_t chunk) {
        platform::post_to_main([emit, chunk] {
          emit(kDownloadEvent, {{"event", "Progress"}, {"data", {{"chunkLength", chunk}}}});
        });
      },
      [emit] { platform::post_to_main([emit] { emit(kDownloadEvent, {{"event", "Finished"}}); }); },
  };
}

void UpdaterService::add_commands(Dispatcher& d) {
  d.add("updater.check", [this](const Json&, const Responder& reply) {
    if (!begin(reply)) return;
    platform::run_in_background(
        [updater = updater_] {
          auto found = updater->check(identity::kVersion);
          if (!found) return Outcome{found.error(), {}, {}};
          return Outcome{{}, found.value(), {}};
        },
        [this, reply](Outcome outcome) {
          busy_ = false;
          if (!outcome.error.empty()) return reply.reject(outcome.error);
          // Finding no update empties offered_ too, so the next download checks again.
          offered_ = outcome.release;
          reply.resolve(offered_ ? describe(*offered_, install_target_) : Json(nullptr));
        });
  });

  // Download (and optionally install) the release offered by the last check, checking
  // first when there was none.
  auto fetch = [this](bool install) {
    return [this, install](const Json&, const Responder& reply) {
      if (!begin(reply)) return;
      platform::run_in_background(
          [updater = updater_, offered = offered_, events = progress_events(), target = install_target_, install] {
            // Tested before the download, so nothing is fetched that could not be installed.
            if (install && !updater::is_user_replaceable(target))
              return Outcome{"this installation cannot be replaced by the user; download the release by hand", {}, {}};
            std::optional<updater::Release> release = offered;
            if (!release) {
              auto found = updater->check(identity::kVersion);
              if (!found) return Outcome{found.error(), {}, {}};
              // No update is an error here, while updater.check answers it with null.
              if (!found.value()) return Outcome{"no update available", {}, {}};
              release = found.value();
            }
            auto bytes = updater->download(*release, events);
            if (!bytes) return Outcome{bytes.error(), release, {}};
            auto data = std::make_shared<updater::Bytes>(std::move(bytes).value());
            if (install) {
              if (auto status = updater::install_file(*data, target); !status) return Outcome{status.error(), release, {}};
            }
            return Outcome{{}, release, data};
          },
          [this, reply, install](Outcome outcome) {
            busy_ = false;
            // A failure returns before the members change, so an earlier offer or download stays.
            if (!outcome.error.empty()) return reply.reject(outcome.error);
            offered_ = outcome.release;
            // After an install nothing is kept for updater.install.
            downloaded_ = install ? nullptr : outcome.bytes;
            reply.resolve(nullptr);
          });
    };
  };
  d.add("updater.download", fetch(false));
  d.add("updater.download_and_install", fetch(true));

  d.add("updater.install", [this](const Json&, const Responder& reply) {
    // Has to come before begin(): rejecting after it would leave busy_ set.
    if (!downloaded_) return reply.reject("no downloaded update to install");
    if (!begin(reply)) return;
    platform::run_in_background([data = downloaded_, target = install_target_] { return updater::install_file(*data, target); },
                                [this, reply](Status status) {
                                  busy_ = false;
                                  if (!status) return reply.reject(status.error());
                                  // Dropped only on success, so a failed install can be tried
                                  // again without a new download.
                                  downloaded_.reset();
                                  reply.resolve(nullptr);
                                });
  });
}

}  // namespace velnix
