#pragma once
// Scripts the host injects at document start into every page of the main window.
#include <string>

namespace velnix {

// Opens anchors with target "_blank" and an http(s)/mailto/tel address through the host.
std::string link_interceptor_script();
// Starts a window move on a primary-button press inside a [data-drag-region] element.
std::string drag_region_script();
// window.__VELNIX_DEV_INSTANCE_URL__ = "<url>" (JSON-escaped).
std::string dev_instance_script(const std::string& url);

}  // namespace velnix
