/*
 * Moves an item by simple physics each tick. Event 252 writes the scripted velocity, acceleration
 * and bounds into the item named by _vmName, or into itself. Event 251 writes its own motion back
 * to the globals. Update keeps a fractional position, resyncs it when the rect was moved from
 * outside, caps the time step and clamps the position to the bounds. It dispatches a contact event
 * on first reaching a bound and a pulse event at random intervals.
 */
#include "book/kinds/vector_motion_item.h"

#include <algorithm>
#include <cmath>

#include "book/engine.h"
#include "book/script_dispatch.h"
#include "formats/page_resources.h"

namespace bk {
namespace {

constexpr uint16_t kEventConfigure = 252;
constexpr uint16_t kEventReadBack = 251;
constexpr uint16_t kEventContact = 248;
constexpr uint16_t kEventPulse = 4;
// A long pause (a slow tick, a dragged window) must not throw the object across the screen.
constexpr double kMaxStepSeconds = 0.1;

// Keeps v within [low, max(low, high)]; true when it had to be moved.
bool Clamp(double& v, double low, double high) {
  // For example, low 10 and high 5 gives the range [10, 10].
  high = std::max(low, high);
  if (v < low) {
    v = low;
    return true;
  }
  if (v > high) {
    v = high;
    return true;
  }
  return false;
}

// Script values may hold any number; the object keeps to a range that rounds safely.
constexpr double kPositionLimit = 1e9;

double Sane(double v, int32_t fallback) {
  // A NaN or infinite value falls back to the current rect coordinate; finite values are clamped
  // to plus or minus 1e9.
  return std::isfinite(v) ? std::clamp(v, -kPositionLimit, kPositionLimit) : fallback;
}

// Halves away from zero.
int32_t RoundToInt(double v) {
  return static_cast<int32_t>(std::round(v));
}

}  // namespace

VectorMotionItem::VectorMotionItem(Engine& owner, Page* fromPage, Rect itemRect)
    : Item(owner, fromPage, itemRect, varrok::kItemVectorMotion) {
}

void VectorMotionItem::OnEvent(uint16_t eventNumber) {
  if (eventNumber == kEventConfigure) {
    // If _vmName does not name a VectorMotionItem, the item configures itself.
    auto* target = dynamic_cast<VectorMotionItem*>(
        engine->Registry().ItemFromValue(engine->Variables().Variable("_vmName")));
    if (!target) target = this;
    const Value& bound = engine->Variables().Variable("_vmBound");
    // Bounds apply only when _vmBound holds a string or a rect; any other type turns bounding off.
    target->bounded = bound.type == ValueType::String || bound.type == ValueType::Rect;
    target->bounds = ToRect(bound);
    target->velocity = {ToNumber(engine->Variables().Variable("_vmVx")),
                        ToNumber(engine->Variables().Variable("_vmVy"))};
    target->acceleration = {ToNumber(engine->Variables().Variable("_vmAx")),
                            ToNumber(engine->Variables().Variable("_vmAy"))};
    // The position is resynced to the rect, and atBound is cleared, so the next contact sends
    // event 248 again.
    target->position = {static_cast<double>(target->rect.left),
                        static_cast<double>(target->rect.top)};
    target->atBound = false;
  } else if (eventNumber == kEventReadBack) {
    // Read-back always writes this item's own motion, not that of the _vmName target.
    engine->Variables().Variable("_vmVx") = Value::FromNumber(velocity.x);
    engine->Variables().Variable("_vmVy") = Value::FromNumber(velocity.y);
    engine->Variables().Variable("_vmAx") = Value::FromNumber(acceleration.x);
    engine->Variables().Variable("_vmAy") = Value::FromNumber(acceleration.y);
  }
}

void VectorMotionItem::Update() {
  if (!IsEnabled() || !(loaded || loadPhase == kPhaseExplicit)) return;
  // Timing mode 0 stops the motion; a later non-zero mode restarts it from the current rect.
  if (timingMode == 0) {
    running = false;
    return;
  }
  const uint32_t now = engine->Now();
  // The first running tick only sets the start point and does not move. The first pulse comes
  // timingParam1 ms later, or 1 ms when that is 0.
  if (!running) {
    running = true;
    position = {static_cast<double>(rect.left), static_cast<double>(rect.top)};
    lastStep = now;
    nextPulse = now + (timingParam1 != 0 ? timingParam1 : 1);
    return;
  }
  // Moved by something else (a script, a drag, its leader): go on from where it is now.
  if (rect.left != RoundToInt(position.x) || rect.top != RoundToInt(position.y)) {
    position = {static_cast<double>(rect.left), static_cast<double>(rect.top)};
  }
  // Unsigned subtraction stays correct across clock wrap. A 500 ms gap moves as if only 100 ms had
  // passed.
  const double dt = std::min(kMaxStepSeconds, (now - lastStep) / 1000.0);
  lastStep = now;
  if (dt > 0) {
    // This is a constant-acceleration step; for example, v 100, a 0 and dt 0.05 move the item 5
    // pixels.
    position.x += velocity.x * dt + 0.5 * acceleration.x * dt * dt;
    position.y += velocity.y * dt + 0.5 * acceleration.y * dt * dt;
    velocity.x += acceleration.x * dt;
    velocity.y += acceleration.y * dt;
    bool contact = false;
    if (bounded) {
      // The right limit is bounds.right minus the width, so the whole rect stays inside. For
      // example, bounds 0 to 640 and width 40 allow x from 0 to 600.
      if (Clamp(position.x, bounds.left, static_cast<double>(bounds.right) - Width())) {
        velocity.x = 0;
        contact = true;
      }
      if (Clamp(position.y, bounds.top, static_cast<double>(bounds.bottom) - Height())) {
        velocity.y = 0;
        contact = true;
      }
    }
    position = {Sane(position.x, rect.left), Sane(position.y, rect.top)};
    MoveTo(RoundToInt(position.x), RoundToInt(position.y));
    if (!contact) {
      atBound = false;
    } else if (!atBound) {
      atBound = true;
      bk::Dispatch(this, kEventContact, 0, 0);
      // The contact handler may have destroyed the item or set its timing mode to 0, so the pulse
      // is skipped.
      if (dead || timingMode == 0) return;
    }
  }
  if (ClockReached(now, nextPulse)) {
    // The params may come in either order; a random pause of 0 becomes 1 ms.
    uint32_t pause = engine->Random().Range(std::min(timingParam1, timingParam2),
                                            std::max(timingParam1, timingParam2));
    nextPulse = now + (pause != 0 ? pause : 1);
    bk::Dispatch(this, kEventPulse, 0, 0);
  }
}

std::unique_ptr<Item> VectorMotionItem::Clone() const {
  return std::make_unique<VectorMotionItem>(*engine, page, rect);
}

}  // namespace bk
