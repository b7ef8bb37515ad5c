// The sprite batch's GLES 3 backend: WebGL2 in the page (Emscripten's GLES 3) and GLES 3
// natively (EGL, see engine/native). The same code runs in both.
#pragma once

#include <functional>

#include "render/gpu.h"

namespace ztr {

class GlesBackend : public GpuBackend {
public:
    // acquireContext makes a GLES 3 context current (creating it the first time) and answers
    // whether there is one. It is asked at every create().
    explicit GlesBackend(std::function<bool()> acquireContext);
    ~GlesBackend() override;

    void create() override;
    bool created() const override { return program_ != 0; }
    void drop() override;
    void uploadAtlas(const Bitmap& atlas) override;
    void uploadDynamic(const Bitmap& canvas) override;
    void uploadPicture(const Bitmap& picture) override;
    void uploadCamera(const float cM[6]) override;
    void uploadRecords(const float* records, size_t count) override;
    void setBlend(int mode, const BlendModeDef* custom, int previousMode) override;
    void clear() override;
    void drawRecords(size_t first, size_t count, bool plain) override;

    // The anisotropy level textures get (0: none, the extension is missing or unreliable).
    float anisotropy() const { return anisotropy_; }

    // Frees every GPU object (context alive). The destructor does it too.
    void destroy();

private:
    void upload(unsigned texture, unsigned unit, const Bitmap& bitmap, bool mipmaps = true);

    std::function<bool()> acquire_;
    // Two programs over one vertex shader: every mode and shape, and atlas frames alone. A
    // software rasteriser runs a fragment shader's every branch per pixel, so frames of plain
    // sprites draw several times faster without the shapes' code.
    unsigned program_ = 0, plainProgram_ = 0, vao_ = 0, elements_ = 0;
    unsigned records_ = 0;  // the record texture, unit 3
    unsigned atlas_ = 0, dynamic_ = 0, picture_ = 0;
    int camera_ = -1, plainCamera_ = -1;
    unsigned used_ = 0;  // the program in use
    float anisotropy_ = 0;  // 0: extension missing
};

}  // namespace ztr
