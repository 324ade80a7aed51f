#pragma once
// Native desktop notifications.
#include <functional>
#include <optional>
#include <string>

namespace velnix::platform {

bool init_notifications(const std::string& app_name);
// Whether a notification service answers on this desktop.
bool notifications_available();
// Called on the main loop when the user clicks a shown notification.
void on_notification_clicked(std::function<void()> handler);
// Gives the error text on failure.
std::optional<std::string> show_notification(const std::string& title, const std::string& body);

}  // namespace velnix::platform
