/*
 * Holds the tools' table of script names for commands that the game's own script text cannot name,
 * and answers lookups in both directions. BookCommandNames hands out the whole table, for turning
 * names into tokens. BookCommandName turns a token and number back into a name: it asks
 * bk::BuiltinName first for general built-ins and scans the table only when that gives nothing.
 * The constant table is the only state, so calls may come in any order.
 */
#include "tools/book_names.h"

#include "script/tokens.h"

namespace varrok {
namespace {

using bk::token::kGeneral;
using bk::token::kItemCommand;
using bk::token::kNotify;

// Each row is a name, its token and its number. The numbers within a token have gaps, and a token
// and number pair that appears in no row has no name here.
constexpr bk::CommandName kNames[] = {
    // General built-ins beyond the twenty that script text can name.
    {"dragbounds", kGeneral, 23},
    {"hover", kGeneral, 25},
    {"notifytext", kGeneral, 26},
    {"width", kGeneral, 27},
    {"height", kGeneral, 28},
    {"bounds", kGeneral, 29},
    {"sqrt", kGeneral, 31},
    {"unset", kGeneral, 32},
    {"setview", kGeneral, 35},
    {"overlaps", kGeneral, 36},
    {"viewpos", kGeneral, 37},
    {"viewrect", kGeneral, 38},
    {"loadparam", kGeneral, 39},
    {"worldrect", kGeneral, 40},
    {"wrapping", kGeneral, 41},
    {"newlist", kGeneral, 42},
    {"append", kGeneral, 44},
    {"insert", kGeneral, 46},
    {"getitem", kGeneral, 47},
    {"find", kGeneral, 49},
    {"setitem", kGeneral, 50},
    {"count", kGeneral, 51},
    {"remove", kGeneral, 52},
    {"clear", kGeneral, 53},
    {"setworld", kGeneral, 54},
    {"setlocal", kGeneral, 55},
    {"getlocal", kGeneral, 56},
    {"copylist", kGeneral, 57},
    {"exec", kGeneral, 59},
    {"return", kGeneral, 60},
    {"post", kGeneral, 61},
    {"scrollby", kGeneral, 62},
    {"groupadd", kGeneral, 63},
    {"groupremove", kGeneral, 64},
    {"groupclear", kGeneral, 65},
    {"settiming", kGeneral, 66},
    {"addtimer", kGeneral, 67},
    {"myid", kGeneral, 70},
    {"time", kGeneral, 72},
    {"log", kGeneral, 73},
    {"addkey", kGeneral, 80},
    {"setpixelhit", kGeneral, 81},
    {"keycode", kGeneral, 82},
    {"bkxcreate", kGeneral, 87},
    {"bkxfunc", kGeneral, 88},
    {"waitcursor", kGeneral, 89},
    {"enablecommand", kGeneral, 91},
    {"movietrackon", kGeneral, 92},
    {"movietrackoff", kGeneral, 93},
    {"setpagefade", kGeneral, 94},
    {"wraprect", kGeneral, 95},
    // Item commands: the target is self, or the first argument when the command is given one
    // more argument than its values.
    {"clone", kItemCommand, 1},
    {"destroy", kItemCommand, 2},
    {"startdrag", kItemCommand, 3},
    {"enddrag", kItemCommand, 4},
    {"setenabled", kItemCommand, 5},
    {"setvisible", kItemCommand, 7},
    {"curframe", kItemCommand, 9},
    {"following", kItemCommand, 10},
    {"curtime", kItemCommand, 11},
    {"behind", kItemCommand, 14},
    {"hits", kItemCommand, 15},
    {"soundoverrides", kItemCommand, 16},
    {"isenabled", kItemCommand, 17},
    {"isplaying", kItemCommand, 19},
    {"isshown", kItemCommand, 20},
    {"isloaded", kItemCommand, 21},
    {"iscaptured", kItemCommand, 22},
    {"activate", kItemCommand, 23},
    {"moveto", kItemCommand, 24},
    {"play", kItemCommand, 26},
    {"seektime", kItemCommand, 27},
    {"seekframe", kItemCommand, 28},
    {"follow", kItemCommand, 29},
    {"arrange", kItemCommand, 30},
    {"stop", kItemCommand, 32},
    {"deactivate", kItemCommand, 33},
    // Notification commands.
    {"gotocontrol", kNotify, 2},
    {"gotopage", kNotify, 3},
    {"gotoquit", kNotify, 4},
    {"introdone", kNotify, 5},
    {"setinput", kNotify, 7},
    {"quitbook", kNotify, 13},
};

}  // namespace

// The span views a static constant array, so it stays valid for the whole run.
std::span<const bk::CommandName> BookCommandNames() {
  return kNames;
}

// Example: item command 23 skips BuiltinName and finds "activate", because rows match on token as
// well as number. General built-in 23 asks BuiltinName first and finds "dragbounds" only when
// BuiltinName gives nothing.
std::string_view BookCommandName(uint8_t token, uint8_t number) {
  if (token == kGeneral) {
    std::string_view builtin = bk::BuiltinName(number);
    if (!builtin.empty()) return builtin;
  }
  // A linear scan in table order; the first matching row wins.
  for (const bk::CommandName& name : kNames) {
    if (name.token == token && name.number == number) return name.name;
  }
  // An empty view tells callers the pair has no name. No row holds an empty name, so the empty
  // result cannot be confused with a found one.
  return {};
}

}  // namespace varrok
