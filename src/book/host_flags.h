#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "base/menu_commands.h"

namespace bk {

// LastMovieEnd before any movie item has finished.
inline constexpr uint32_t kNoMovieEnd = 0xFFFFFFFF;

// The flags the host reads and sets around the book: whether mouse input goes to the items (and
// the text the page gave when it switched input off), the busy cursor, the fade on a page
// change, the hold on phase 2, whether dragged items are drawn, the menu commands the book
// disabled and when a movie last finished. The engine and its scripts set the rest.
class HostFlags {
 public:
  [[nodiscard]] bool InputEnabled() const { return inputEnabled_; }
  const std::string& InputText() const { return inputText_; }
  void SetInputEnabled(bool on) { SetInput(on, {}); }
  // On clears the text; off keeps the one given.
  void SetInput(bool on, std::string text) {
    inputEnabled_ = on;
    inputText_ = on ? std::string() : std::move(text);
  }

  [[nodiscard]] bool Busy() const { return busy_; }
  [[nodiscard]] bool PageFade() const { return pageFade_; }
  void SetPageFade(bool on) { pageFade_ = on; }
  // While held, phase 2 does not start.
  [[nodiscard]] bool Hold() const { return hold_; }
  void SetHold(bool on) { hold_ = on; }
  [[nodiscard]] bool HideDragged() const { return hideDragged_; }
  void SetHideDragged(bool on) { hideDragged_ = on; }

  // An entry of the disabled-commands table is present and true.
  [[nodiscard]] bool CommandDisabled(int32_t commandId) const {
    auto it = disabledCommands_.find(commandId);
    return it != disabledCommands_.end() && it->second;
  }

  uint32_t LastMovieEnd() const { return lastMovieEnd_; }
  void RecordMovieEnd(uint32_t now) { lastMovieEnd_ = now; }

 private:
  // Only scripts set these.
  friend class EngineScriptHost;
  void SetBusy(bool on) { busy_ = on; }
  void SetCommandDisabled(int32_t commandId, bool disabled) {
    disabledCommands_[commandId] = disabled;
  }

  bool inputEnabled_ = true;
  std::string inputText_;
  bool busy_ = false;
  bool pageFade_ = true;
  bool hold_ = false;
  bool hideDragged_ = false;
  std::map<int32_t, bool> disabledCommands_{{port::menu::kGoToReplay, true}};
  uint32_t lastMovieEnd_ = kNoMovieEnd;
};

}  // namespace bk
