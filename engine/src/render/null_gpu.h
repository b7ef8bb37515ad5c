// A GpuBackend that takes every call and draws nothing: what the engine's own share of a frame
// costs (benchmarks, headless runs).
#pragma once

#include "render/gpu.h"

namespace ztr {

struct NullGpu : GpuBackend {
    bool made = false;
    void create() override { made = true; }
    bool created() const override { return made; }
    void drop() override { made = false; }
    void uploadAtlas(const Bitmap&) override {}
    void uploadDynamic(const Bitmap&) override {}
    void uploadCamera(const float*) override {}
    void uploadRecords(const float*, size_t) override {}
    void setBlend(int, const BlendModeDef*, int) override {}
    void clear() override {}
    void drawRecords(size_t, size_t, bool) override {}
};

}  // namespace ztr
