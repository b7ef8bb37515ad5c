// The graphics side of the sprite batch, behind one small interface: the GLES 3 backend
// (gles_backend.h) drives WebGL2 in the page and GLES 3 natively; tests can record calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace ztr {

// A failure to set up drawing: no context, a shader that does not compile, a program that does
// not link. The text is shown to nobody but the console; the player sees message 90.
struct RenderError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// An RGBA picture with straight (not premultiplied) alpha, rows from the top.
struct Bitmap {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;  // width * height * 4 bytes
};

// A game's own blend mode (document key `_v.b`), numbered from 10. Factors and equations are
// the graphics interface's numeric constants, as the document stores them.
struct BlendModeDef {
    uint32_t cs = 1, cd = 0x0303;  // colour source / destination factor
    uint32_t as = 1, ad = 0x0303;  // alpha source / destination factor
    uint32_t cf = 0x8006, af = 0x8006;  // colour / alpha equation (FUNC_ADD)
    bool hasColour = false;  // constant blend colour given
    float colour[4] = {0, 0, 0, 0};
};

class GpuBackend {
public:
    virtual ~GpuBackend() = default;

    // Builds the whole GPU state (context, programs, quad indices, record texture, the other textures) from
    // nothing; used at the first init and after a lost context came back. Throws RenderError.
    virtual void create() = 0;
    virtual bool created() const = 0;
    // Forgets every GPU object without touching the (lost) context.
    virtual void drop() = 0;

    virtual void uploadAtlas(const Bitmap& atlas) = 0;  // unit 0, with mipmaps
    virtual void uploadDynamic(const Bitmap& canvas) = 0;  // unit 1, with mipmaps
    // Unit 2, the picture texture: one whole engine-made picture, no mipmaps (drawn at scale 1).
    virtual void uploadPicture(const Bitmap& /*picture*/) {}
    virtual void uploadCamera(const float cM[6]) = 0;
    virtual void uploadRecords(const float* records, size_t count) = 0;  // 16 floats each
    // Sets the blend state for a built-in mode 0..3 or a custom mode (custom != nullptr).
    // previousMode is the mode the state was set to before (equations reset on leaving 10+).
    virtual void setBlend(int mode, const BlendModeDef* custom, int previousMode) = 0;
    virtual void clear() = 0;  // transparent black
    // One draw of `count` uploaded records from `first`, a quad each. `plain`: every record drawn
    // is an atlas frame (mode 0), so the backend may use its program without the shapes and
    // other textures.
    virtual void drawRecords(size_t first, size_t count, bool plain) = 0;
};

}  // namespace ztr
