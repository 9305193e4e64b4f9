#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace bk {

// The numbers of the three built-in tables, the one place they are written. Page code reaches
// every entry by number; the names below are the code's, and BuiltinNames() holds the names
// script text uses.

// General built-ins (token 0x4D).
namespace builtin {
inline constexpr int32_t kEval = 1;
inline constexpr int32_t kRandom = 2;
inline constexpr int32_t kStringLen = 3;
inline constexpr int32_t kSubstring = 4;
inline constexpr int32_t kMax = 5;
inline constexpr int32_t kMin = 6;
inline constexpr int32_t kAbs = 7;
inline constexpr int32_t kGetRect = 8;
inline constexpr int32_t kMakePt = 9;
inline constexpr int32_t kTopLeft = 10;
inline constexpr int32_t kBottomRight = 11;
inline constexpr int32_t kMousePos = 12;
inline constexpr int32_t kTop = 13;
inline constexpr int32_t kLeft = 14;
inline constexpr int32_t kBottom = 15;
inline constexpr int32_t kRight = 16;
inline constexpr int32_t kXPos = 17;
inline constexpr int32_t kYPos = 18;
inline constexpr int32_t kPlayFrom = 19;
inline constexpr int32_t kMove = 20;
inline constexpr int32_t kDragBounds = 23;
inline constexpr int32_t kHover = 25;
inline constexpr int32_t kNotifyText = 26;
inline constexpr int32_t kWidth = 27;
inline constexpr int32_t kHeight = 28;
inline constexpr int32_t kBounds = 29;
inline constexpr int32_t kSqrt = 31;
inline constexpr int32_t kUnset = 32;
inline constexpr int32_t kSetView = 35;
inline constexpr int32_t kOverlaps = 36;
inline constexpr int32_t kViewPos = 37;
inline constexpr int32_t kViewRect = 38;
inline constexpr int32_t kLoadParam = 39;
inline constexpr int32_t kWorldRect = 40;
inline constexpr int32_t kWrapping = 41;
inline constexpr int32_t kNewList = 42;
inline constexpr int32_t kAppend = 44;
inline constexpr int32_t kInsert = 46;
inline constexpr int32_t kGetItem = 47;
inline constexpr int32_t kFind = 49;
inline constexpr int32_t kSetItem = 50;
inline constexpr int32_t kCount = 51;
inline constexpr int32_t kRemove = 52;
inline constexpr int32_t kClear = 53;
inline constexpr int32_t kSetWorld = 54;
inline constexpr int32_t kSetLocal = 55;
inline constexpr int32_t kGetLocal = 56;
inline constexpr int32_t kCopyList = 57;
inline constexpr int32_t kExec = 59;
inline constexpr int32_t kReturn = 60;
inline constexpr int32_t kPost = 61;
inline constexpr int32_t kScrollBy = 62;
inline constexpr int32_t kGroupAdd = 63;
inline constexpr int32_t kGroupRemove = 64;
inline constexpr int32_t kGroupClear = 65;
inline constexpr int32_t kSetTiming = 66;
inline constexpr int32_t kAddTimer = 67;
inline constexpr int32_t kMyId = 70;
inline constexpr int32_t kTime = 72;
inline constexpr int32_t kLog = 73;
inline constexpr int32_t kLogAlias = 74;  // the same as log, without a name of its own
inline constexpr int32_t kOne = 75;       // the integer 1
inline constexpr int32_t kAddKey = 80;
inline constexpr int32_t kSetPixelHit = 81;
inline constexpr int32_t kKeyCode = 82;
inline constexpr int32_t kZero = 85;  // the integer 0
inline constexpr int32_t kBkxCreate = 87;
inline constexpr int32_t kBkxFunc = 88;
inline constexpr int32_t kWaitCursor = 89;
inline constexpr int32_t kEnableCommand = 91;
inline constexpr int32_t kMovieTrackOn = 92;
inline constexpr int32_t kMovieTrackOff = 93;
inline constexpr int32_t kSetPageFade = 94;
inline constexpr int32_t kWrapRect = 95;
// Numbers that take any arguments and do nothing.
inline constexpr int32_t kInert24 = 24;
inline constexpr int32_t kInert43 = 43;
inline constexpr int32_t kInert83 = 83;
inline constexpr int32_t kInert84 = 84;
inline constexpr int32_t kInert90 = 90;
}  // namespace builtin

// Item commands (token 0x4E).
namespace item_cmd {
inline constexpr int32_t kClone = 1;
inline constexpr int32_t kDestroy = 2;
inline constexpr int32_t kStartDrag = 3;
inline constexpr int32_t kEndDrag = 4;
inline constexpr int32_t kSetEnabled = 5;
inline constexpr int32_t kSetEnabledAlias = 6;
inline constexpr int32_t kSetVisible = 7;
inline constexpr int32_t kSetVisibleAlias = 8;
inline constexpr int32_t kCurFrame = 9;
inline constexpr int32_t kFollowing = 10;
inline constexpr int32_t kCurTime = 11;
inline constexpr int32_t kZero13 = 13;  // the integer 0
inline constexpr int32_t kBehind = 14;
inline constexpr int32_t kHits = 15;
inline constexpr int32_t kSoundOverrides = 16;
inline constexpr int32_t kIsEnabled = 17;
inline constexpr int32_t kZero18 = 18;  // the integer 0
inline constexpr int32_t kIsPlaying = 19;
inline constexpr int32_t kIsShown = 20;
inline constexpr int32_t kIsLoaded = 21;
inline constexpr int32_t kIsCaptured = 22;
inline constexpr int32_t kActivate = 23;
inline constexpr int32_t kMoveTo = 24;
inline constexpr int32_t kInert25 = 25;  // does nothing
inline constexpr int32_t kPlay = 26;
inline constexpr int32_t kSeekTime = 27;
inline constexpr int32_t kSeekFrame = 28;
inline constexpr int32_t kFollow = 29;
inline constexpr int32_t kArrange = 30;
inline constexpr int32_t kInert31 = 31;  // does nothing
inline constexpr int32_t kStop = 32;
inline constexpr int32_t kDeactivate = 33;
}  // namespace item_cmd

// Notification commands (token 0x4F); also the codes of notification entries.
namespace notify_cmd {
inline constexpr int32_t kGoToControl = 2;
inline constexpr int32_t kGoToPage = 3;
inline constexpr int32_t kGoToQuit = 4;
inline constexpr int32_t kIntroDone = 5;
inline constexpr int32_t kBookmarkOrText = 6;  // notification entries only
inline constexpr int32_t kSetInput = 7;
inline constexpr int32_t kQuitBook = 13;
}  // namespace notify_cmd

// A name for a built-in or command in script text: its token (0x4D general built-in, 0x4E item
// command, 0x4F notification command) and its number. The name is lower case.
struct CommandName {
  std::string_view name;
  uint8_t token;
  uint8_t number;
};

// The names script text can write in the game: the first twenty general built-ins.
std::span<const CommandName> ScriptTextNames();

// The names the book tools accept beyond those, so that authors can write page code as text
// that the game's own script text reaches only by number.
std::span<const CommandName> ToolCommandNames();

// The name of a command token and number: the script-text names first, then the tools' names;
// empty when neither has one.
std::string_view CommandNameOf(uint8_t token, int32_t number);

}  // namespace bk
