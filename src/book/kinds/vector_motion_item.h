#pragma once

#include <cstdint>

#include "book/item.h"

namespace bk {

// A moving object (type 4000): while enabled and its timing mode is not 0 it moves by its
// velocity and acceleration every tick, stays inside its bounds (event 248 when it reaches
// them) and sends itself event 4 at random intervals between its timing params. Scripts
// configure it through the globals "_vmName", "_vmBound", "_vmVx", "_vmVy", "_vmAx" and
// "_vmAy" with event 252 and read its motion back with event 251.
class VectorMotionItem : public Item {
 public:
  VectorMotionItem(Engine& owner, Page* fromPage, Rect itemRect);

  std::unique_ptr<Item> Clone() const override;

  void Update() override;
  void OnEvent(uint16_t eventNumber) override;

  struct Vector {
    double x = 0;
    double y = 0;
  };
  Vector position;
  Vector velocity;      // pixels per second
  Vector acceleration;  // pixels per second squared
  Rect bounds;
  bool bounded = false;
  bool running = false;
  bool atBound = false;
  uint32_t lastStep = 0;
  uint32_t nextPulse = 0;
};

}  // namespace bk
