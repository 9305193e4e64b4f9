#pragma once

#include <cstdint>
#include <vector>

#include "book/script_entry.h"
#include "formats/page_resources.h"

namespace testing_support {

// A script entry (property 102) answering the event with the opcode on the targets;
// selectMode 0xFFFF (the default) applies it to every target each time.
bk::ScriptEntry OnEvent(uint16_t eventNumber, uint16_t opcode, std::vector<uint16_t> targetIds = {},
                        uint16_t selectMode = 0xFFFF);

// Property 102 or 103 (by entry.entryKind) holding the entry's bytes.
varrok::ItemProperty EntryProperty(const bk::ScriptEntry& entry);

}  // namespace testing_support
