// The small parts the engine hands out: its flags for the host, modal mode, the event stack and
// the global variables.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "book/engine.h"
#include "book/event_stack.h"
#include "book/global_variables.h"
#include "book/host_flags.h"
#include "book/item.h"
#include "book/item_factory.h"
#include "book/modal_mode.h"
#include "formats/page_resources.h"

namespace {

bk::Item* Register(bk::Engine& engine, const char* name) {
  bk::Item* item =
      engine.Registry().Register(bk::CreateItem(engine, nullptr, bk::Rect{}, varrok::kItemGroup));
  item->name = name;
  return item;
}

TEST(HostFlagsTest, StartValuesAndTheInputText) {
  bk::HostFlags flags;
  EXPECT_TRUE(flags.InputEnabled());
  EXPECT_FALSE(flags.Busy());
  EXPECT_TRUE(flags.PageFade());
  EXPECT_FALSE(flags.Hold());
  EXPECT_FALSE(flags.HideDragged());
  EXPECT_EQ(flags.LastMovieEnd(), bk::kNoMovieEnd);
  EXPECT_TRUE(flags.CommandDisabled(port::menu::kGoToReplay));
  EXPECT_FALSE(flags.CommandDisabled(port::menu::kGoToReplay + 1));

  // Input switched off keeps the page's text; on, or off through the host, has none.
  flags.SetInput(false, "NIS01Bridge");
  EXPECT_FALSE(flags.InputEnabled());
  EXPECT_EQ(flags.InputText(), "NIS01Bridge");
  flags.SetInput(true, "ignored");
  EXPECT_TRUE(flags.InputEnabled());
  EXPECT_EQ(flags.InputText(), "");
  flags.SetInput(false, "again");
  flags.SetInputEnabled(false);
  EXPECT_EQ(flags.InputText(), "");
  flags.RecordMovieEnd(1234);
  EXPECT_EQ(flags.LastMovieEnd(), 1234u);
}

TEST(ModalModeTest, OnlyLaterItemsAndTheWhitelistPassWhileOn) {
  bk::Engine engine({});
  const uint64_t early = Register(engine, "early")->handle;
  const uint64_t listed = Register(engine, "listed")->handle;
  bk::ModalMode modal(engine.Registry());
  EXPECT_FALSE(modal.On());
  EXPECT_TRUE(modal.Allows(early));

  modal.Switch(true);
  EXPECT_TRUE(modal.On());
  const uint64_t late = Register(engine, "late")->handle;
  EXPECT_FALSE(modal.Allows(early));
  EXPECT_FALSE(modal.Allows(listed));
  EXPECT_TRUE(modal.Allows(late));
  modal.Whitelist(listed);
  EXPECT_TRUE(modal.Allows(listed));

  // Switching again moves the mark past every item so far and empties the whitelist.
  modal.Switch(true);
  EXPECT_FALSE(modal.Allows(listed));
  EXPECT_FALSE(modal.Allows(late));
  modal.Switch(false);
  EXPECT_TRUE(modal.Allows(early));
}

TEST(EventStackTest, ScopeHoldsTheEventForItsRunAlsoWhenAHandlerThrows) {
  bk::EventStack stack;
  bk::EventStack::Scope outer(stack, nullptr, bk::event::kMouseDown);
  auto throwing = [&] {
    bk::EventStack::Scope inner(stack, nullptr, bk::event::kMessage);
    EXPECT_EQ(stack.Records().back().event, bk::event::kMessage);
    throw std::runtime_error("handler failed");
  };
  EXPECT_THROW(throwing(), std::runtime_error);
  ASSERT_EQ(stack.Records().size(), 1u);
  EXPECT_EQ(stack.Records().back().event, bk::event::kMouseDown);
}

TEST(GlobalVariablesTest, NamesIgnoreCaseAndAMissingOneReadsAsZero) {
  bk::GlobalVariables vars;
  vars.Variable("xnScore") = bk::Value::FromInt(3);
  EXPECT_TRUE(vars.VariableExists("XNSCORE"));
  EXPECT_EQ(vars.Variable("XnScOrE").integer, 3);
  ASSERT_NE(vars.Table().Find("xnscore"), nullptr);
  vars.EraseVariable("XNScore");
  EXPECT_FALSE(vars.VariableExists("xnscore"));
  EXPECT_FALSE(vars.VariableExists("fresh"));
  EXPECT_EQ(vars.Variable("Fresh").type, bk::ValueType::Integer);
  EXPECT_EQ(vars.Variable("fresh").integer, 0);
  EXPECT_TRUE(vars.VariableExists("FRESH"));
}

bk::Value Wrapped(bk::Value v, int lists) {
  for (int i = 0; i < lists; ++i) {
    auto list = std::make_shared<bk::List>();
    list->elements.push_back(v);
    v = bk::Value::FromList(list);
  }
  return v;
}

const bk::Value& Unwrapped(const bk::Value& v, int lists) {
  const bk::Value* at = &v;
  for (int i = 0; i < lists; ++i)
    at = &at->list->elements.front();
  return *at;
}

TEST(GlobalVariablesTest, ItemReferencesBecomeNamesDownToTheListDepth) {
  bk::Engine engine({});
  const uint64_t kit = Register(engine, "Kit")->handle;
  bk::GlobalVariables vars;
  vars.Variable("direct") = bk::Value::FromItem(kit);
  vars.Variable("gone") = bk::Value::FromItem(kit + 100);
  vars.Variable("deepest") = Wrapped(bk::Value::FromItem(kit), bk::kUnloadListDepth);
  vars.Variable("deeper") = Wrapped(bk::Value::FromItem(kit), bk::kUnloadListDepth + 1);
  vars.NameItems(engine.Registry());
  EXPECT_EQ(vars.Variable("direct").type, bk::ValueType::String);
  EXPECT_EQ(vars.Variable("direct").text, "Kit");
  EXPECT_EQ(vars.Variable("gone").type, bk::ValueType::String);
  EXPECT_EQ(vars.Variable("gone").text, "");
  EXPECT_EQ(Unwrapped(vars.Variable("deepest"), bk::kUnloadListDepth).text, "Kit");
  EXPECT_EQ(Unwrapped(vars.Variable("deeper"), bk::kUnloadListDepth + 1).type, bk::ValueType::Item);
}

}  // namespace
