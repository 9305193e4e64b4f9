#pragma once

#include <cstdint>
#include <string>

namespace bk {

// The opcodes of script entries (item property 102), the one place they are written. An entry
// applies its opcode to each of its target items (Apply in src/book/script_dispatch.cpp).
inline constexpr uint16_t kOpcodeNothing = 0;
inline constexpr uint16_t kOpcodeShow = 1;
inline constexpr uint16_t kOpcodePlay = 2;
inline constexpr uint16_t kOpcodeHide = 3;
inline constexpr uint16_t kOpcodeShowAlias = 4;
inline constexpr uint16_t kOpcodeDestroy = 5;
inline constexpr uint16_t kOpcodeRewind = 6;
inline constexpr uint16_t kOpcodeStopPlay = 7;
inline constexpr uint16_t kOpcodeDisable = 8;  // with target id 0: modal mode on
inline constexpr uint16_t kOpcodeEnable = 9;   // with target id 0: modal mode off
inline constexpr uint16_t kOpcodeUnshow = 11;
inline constexpr uint16_t kOpcodeReshow = 12;
inline constexpr uint16_t kOpcodeDeactivateFlag = 13;
inline constexpr uint16_t kOpcodeActivateFlag = 14;
inline constexpr uint16_t kOpcodeSeekToEnd = 15;
inline constexpr uint16_t kOpcodeNothing17 = 17;
inline constexpr uint16_t kOpcodeNothing18 = 18;
inline constexpr uint16_t kOpcodeActivate = 19;
inline constexpr uint16_t kOpcodeActivateAlias = 20;
inline constexpr uint16_t kOpcodeDeactivate = 21;
inline constexpr uint16_t kOpcodeNextFrame = 22;
inline constexpr uint16_t kOpcodePreviousFrame = 23;
inline constexpr uint16_t kOpcodeStartDrag = 24;
inline constexpr uint16_t kOpcodeEndDrag = 25;
inline constexpr uint16_t kOpcodeNothing26 = 26;
inline constexpr uint16_t kOpcodeNothing27 = 27;
inline constexpr uint16_t kOpcodeNothing28 = 28;
inline constexpr uint16_t kOpcodeRunCode = 29;
// Opcodes in this range dispatch event (opcode - 256) to the targets and their members.
inline constexpr uint16_t kFirstDispatchOpcode = 256;
inline constexpr uint16_t kLastDispatchOpcode = 511;
inline constexpr uint16_t kOpcodeCodeJump = 0xFFFB;      // run code; jump when it yields 0
inline constexpr uint16_t kOpcodeStop = 0xFFFC;          // ends a block
inline constexpr uint16_t kOpcodeComputedJump = 0xFFFD;  // run code; jump to what it yields
inline constexpr uint16_t kOpcodeBlock = 0xFFFE;         // runs its sub-entries
inline constexpr uint16_t kOpcodeSetProperty = 0xFFFF;   // applies a property to the owner

// "show", "play", "dispatch event 6", "block", ...; empty for unknown opcodes.
std::string OpcodeName(uint16_t opcode);

}  // namespace bk
