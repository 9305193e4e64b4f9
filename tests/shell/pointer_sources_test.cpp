// Gamepads and touch screens as the game's pointer: the glide of the pointer, and SDL's virtual
// joystick and synthetic touch events through the game's event source.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "shell/event_source.h"
#include "shell/game_window.h"
#include "shell/pointer_glide.h"
#include "support/temp_dir.h"

namespace port {
namespace {

// One frame at 60 Hz, the time step of every glide advance below.
constexpr double kFrame = 1.0 / 60;

// Seconds of full tilt to the right until the pointer has moved `distance` pixels.
double SecondsToCross(int32_t distance, bool vertical) {
  // Full tilt advances one frame at a time and sums whole-pixel steps. The ten-second cap makes a
  // glide that never gets there return about 10 instead of looping forever.
  PointerGlide glide;
  vertical ? glide.SetStick(0, 1) : glide.SetStick(1, 0);
  int32_t moved = 0;
  double seconds = 0;
  while (moved < distance && seconds < 10) {
    PixelStep step = glide.Advance(kFrame);
    moved += vertical ? step.dy : step.dx;
    seconds += kFrame;
  }
  return seconds;
}

TEST(PointerGlide, FullTiltCrossesTheCanvasInAboutASecond) {
  // The wide limits allow for frame rounding. The shorter 480-pixel trip down must be faster than
  // the trip across, yet not under 0.6 s.
  double across = SecondsToCross(640, false);
  double down = SecondsToCross(480, true);
  EXPECT_GT(across, 0.85);
  EXPECT_LT(across, 1.2);
  EXPECT_LT(down, across);
  EXPECT_GT(down, 0.6);
}

TEST(PointerGlide, SinglePixelsAreReachable) {
  struct Case {
    const char* name;
    float tilt;
    bool moves;
  };
  // Tilt is negative so any movement shows as moved < 0. At 0.19 inside the dead zone nothing
  // moves in 120 frames; from 0.25 the pointer creeps.
  for (const Case& c :
       {Case{"resting stick", 0.0f, false}, Case{"inside the dead zone", 0.19f, false},
        Case{"just past the dead zone", 0.25f, true},
        Case{"a quarter past the dead zone", 0.4f, true}}) {
    PointerGlide glide;
    glide.SetStick(-c.tilt, 0);
    int32_t moved = 0;
    for (int frame = 0; frame < 120; ++frame) {
      PixelStep step = glide.Advance(kFrame);
      // A slow stick may move at most one pixel per frame, so every pixel can be landed on.
      EXPECT_GE(step.dx, -1) << c.name << ": skips pixels at frame " << frame;
      EXPECT_EQ(step.dy, 0) << c.name;
      moved += step.dx;
    }
    EXPECT_EQ(moved < 0, c.moves) << c.name << " moved " << moved;
  }

  // A d-pad tap is one pixel; a held d-pad glides after a pause.
  PointerGlide pad;
  pad.SetPad(1, 0);
  // The first SetPad nudges one pixel at once, even with zero elapsed time; then 0.1 s passes with
  // no movement, the pause before gliding starts.
  PixelStep tap = pad.Advance(0);
  EXPECT_EQ(tap.dx, 1);
  EXPECT_EQ(tap.dy, 0);
  EXPECT_EQ(pad.Advance(0.1).dx, 0);
  pad.SetPad(1, 0);  // still held: no second nudge
  int32_t held = 0;
  for (int frame = 0; frame < 60; ++frame)
    held += pad.Advance(kFrame).dx;
  // Sixty frames of holding, one second, must glide well past a tap's single pixel.
  EXPECT_GT(held, 100) << "a held d-pad glides";
  pad.SetPad(0, 0);
  EXPECT_EQ(pad.Advance(kFrame).dx, 0);
  EXPECT_FALSE(pad.Active());
  // After release a new direction nudges again at once, here one pixel up.
  pad.SetPad(0, -1);
  EXPECT_EQ(pad.Advance(0).dy, -1);
}

// SDL with its offscreen video driver, so that events flow.
class SdlVideo : public testing::Test {
 protected:
  void SetUp() override {
    UseOffscreenVideo();
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_GAMECONTROLLER), 0)
        << SDL_GetError();
  }
  void TearDown() override { SDL_Quit(); }

  // Polls until nothing is left, the clock moving one frame per poll that finds nothing.
  std::vector<SDL_Event> Drain(int frames = 1) {
    std::vector<SDL_Event> events;
    for (int frame = 0; frame < frames; ++frame) {
      SDL_Event event;
      while (source.Poll(event))
        events.push_back(event);
      // The clock moves 16 ms per frame, and only once the queue is empty, so Drain(5) spans 80 ms
      // of glide.
      nowMs += 16;
    }
    return events;
  }

  uint64_t nowMs = 1000;
  // The source reads time only through nowMs, so time passes only inside Drain and the glide
  // distances are repeatable.
  SdlEventSource source{[this] { return nowMs; }};
};

// Motion is dropped by default so that button and key checks ignore the pointer's glide.
std::vector<uint32_t> Types(const std::vector<SDL_Event>& events, bool withMotion = false) {
  std::vector<uint32_t> types;
  for (const SDL_Event& e : events) {
    if (withMotion || e.type != SDL_MOUSEMOTION) types.push_back(e.type);
  }
  return types;
}

// The pointer returned aims into the vector and lives only as long as that vector.
const SDL_Event* Last(const std::vector<SDL_Event>& events, uint32_t type) {
  for (auto it = events.rbegin(); it != events.rend(); ++it) {
    if (it->type == type) return &*it;
  }
  return nullptr;
}

TEST_F(SdlVideo, GamepadMovesThePointerAndClicks) {
  int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                        SDL_CONTROLLER_BUTTON_MAX, 0);
  ASSERT_GE(index, 0) << SDL_GetError();
  ASSERT_TRUE(SDL_IsGameController(index));
  SDL_Joystick* stick = SDL_JoystickOpen(index);
  ASSERT_NE(stick, nullptr);
  // Attaching the controller must produce no pointer or key events.
  EXPECT_TRUE(Drain().empty()) << "connecting is not input";

  // Full tilt right from the middle: the right edge in about half a second.
  SDL_JoystickSetVirtualAxis(stick, SDL_CONTROLLER_AXIS_LEFTX, 32767);
  // Frames are counted until a motion reaches x 639, the last column of the 640-wide canvas; 20 to
  // 50 frames is roughly 0.3 to 0.8 s.
  int framesToEdge = 0;
  for (; framesToEdge < 120; ++framesToEdge) {
    auto events = Drain();
    const SDL_Event* motion = Last(events, SDL_MOUSEMOTION);
    if (motion && motion->motion.x == 639) break;
  }
  EXPECT_GT(framesToEdge, 20);
  EXPECT_LT(framesToEdge, 50);
  SDL_JoystickSetVirtualAxis(stick, SDL_CONTROLLER_AXIS_LEFTX, 0);
  // This drain takes any last glide, so the five frames that follow see only a resting stick.
  Drain();
  EXPECT_TRUE(Drain(5).empty()) << "a resting stick does not move the pointer";

  // D-pad up: one pixel.
  SDL_JoystickSetVirtualButton(stick, SDL_CONTROLLER_BUTTON_DPAD_UP, SDL_PRESSED);
  auto nudge = Drain();
  SDL_JoystickSetVirtualButton(stick, SDL_CONTROLLER_BUTTON_DPAD_UP, SDL_RELEASED);
  Drain();
  // From (639, 240), d-pad up nudges to y 239 and produces one motion and nothing else.
  ASSERT_EQ(Types(nudge, true), std::vector<uint32_t>{SDL_MOUSEMOTION});
  EXPECT_EQ(nudge[0].motion.x, 639);
  EXPECT_EQ(nudge[0].motion.y, 239);

  struct Press {
    SDL_GameControllerButton button;
    uint32_t down;
    uint32_t up;
  };
  // A gives a left click, X a right click, both at the pointer (639, 239); B gives Escape.
  // MouseButtons is non-zero only while a mouse button is held.
  for (const Press& p : {Press{SDL_CONTROLLER_BUTTON_A, SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP},
                         Press{SDL_CONTROLLER_BUTTON_X, SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP},
                         Press{SDL_CONTROLLER_BUTTON_B, SDL_KEYDOWN, SDL_KEYUP}}) {
    SDL_JoystickSetVirtualButton(stick, p.button, SDL_PRESSED);
    auto down = Drain();
    EXPECT_EQ(source.MouseButtons() != 0, p.down == SDL_MOUSEBUTTONDOWN) << p.button;
    SDL_JoystickSetVirtualButton(stick, p.button, SDL_RELEASED);
    auto up = Drain();
    ASSERT_EQ(Types(down), std::vector<uint32_t>{p.down}) << p.button;
    ASSERT_EQ(Types(up), std::vector<uint32_t>{p.up}) << p.button;
    if (p.down == SDL_KEYDOWN) {
      EXPECT_EQ(down[0].key.keysym.sym, SDLK_ESCAPE);
    } else {
      EXPECT_EQ(down[0].button.button,
                p.button == SDL_CONTROLLER_BUTTON_A ? SDL_BUTTON_LEFT : SDL_BUTTON_RIGHT);
      EXPECT_EQ(down[0].button.x, 639);
      EXPECT_EQ(down[0].button.y, 239);
    }
  }

  // Unplugged while A is held: the button is let go; plugged in again, it works again.
  SDL_JoystickSetVirtualButton(stick, SDL_CONTROLLER_BUTTON_A, SDL_PRESSED);
  Drain();
  SDL_JoystickClose(stick);
  ASSERT_EQ(SDL_JoystickDetachVirtual(index), 0);
  // Detaching with A held must release the button, leaving MouseButtons at zero.
  EXPECT_EQ(Types(Drain()), std::vector<uint32_t>{SDL_MOUSEBUTTONUP});
  EXPECT_EQ(source.MouseButtons(), 0u);

  // The index is taken afresh because the reattached controller may get a different one.
  index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                    SDL_CONTROLLER_BUTTON_MAX, 0);
  stick = SDL_JoystickOpen(index);
  Drain();
  SDL_JoystickSetVirtualButton(stick, SDL_CONTROLLER_BUTTON_A, SDL_PRESSED);
  EXPECT_EQ(Types(Drain()), std::vector<uint32_t>{SDL_MOUSEBUTTONDOWN});
  SDL_JoystickClose(stick);
  SDL_JoystickDetachVirtual(index);
}

// Each finger event uses touch 1 and finger 7 by default; x and y are shares of the window size,
// from 0 to 1.
SDL_Event FingerEvent(uint32_t type, uint32_t window, float x, float y) {
  SDL_Event event{};
  event.type = type;
  event.tfinger.touchId = 1;
  event.tfinger.fingerId = 7;
  event.tfinger.windowID = window;
  event.tfinger.x = x;
  event.tfinger.y = y;
  event.tfinger.pressure = 1;
  return event;
}

TEST(Touch, TapIsALeftClickAtTheCanvasPointUnderTheFinger) {
  struct Case {
    const char* scaling;
    float x, y;  // in the 1000 x 600 window, as shares of its size
    int32_t canvasX, canvasY;
  };
  // Fit: 800 x 600 from x 100. Integer: 640 x 480 from (180, 60).
  const Case cases[] = {
      {"fit", 0.5f, 0.5f, 320, 240},      {"fit", 0.15f, 1.0f / 6, 40, 80},
      {"fit", 0.05f, 0.5f, 0, 240},       {"integer", 0.5f, 0.5f, 320, 240},
      {"integer", 0.3f, 0.55f, 120, 270}, {"integer", 0.99f, 0.99f, 639, 479},
  };
  for (const Case& c : cases) {
    testing_support::TempDir user;
    WindowRequest request;
    request.title = "touch";
    request.displayMode = 3;
    request.softwareRenderer = true;
    request.settings = ParseIni(std::string("[Display]\nscaling=") + c.scaling + "\n");
    UseOffscreenVideo();
    GameWindow window;
    ASSERT_TRUE(window.Open(request));
    SDL_Window* sdlWindow = SDL_GetWindowFromID(1);
    ASSERT_NE(sdlWindow, nullptr);
    // A fixed 1000 × 600 window makes the shares above map to known pixels.
    SDL_SetWindowSize(sdlWindow, 1000, 600);
    SdlEventSource source;
    SDL_Event event;
    // Drains the events from opening and resizing, so only the tap is counted.
    while (source.Poll(event)) {
    }
    const uint32_t id = SDL_GetWindowID(sdlWindow);
    SDL_PushEvent(std::vector<SDL_Event>{FingerEvent(SDL_FINGERDOWN, id, c.x, c.y)}.data());
    SDL_PushEvent(std::vector<SDL_Event>{FingerEvent(SDL_FINGERUP, id, c.x, c.y)}.data());
    std::vector<SDL_Event> events;
    while (source.Poll(event))
      events.push_back(event);
    ASSERT_EQ(Types(events), (std::vector<uint32_t>{SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}))
        << c.scaling;
    const SDL_Event* down = Last(events, SDL_MOUSEBUTTONDOWN);
    ASSERT_NE(down, nullptr);
    EXPECT_EQ(down->button.button, SDL_BUTTON_LEFT);
    EXPECT_EQ(down->button.x, c.canvasX) << c.scaling << " " << c.x;
    EXPECT_EQ(down->button.y, c.canvasY) << c.scaling << " " << c.y;
  }
}

// Each finger-down and finger-up first moves the pointer, then presses or releases; 0.25 maps to
// (160, 120), so the canvas is 640 × 480.
TEST(Touch, DragIsADragAndASecondFingerIsIgnored) {
  UseOffscreenVideo();
  WindowRequest request;
  request.title = "touch";
  request.displayMode = 3;
  request.softwareRenderer = true;
  GameWindow window;
  ASSERT_TRUE(window.Open(request));
  const uint32_t id = SDL_GetWindowID(SDL_GetWindowFromID(1));
  SdlEventSource source;
  SDL_Event event;
  while (source.Poll(event)) {
  }
  SDL_Event second = FingerEvent(SDL_FINGERDOWN, id, 0.9f, 0.9f);
  // A second finger id pressed while finger 7 is down must produce nothing.
  second.tfinger.fingerId = 8;
  for (SDL_Event e : {FingerEvent(SDL_FINGERDOWN, id, 0.25f, 0.25f), second,
                      FingerEvent(SDL_FINGERMOTION, id, 0.5f, 0.25f),
                      FingerEvent(SDL_FINGERUP, id, 0.5f, 0.5f)}) {
    SDL_PushEvent(&e);
  }
  // SDL's own mouse events made from the touch are not seen twice.
  SDL_Event fromTouch{};
  fromTouch.type = SDL_MOUSEBUTTONDOWN;
  fromTouch.button.which = SDL_TOUCH_MOUSEID;
  fromTouch.button.button = SDL_BUTTON_LEFT;
  // SDL marks mouse events it makes from touch with SDL_TOUCH_MOUSEID; the source drops them, so
  // the tap is not clicked twice.
  SDL_PushEvent(&fromTouch);
  std::vector<SDL_Event> events;
  while (source.Poll(event))
    events.push_back(event);
  ASSERT_EQ(Types(events, true),
            (std::vector<uint32_t>{SDL_MOUSEMOTION, SDL_MOUSEBUTTONDOWN, SDL_MOUSEMOTION,
                                   SDL_MOUSEMOTION, SDL_MOUSEBUTTONUP}));
  EXPECT_EQ(events[0].motion.x, 160);
  EXPECT_EQ(events[0].motion.y, 120);
  EXPECT_EQ(events[2].motion.x, 320);
  EXPECT_EQ(events[2].motion.y, 120);
  EXPECT_EQ(events[2].motion.state, SDL_BUTTON_LMASK) << "moving with the button held";
  EXPECT_EQ(events[4].button.x, 320);
  EXPECT_EQ(events[4].button.y, 240);
}

}  // namespace
}  // namespace port
