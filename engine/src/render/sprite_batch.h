// SpriteBatch: everything on the game canvas is one list of 16-float records, a quad each, drawn
// with one draw per blend run. Objects append records during a frame; the Runner sets
// the camera and calls render. The record array is allocated once at init and kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string_view>
#include <vector>

#include "render/gpu.h"

namespace ztr {

class PagePort;

// What the batch needs of a prepared sprite to add its scroll frames: the per-frame scroll
// (j, k) and the frame ids (kNoFrame where a frame has no picture). The loader fills it; the
// batch appends the generated frame ids in textureMap.
struct SpriteFrames {
    static constexpr int32_t kNoFrame = INT32_MIN;
    int j = 0;
    int k = 0;
    std::vector<int32_t> frames;
};

class SpriteBatch {
public:
    // Records per frame: a full barrage (65,536 bullets) and as many records again for the rest.
    static constexpr size_t L = 2 * 65536;
    static constexpr size_t kFloats = 16;  // floats per record
    // Scroll frames one sprite may add; a longer period is cut short (a scroll of (1, 1) on a
    // 4093 by 4091 picture would need 16.7 million frames).
    static constexpr size_t kMaxScrollFrames = 4096;

    SpriteBatch(GpuBackend& gpu, PagePort& port);

    // Where the scroll frames of a w by h frame with scroll (j, k) start inside it, one entry
    // per generated frame (at most kMaxScrollFrames): the shift after 1, 2, ... frames,
    // (-j, -k) each, with non-negative remainders, until it returns to a whole frame.
    struct Offset {
        int64_t x, y;
    };
    static std::vector<Offset> scrollOffsets(int64_t w, int64_t h, int j, int k);

    // --- set-up ---------------------------------------------------------------------------
    // The decoded atlas and UvTable, kept until init (the atlas is kept for good: a restored
    // context needs it again).
    void setAtlas(std::shared_ptr<const Bitmap> atlas, std::vector<uint16_t> uv);
    // The game's own blend modes by mode number (10 and above).
    void setBlendModes(std::map<int, BlendModeDef> modes) { custom_ = std::move(modes); }
    // Registers a sprite for scroll frames; it must outlive the next textureMap call.
    void addSpr(SpriteFrames& sprite);
    // Appends the UvTable and the scroll frames to the frame table; forgets the registered
    // sprites and the pending UvTable.
    void textureMap();
    // Camera to identity, frame table, records, counts, GPU state. Throws RenderError.
    void init();
    // Whole pictures the engine made (gradient backgrounds), drawn from the picture texture
    // with drawPicture; picture n is the nth of the list. Kept for a restored context.
    void setPictures(std::vector<std::shared_ptr<const Bitmap>> pictures);

    // --- camera -------------------------------------------------------------------------
    void setCameraCentre(double x, double y);  // vC
    void setCameraTransform(double sx, double sy, double angleDeg);  // vT

    // --- records ------------------------------------------------------------------------
    void drawSprite(int frame, double x, double y, double ox, double oy, double sx = 1,
                    double sy = 1, double angle = 0, double opacity = 1, double r = 1,
                    double g = 1, double b = 1, int tint = 0);  // $S
    void drawSpriteRegion(int frame, double dx, double dy, double w, double h, double x,
                          double y, double ox, double oy, double sx = 1, double sy = 1,
                          double angle = 0, double opacity = 1, double r = 1, double g = 1,
                          double b = 1, int tint = 0);  // $E
    void drawShape(int shape, double x, double y, double ox, double oy, double w, double h,
                   double angle, double opacity, double r, double g, double b, double p1 = 1,
                   double p2 = 1, double p3 = 1);  // $R
    void drawDynamicSpr(double srcX, double srcY, double w, double h, double x, double y,
                        double ox, double oy, double sx = 1, double sy = 1, double angle = 0,
                        double opacity = 1, double r = 1, double g = 1, double b = 1);
    // A record of picture `id` (one of setPictures). The picture texture holds one picture
    // at a time: it is uploaded at render when the frame shows another picture than the one
    // it holds; a frame that draws two different pictures shows the last one for both.
    void drawPicture(int id, double x, double y, double ox, double oy, double sx = 1,
                     double sy = 1, double angle = 0, double opacity = 1, double r = 1,
                     double g = 1, double b = 1);
    void setBlend(int mode);  // BM
    void beginFrame();  // updO
    void render();
    void loadDynamicTexture(const Bitmap& canvas);  // lDT
    void free();

    // --- page events --------------------------------------------------------------------
    void contextCreationError(std::string_view status);
    void contextLost(std::string_view status);
    void contextRestored();

    // --- state, read by the Runner and tests --------------------------------------------
    bool GUI = false;  // records placed in screen pixels while set
    struct Run {
        int mode;
        size_t first;
        bool operator==(const Run&) const = default;
    };
    const std::vector<Run>& runs() const { return runs_; }
    size_t instanceCount() const { return count_; }
    size_t drawnCount() const { return drawn_; }
    int currentMode() const { return mode_; }
    const float* cM() const { return cM_; }
    bool cameraDirty() const { return dC_; }
    bool listDirty() const { return dO_; }
    bool lost() const { return lost_; }
    const std::vector<uint32_t>& frameTable() const { return frames_; }
    const float* record(size_t i) const { return &records_[i * kFloats]; }
    size_t drawCallsLastRender() const { return drawCalls_; }
    int uploadedPicture() const { return uploadedPicture_; }  // -1: none

private:
    float* next();
    void applyBlend(int mode);
    // Draws records [start, end) of one blend run.
    void drawSegment(size_t start, size_t end);
    bool frameRect(int frame, uint32_t out[4]) const;

    GpuBackend& gpu_;
    PagePort& port_;
    std::shared_ptr<const Bitmap> atlas_;
    std::vector<uint16_t> uv_;
    std::map<int, BlendModeDef> custom_;
    std::vector<SpriteFrames*> registered_;
    std::vector<std::shared_ptr<const Bitmap>> pictures_;
    int framePicture_ = -1;     // picture the records being written show
    int listPicture_ = -1;      // picture the uploaded list shows
    int uploadedPicture_ = -1;  // picture the texture holds
    std::vector<uint32_t> frames_;
    std::vector<float> records_;
    size_t count_ = 0;
    size_t drawn_ = 0;
    std::vector<Run> runs_;
    int current_ = -1;  // index into runs_
    int mode_ = 0;  // mode the GPU blend state is set to
    size_t drawCalls_ = 0;
    float cM_[6] = {1, 0, 0, 1, 0, 0};
    bool dC_ = false;
    bool dO_ = false;
    bool lost_ = false;
    bool reupload_ = false;  // a restored context needs the last list and camera again
};

// Initialises the batch; on failure logs the error text and shows message 90 through the port.
// Returns whether the batch can draw.
bool initOrReport(SpriteBatch& batch, PagePort& port);

}  // namespace ztr
