#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "book/item.h"

namespace bk {

// A group (type 66): the items of its member ids (property 100) and the items scripts added by
// handle. Most requests pass through the group to its members and leave the group as it is;
// it never takes the mouse.
class GroupItem : public Item {
 public:
  GroupItem(Engine& owner, Page* fromPage, Rect itemRect);

  // Copies the member ids.
  std::unique_ptr<Item> Clone() const override;

  // Property 100: a 2-byte count, then 4-byte entries whose second half is a member's id.
  [[nodiscard]] bool ReadProperty(uint16_t key, std::span<const uint8_t> data,
                                  bool atLoad) override;
  // Destroys the group, then its members.
  void Destroy() override;
  // While the group enters a phase it enables itself; otherwise its members.
  void SetEnabled(bool on) override;
  void SetActive(bool on) override;
  [[nodiscard]] bool HitTest(Point p) override;
  // Asks every member to play; the group itself never plays (false).
  bool Play(bool startMedia, bool option, int32_t param) override;
  void SeekFrame(int32_t frame) override;
  void SetShown(bool on) override;
  void EnterPhase(int16_t phase) override;
  void StopNow() override;
  // Activates the group, then (unless it is entering a phase) every member.
  void Activate() override;
  void Deactivate() override;
  void MoveBy(int32_t dx, int32_t dy) override;
  // The live items of memberIds, then those of memberHandles.
  std::vector<Item*> Members() const override;
  void AddMember(uint64_t memberHandle) override;
  void RemoveMember(const Item& member) override;
  void ClearMembers() override;
  [[nodiscard]] bool IsGroup() const override { return true; }

  std::vector<int16_t> memberIds;
  std::vector<uint64_t> memberHandles;
  bool inPhase = false;

 private:
  // Calls f on every member. A group reached again while it passes something on (groups
  // that hold each other) passes nothing, so cycles end.
  template <typename F>
  void PassOn(F f);

  bool passing_ = false;
};

}  // namespace bk
