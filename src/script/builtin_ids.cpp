/*
 * Holds one table of command names, each with its token and number, and serves it as two views and
 * one reverse lookup. ScriptTextNames and ToolCommandNames split the table at kScriptTextCount, so
 * the twenty script-text entries must stay first and in place; CommandNameOf scans the whole table
 * in order, so a script-text name is found before any tool name. Numbers with no entry, such as
 * the aliases, the inert numbers and those that only yield a constant, have no name.
 */
#include "script/builtin_ids.h"

#include "script/tokens.h"

namespace bk {
namespace {

using token::kGeneral;
using token::kItemCommand;
using token::kNotify;

// The script-text names come first; ScriptTextNames() is their span.
constexpr size_t kScriptTextCount = 20;
// Each entry pairs a lower-case name with a token and a number from the builtin, item_cmd or
// notify_cmd constants; the number field is eight bits wide, which every constant here fits. No
// name and no token-number pair appears twice, so a lookup in either direction has one answer.
// Entries after the first twenty are tool names only; inserting one above that point would move a
// tool name into ScriptTextNames and push the last script-text name out.
constexpr CommandName kNames[] = {
    {"eval", kGeneral, builtin::kEval},
    {"random", kGeneral, builtin::kRandom},
    {"stringlen", kGeneral, builtin::kStringLen},
    {"substring", kGeneral, builtin::kSubstring},
    {"max", kGeneral, builtin::kMax},
    {"min", kGeneral, builtin::kMin},
    {"abs", kGeneral, builtin::kAbs},
    {"getrect", kGeneral, builtin::kGetRect},
    {"makept", kGeneral, builtin::kMakePt},
    {"topleft", kGeneral, builtin::kTopLeft},
    {"bottomright", kGeneral, builtin::kBottomRight},
    {"mousepos", kGeneral, builtin::kMousePos},
    {"top", kGeneral, builtin::kTop},
    {"left", kGeneral, builtin::kLeft},
    {"bottom", kGeneral, builtin::kBottom},
    {"right", kGeneral, builtin::kRight},
    {"xpos", kGeneral, builtin::kXPos},
    {"ypos", kGeneral, builtin::kYPos},
    {"playfrom", kGeneral, builtin::kPlayFrom},
    {"move", kGeneral, builtin::kMove},
    // The tools' names: general built-ins beyond the twenty.
    {"dragbounds", kGeneral, builtin::kDragBounds},
    {"hover", kGeneral, builtin::kHover},
    {"notifytext", kGeneral, builtin::kNotifyText},
    {"width", kGeneral, builtin::kWidth},
    {"height", kGeneral, builtin::kHeight},
    {"bounds", kGeneral, builtin::kBounds},
    {"sqrt", kGeneral, builtin::kSqrt},
    {"unset", kGeneral, builtin::kUnset},
    {"setview", kGeneral, builtin::kSetView},
    {"overlaps", kGeneral, builtin::kOverlaps},
    {"viewpos", kGeneral, builtin::kViewPos},
    {"viewrect", kGeneral, builtin::kViewRect},
    {"loadparam", kGeneral, builtin::kLoadParam},
    {"worldrect", kGeneral, builtin::kWorldRect},
    {"wrapping", kGeneral, builtin::kWrapping},
    {"newlist", kGeneral, builtin::kNewList},
    {"append", kGeneral, builtin::kAppend},
    {"insert", kGeneral, builtin::kInsert},
    {"getitem", kGeneral, builtin::kGetItem},
    {"find", kGeneral, builtin::kFind},
    {"setitem", kGeneral, builtin::kSetItem},
    {"count", kGeneral, builtin::kCount},
    {"remove", kGeneral, builtin::kRemove},
    {"clear", kGeneral, builtin::kClear},
    {"setworld", kGeneral, builtin::kSetWorld},
    {"setlocal", kGeneral, builtin::kSetLocal},
    {"getlocal", kGeneral, builtin::kGetLocal},
    {"copylist", kGeneral, builtin::kCopyList},
    {"exec", kGeneral, builtin::kExec},
    {"return", kGeneral, builtin::kReturn},
    {"post", kGeneral, builtin::kPost},
    {"scrollby", kGeneral, builtin::kScrollBy},
    {"groupadd", kGeneral, builtin::kGroupAdd},
    {"groupremove", kGeneral, builtin::kGroupRemove},
    {"groupclear", kGeneral, builtin::kGroupClear},
    {"settiming", kGeneral, builtin::kSetTiming},
    {"addtimer", kGeneral, builtin::kAddTimer},
    {"myid", kGeneral, builtin::kMyId},
    {"time", kGeneral, builtin::kTime},
    {"log", kGeneral, builtin::kLog},
    {"addkey", kGeneral, builtin::kAddKey},
    {"setpixelhit", kGeneral, builtin::kSetPixelHit},
    {"keycode", kGeneral, builtin::kKeyCode},
    {"bkxcreate", kGeneral, builtin::kBkxCreate},
    {"bkxfunc", kGeneral, builtin::kBkxFunc},
    {"waitcursor", kGeneral, builtin::kWaitCursor},
    {"enablecommand", kGeneral, builtin::kEnableCommand},
    {"movietrackon", kGeneral, builtin::kMovieTrackOn},
    {"movietrackoff", kGeneral, builtin::kMovieTrackOff},
    {"setpagefade", kGeneral, builtin::kSetPageFade},
    {"wraprect", kGeneral, builtin::kWrapRect},
    // Item commands: the target is self, or the first argument when the command is given one
    // more argument than its values.
    {"clone", kItemCommand, item_cmd::kClone},
    {"destroy", kItemCommand, item_cmd::kDestroy},
    {"startdrag", kItemCommand, item_cmd::kStartDrag},
    {"enddrag", kItemCommand, item_cmd::kEndDrag},
    {"setenabled", kItemCommand, item_cmd::kSetEnabled},
    {"setvisible", kItemCommand, item_cmd::kSetVisible},
    {"curframe", kItemCommand, item_cmd::kCurFrame},
    {"following", kItemCommand, item_cmd::kFollowing},
    {"curtime", kItemCommand, item_cmd::kCurTime},
    {"behind", kItemCommand, item_cmd::kBehind},
    {"hits", kItemCommand, item_cmd::kHits},
    {"soundoverrides", kItemCommand, item_cmd::kSoundOverrides},
    {"isenabled", kItemCommand, item_cmd::kIsEnabled},
    {"isplaying", kItemCommand, item_cmd::kIsPlaying},
    {"isshown", kItemCommand, item_cmd::kIsShown},
    {"isloaded", kItemCommand, item_cmd::kIsLoaded},
    {"iscaptured", kItemCommand, item_cmd::kIsCaptured},
    {"activate", kItemCommand, item_cmd::kActivate},
    {"moveto", kItemCommand, item_cmd::kMoveTo},
    {"play", kItemCommand, item_cmd::kPlay},
    {"seektime", kItemCommand, item_cmd::kSeekTime},
    {"seekframe", kItemCommand, item_cmd::kSeekFrame},
    {"follow", kItemCommand, item_cmd::kFollow},
    {"arrange", kItemCommand, item_cmd::kArrange},
    {"stop", kItemCommand, item_cmd::kStop},
    {"deactivate", kItemCommand, item_cmd::kDeactivate},
    // Notification commands.
    {"gotocontrol", kNotify, notify_cmd::kGoToControl},
    {"gotopage", kNotify, notify_cmd::kGoToPage},
    {"gotoquit", kNotify, notify_cmd::kGoToQuit},
    {"introdone", kNotify, notify_cmd::kIntroDone},
    {"setinput", kNotify, notify_cmd::kSetInput},
    {"quitbook", kNotify, notify_cmd::kQuitBook},
};

}  // namespace

std::span<const CommandName> ScriptTextNames() {
  // first() with a runtime count gives a dynamic-extent span of the leading kScriptTextCount
  // entries, eval through move.
  return std::span(kNames).first(kScriptTextCount);
}

std::span<const CommandName> ToolCommandNames() {
  // The rest of the table: the general tool names, then every item command and notification
  // command.
  return std::span(kNames).subspan(kScriptTextCount);
}

// Example: the item-command token with number 6 finds nothing, since only setenabled's 5 is
// listed, so the result is empty.
std::string_view CommandNameOf(uint8_t token, int32_t number) {
  for (const CommandName& name : kNames) {
    // The eight-bit field is promoted before comparing with the int32_t number, so a number
    // outside 0 to 255 never matches instead of wrapping onto a listed one.
    if (name.token == token && name.number == number) return name.name;
  }
  // Every unnamed pair, the aliases included, ends here with an empty view.
  return {};
}

}  // namespace bk
