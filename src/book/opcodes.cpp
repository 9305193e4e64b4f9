/*
 * Turns a script-entry opcode into a readable name for logs and tools. Opcodes in the dispatch
 * range are formatted from their event number. Every other opcode is looked up in a fixed table by
 * linear search. An opcode found in neither gives an empty string.
 */
#include "book/opcodes.h"

#include "base/print.h"

namespace bk {
namespace {

struct OpcodeEntry {
  uint16_t opcode;
  const char* name;
};

// Several opcodes share a name: the five "nothing" codes, 1 and 4 as "show", and 19 and 20 as
// "activate". The loop returns the first matching entry.
constexpr OpcodeEntry kOpcodeNames[] = {
    {kOpcodeNothing, "nothing"},
    {kOpcodeNothing17, "nothing"},
    {kOpcodeNothing18, "nothing"},
    {kOpcodeNothing26, "nothing"},
    {kOpcodeNothing27, "nothing"},
    {kOpcodeNothing28, "nothing"},
    {kOpcodeShow, "show"},
    {kOpcodeShowAlias, "show"},
    {kOpcodePlay, "play"},
    {kOpcodeHide, "hide"},
    {kOpcodeDestroy, "destroy"},
    {kOpcodeRewind, "rewind"},
    {kOpcodeStopPlay, "stop"},
    {kOpcodeDisable, "disable"},
    {kOpcodeEnable, "enable"},
    {kOpcodeUnshow, "unshow"},
    {kOpcodeReshow, "reshow"},
    {kOpcodeDeactivateFlag, "deactivate flag"},
    {kOpcodeActivateFlag, "activate flag"},
    {kOpcodeSeekToEnd, "seek to end"},
    {kOpcodeActivate, "activate"},
    {kOpcodeActivateAlias, "activate"},
    {kOpcodeDeactivate, "deactivate"},
    {kOpcodeNextFrame, "next frame"},
    {kOpcodePreviousFrame, "previous frame"},
    {kOpcodeStartDrag, "start drag"},
    {kOpcodeEndDrag, "end drag"},
    {kOpcodeRunCode, "run code"},
    {kOpcodeCodeJump, "code, jump when 0"},
    {kOpcodeStop, "stop block"},
    {kOpcodeComputedJump, "code, computed jump"},
    {kOpcodeBlock, "block"},
    {kOpcodeSetProperty, "set property"},
};

}  // namespace

std::string OpcodeName(uint16_t opcode) {
  if (opcode >= kFirstDispatchOpcode && opcode <= kLastDispatchOpcode) {
    // For example, opcode 262 gives "dispatch event 6". This test runs before the table, so the
    // whole range needs no table entries.
    return port::Format("dispatch event %u", static_cast<unsigned>(opcode - kFirstDispatchOpcode));
  }
  for (const OpcodeEntry& entry : kOpcodeNames) {
    if (entry.opcode == opcode) return entry.name;
  }
  return {};
}

}  // namespace bk
