#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "book/engine.h"
#include "book/item.h"
#include "book/script_entry.h"
#include "formats/anim_resources.h"
#include "formats/archive.h"
#include "formats/page_resources.h"
#include "script/code_module.h"
#include "support/script_entries.h"
#include "support/temp_dir.h"

namespace book_test {

// Property entries as a BITL record carries them.
varrok::ItemProperty Flag(uint16_t key);
varrok::ItemProperty Int16Property(uint16_t key, int16_t value);
varrok::ItemProperty Int32Property(uint16_t key, int32_t value);
varrok::ItemProperty TextProperty(uint16_t key, std::string_view text);
// Property 104: loops, delays, timing mode and params, relocation, exclusive level and priority.
struct Timing {
  uint16_t loops = 0;
  uint16_t delayMin = 0;
  uint16_t delayMax = 0;
  uint16_t mode = 0;
  uint16_t param1 = 0;
  uint16_t param2 = 0;
  int16_t relocX = 0;
  int16_t relocY = 0;
  int16_t level = 0;
  int16_t priority = 0;
};
varrok::ItemProperty TimingProperty(const Timing& timing);
using testing_support::EntryProperty;

// Script entries, for the common shapes.
using testing_support::OnEvent;
bk::ScriptEntry OnEventNamed(uint16_t eventNumber, uint16_t opcode, uint16_t nameMode,
                             std::vector<std::string> names, uint16_t selectMode = 0xFFFF);
// An entry that runs the page code at the offset for its item on the event.
bk::ScriptEntry RunsCode(uint16_t eventNumber, uint32_t codeOffset);
bk::ScriptEntry Notification(uint16_t eventNumber, uint16_t code, uint16_t parameter = 0);

// An animation as its four resources describe it.
struct AnimationDef {
  varrok::Rect16 placement;
  varrok::Rect16 clip;
  std::vector<varrok::Shape> shapes;
  std::vector<std::vector<varrok::AnimOp>> scripts;
};

// Animation script operations.
namespace op {
varrok::AnimOp Message(uint16_t value);
varrok::AnimOp Delay60(uint16_t sixtieths);
varrok::AnimOp At(int16_t x, int16_t y);
varrok::AnimOp Show();
varrok::AnimOp Shape(uint16_t number);
varrok::AnimOp WaitFrame(uint32_t frame);
varrok::AnimOp Sound(uint16_t soundId);
varrok::AnimOp WaitSound(uint16_t soundId);
varrok::AnimOp StopSound(uint16_t soundId);
varrok::AnimOp Rate(uint16_t framesPerSecond);
varrok::AnimOp Hold(uint32_t steps);
}  // namespace op

// One page written with the project's writers into an archive in a temporary folder: its
// BITL records, its BCOD compiled from script texts by the tokenizer, and any other resources.
class PageBuilder {
 public:
  explicit PageBuilder(uint16_t pageId = 100) : pageId_(pageId) {}

  // Adds a record (type 3, a hotspot, unless given) and returns it for its properties; the
  // reference stays valid while more records are added.
  varrok::ItemRecord& Item(uint16_t id, std::string name, bk::Rect rect, uint16_t type = 3);
  // Compiles script text into the page code ("#gN(...)" calls general built-in N, "#iN" item
  // command N, "#nN" notification command N); returns its offset.
  uint32_t Code(std::string_view text);
  // Any other resource of the archive.
  void Resource(uint32_t type, uint16_t id, std::vector<uint8_t> data);
  // An 8-bit bitmap of width x height pixels, all of `fill`.
  void Bitmap(uint16_t id, uint32_t width, uint32_t height, uint8_t fill);
  // An 8-bit bitmap of the given pixels (rows top to bottom).
  void Bitmap(uint16_t id, uint32_t width, uint32_t height, const std::vector<uint8_t>& pixels);
  // The ANI  `id` with its SPR# and SHP# (same id) and one SCRP per script (ids taken from
  // 1000 on, one after another).
  void Animation(uint16_t id, const AnimationDef& animation);
  // No BITL is written for the page.
  void WithoutItemList() { withItemList_ = false; }

  // Writes the archive and opens it; the archive lives as long as this builder.
  varrok::Archive* Build();
  uint16_t PageId() const { return pageId_; }

 private:
  uint16_t pageId_;
  std::deque<varrok::ItemRecord> records_;  // references stay valid while records are added
  bk::CodeModule code_;
  std::vector<std::tuple<uint32_t, uint16_t, std::vector<uint8_t>>> resources_;
  uint16_t nextScriptId_ = 1000;
  bool withItemList_ = true;
  testing_support::TempDir dir_;
  std::unique_ptr<varrok::Archive> archive_;
};

// Page code that appends the mark and a comma to the global "trace"; returns its offset.
uint32_t Trace(PageBuilder& page, std::string_view mark);

// An engine whose host records log lines, notifications and sounds.
struct Host {
  std::vector<std::string> log;
  std::vector<bk::NotifyEvent> notifications;
  // Sounds started (archive sound id), their handles and which still play.
  std::vector<uint16_t> soundsStarted;
  std::vector<int32_t> playing;
  int32_t nextSound = 1;
  // With a clock, a started sound plays for soundLengthMs (0: until stopped) and its position
  // stays exactly 0 for its first soundLatencyMs, as a mixer that has not started it yet.
  const bk::Engine* clock = nullptr;
  uint32_t soundLengthMs = 0;
  uint32_t soundLatencyMs = 0;
  std::map<int32_t, uint32_t> soundStarts;
  // Pause requests: sound handle and pause flag.
  std::vector<std::pair<int32_t, bool>> pauses;
  // The archives the open-archive service finds, by path.
  std::map<std::string, varrok::Archive*> archives;
  // Movies the open-movie service opens, by tMOV id (any archive), and the ids it was asked for.
  struct Movie {
    uint32_t timeScale = 600;
    uint32_t duration = 600;
    bool loop = false;
    std::string soundtrack;
  };
  std::map<uint16_t, Movie> movies;
  std::vector<uint16_t> moviesOpened;
  // Per opened movie: its track switches, in order.
  std::vector<std::pair<int, bool>> trackSwitches;
  // Sound files started through the play-file service.
  std::vector<std::string> soundFilesStarted;
  bk::BookHost Callbacks();
};

// The engine with its host, seeded, on the builder's page (loaded, not yet ticked). The global
// "trace" starts as an empty text, for scripts that record what happened with `trace &= ...`.
struct Book {
  explicit Book(PageBuilder& page, std::array<int32_t, 3> loadParams = {});
  Host host;
  bk::Engine engine;
  // Ticks at now + ms.
  void Advance(uint32_t ms);
  bk::Item& Named(std::string_view name);
  // The named item as its kind; throws when it is missing or of another kind.
  template <typename Kind>
  Kind& Named(std::string_view name) {
    Kind* item = dynamic_cast<Kind*>(&Named(name));
    if (!item) throw std::runtime_error("item " + std::string(name) + " is of another kind");
    return *item;
  }
  // The global's text (ValueToText), "" when missing.
  std::string Global(std::string_view name);
};

}  // namespace book_test
