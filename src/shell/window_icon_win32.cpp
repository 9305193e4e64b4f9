#include "shell/window_icon.h"

#include <windows.h>

#include <SDL.h>

#include <algorithm>
#include <cstdint>

#include "base/print.h"

namespace port {

SDL_Surface* CreateWindowIconSurface() {
  // The system's icon size, so Windows does not scale a picture it could have had sharp.
  const int size = std::max(GetSystemMetrics(SM_CXICON), 32);
  HICON icon = static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1),
                                             IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
  if (icon == nullptr) {
    Print("window icon: resource not loaded (error %lu)\n",
          static_cast<unsigned long>(GetLastError()));
    return nullptr;
  }
  ICONINFO info{};
  SDL_Surface* surface = nullptr;
  bool converted = false;
  if (GetIconInfo(icon, &info) && info.hbmColor != nullptr) {
    surface = SDL_CreateRGBSurfaceWithFormat(0, size, size, 32, SDL_PIXELFORMAT_ARGB8888);
    if (surface != nullptr && surface->pitch == size * 4) {
      // Top-down rows of 32-bit pixels: in memory blue, green, red, alpha, which is SDL's
      // ARGB8888 on a little-endian machine.
      BITMAPINFO header{};
      header.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
      header.bmiHeader.biWidth = size;
      header.bmiHeader.biHeight = -size;
      header.bmiHeader.biPlanes = 1;
      header.bmiHeader.biBitCount = 32;
      header.bmiHeader.biCompression = BI_RGB;
      HDC screen = GetDC(nullptr);
      const int rows = GetDIBits(screen, info.hbmColor, 0, static_cast<UINT>(size), surface->pixels,
                                 &header, DIB_RGB_COLORS);
      ReleaseDC(nullptr, screen);
      converted = rows == size;
    }
    if (!converted && surface != nullptr) {
      SDL_FreeSurface(surface);
      surface = nullptr;
    }
  }
  if (info.hbmColor != nullptr) DeleteObject(info.hbmColor);
  if (info.hbmMask != nullptr) DeleteObject(info.hbmMask);
  DestroyIcon(icon);
  Print("window icon: %s (%dx%d)\n", converted ? "ready" : "not converted", size, size);
  return surface;
}

}  // namespace port
