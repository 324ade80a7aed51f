#pragma once
// Who the application is and how its window looks; fixed at build time.
#include <string_view>

namespace velnix::identity {

inline constexpr std::string_view kProductName = "velnix";
// Test builds of a "newer release" set the build setting VELNIX_VERSION.
#ifdef VELNIX_VERSION_OVERRIDE
inline constexpr std::string_view kVersion = VELNIX_VERSION_OVERRIDE;
#else
inline constexpr std::string_view kVersion = "0.6.23";
#endif
inline constexpr std::string_view kIdentifier = "net.fennimoxa.velnix";
inline constexpr std::string_view kBundleType = "deb";
inline constexpr std::string_view kDeepLinkScheme = "velnix";

inline constexpr std::string_view kWindowLabel = "main";
inline constexpr std::string_view kWindowTitle = "velnix";
inline constexpr int kWindowWidth = 1200;
inline constexpr int kWindowHeight = 800;
inline constexpr int kWindowMinWidth = 800;
inline constexpr int kWindowMinHeight = 600;

// Embedded UI files are served from this origin.
inline constexpr std::string_view kUiScheme = "app";
inline constexpr std::string_view kUiHost = "main";
inline constexpr std::string_view kStartUrl = "app://main/index.html";

inline constexpr std::string_view kSaltFileName = "salt.txt";

}  // namespace velnix::identity
