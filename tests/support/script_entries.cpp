/*
 * Builds script entries for tests and wraps an entry's encoded bytes as the item property its
 * entryKind selects.
 */
#include "support/script_entries.h"

#include <utility>

namespace testing_support {

bk::ScriptEntry OnEvent(uint16_t eventNumber, uint16_t opcode, std::vector<uint16_t> targetIds,
                        uint16_t selectMode) {
  bk::ScriptEntry entry;
  entry.event = eventNumber;
  entry.opcode = opcode;
  entry.selectMode = selectMode;
  entry.targetIds = std::move(targetIds);
  return entry;
}

varrok::ItemProperty EntryProperty(const bk::ScriptEntry& entry) {
  return {entry.entryKind, bk::EncodeScriptEntry(entry)};
}

}  // namespace testing_support
