#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace upd {

// The values of one configuration file ("UpdateURL=" and "WebPage=" lines, names in any letter
// case, sections ignored). A value longer than 4096 bytes counts as absent.
struct ConfigValues {
  std::optional<std::string> updateUrl;
  std::optional<std::string> webPage;
};

[[nodiscard]] ConfigValues ParseConfigFile(std::string_view text);

// Built in for an install whose configuration names no address. The ".invalid" domain never
// resolves, so an unconfigured updater fails to connect instead of trusting a stranger.
inline constexpr std::string_view kDefaultUpdateUrl = "https://updates.tottles.invalid/update.ini";
inline constexpr std::string_view kDefaultWebPage = "https://updates.tottles.invalid/";

// Command line: "/url" or "--url" (any letter case) followed by an address; the last one wins.
[[nodiscard]] std::optional<std::string> UrlFromCommandLine(int argc, const char* const* argv);

}  // namespace upd
