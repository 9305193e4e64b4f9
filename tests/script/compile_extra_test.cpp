/*
 * Checks that Compile, given a table of extra command names, turns those names into command tokens
 * carrying their numbers; without the table, the same name compiles as an ordinary identifier.
 */
#include <gtest/gtest.h>

#include <vector>

#include "script/compile.h"

namespace bk {
namespace {

TEST(CompileExtraNames, ToolNamesBecomeCommandTokens) {
  constexpr CommandName kNames[] = {
      {"startdrag", 0x4E, 3}, {"quitbook", 0x4F, 13}, {"setview", 0x4D, 35}};
  CodeModule module;
  // Names match without regard to case, so StartDrag finds the entry startdrag.
  Compile(module, "StartDrag(makept(1, 1)); quitbook(); setview", kNames);
  EXPECT_EQ(module.code,
            (std::vector<uint8_t>{0x4E, 3,  1,    0x0F, 0x4D, 9,    2,    0x0F, 0x05, 0x01,
                                  0,    1,  0x2C, 0x05, 0x01, 0,    1,    0x10, 0x10, 0x07,
                                  0x4F, 13, 0,    0x0F, 0x10, 0x07, 0x4D, 35,   0x08}));

  CodeModule plain;  // the game's own names stay exactly the fixed twenty
  Compile(plain, "startdrag");
  EXPECT_EQ(plain.code, (std::vector<uint8_t>{0x01, 0xF0, 0x00, 0x08}));
}

}  // namespace
}  // namespace bk
