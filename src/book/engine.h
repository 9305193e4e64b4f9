#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "script/script_host.h"
#include "script/value.h"

namespace varrok {
class Archive;
}
namespace qtshim {
class MoviePlayer;
}

namespace bk {

class Item;

// A notification from the book to its host (kinds and values are the book's own numbers).
struct NotifyEvent {
  int32_t kind = 0;
  std::array<int32_t, 4> values{};
  std::string text;
};

// The services the host gives the engine, in their fixed order. Any of them may be empty; an
// operation that needs an empty one does nothing and answers its none value.
struct BookHost {
  std::function<varrok::Archive*(const std::string& path)> openArchive;                 // 0
  std::function<std::string(const std::string& fileName)> resolveScriptFile;            // 1
  std::function<int32_t(varrok::Archive* archive, uint16_t soundId)> playArchiveSound;  // 2
  std::function<int32_t(const std::string& path)> playSoundFile;                        // 3
  std::function<void(int32_t sound)> stopSound;                                         // 4
  std::function<void(int32_t sound, bool pause)> pauseSound;                            // 5
  std::function<bool(int32_t sound)> isSoundPlaying;                                    // 6
  std::function<double(int32_t sound)> soundPosition;                                   // 7
  std::function<std::unique_ptr<qtshim::MoviePlayer>(varrok::Archive* archive, uint16_t movieId)>
      openMovie;                                         // 8
  std::function<void(const NotifyEvent& event)> notify;  // 9
  std::function<void(const std::string& text)> log;      // 10
};

// The book engine. So far it holds what the script interpreter runs against: the global
// variables, the random generator, the clock, the event stack and the log. Item and page
// built-ins are answered "not handled" until the engine has items and pages.
class Engine : public ScriptHost {
 public:
  // Builds an empty engine whose generator is seeded from a non-deterministic source.
  explicit Engine(BookHost host);
  ~Engine() override = default;
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // Global variables, keyed by lower-case name. Reading a missing one creates the integer 0.
  Value& Variable(std::string_view name) override;
  bool VariableExists(std::string_view name) const override;
  void EraseVariable(std::string_view name) override;
  const std::map<std::string, Value, std::less<>>& Variables() const { return variables_; }

  // The item-aware text form: an item reference becomes its item's name (empty when gone).
  std::string ValueToText(const Value& v) const;
  Rect RectOf(const Value& v) const;

  // Reseeds the generator, for tools, tests and replays that need repeatable draws.
  void Seed(uint32_t seed) { random_.seed(seed); }
  std::mt19937& Random() { return random_; }
  int32_t RandomBetween(int32_t a, int32_t b) override;

  uint32_t Now() const override { return now_; }

  // The full path of a data file the book names: the host's resolve-script-file service, or
  // the name itself when the host has none.
  std::string ResolveScriptFile(const std::string& fileName) const;

  // Sends a line to the host's log callback (nothing when it has none).
  void Log(std::string_view text) override;

  // The events being dispatched, innermost last.
  struct EventRecord {
    Item* item = nullptr;
    uint16_t event = 0;
  };
  void PushEvent(Item* item, uint16_t event) { eventStack_.push_back({item, event}); }
  void PopEvent() { eventStack_.pop_back(); }
  const std::vector<EventRecord>& EventStack() const { return eventStack_; }

  // Limits the work of each outermost script run (0, the default, for none). Only tools and
  // fuzzers set one; the game runs scripts unbounded.
  void SetScriptStepBudget(uint64_t units) { stepBudget_ = units; }
  uint64_t StepBudget() const override { return stepBudget_; }

  std::optional<ItemFacts> FindItem(const Value& v) const override;
  std::optional<ItemFacts> SelfFacts(const Item* self) const override;
  const CodeModule* PageCode() const override;
  std::shared_ptr<BKXObject> CreateExtension(int32_t type) override;
  HookResult GeneralCommand(int32_t number, Item* self, std::span<const Value> args,
                            Value& result) override;
  HookResult ItemCommand(int32_t number, Item* self, std::span<const Value> args,
                         Value& result) override;
  void NotifyCommand(int32_t number, Item* self, std::span<const Value> args) override;

 private:
  BookHost host_;
  uint32_t now_ = 0;
  std::mt19937 random_;
  std::map<std::string, Value, std::less<>> variables_;
  std::vector<EventRecord> eventStack_;
  uint64_t stepBudget_ = 0;
};

}  // namespace bk
