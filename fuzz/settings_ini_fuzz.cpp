// The settings file reader and the volume read from it, over arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "shell/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  const port::IniMap ini = port::ParseIni(text);
  const port::VolumeSettings volume = port::ReadVolume(ini);
  // Whatever the file holds, the level the mixer gets stays in range.
  if (volume.level < 0 || volume.level > 10) __builtin_trap();
  (void)port::IniValue(ini, "Display", "mode");
  return 0;
}
