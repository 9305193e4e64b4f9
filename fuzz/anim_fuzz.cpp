// The four animation readers over the same arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <span>

#include "formats/anim_resources.h"

// Each reader gets the same whole input; only the last three have checks on what they return.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> bytes(data, size);
  (void)varrok::ReadAni(bytes);
  std::optional<varrok::SpriteList> sprites = varrok::ReadSpriteList(bytes);
  // A sprite list can hold at most one script id per whole kRecordSize bytes of input.
  if (sprites && sprites->scriptIds.size() > size / varrok::SpriteList::kRecordSize) {
    __builtin_trap();
  }
  if (varrok::ReadShapes(bytes).size() * varrok::Shape::kSize > size) __builtin_trap();
  size_t opBytes = 0;
  // Each operation adds at least two bytes plus its data, so the sum can never exceed the input.
  for (const varrok::AnimOp& op : varrok::ReadAnimScript(bytes))
    opBytes += 2 + op.data.size();
  if (opBytes > size) __builtin_trap();
  return 0;
}
