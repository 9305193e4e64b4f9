#include "tools/book_names.h"

namespace varrok {
namespace {

constexpr uint8_t kGeneral = 0x4D;
constexpr uint8_t kItem = 0x4E;
constexpr uint8_t kNotify = 0x4F;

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
    {"clone", kItem, 1},
    {"destroy", kItem, 2},
    {"startdrag", kItem, 3},
    {"enddrag", kItem, 4},
    {"setenabled", kItem, 5},
    {"setvisible", kItem, 7},
    {"curframe", kItem, 9},
    {"following", kItem, 10},
    {"curtime", kItem, 11},
    {"behind", kItem, 14},
    {"hits", kItem, 15},
    {"soundoverrides", kItem, 16},
    {"isenabled", kItem, 17},
    {"isplaying", kItem, 19},
    {"isshown", kItem, 20},
    {"isloaded", kItem, 21},
    {"iscaptured", kItem, 22},
    {"activate", kItem, 23},
    {"moveto", kItem, 24},
    {"play", kItem, 26},
    {"seektime", kItem, 27},
    {"seekframe", kItem, 28},
    {"follow", kItem, 29},
    {"arrange", kItem, 30},
    {"stop", kItem, 32},
    {"deactivate", kItem, 33},
    // Notification commands.
    {"gotocontrol", kNotify, 2},
    {"gotopage", kNotify, 3},
    {"gotoquit", kNotify, 4},
    {"introdone", kNotify, 5},
    {"setinput", kNotify, 7},
    {"quitbook", kNotify, 13},
};

}  // namespace

std::span<const bk::CommandName> BookCommandNames() {
  return kNames;
}

std::string_view BookCommandName(uint8_t token, uint8_t number) {
  for (const bk::CommandName& name : kNames) {
    if (name.token == token && name.number == number) return name.name;
  }
  return {};
}

}  // namespace varrok
