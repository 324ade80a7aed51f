#pragma once
// updater.* commands: check the manifest, download with progress events, install over
// the running executable. Network work runs on a worker thread.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/dispatcher.h"
#include "velnix/updater.h"

namespace velnix {

class UpdaterService {
 public:
  using EventSink = std::function<void(const std::string& name, const Json& payload)>;
  UpdaterService(updater::Config config, std::string install_target, EventSink emit);
  void add_commands(Dispatcher& dispatcher);

 private:
  // Runs one update operation at a time; the rest are refused while it runs.
  bool begin(const Responder& reply);
  updater::DownloadCallbacks progress_events() const;

  std::shared_ptr<updater::Updater> updater_;
  std::string install_target_;
  EventSink emit_;
  bool busy_ = false;
  std::optional<updater::Release> offered_;
  std::shared_ptr<updater::Bytes> downloaded_;
};

}  // namespace velnix
