// The update description and the text rules fed from it, over arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "updater/download.h"
#include "updater/texts.h"
#include "updater/update_info.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  upd::UpdateInfo info = upd::ParseUpdateIni(text);
  if (info.hasSize && info.malformed && info.sha256.empty()) __builtin_trap();
  std::string name = upd::InstallerFileName(info.install);
  // The name must stay a plain file name whatever the address holds.
  if (name.find('/') != std::string::npos || name.find("..") != std::string::npos || name.empty() ||
      name[0] == '.') {
    __builtin_trap();
  }
  (void)upd::WhatsNewExtension(info.readme);
  (void)upd::SplitUrl(info.install);
  (void)upd::SplitUrl(text);
  if (info.hasSize) (void)upd::SizeText(info.size);
  return 0;
}
