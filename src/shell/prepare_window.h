#pragma once

#include <string_view>

struct SDL_Renderer;

namespace port {

// Width in pixels of the progress bar's filling: done * 476 / total, 0 when total is 0.
int ProgressBarWidth(int done, int total);

// Draws the first-run progress: a dark background, the bar's outline and its filling.
void DrawPreparationProgress(SDL_Renderer* renderer, int done, int total);

// The first-run preparation of dataDir's movies and sounds into outDir behind a small window
// that shows the progress. Events are drained and ignored, so closing the window does not stop
// the preparation; without a display it runs without a window. The result is not reported:
// the game starts with whatever was prepared.
void PrepareWithProgressWindow(std::string_view dataDir, std::string_view outDir);

}  // namespace port
