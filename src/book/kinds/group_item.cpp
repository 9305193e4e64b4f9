/*
 * Holds the ids read from its property plus handles that scripts add, and resolves both through
 * the engine registry each time it needs its members. Almost every request goes through PassOn,
 * which passes the call to each live member and leaves the group's own state alone. The passing_
 * flag stops a pass that reaches this group again. EnterPhase sets inPhase around the base call,
 * so SetEnabled and Activate calls made while Item::EnterPhase runs act on the group itself
 * instead of its members.
 */
#include "book/kinds/group_item.h"

#include <algorithm>

#include "base/bytes.h"
#include "book/engine.h"
#include "formats/page_resources.h"

namespace bk {
namespace {

// When fewer bytes than this remain, the loop stops, so a count larger than the data yields only
// the whole entries present.
constexpr size_t kMemberEntrySize = 4;

}  // namespace

GroupItem::GroupItem(Engine& owner, Page* fromPage, Rect itemRect)
    : Item(owner, fromPage, itemRect, varrok::kItemGroup) {
}

template <typename F>
void GroupItem::PassOn(F f) {
  if (passing_) return;
  passing_ = true;
  // Members() builds a fresh vector before the loop, so lists changed by f do not disturb this
  // pass; a member destroyed earlier in the pass is skipped through its dead flag.
  for (Item* member : Members()) {
    if (!member->dead) f(*member);
  }
  passing_ = false;
}

bool GroupItem::ReadProperty(uint16_t key, std::span<const uint8_t> data, bool) {
  if (key != varrok::property::kMembers) return false;
  port::ByteReader r(data);
  const uint16_t count = r.U16BE();
  // A later property 100 replaces the id list; handles added by scripts are kept.
  memberIds.clear();
  for (uint16_t i = 0; i < count && r.Has(kMemberEntrySize); ++i) {
    r.Skip(2);
    const int16_t memberId = r.S16BE();
    // An entry naming the group's own id is dropped. The comparison is unsigned, so an entry of -1
    // matches id 0xFFFF.
    if (static_cast<uint16_t>(memberId) != id) memberIds.push_back(memberId);
  }
  return true;
}

void GroupItem::Destroy() {
  Item::Destroy();
  // The group is dead now, so a group that holds it does not reach it again.
  PassOn([](Item& member) { member.Destroy(); });
}

void GroupItem::SetEnabled(bool on) {
  if (inPhase) {
    Item::SetEnabled(on);
    return;
  }
  PassOn([on](Item& member) { member.SetEnabled(on); });
}

void GroupItem::SetActive(bool on) {
  PassOn([on](Item& member) { member.SetActive(on); });
}

bool GroupItem::HitTest(Point) {
  return false;
}

bool GroupItem::Play(bool startMedia, bool option, int32_t param) {
  PassOn([&](Item& member) { member.Play(startMedia, option, param); });
  return false;
}

void GroupItem::SeekFrame(int32_t frame) {
  PassOn([frame](Item& member) { member.SeekFrame(frame); });
}

void GroupItem::SetShown(bool on) {
  PassOn([on](Item& member) { member.SetShown(on); });
}

void GroupItem::EnterPhase(int16_t phase) {
  inPhase = true;
  Item::EnterPhase(phase);
  inPhase = false;
}

void GroupItem::StopNow() {
  PassOn([](Item& member) { member.StopNow(); });
}

void GroupItem::Activate() {
  Item::Activate();
  if (inPhase) return;
  PassOn([](Item& member) { member.Activate(); });
}

void GroupItem::Deactivate() {
  PassOn([](Item& member) { member.Deactivate(); });
}

void GroupItem::MoveBy(int32_t dx, int32_t dy) {
  PassOn([dx, dy](Item& member) { member.MoveBy(dx, dy); });
}

std::vector<Item*> GroupItem::Members() const {
  std::vector<Item*> members;
  for (int16_t memberId : memberIds) {
    // Ids and handles that no longer resolve to an item are skipped silently.
    if (Item* item = engine->Registry().FindItemById(static_cast<uint16_t>(memberId)))
      members.push_back(item);
  }
  for (uint64_t memberHandle : memberHandles) {
    if (Item* item = engine->Registry().FindItemByHandle(memberHandle)) members.push_back(item);
  }
  return members;
}

void GroupItem::AddMember(uint64_t memberHandle) {
  // Adding a handle that is already listed does nothing.
  if (std::find(memberHandles.begin(), memberHandles.end(), memberHandle) == memberHandles.end()) {
    memberHandles.push_back(memberHandle);
  }
}

void GroupItem::RemoveMember(const Item& member) {
  // Every copy is removed from both lists, whichever way the member was added.
  std::erase(memberHandles, member.handle);
  std::erase(memberIds, static_cast<int16_t>(member.id));
}

void GroupItem::ClearMembers() {
  memberIds.clear();
  memberHandles.clear();
}

std::unique_ptr<Item> GroupItem::Clone() const {
  auto clone = std::make_unique<GroupItem>(*engine, page, rect);
  // Handles are not copied, so members that scripts added stay only with the original.
  clone->memberIds = memberIds;
  return clone;
}

}  // namespace bk
