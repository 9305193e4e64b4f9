/*
 * Builds test pages and a fake host for book engine tests. PageBuilder gathers item records,
 * assembled code and encoded resources, and Build writes them into one archive file in its
 * directory and opens it; the builder keeps ownership of that archive. The op helpers encode
 * animation script steps as an opcode byte followed by big-endian operands. Host::Callbacks points
 * the engine's callbacks at recording vectors and at fake sounds and movies timed by the engine's
 * clock. Book wires the host to the engine, makes the engine's randomness repeatable and loads the
 * built page.
 */
#include "book_test_support.h"

#include <cmath>

#include <algorithm>
#include <stdexcept>

#include "base/bytes.h"
#include "book/page.h"
#include "formats/write/archive_writer.h"
#include "formats/write/bitmap_writer.h"
#include "formats/write/resource_writers.h"
#include "support/script_assembler.h"

namespace book_test {

// A property with its key and no payload bytes.
varrok::ItemProperty Flag(uint16_t key) {
  return {key, {}};
}

varrok::ItemProperty Int16Property(uint16_t key, int16_t value) {
  port::ByteWriter w;
  w.S16BE(value);
  return {key, w.Take()};
}

varrok::ItemProperty Int32Property(uint16_t key, int32_t value) {
  port::ByteWriter w;
  w.S32BE(value);
  return {key, w.Take()};
}

varrok::ItemProperty TextProperty(uint16_t key, std::string_view text) {
  port::ByteWriter w;
  w.CString(text);
  return {key, w.Take()};
}

// Ten 16-bit big-endian fields in this fixed order, 20 bytes in all, always stored under key 104.
varrok::ItemProperty TimingProperty(const Timing& t) {
  port::ByteWriter w;
  w.U16BE(t.loops);
  w.U16BE(t.delayMin);
  w.U16BE(t.delayMax);
  w.U16BE(t.mode);
  w.U16BE(t.param1);
  w.U16BE(t.param2);
  w.S16BE(t.relocX);
  w.S16BE(t.relocY);
  w.S16BE(t.level);
  w.S16BE(t.priority);
  return {104, w.Take()};
}

// Starts from OnEvent with no targets, then fills in the name mode and the target names.
bk::ScriptEntry OnEventNamed(uint16_t eventNumber, uint16_t opcode, uint16_t nameMode,
                             std::vector<std::string> names, uint16_t selectMode) {
  bk::ScriptEntry entry = OnEvent(eventNumber, opcode, {}, selectMode);
  entry.nameMode = nameMode;
  entry.targetNames = std::move(names);
  return entry;
}

bk::ScriptEntry RunsCode(uint16_t eventNumber, uint32_t codeOffset) {
  bk::ScriptEntry entry = OnEvent(eventNumber, bk::kOpcodeRunCode);
  entry.codeOffset = codeOffset;
  return entry;
}

// The parameter goes in OnEvent's fourth argument, the one OnEventNamed fills with selectMode, and
// the entry kind marks the entry as a notification.
bk::ScriptEntry Notification(uint16_t eventNumber, uint16_t code, uint16_t parameter) {
  bk::ScriptEntry entry = OnEvent(eventNumber, code, {}, parameter);
  entry.entryKind = bk::kNotifyEntryKey;
  return entry;
}

// The code appends the mark and a comma to the "trace" global, which Book starts as empty text;
// running marks "a" then "b" leaves "a,b,". Returns what Code returns.
uint32_t Trace(PageBuilder& page, std::string_view mark) {
  return page.Code("trace &= \"" + std::string(mark) + ",\"");
}

// Each coordinate is narrowed to int16 with static_cast, so values outside that range wrap.
// Returns the stored record so the caller can set more fields before Build.
varrok::ItemRecord& PageBuilder::Item(uint16_t id, std::string name, bk::Rect rect, uint16_t type) {
  varrok::ItemRecord record;
  record.rect = {static_cast<int16_t>(rect.left), static_cast<int16_t>(rect.top),
                 static_cast<int16_t>(rect.right), static_cast<int16_t>(rect.bottom)};
  record.type = type;
  record.itemId = id;
  record.name = std::move(name);
  records_.push_back(std::move(record));
  return records_.back();
}

// Appends the text's assembled code to code_ and returns Assemble's result narrowed to 32 bits.
uint32_t PageBuilder::Code(std::string_view text) {
  return static_cast<uint32_t>(testing_support::Assemble(code_, text));
}

void PageBuilder::Resource(uint32_t type, uint16_t id, std::vector<uint8_t> data) {
  resources_.emplace_back(type, id, std::move(data));
}

// The pixel count is computed in size_t, so a large width times height does not overflow 32-bit
// arithmetic.
void PageBuilder::Bitmap(uint16_t id, uint32_t width, uint32_t height, uint8_t fill) {
  std::vector<uint8_t> pixels(size_t{width} * height, fill);
  Resource(varrok::kTagBitmap, id, *varrok::EncodeBitmap(width, height, pixels, {}));
}

void PageBuilder::Bitmap(uint16_t id, uint32_t width, uint32_t height,
                         const std::vector<uint8_t>& pixels) {
  // Unlike the fill overload, this one checks the encoding and throws with the bitmap id when it
  // fails.
  std::optional<std::vector<uint8_t>> bytes = varrok::EncodeBitmap(width, height, pixels, {});
  if (!bytes) throw std::runtime_error("bitmap " + std::to_string(id) + " does not encode");
  Resource(varrok::kTagBitmap, id, std::move(*bytes));
}

// The animation header, sprite list and shapes all share the animation's id. Each script takes the
// next id from nextScriptId_, a counter shared across animations, so scripts of two animations
// never share an id.
void PageBuilder::Animation(uint16_t id, const AnimationDef& animation) {
  varrok::AniResource ani;
  ani.placement = animation.placement;
  ani.clip = animation.clip;
  ani.spriteField = id;
  Resource(varrok::kTagAnimation, id, varrok::EncodeAni(ani));
  varrok::SpriteList sprites;
  sprites.shapeListId = id;
  for (const std::vector<varrok::AnimOp>& script : animation.scripts) {
    const uint16_t scriptId = nextScriptId_++;
    sprites.scriptIds.push_back(scriptId);
    Resource(varrok::kTagScript, scriptId, *varrok::EncodeAnimScript(script));
  }
  Resource(varrok::kTagSprites, id, *varrok::EncodeSpriteList(sprites));
  Resource(varrok::kTagShapes, id, *varrok::EncodeShapes(animation.shapes));
}

namespace op {
namespace {

// One opcode byte followed by the value as two big-endian bytes; With32 does the same with four.
varrok::AnimOp With16(varrok::AnimOpcode code, uint16_t value) {
  port::ByteWriter w;
  w.U16BE(value);
  return {static_cast<uint8_t>(code), w.Take()};
}

varrok::AnimOp With32(varrok::AnimOpcode code, uint32_t value) {
  port::ByteWriter w;
  w.U32BE(value);
  return {static_cast<uint8_t>(code), w.Take()};
}

}  // namespace

varrok::AnimOp Message(uint16_t value) {
  return With16(varrok::AnimOpcode::Broadcast, value);
}
varrok::AnimOp Delay60(uint16_t sixtieths) {
  return With16(varrok::AnimOpcode::DelaySixtieths, sixtieths);
}
varrok::AnimOp At(int16_t x, int16_t y) {
  port::ByteWriter w;
  w.S16BE(x);
  w.S16BE(y);
  return {static_cast<uint8_t>(varrok::AnimOpcode::Position), w.Take()};
}
varrok::AnimOp Show() {
  return {static_cast<uint8_t>(varrok::AnimOpcode::Show), {}};
}
varrok::AnimOp Shape(uint16_t number) {
  return With16(varrok::AnimOpcode::SelectShape, number);
}
varrok::AnimOp WaitFrame(uint32_t frame) {
  return With32(varrok::AnimOpcode::WaitFrame, frame);
}
varrok::AnimOp Sound(uint16_t soundId) {
  return With16(varrok::AnimOpcode::StartSound, soundId);
}
varrok::AnimOp WaitSound(uint16_t soundId) {
  return With16(varrok::AnimOpcode::WaitSound, soundId);
}
varrok::AnimOp StopSound(uint16_t soundId) {
  return With16(varrok::AnimOpcode::StopSound, soundId);
}
varrok::AnimOp Rate(uint16_t framesPerSecond) {
  return With16(varrok::AnimOpcode::DelayRate, framesPerSecond);
}
varrok::AnimOp Hold(uint32_t steps) {
  return With32(varrok::AnimOpcode::Hold, steps);
}

}  // namespace op

// An item list is written only when withItemList_ is set, and page code only when some was
// assembled. Returns nullptr if either fails to encode, or if the file cannot be written or
// reopened. Every call writes the same page.vrk and replaces archive_, which destroys the archive
// an earlier call returned.
varrok::Archive* PageBuilder::Build() {
  varrok::ArchiveWriter writer;
  if (withItemList_) {
    std::optional<std::vector<uint8_t>> items =
        varrok::EncodeItemList(std::vector<varrok::ItemRecord>(records_.begin(), records_.end()));
    if (!items) return nullptr;
    writer.Add(varrok::kTagItemList, pageId_, std::move(*items));
  }
  if (!code_.code.empty()) {
    std::optional<varrok::PageCode> packed = bk::PackPageCode(code_);
    std::optional<std::vector<uint8_t>> bytes =
        packed ? varrok::EncodePageCode(*packed) : std::nullopt;
    if (!bytes) return nullptr;
    writer.Add(varrok::kTagPageCode, pageId_, std::move(*bytes));
  }
  for (auto& [type, id, data] : resources_)
    writer.Add(type, id, data);
  const std::string path = (dir_ / "page.vrk").string();
  archive_ = std::make_unique<varrok::Archive>();
  if (!writer.WriteFile(path) || !archive_->Open(path)) return nullptr;
  return archive_.get();
}

namespace {

// A movie clock without pictures, with the player's rules for the clock.
class FakeMovie : public bk::MoviePlayback {
 public:
  // Keeps a reference to the host's switch list, so that list must outlive the movie.
  FakeMovie(const Host::Movie& movie, std::vector<std::pair<int, bool>>& switches)
      : movie_(movie), switches_(switches) {}
  double Clock() const override { return clock_; }
  void SetClock(double clock) override { clock_ = clock; }
  uint32_t TimeScale() const override { return movie_.timeScale; }
  uint32_t Duration() const override { return movie_.duration; }
  bool Playing() const override { return playing_; }
  void SetPlaying(bool playing) override { playing_ = playing; }
  // The clock counts time-scale units. With timeScale 600, half a second adds 300; at duration
  // 1000 a clock of 900 becomes 1200. A looping movie then wraps to 200, and any other movie stops
  // at 1000.
  void Advance(double seconds) override {
    if (!playing_) return;
    clock_ += movie_.timeScale * seconds;
    if (clock_ < movie_.duration) return;
    if (movie_.loop) {
      clock_ = std::fmod(clock_, movie_.duration);
    } else {
      playing_ = false;
      clock_ = movie_.duration;
    }
  }
  void SetTrackEnabled(int track, bool enabled) override { switches_.emplace_back(track, enabled); }
  const std::string& SoundtrackPath() const override { return movie_.soundtrack; }
  std::optional<bk::MoviePicture> CurrentPicture() override { return std::nullopt; }

 private:
  Host::Movie movie_;
  std::vector<std::pair<int, bool>>& switches_;
  double clock_ = 0;
  bool playing_ = false;
};

}  // namespace

// Every lambda captures this, so the Host must outlive any engine holding these callbacks. Sound
// ids come from nextSound and rise by one per started sound. A sound's start time is kept only
// when clock is set.
bk::BookHost Host::Callbacks() {
  bk::BookHost callbacks;
  callbacks.log = [this](const std::string& line) { log.push_back(line); };
  callbacks.openArchive = [this](const std::string& path) -> varrok::Archive* {
    auto it = archives.find(path);
    return it == archives.end() ? nullptr : it->second;
  };
  callbacks.notify = [this](const bk::NotifyEvent& n) { notifications.push_back(n); };
  callbacks.playArchiveSound = [this](varrok::Archive*, uint16_t id) {
    soundsStarted.push_back(id);
    playing.push_back(nextSound);
    if (clock) soundStarts[nextSound] = clock->Now();
    return nextSound++;
  };
  // A sound counts as playing while it is still in playing and either no length is set, no start
  // was recorded, or less than soundLengthMs has passed since its start.
  callbacks.isSoundPlaying = [this](int32_t sound) {
    if (std::find(playing.begin(), playing.end(), sound) == playing.end()) return false;
    auto start = soundStarts.find(sound);
    return soundLengthMs == 0 || start == soundStarts.end() ||
           clock->Now() - start->second < soundLengthMs;
  };
  callbacks.stopSound = [this](int32_t sound) { std::erase(playing, sound); };
  callbacks.pauseSound = [this](int32_t sound, bool pause) { pauses.emplace_back(sound, pause); };
  // Returns -1 for a sound with no recorded start and 0 until soundLatencyMs has passed. After
  // that it is (elapsed − latency + 1) ms in seconds: with latency 50 and 150 ms elapsed, that is
  // 0.101.
  callbacks.soundPosition = [this](int32_t sound) -> double {
    auto start = soundStarts.find(sound);
    if (start == soundStarts.end()) return -1;
    const uint32_t elapsed = clock->Now() - start->second;
    return elapsed < soundLatencyMs ? 0.0 : (elapsed - soundLatencyMs + 1) / 1000.0;
  };
  callbacks.playSoundFile = [this](const std::string& path) {
    soundFilesStarted.push_back(path);
    playing.push_back(nextSound);
    if (clock) soundStarts[nextSound] = clock->Now();
    return nextSound++;
  };
  callbacks.openMovie = [this](varrok::Archive*,
                               uint16_t id) -> std::unique_ptr<bk::MoviePlayback> {
    moviesOpened.push_back(id);
    auto it = movies.find(id);
    if (it == movies.end()) return nullptr;
    return std::make_unique<FakeMovie>(it->second, trackSwitches);
  };
  return callbacks;
}

// The host's clock is set to the engine before anything can play a sound. Seeding the engine's
// random source with 1 makes each run draw the same values.
Book::Book(PageBuilder& page, std::array<int32_t, 3> loadParams) : engine(host.Callbacks()) {
  host.clock = &engine;
  engine.Random().Seed(1);
  engine.Variables().Variable("trace") = bk::Value::FromText("");
  // Pages built without an item list load without items; their tests look at what follows.
  (void)engine.LoadPage(page.Build(), page.PageId(), loadParams[0], loadParams[1], loadParams[2]);
}

// Advances the engine by ms from its own current time, not from a fixed start.
void Book::Advance(uint32_t ms) {
  engine.Tick(engine.Now() + ms);
}

bk::Item& Book::Named(std::string_view name) {
  bk::Item* item = engine.Registry().FindItemByName(name);
  if (!item) throw std::runtime_error("no item " + std::string(name));
  return *item;
}

// A missing variable gives the empty string, so it reads the same as a variable holding empty
// text.
std::string Book::Global(std::string_view name) {
  return engine.Variables().VariableExists(name)
             ? bk::ValueToText(engine.Variables().Variable(name), engine.Script())
             : std::string();
}

}  // namespace book_test
