#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "updater/update_info.h"

namespace upd {

inline constexpr std::string_view kDialogTitle = "Update Tottles Duvevuzuz Game (x64)";
inline constexpr std::string_view kUserAgent = "TottlesAdventureGameUpdater/1.0";
inline constexpr std::string_view kDefaultInstallerName = "TOTTADV64.EXE";
inline constexpr std::string_view kUpdaterMutexName = "Local\\TottlesAdventureGame_x64_Updater";
inline constexpr std::string_view kGameMutexName = "Local\\TottlesAdventureGame_x64_Quillworks";

// The installer's file name taken from its address: the part after the last "/" of the address
// without its query and fragment, used when it is longer than 4 characters, ends in ".exe" (any
// case) and is a plain file name that stays inside the folder it is saved to on any system (no
// separators, "..", drive or device names, leading dot, control or reserved characters).
// Anything else gives kDefaultInstallerName.
std::string InstallerFileName(std::string_view installAddress);

// ".rtf" when the readme address, without query and fragment and lower-cased, is at least
// 5 characters long and ends in ".rtf"; else ".txt".
std::string WhatsNewExtension(std::string_view readmeAddress);

// "%.1f MB" below 1 GiB (units of 2^20), else "%.2f GB" (units of 2^30).
std::string SizeText(uint64_t bytes);

// "%.1f of %.1f MB downloaded" while total is below 1 GiB, else the same in GB.
std::string ProgressText(uint64_t done, uint64_t total);

struct OfferText {
  std::string content;       // with the "See what's new" link
  std::string plainContent;  // without it, for dialogs that cannot show links
};

OfferText MakeOfferText(const Version& offered, bool installedKnown, std::optional<uint64_t> size,
                        bool hasWhatsNew);

// Whether a what's-new document may be handed to the desktop's opener: its bytes begin with
// "{\rtf", or they are UTF-8 text (no malformed or overlong sequences, no surrogates) without a
// NUL byte.
[[nodiscard]] bool IsTextDocument(std::span<const uint8_t> bytes);

// The configured web page may be opened only when it is a web address.
[[nodiscard]] bool IsWebAddress(std::string_view address);

}  // namespace upd
