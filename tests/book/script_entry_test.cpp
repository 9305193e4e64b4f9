/*
 * Tests script entries in two ways. The first is their byte form: a parameterised round trip
 * through EncodeScriptEntry and ParseScriptEntry, plus hand-written byte strings for padding, cut
 * blocks and short input. The second is how bk::Dispatch runs entries on a page built with
 * PageBuilder. That covers target selection modes, event-sending opcodes, message sender filters,
 * block jumps and stops, the step budget, conditions, dead items, the event stack, nesting
 * cut-off, named targets, modal disable/enable and notifications. Most dispatch tests read the
 * global "trace", which the Trace helper's page code appends to.
 */
#include "book/script_entry.h"
#include "book/script_dispatch.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "base/print.h"
#include "book_test_support.h"

namespace {

using book_test::Book;
using book_test::EntryProperty;
using book_test::Notification;
using book_test::OnEvent;
using book_test::OnEventNamed;
using book_test::PageBuilder;
using book_test::RunsCode;
using book_test::Trace;

// Every field of an entry, sub-entries included, as one line.
std::string Describe(const bk::ScriptEntry& e) {
  // Puts every field into one string, so a failed comparison of two descriptions shows exactly
  // which field differs; sub-entries are described recursively inside braces.
  std::string out =
      port::Format("kind %u event %u op %04x sel %u flags %u cursor %u names %04x ids[",
                   e.entryKind, e.event, e.opcode, e.selectMode, e.flagsByte, e.cursor, e.nameMode);
  for (uint16_t id : e.targetIds)
    out += std::to_string(id) + " ";
  out += "] names[";
  for (const std::string& n : e.targetNames)
    out += n + "|";
  out += port::Format("] code %u jump %u prop %u(", e.codeOffset, e.jumpIndex, e.propertyKey);
  for (uint8_t b : e.propertyData)
    out += port::Format("%02x", b);
  out += port::Format(") msg %u/%u notify %u %u %u %u '%s' cond[", e.messageSender, e.messageCode,
                      e.notifyValues[0], e.notifyValues[1], e.notifyValues[2], e.notifyValues[3],
                      e.notifyText.c_str());
  for (const std::string& c : e.conditions)
    out += c + "|";
  out += "] {";
  for (const bk::ScriptEntry& sub : e.subEntries)
    out += Describe(sub) + "; ";
  return out + "}";
}

// Event 0xFFFF is what the padding test expects parsed sub-entries to carry, so entries built here
// compare equal after a round trip.
bk::ScriptEntry Sub(uint16_t opcode, std::vector<uint16_t> ids = {}) {
  bk::ScriptEntry sub = OnEvent(0xFFFF, opcode, std::move(ids));
  // Sub-entries are built with flags byte 0xFF.
  sub.flagsByte = 0xFF;
  return sub;
}

// The block's select-mode slot carries the sub-entry count, as the cut-block test shows when it
// reads 3 and writes back 2.
bk::ScriptEntry Block(uint16_t eventNumber, std::vector<bk::ScriptEntry> subs) {
  bk::ScriptEntry block =
      OnEvent(eventNumber, bk::kOpcodeBlock, {}, static_cast<uint16_t>(subs.size()));
  block.subEntries = std::move(subs);
  return block;
}

// One round-trip case; name becomes the test's suffix through the lambda in
// INSTANTIATE_TEST_SUITE_P.
struct RoundTrip {
  const char* name;
  bk::ScriptEntry entry;
};

// Lets gtest print a failing case by its name instead of dumping the bytes of the whole struct.
void PrintTo(const RoundTrip& c, std::ostream* os) {
  *os << c.name;
}

class RoundTripTest : public testing::TestWithParam<RoundTrip> {};

// The kind is given to the parser alongside the bytes, and the parsed entry must describe exactly
// as the original did.
TEST_P(RoundTripTest, EncodedEntryReadsBackTheSame) {
  const bk::ScriptEntry& entry = GetParam().entry;
  std::vector<uint8_t> bytes = bk::EncodeScriptEntry(entry);
  // Every encoded entry comes out at an even length, matching the padding the parser expects.
  EXPECT_EQ(bytes.size() % 2, 0u);
  EXPECT_EQ(Describe(bk::ParseScriptEntry(entry.entryKind, bytes)), Describe(entry));
}

// Flags byte 1 marks an entry that carries a condition text, as in the hand-written condition
// bytes below.
bk::ScriptEntry WithCondition(bk::ScriptEntry e, std::string text) {
  e.flagsByte = 1;
  e.conditions = {std::move(text)};
  return e;
}

bk::ScriptEntry MessageEntry(uint16_t sender, uint16_t code) {
  bk::ScriptEntry e = OnEvent(7, 2, {3});
  e.messageSender = sender;
  e.messageCode = code;
  return e;
}

bk::ScriptEntry Jump(uint16_t opcode, uint32_t offset, uint16_t index) {
  bk::ScriptEntry e = Sub(opcode);
  e.codeOffset = offset;
  // Only a code jump keeps its index here; computed jumps are built with index 0.
  e.jumpIndex = opcode == bk::kOpcodeCodeJump ? index : 0;
  return e;
}

bk::ScriptEntry Property(uint16_t key, std::vector<uint8_t> data) {
  bk::ScriptEntry e = OnEvent(2, bk::kOpcodeSetProperty, {5, 6});
  e.propertyKey = key;
  e.propertyData = std::move(data);
  return e;
}

bk::ScriptEntry NotifyValues() {
  bk::ScriptEntry e = Notification(2, 6, 1);
  e.notifyValues = {1, 2, 3, 4};
  return e;
}

bk::ScriptEntry NotifyText() {
  bk::ScriptEntry e = Notification(7, 6, 3);
  e.notifyText = "Page7";
  e.messageCode = 4;
  return e;
}

// The cases cover target ids including 0xFFFF and 0, no targets, names in an odd-length area,
// set-property with and without data, and a message filter with a condition. They also cover the
// notification variants, a block using both jump kinds and a stop, and a nested block under a
// condition.
INSTANTIATE_TEST_SUITE_P(
    Entries, RoundTripTest,
    testing::Values(
        RoundTrip{"Ids", OnEvent(2, 1, {1, 0xFFFF, 0}, 2)}, RoundTrip{"NoTargets", OnEvent(5, 7)},
        RoundTrip{"GlobalNamesOddArea", OnEventNamed(2, 3, 0x3F3F, {"door", "ab"}, 1)},
        RoundTrip{"PlainNames", OnEventNamed(2, 3, 0xFFFF, {"self"})},
        RoundTrip{"RunCode", RunsCode(26, 0x1234)},
        RoundTrip{"PropertyWithTargets", Property(117, {})},
        RoundTrip{"PropertyData", Property(110, {0x7F, 0xFF, 3})},
        RoundTrip{"MessageFilterAndCondition", WithCondition(MessageEntry(0xFFFF, 12), "x == 1")},
        RoundTrip{"NotifyValues", NotifyValues()}, RoundTrip{"NotifyText", NotifyText()},
        RoundTrip{"NotifyCode", Notification(2, 3, 7)},
        RoundTrip{"Block", Block(2, {Jump(bk::kOpcodeCodeJump, 40, 3), Sub(1, {9}),
                                     Sub(bk::kOpcodeStop), Jump(bk::kOpcodeComputedJump, 8, 0)})},
        RoundTrip{"NestedBlock", WithCondition(Block(4, {Sub(5),
                                                         [] {
                                                           // The inner block has one sub-entry, so its select
                                                           // mode of 1 matches the count it will be written
                                                           // with.
                                                           bk::ScriptEntry inner =
                                                               Sub(bk::kOpcodeBlock);
                                                           inner.selectMode = 1;
                                                           inner.subEntries = {Sub(6, {1, 2})};
                                                           return inner;
                                                         }()}),
                                               "ok")}),
    [](const auto& param) { return std::string(param.param.name); });

// Entries written byte by byte as the book stores them.
TEST(ParseScriptEntryTest, RunCodeWithMessageFilterAndCondition) {
  // The flags byte 1 announces a condition; the opcode is read big-endian from 0x00,0x1D = 29, and
  // the offset bytes 0,0,1,0 give 0x100. The text "a==1" ends with a zero byte.
  const std::vector<uint8_t> bytes = {1, 7, 0x00, 0x1D, 0, 0, 0,  1,   0,   0,   0,   5, 0,
                                      0, 1, 0,    0,    9, 0, 12, 'a', '=', '=', '1', 0};
  bk::ScriptEntry e = bk::ParseScriptEntry(102, bytes);
  EXPECT_EQ(e.event, 7);
  EXPECT_EQ(e.opcode, 29);
  EXPECT_EQ(e.targetIds, std::vector<uint16_t>{5});
  EXPECT_EQ(e.codeOffset, 0x100u);
  EXPECT_EQ(e.messageSender, 9);
  EXPECT_EQ(e.messageCode, 12);
  EXPECT_EQ(e.conditions, std::vector<std::string>{"a==1"});
}

TEST(ParseScriptEntryTest, NameAreaIsPaddedToAnEvenLength) {
  // The names area holds "ab", a zero byte and one padding byte, four bytes in all, so the sender
  // 9 and code 12 are read from the next aligned pair.
  const std::vector<uint8_t> bytes = {0, 7,   0,   1, 0, 0, 0x3F, 0x3F, 0,
                                      1, 'a', 'b', 0, 0, 0, 9,    0,    12};
  bk::ScriptEntry e = bk::ParseScriptEntry(102, bytes);
  EXPECT_EQ(e.nameMode, 0x3F3F);
  EXPECT_EQ(e.targetNames, std::vector<std::string>{"ab"});
  EXPECT_EQ(e.messageSender, 9);
  EXPECT_EQ(e.messageCode, 12);
}

TEST(ParseScriptEntryTest, PaddingByteFollowsASubEntryWhenAnOddNumberOfBytesRemains) {
  // Sub-entry 1 is 7 bytes (length 5: opcode 1, mode 4, one stray byte), then padding; sub-entry
  // 2 is 8 bytes (length 6: opcode 3, mode 4, no targets).
  const std::vector<uint8_t> bytes = {0, 2,    0xFF, 0xFE, 0, 2, 0, 5, 0, 1, 0,
                                      4, 0xAA, 0,    0,    6, 0, 3, 0, 4, 0, 0};
  // Without skipping the padding byte after the 7-byte first sub-entry, the second would start one
  // byte early and read the wrong opcode.
  bk::ScriptEntry e = bk::ParseScriptEntry(102, bytes);
  ASSERT_EQ(e.subEntries.size(), 2u);
  EXPECT_EQ(e.subEntries[0].opcode, 1);
  EXPECT_EQ(e.subEntries[0].event, 0xFFFF);
  EXPECT_EQ(e.subEntries[1].opcode, 3);
  EXPECT_EQ(e.subEntries[1].selectMode, 4);
}

// A block cut short holds fewer sub-entries than its count said; written again, it counts the
// ones it holds, so bytes that follow (here the four of flags byte 2) are not read as a third.
TEST(ParseScriptEntryTest, CutBlockIsWrittenWithTheSubEntriesItHolds) {
  // The count says 3, but only two 6-byte sub-entries (length 4: opcode, mode) are present.
  bk::ScriptEntry block = bk::ParseScriptEntry(
      102, std::vector<uint8_t>{2, 26, 0xFF, 0xFE, 0, 3, 0, 4, 0, 1, 0, 4, 0, 4, 0, 2, 0, 4});
  ASSERT_EQ(block.subEntries.size(), 2u);
  EXPECT_EQ(block.selectMode, 3);
  // Encoding writes a count of 2, the sub-entries held, and encoding the reparsed entry again
  // gives the same bytes.
  const std::vector<uint8_t> once = bk::EncodeScriptEntry(block);
  bk::ScriptEntry again = bk::ParseScriptEntry(102, once);
  EXPECT_EQ(again.selectMode, 2);
  ASSERT_EQ(again.subEntries.size(), 2u);
  EXPECT_EQ(again.subEntries[1].opcode, 2);
  EXPECT_EQ(bk::EncodeScriptEntry(again), once);
}

TEST(ParseScriptEntryTest, EmptyConditionIsReplacedByTheNextText) {
  // The zero byte after the header is an empty condition, and the parser takes the following text
  // "x==1" in its place.
  const std::vector<uint8_t> bytes = {1, 2, 0, 0, 0, 0, 0, 0, 0, 'x', '=', '=', '1', 0};
  EXPECT_EQ(bk::ParseScriptEntry(102, bytes).conditions, std::vector<std::string>{"x==1"});
}

TEST(ParseScriptEntryTest, ShortEntriesKeepTheirDefaults) {
  // A single byte 9 after the select mode is too short to be read as a target count, so the target
  // list stays empty.
  bk::ScriptEntry head = bk::ParseScriptEntry(102, std::vector<uint8_t>{0, 2, 0, 1, 0, 3, 9});
  EXPECT_EQ(head.opcode, 1);
  EXPECT_EQ(head.selectMode, 3);
  EXPECT_TRUE(head.targetIds.empty());
  // The property data is cut at the end of the entry.
  bk::ScriptEntry cut = bk::ParseScriptEntry(
      102, std::vector<uint8_t>{0, 2, 0xFF, 0xFF, 0, 0, 0, 0, 0, 117, 0, 9, 1, 2});
  EXPECT_EQ(cut.propertyKey, 117);
  EXPECT_EQ(cut.propertyData, (std::vector<uint8_t>{1, 2}));
  // A jump needs six bytes for its offset and index.
  bk::ScriptEntry jump =
      bk::ParseScriptEntry(102, std::vector<uint8_t>{0, 2, 0xFF, 0xFB, 0, 0, 0, 0, 0, 0, 0, 7, 0});
  EXPECT_EQ(jump.codeOffset, 0u);
  // Empty input yields an all-default entry.
  EXPECT_EQ(bk::ParseScriptEntry(102, {}).opcode, 0);
}

// A page of targets a, b, c (ids 1 to 3) that record the events 40 and 6 they receive, and an
// owner (id 9) with the given entries.
struct TargetPage {
  // Items are added to this builder, and the Book is built from it afterwards.
  PageBuilder page;
  varrok::ItemRecord* owner;
  // Pass false for a page without the owner, leaving owner null.
  explicit TargetPage(bool withOwner = true) {
    for (uint16_t id = 1; id <= 3; ++id) {
      const std::string name(1, static_cast<char>('a' + id - 1));
      page.Item(id, name, {0, 0, 10, 10}).properties = {
          EntryProperty(RunsCode(40, Trace(page, name))),
          EntryProperty(RunsCode(6, Trace(page, name + "6")))};
    }
    // The owner has no entries yet; each test sets its properties before building the Book.
    owner = withOwner ? &page.Item(9, "owner", {0, 0, 10, 10}) : nullptr;
  }
};

// One target-selection mode and the trace it should leave.
struct SelectCase {
  uint16_t mode;
  const char* trace;  // after five events
};

class SelectTest : public testing::TestWithParam<SelectCase> {};

// Each event runs the owner's entry once; the cursor kept between events decides which targets get
// event 40.
TEST_P(SelectTest, CursorWalksTheTargets) {
  TargetPage targets;
  // Opcode 256 + 40 sends event 40 to the selected targets, as the traces show.
  targets.owner->properties = {EntryProperty(OnEvent(30, 256 + 40, {1, 2, 3}, GetParam().mode))};
  Book book(targets.page);
  for (int i = 0; i < 5; ++i)
    bk::Dispatch(&book.Named("owner"), 30, 0, 0);
  EXPECT_EQ(book.Global("trace"), GetParam().trace);
}

// Five events per mode: sequence stops after c, hold repeats c, cycle wraps back to a, all-once
// gives the same three, and mode 4 reaches all three targets on every event (15 marks).
INSTANTIATE_TEST_SUITE_P(Modes, SelectTest,
                         testing::Values(SelectCase{bk::kSelectSequence, "a,b,c,"},
                                         SelectCase{bk::kSelectSequenceHold, "a,b,c,c,c,"},
                                         SelectCase{bk::kSelectCycle, "a,b,c,a,b,"},
                                         SelectCase{bk::kSelectAllOnce, "a,b,c,"},
                                         SelectCase{4, "a,b,c,a,b,c,a,b,c,a,b,c,a,b,c,"}));

TEST(SelectTest, RandomModePicksOneTargetEachTime) {
  TargetPage targets;
  targets.owner->properties = {EntryProperty(OnEvent(30, 256 + 40, {1, 2, 3}, 3))};
  Book book(targets.page);
  for (int i = 0; i < 200; ++i)
    bk::Dispatch(&book.Named("owner"), 30, 0, 0);
  const std::string trace = book.Global("trace");
  // One comma per event shows exactly one target was picked each time; over 200 picks each of a, b
  // and c is expected at least once.
  EXPECT_EQ(std::count(trace.begin(), trace.end(), ','), 200);
  for (char c : {'a', 'b', 'c'})
    EXPECT_NE(trace.find(c), std::string::npos) << c;
}

// Id 77 names no item, but it still takes a cursor step.
TEST(SelectTest, AbsentTargetsKeepTheirPlaceInTheCursor) {
  TargetPage targets;
  targets.owner->properties = {EntryProperty(OnEvent(30, 256 + 40, {1, 77, 3}, 0))};
  Book book(targets.page);
  for (int i = 0; i < 3; ++i)
    bk::Dispatch(&book.Named("owner"), 30, 0, 0);
  // The second event lands on the missing id, so only a and c appear.
  EXPECT_EQ(book.Global("trace"), "a,c,");
}

// The listener (id 4) has two event-7 entries that differ only in sender filter, so the trace
// shows which sender arrived.
TEST(DispatchOpcodeTest, Opcode262SendsEventSixWithTheOwnersId) {
  TargetPage targets;
  bk::ScriptEntry fromOwner = RunsCode(bk::event::kMessage, Trace(targets.page, "from9"));
  fromOwner.messageSender = 9;
  bk::ScriptEntry fromOther = RunsCode(bk::event::kMessage, Trace(targets.page, "from8"));
  fromOther.messageSender = 8;
  targets.page.Item(4, "listener", {0, 0, 1, 1}).properties = {EntryProperty(fromOwner),
                                                               EntryProperty(fromOther)};
  // Opcode 262 sends event 6 to a and b; opcode 263 sends event 7 to the listener.
  targets.owner->properties = {EntryProperty(OnEvent(30, 262, {1, 2})),
                               EntryProperty(OnEvent(31, 263, {4}))};
  Book book(targets.page);
  bk::Item& owner = book.Named("owner");
  bk::Dispatch(&owner, 30, 0, 0);
  // Targets ran their event-6 entries ("a6", "b6"), not their event-40 ones.
  EXPECT_EQ(book.Global("trace"), "a6,b6,");
  // Event 7 shows the data: code 0, sender the owner's id.
  bk::Dispatch(&owner, 31, 0, 0);
  EXPECT_EQ(book.Global("trace"), "a6,b6,from9,");
}

// Item a's code ends by acting on id 9, the owner, partway through the owner's group dispatch.
TEST(DispatchOpcodeTest, GroupDispatchStopsOnceTheOwnerIsGone) {
  PageBuilder page;
  page.Item(1, "a", {0, 0, 1, 1}).properties = {
      EntryProperty(RunsCode(40, page.Code("trace &= \"a,\"; #i2(9)")))};
  page.Item(2, "b", {0, 0, 1, 1}).properties = {EntryProperty(RunsCode(40, Trace(page, "b")))};
  page.Item(9, "owner", {0, 0, 1, 1}).properties = {EntryProperty(OnEvent(30, 296, {1, 2}))};
  Book book(page);
  bk::Dispatch(&book.Named("owner"), 30, 0, 0);
  // b is never reached once the owner is gone.
  EXPECT_EQ(book.Global("trace"), "a,");
}

// Three event-7 entries with code 5: sender filter 0, 0xFFFF and 9.
TEST(MessageFilterTest, SenderFiltersOfEventSeven) {
  PageBuilder page;
  auto filter = [&](uint16_t sender, const char* mark) {
    bk::ScriptEntry e = RunsCode(bk::event::kMessage, Trace(page, mark));
    e.messageSender = sender;
    e.messageCode = 5;
    return EntryProperty(e);
  };
  // The item's own id is 4, which the 0xFFFF filter accepts.
  page.Item(4, "me", {0, 0, 1, 1}).properties = {filter(0, "any"), filter(0xFFFF, "own"),
                                                 filter(9, "nine")};
  Book book(page);
  struct Case {
    uint16_t code;
    uint16_t sender;
    const char* trace;
  };
  // Filter 0 takes every sender. Filter 0xFFFF takes the item's own id (4) or 0xFFFF, and filter 9
  // takes only 9. Code 6 matches no entry.
  for (Case c : {Case{5, 4, "any,own,"}, Case{5, 0xFFFF, "any,own,"}, Case{5, 9, "any,nine,"},
                 Case{5, 3, "any,"}, Case{6, 4, ""}}) {
    book.engine.Variables().Variable("trace") = bk::Value::FromText("");
    book.Named("me").ReceiveMessage(c.code, c.sender);
    EXPECT_EQ(book.Global("trace"), c.trace) << c.code << " from " << c.sender;
  }
}

// A code-jump block on "flag" with jump index 3, followed by Sub(1) on the target, a stop, and
// Sub(3) on the target.
TEST(BlockTest, JumpWhenTheCodeYieldsZeroAndStop) {
  PageBuilder page;
  page.Item(2, "target", {0, 0, 1, 1});
  page.Item(9, "owner", {0, 0, 1, 1}).properties = {
      EntryProperty(Block(30, {Jump(bk::kOpcodeCodeJump, page.Code("flag"), 3), Sub(1, {2}),
                               Sub(bk::kOpcodeStop), Sub(3, {2})}))};
  Book book(page);
  bk::Item& owner = book.Named("owner");
  bk::Item& target = book.Named("target");
  // With flag 0 the jump goes to entry 3, so Sub(1) does not run.
  book.engine.Variables().Variable("flag") = bk::Value::FromInt(0);
  bk::Dispatch(&owner, 30, 0, 0);
  EXPECT_FALSE(target.visible);
  book.engine.Variables().Variable("flag") = bk::Value::FromInt(1);
  // With flag 1 control falls through to Sub(1), which leaves the target visible; the stop keeps
  // entry 3 from running.
  bk::Dispatch(&owner, 30, 0, 0);
  EXPECT_TRUE(target.visible);
}

// The code's result picks the sub-entry to continue from; each later sub-entry sends event 40 to
// one target.
TEST(BlockTest, ComputedJumpGoesToTheIndexTheCodeYields) {
  TargetPage targets;
  const uint32_t pick = targets.page.Code("pick");
  targets.owner->properties = {EntryProperty(Block(
      30, {Jump(bk::kOpcodeComputedJump, pick, 0), Sub(296, {1}), Sub(296, {2}), Sub(296, {3})}))};
  Book book(targets.page);
  struct Case {
    int32_t pick;
    const char* trace;
  };
  // Pick 2 starts at b, 3 at c and 1 at a; -1 and 9 lie outside the block, so nothing runs.
  for (Case c : {Case{2, "b,c,"}, Case{3, "c,"}, Case{1, "a,b,c,"}, Case{-1, ""}, Case{9, ""}}) {
    book.engine.Variables().Variable("trace") = bk::Value::FromText("");
    book.engine.Variables().Variable("pick") = bk::Value::FromInt(c.pick);
    bk::Dispatch(&book.Named("owner"), 30, 0, 0);
    EXPECT_EQ(book.Global("trace"), c.trace) << c.pick;
  }
}

// A block whose jump goes back for ever, and page code whose runs loop through it, are ended by
// the step budget: one log line names the item and the place, the rest of the event is skipped,
// and the next event runs normally.
TEST(BlockTest, LoopThatNeverEndsIsStoppedByTheStepBudget) {
  struct Case {
    const char* name;
    uint16_t opcode;
    uint64_t budget;  // 0: the engine's own
  };
  // The code below yields 0, so a code jump with index 0 and a computed jump both return to entry
  // 0 every time.
  for (const Case& c : {Case{"TestElseBack", bk::kOpcodeCodeJump, 20000},
                        Case{"ComputedBack", bk::kOpcodeComputedJump, 20000},
                        Case{"EnginesOwnBudget", bk::kOpcodeCodeJump, 0}}) {
    SCOPED_TRACE(c.name);
    PageBuilder page;
    // Each pass adds 1 to n; n above 1000 shows the loop ran many times before it was stopped.
    const uint32_t count = page.Code("n += 1; 0");
    page.Item(9, "owner", {0, 0, 1, 1}).properties = {
        EntryProperty(Block(30, {Jump(c.opcode, count, 0)})),
        EntryProperty(RunsCode(30, Trace(page, "after"))),
        EntryProperty(RunsCode(31, Trace(page, "next")))};
    Book book(page);
    // A budget of 0 in the case leaves the engine's own step budget in place.
    if (c.budget != 0) book.engine.Script().SetStepBudget(c.budget);
    // Clearing the log first makes the budget line the only one expected.
    book.host.log.clear();
    bk::Dispatch(&book.Named("owner"), 30, 0, 0);
    ASSERT_EQ(book.host.log.size(), 1u);
    EXPECT_EQ(book.host.log[0].rfind("owner: ", 0), 0u) << book.host.log[0];
    EXPECT_NE(book.host.log[0].find("step budget exhausted"), std::string::npos);
    // The place: the code the budget ran out in, or the block entry.
    const std::string& line = book.host.log[0];
    EXPECT_TRUE(line.find(" in {n 13 ") != std::string::npos ||
                line.find("in the block of event 30 at entry 0") != std::string::npos)
        << line;
    EXPECT_GT(book.engine.Variables().Variable("n").integer, 1000);
    EXPECT_EQ(book.Global("trace"), "") << "the rest of the event is not run";
    bk::Dispatch(&book.Named("owner"), 31, 0, 0);
    EXPECT_EQ(book.Global("trace"), "next,");
    EXPECT_EQ(book.host.log.size(), 1u);
  }
}

// A stop entry's code offset defaults to 0, where the traced code sits, so any code run by a stop
// would show up as "offset0,".
TEST(BlockTest, StopEntryRunsNoCode) {
  PageBuilder page;
  Trace(page, "offset0");  // page code at offset 0
  page.Item(9, "owner", {0, 0, 1, 1}).properties = {
      EntryProperty(OnEvent(30, bk::kOpcodeStop)),
      EntryProperty(Block(31, {Sub(bk::kOpcodeStop), Sub(1)}))};
  Book book(page);
  bk::Dispatch(&book.Named("owner"), 30, 0, 0);
  bk::Dispatch(&book.Named("owner"), 31, 0, 0);
  EXPECT_EQ(book.Global("trace"), "");
}

// The first dispatch runs with flag unset, so the entry is skipped and only one mark is expected.
TEST(ConditionTest, EntryRunsOnlyWhileItsConditionHolds) {
  PageBuilder page;
  page.Item(9, "owner", {0, 0, 1, 1}).properties = {
      EntryProperty(WithCondition(RunsCode(30, Trace(page, "ran")), "flag == 1"))};
  Book book(page);
  bk::Item& owner = book.Named("owner");
  bk::Dispatch(&owner, 30, 0, 0);
  book.engine.Variables().Variable("flag") = bk::Value::FromInt(1);
  bk::Dispatch(&owner, 30, 0, 0);
  EXPECT_EQ(book.Global("trace"), "ran,");
}

// An item that records the events that reach OnEvent.
class EventRecorder : public bk::Item {
 public:
  // Registered directly with the engine rather than built from the page.
  explicit EventRecorder(bk::Engine& owner) : bk::Item(owner, nullptr, {0, 0, 1, 1}, 3) {}
  // Stores the event number and a copy of the engine's event records at that moment, using "?" for
  // a record with no item.
  void OnEvent(uint16_t eventNumber) override {
    seen.push_back(eventNumber);
    stack.clear();
    for (const bk::EventRecord& r : engine->Events().Records())
      stack.push_back((r.item ? r.item->name : "?") + "/" + std::to_string(r.event));
  }
  std::vector<uint16_t> seen;
  // The engine's event stack as this item saw it during its last event.
  std::vector<std::string> stack;
};

// The recorder takes event 30 while alive; after Destroy, neither it nor a takes any further
// event.
TEST(DispatchTest, DeadItemGetsNothingNotEvenOnEvent) {
  PageBuilder page;
  page.Item(1, "a", {0, 0, 1, 1}).properties = {EntryProperty(RunsCode(30, Trace(page, "a")))};
  Book book(page);
  auto* recorder = static_cast<EventRecorder*>(
      book.engine.Registry().Register(std::make_unique<EventRecorder>(book.engine)));
  bk::Dispatch(recorder, 30, 0, 0);
  EXPECT_EQ(recorder->seen, std::vector<uint16_t>{30});
  // Destroying does not call OnEvent either.
  recorder->Destroy();
  book.Named("a").Destroy();
  EXPECT_EQ(recorder->seen, (std::vector<uint16_t>{30}));
  bk::Dispatch(recorder, 31, 0, 0);
  // A dispatch to the registry's first item, and one to nullptr, both leave the trace empty.
  bk::Dispatch(book.engine.Registry().Items()[0], 30, 0, 0);
  bk::Dispatch(nullptr, 30, 0, 0);
  EXPECT_EQ(recorder->seen, std::vector<uint16_t>{30});
  EXPECT_EQ(book.Global("trace"), "");
}

// Conditions are compiled once and kept; the kept code follows the entry's text and variables.
TEST(DispatchTest, ConditionsFollowTheirTextAndVariables) {
  // The condition text is changed in place on the item's scripts between dispatches.
  PageBuilder page;
  page.Item(1, "a", {0, 0, 1, 1}).properties = {
      EntryProperty(WithCondition(RunsCode(30, Trace(page, "a")), "gate == 1"))};
  Book book(page);
  bk::Item& a = book.Named("a");
  bk::Dispatch(&a, 30, 0, 0);
  EXPECT_EQ(book.Global("trace"), "");
  book.engine.Variables().Variable("gate") = bk::Value::FromInt(1);
  bk::Dispatch(&a, 30, 0, 0);
  EXPECT_EQ(book.Global("trace"), "a,");
  // With gate still 1, the new text must make the entry skip.
  a.scripts[0].conditions[0] = "gate == 2";
  bk::Dispatch(&a, 30, 0, 0);
  EXPECT_EQ(book.Global("trace"), "a,");
  book.engine.Variables().Variable("gate") = bk::Value::FromInt(2);
  bk::Dispatch(&a, 30, 0, 0);
  EXPECT_EQ(book.Global("trace"), "a,a,");
}

// Item a's event 30 sends event 41 to id 2, which the recorder takes over below.
TEST(DispatchTest, EventStackHoldsTheDispatchesInProgress) {
  PageBuilder page;
  page.Item(1, "a", {0, 0, 1, 1}).properties = {EntryProperty(OnEvent(30, 256 + 41, {2}))};
  page.Item(2, "b", {0, 0, 1, 1});
  Book book(page);
  auto* recorder = static_cast<EventRecorder*>(
      book.engine.Registry().Register(std::make_unique<EventRecorder>(book.engine)));
  // The recorder is given id 2 and the name "recorder" so that a's send reaches it.
  recorder->id = 2;
  recorder->name = "recorder";
  bk::Dispatch(&book.Named("a"), 30, 0, 0);
  EXPECT_EQ(recorder->seen, std::vector<uint16_t>{41});
  // During event 41 the stack holds a's dispatch beneath the recorder's; once both return it is
  // empty.
  EXPECT_EQ(recorder->stack, (std::vector<std::string>{"a/30", "recorder/41"}));
  EXPECT_TRUE(book.engine.Events().Records().empty());
}

// Ping and pong send event 40 to each other on every event 40, so only the nesting limit ends the
// chain.
TEST(DispatchTest, EntriesSendingEachOtherEventsForEverAreCutOff) {
  PageBuilder page;
  page.Item(1, "ping", {0, 0, 1, 1}).properties = {EntryProperty(OnEvent(40, 256 + 40, {2}))};
  page.Item(2, "pong", {0, 0, 1, 1}).properties = {EntryProperty(OnEvent(40, 256 + 40, {1}))};
  Book book(page);
  bk::Dispatch(&book.Named("ping"), 40, 0, 0);
  EXPECT_TRUE(book.engine.Events().Records().empty());
  // One log line is written, naming ping as the item whose event was dropped.
  EXPECT_EQ(book.host.log,
            std::vector<std::string>{"ping: event 40 dropped, events nested too deep"});
}

// Opcode 10 has no handler; the log names the owner and the opcode in four hex digits.
TEST(ExecuteTest, UnknownOpcodeIsLogged) {
  PageBuilder page;
  page.Item(9, "owner", {0, 0, 1, 1}).properties = {EntryProperty(OnEvent(30, 10))};
  Book book(page);
  bk::Dispatch(&book.Named("owner"), 30, 0, 0);
  EXPECT_EQ(book.host.log, std::vector<std::string>{"owner: script opcode 0x000a not implemented"});
}

// Opcode 296 sends event 40 to the named targets, and the owner's own event-40 entry marks
// "owner".
TEST(ExecuteTest, NamedTargetsFromGlobalsSelfAndNames) {
  TargetPage targets;
  targets.owner->properties = {
      EntryProperty(OnEventNamed(30, 296, bk::kNamesMayBeGlobals, {"pair", "SELF", "c"})),
      EntryProperty(OnEventNamed(31, 296, bk::kPlainNames, {"pair", "b"})),
      EntryProperty(RunsCode(40, Trace(targets.page, "owner")))};
  Book book(targets.page);
  // "pair" holds the list [1, "B"]: an id and a name.
  book.engine.Variables().Variable("pair") = bk::Value::FromList(std::make_shared<bk::List>(
      std::vector<bk::Value>{bk::Value::FromInt(1), bk::Value::FromText("B")}));
  bk::Dispatch(&book.Named("owner"), 30, 0, 0);
  // With globals allowed, "pair" expands to a and then b, which shows the name "B" matched item b.
  // SELF is the owner, then c follows, all in list order.
  EXPECT_EQ(book.Global("trace"), "a,b,owner,c,");
  book.engine.Variables().Variable("trace") = bk::Value::FromText("");
  bk::Dispatch(&book.Named("owner"), 31, 0, 0);
  // With plain names "pair" matches no item, so only b runs.
  EXPECT_EQ(book.Global("trace"), "b,");
}

// Opcode 8 with {0} turns modal mode on, opcode 9 turns it off, and opcode 8 with {1} is checked
// only for a's enabled field.
TEST(ExecuteTest, DisableAndEnableAllSwitchModalMode) {
  TargetPage targets;
  targets.owner->properties = {EntryProperty(OnEvent(30, 8, {0})),
                               EntryProperty(OnEvent(31, 9, {0})),
                               EntryProperty(OnEvent(32, 8, {1}))};
  Book book(targets.page);
  bk::Item& owner = book.Named("owner");
  bk::Item& a = book.Named("a");
  // In modal mode a keeps enabled set, yet IsEnabled reports false.
  bk::Dispatch(&owner, 30, 0, 0);
  EXPECT_TRUE(book.engine.Modal().On());
  EXPECT_TRUE(a.enabled);
  EXPECT_FALSE(a.IsEnabled());
  // An item cloned during modal mode counts as enabled.
  bk::Item* clone = book.engine.CloneItem(a, 50, "clone");
  EXPECT_TRUE(clone->IsEnabled());
  // Enabling b during modal mode makes IsEnabled true for b, while c stays off.
  book.Named("b").SetEnabled(true);  // enabled in modal mode: whitelisted
  EXPECT_TRUE(book.Named("b").IsEnabled());
  EXPECT_FALSE(book.Named("c").IsEnabled());
  bk::Dispatch(&owner, 31, 0, 0);
  EXPECT_FALSE(book.engine.Modal().On());
  EXPECT_TRUE(book.Named("c").IsEnabled());
  // After modal mode ends, this entry clears a's enabled field itself.
  bk::Dispatch(&owner, 32, 0, 0);
  EXPECT_FALSE(a.enabled);
}

// Eight notification entries run in one event and yield the six host notifications listed, in
// order.
TEST(NotificationEntryTest, CodesQueueTheirKinds) {
  PageBuilder page;
  bk::ScriptEntry values = Notification(30, 6, 1);
  values.notifyValues = {1, 2, 3, 4};
  bk::ScriptEntry text = Notification(30, 6, 3);
  text.notifyText = "hello";
  page.Item(9, "owner", {0, 0, 1, 1}).properties = {EntryProperty(Notification(30, 2)),
                                                    EntryProperty(Notification(30, 3, 7)),
                                                    EntryProperty(Notification(30, 4)),
                                                    EntryProperty(Notification(30, 5, 1)),
                                                    EntryProperty(values),
                                                    EntryProperty(text),
                                                    EntryProperty(Notification(30, 13)),
                                                    EntryProperty(Notification(30, 99))};
  Book book(page);
  bk::Dispatch(&book.Named("owner"), 30, 0, 0);
  // The notifications are checked only after Advance(17).
  book.Advance(17);
  std::vector<std::string> got;
  for (const bk::NotifyEvent& n : book.host.notifications) {
    got.push_back(port::Format("%d:%d,%d,%d,%d:%s", n.kind, n.values[0], n.values[1], n.values[2],
                               n.values[3], n.text.c_str()));
  }
  // Each line is kind, the four values, then the text.
  EXPECT_EQ(got, (std::vector<std::string>{"1:0,0,0,0:", "0:7,0,0,0:", "2:0,0,0,0:", "5:0,2,3,4:",
                                           "7:0,0,0,0:hello", "3:0,0,0,0:"}));
  EXPECT_TRUE(book.engine.IntroDone());
}

}  // namespace
