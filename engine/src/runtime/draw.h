// Drawing: the retained frame (layers, backgrounds, the tint, the overlay's flash and effect)
// and the step's phases that decide what needs redrawing (background scroll, tint, flash).
#pragma once

#include <cstddef>

#include "runtime/world.h"

namespace ztr {

class SpriteBatch;

// Draws the World into a renderer, remembering what it last told it about the camera.
class Drawer {
public:
    // The renderer drawn with; null draws nothing (headless runs).
    void setBatch(SpriteBatch* batch) { batch_ = batch; }
    SpriteBatch* batch() const { return batch_; }
    // The frame of the last step: the overlay, then the layers when any changed. False when a
    // full flash holds the frame (nothing below it was drawn).
    bool frame(World& w);
    // Forget the camera (a new start).
    void resetCamera() { cameraKnown_ = false; }
    // Frames the renderer has rendered (tests: what a step redrew).
    size_t renders() const { return renders_; }

private:
    void drawLayer(World& w, Layer& layer);
    void drawBackground(World& w, Layer* layer, bool closing);

    SpriteBatch* batch_ = nullptr;
    double lastCX_ = 0, lastCY_ = 0, lastA_ = 0, lastS_ = 0;
    bool cameraKnown_ = false;
    size_t renders_ = 0;
};

// The step's background phase: a scrolling, uncovered or turning background marks its layer.
void scrollBackground(World& w);
// The step's tint and flash phases: each moves toward its target.
void stepTint(World& w);
void stepFlash(World& w);

}  // namespace ztr
