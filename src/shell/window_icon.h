#pragma once

struct SDL_Surface;

namespace port {

// The window icon, drawn from a picture built into the program (an open book). The caller
// owns the surface; none when SDL cannot make one.
SDL_Surface* CreateWindowIconSurface();

}  // namespace port
