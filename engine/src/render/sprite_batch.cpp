#include "render/sprite_batch.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "base/dmath.h"
#include "port/page_port.h"

namespace ztr {

namespace {
// Non-negative remainder: scroll shifts run negative.
int64_t posMod(int64_t a, int64_t m) {
    int64_t r = a % m;
    return r < 0 ? r + m : r;
}
}  // namespace

SpriteBatch::SpriteBatch(GpuBackend& gpu, PagePort& port) : gpu_(gpu), port_(port) {}

void SpriteBatch::setAtlas(std::shared_ptr<const Bitmap> atlas, std::vector<uint16_t> uv) {
    atlas_ = std::move(atlas);
    uv_ = std::move(uv);
}

void SpriteBatch::addSpr(SpriteFrames& sprite) {
    // Frame 0 is a real frame: only a missing first frame keeps a sprite out.
    if (!sprite.frames.empty() && sprite.frames[0] != SpriteFrames::kNoFrame)
        registered_.push_back(&sprite);
}

std::vector<SpriteBatch::Offset> SpriteBatch::scrollOffsets(int64_t w, int64_t h, int j, int k) {
    std::vector<Offset> out;
    if (w <= 0 || h <= 0 || (j == 0 && k == 0)) return out;
    int64_t l = -int64_t{j}, d = -int64_t{k};
    while (out.size() < kMaxScrollFrames && (posMod(l, w) != 0 || posMod(d, h) != 0)) {
        out.push_back({posMod(l, w), posMod(d, h)});
        l -= j;
        d -= k;
    }
    return out;
}

void SpriteBatch::textureMap() {
    frames_.insert(frames_.end(), uv_.begin(), uv_.end());
    frames_.resize(frames_.size() / 4 * 4);  // a torn last entry is no frame
    uv_.clear();
    uv_.shrink_to_fit();
    for (SpriteFrames* s : registered_) {
        if (s->frames.size() != 1 || (s->j == 0 && s->k == 0)) continue;
        uint32_t base[4];
        if (!frameRect(s->frames[0], base) || base[2] == 0 || base[3] == 0) continue;
        for (const Offset& o : scrollOffsets(base[2], base[3], s->j, s->k)) {
            s->frames.push_back(static_cast<int32_t>(frames_.size() / 4));
            frames_.push_back(static_cast<uint32_t>(base[0] + o.x));
            frames_.push_back(static_cast<uint32_t>(base[1] + o.y));
            frames_.push_back(base[2]);
            frames_.push_back(base[3]);
        }
    }
    registered_.clear();
}

void SpriteBatch::init() {
    const float identity[6] = {1, 0, 0, 1, 0, 0};
    std::copy(identity, identity + 6, cM_);
    dC_ = true;
    // A new UvTable means a new game: its frame ids start at 0 again. Without one (the same
    // game started again) the table stays as it is.
    if (!uv_.empty()) frames_.clear();
    textureMap();
    if (records_.empty()) records_.assign(L * kFloats, 0.0f);
    count_ = drawn_ = 0;
    runs_.clear();
    current_ = -1;
    if (!gpu_.created()) {
        gpu_.create();
        mode_ = 0;
        lost_ = false;
        uploadedPicture_ = -1;
    }
    framePicture_ = listPicture_ = -1;
    if (atlas_) gpu_.uploadAtlas(*atlas_);
}

bool initOrReport(SpriteBatch& batch, PagePort& port) {
    try {
        batch.init();
        return true;
    } catch (const std::exception& e) {
        port.consoleError(e.what());
        port.alertMessage(kMsgRenderInitFailed);
        return false;
    }
}

void SpriteBatch::setCameraCentre(double x, double y) {
    const float fx = static_cast<float>(x), fy = static_cast<float>(y);
    if (fx == cM_[4] && fy == cM_[5]) return;
    cM_[4] = fx;
    cM_[5] = fy;
    dC_ = true;
}

void SpriteBatch::setCameraTransform(double sx, double sy, double angleDeg) {
    if (angleDeg == 0) {
        cM_[0] = static_cast<float>(sx);
        cM_[1] = 0;
        cM_[2] = 0;
        cM_[3] = static_cast<float>(sy);
    } else {
        const double c = dm::cosDeg(angleDeg), s = dm::sinDeg(angleDeg);
        cM_[0] = static_cast<float>(c * sx);
        cM_[1] = static_cast<float>(s * sx);
        cM_[2] = static_cast<float>(-s * sy);
        cM_[3] = static_cast<float>(c * sy);
    }
    dC_ = true;
}

float* SpriteBatch::next() {
    if (count_ >= L || records_.empty()) return nullptr;  // surplus dropped silently
    return &records_[count_++ * kFloats];
}

bool SpriteBatch::frameRect(int frame, uint32_t out[4]) const {
    if (frame < 0 || static_cast<size_t>(frame) >= frames_.size() / 4) return false;
    std::copy(&frames_[frame * 4], &frames_[frame * 4] + 4, out);
    return true;
}

namespace {
void put(float* r, double a, double b, double c, double d) {
    r[0] = static_cast<float>(a);
    r[1] = static_cast<float>(b);
    r[2] = static_cast<float>(c);
    r[3] = static_cast<float>(d);
}
}  // namespace

void SpriteBatch::drawSprite(int frame, double x, double y, double ox, double oy, double sx,
                             double sy, double angle, double opacity, double r, double g,
                             double b, int tint) {
    uint32_t f[4];
    if (!frameRect(frame, f)) return;  // a missing frame draws nothing
    float* rec = next();
    if (!rec) return;
    put(rec, f[0], f[1], f[2], f[3]);
    put(rec + 4, x, y, ox, oy);
    put(rec + 8, sx, sy, angle, (GUI ? 1 : 0) + 2 * (tint ? 1 : 0));
    put(rec + 12, r, g, b, opacity);
}

void SpriteBatch::drawSpriteRegion(int frame, double dx, double dy, double w, double h,
                                   double x, double y, double ox, double oy, double sx,
                                   double sy, double angle, double opacity, double r,
                                   double g, double b, int tint) {
    uint32_t f[4];
    if (!frameRect(frame, f)) return;
    float* rec = next();
    if (!rec) return;
    put(rec, f[0] + dx, f[1] + dy, w, h);
    put(rec + 4, x, y, ox, oy);
    put(rec + 8, sx, sy, angle, (GUI ? 1 : 0) + 2 * (tint ? 1 : 0));
    put(rec + 12, r, g, b, opacity);
}

void SpriteBatch::drawShape(int shape, double x, double y, double ox, double oy, double w,
                            double h, double angle, double opacity, double r, double g,
                            double b, double p1, double p2, double p3) {
    if (shape > -1 || shape < -7) return;  // not one of the seven shapes
    float* rec = next();
    if (!rec) return;
    put(rec, shape, p1, p2, p3);
    put(rec + 4, x, y, ox, oy);
    put(rec + 8, w, h, angle, GUI ? 1 : 0);
    put(rec + 12, r, g, b, opacity);
}

void SpriteBatch::drawDynamicSpr(double srcX, double srcY, double w, double h, double x,
                                 double y, double ox, double oy, double sx, double sy,
                                 double angle, double opacity, double r, double g, double b) {
    float* rec = next();
    if (!rec) return;
    put(rec, srcX, srcY, w, h);
    put(rec + 4, x, y, ox, oy);
    put(rec + 8, sx, sy, angle, (GUI ? 1 : 0) + 4);
    put(rec + 12, r, g, b, opacity);
}

void SpriteBatch::setPictures(std::vector<std::shared_ptr<const Bitmap>> pictures) {
    pictures_ = std::move(pictures);
    framePicture_ = listPicture_ = uploadedPicture_ = -1;
}

void SpriteBatch::drawPicture(int id, double x, double y, double ox, double oy, double sx,
                              double sy, double angle, double opacity, double r, double g,
                              double b) {
    if (id < 0 || static_cast<size_t>(id) >= pictures_.size() || !pictures_[id]) return;
    float* rec = next();
    if (!rec) return;
    framePicture_ = id;
    put(rec, 0, 0, pictures_[id]->width, pictures_[id]->height);
    put(rec + 4, x, y, ox, oy);
    put(rec + 8, sx, sy, angle, (GUI ? 1 : 0) + 6);
    put(rec + 12, r, g, b, opacity);
}

void SpriteBatch::setBlend(int mode) {
    if (current_ >= 0) {
        if (runs_[current_].mode == mode) return;
        if (runs_[current_].first == count_) {
            // The current run is still empty: fall back into the run before it when that has
            // this mode, else just change the empty run.
            if (current_ > 0 && runs_[current_ - 1].mode == mode) {
                runs_.pop_back();
                --current_;
            } else {
                runs_[current_].mode = mode;
            }
            return;
        }
    }
    runs_.push_back({mode, count_});
    current_ = static_cast<int>(runs_.size()) - 1;
}

void SpriteBatch::beginFrame() {
    dO_ = true;
    runs_.clear();
    current_ = -1;
    framePicture_ = -1;
    // Normally render already zeroed it; while the context is lost it does not, and the
    // records of many frames must not pile up.
    count_ = 0;
}

void SpriteBatch::applyBlend(int mode) {
    const BlendModeDef* def = nullptr;
    if (mode >= 10) {
        auto it = custom_.find(mode);
        if (it == custom_.end()) return;  // unknown: the previous state stays
        def = &it->second;
    } else if (mode < 0 || mode > 3) {
        return;  // 4..9 are not defined
    }
    gpu_.setBlend(mode, def, mode_);
    mode_ = mode;
}

void SpriteBatch::render() {
    drawCalls_ = 0;
    if (lost_ || !gpu_.created()) return;
    if (dC_ || reupload_) {
        gpu_.uploadCamera(cM_);
        dC_ = false;
    }
    if (dO_) {
        drawn_ = count_;
        gpu_.uploadRecords(records_.data(), drawn_);
        count_ = 0;
        dO_ = false;
        listPicture_ = framePicture_;
    } else if (reupload_) {
        gpu_.uploadRecords(records_.data(), drawn_);
    }
    reupload_ = false;
    if (listPicture_ >= 0 && listPicture_ != uploadedPicture_) {
        gpu_.uploadPicture(*pictures_[listPicture_]);
        uploadedPicture_ = listPicture_;
    }

    // Records before the first run use mode 0.
    size_t r = 0;
    const int firstMode = !runs_.empty() && runs_[0].first == 0 ? runs_[0].mode : 0;
    if (!runs_.empty() && runs_[0].first == 0) r = 1;
    if (firstMode != mode_) applyBlend(firstMode);
    gpu_.clear();

    size_t start = 0;
    for (;;) {
        const size_t end = r < runs_.size() ? std::min(runs_[r].first, drawn_) : drawn_;
        if (end > start) {
            drawSegment(start, end);
            start = end;
        }
        if (r >= runs_.size()) break;
        applyBlend(runs_[r].mode);
        ++r;
    }
}

namespace {

// An atlas frame record (mode 0: neither a shape nor another texture) drawn at least at its
// own size, so every pixel shows the level-0 texel under it: the plain program reads exactly that.
bool plainRecord(const float* r) { return r[0] >= 0 && r[11] < 2 && std::fabs(r[8]) >= 1 && std::fabs(r[9]) >= 1; }

// Plain stretches shorter than this are drawn with their neighbours by the full program: a
// program switch costs more than a few records' fragments.
constexpr size_t kPlainStretch = 32;

}  // namespace

void SpriteBatch::drawSegment(size_t start, size_t end) {
    // Records keep their order: the segment is cut into stretches drawn one after the other,
    // long plain stretches (or a segment that is plain throughout) by the plain program.
    const auto plainEnd = [&](size_t i) {
        while (i < end && plainRecord(record(i))) ++i;
        return i;
    };
    size_t from = start;
    while (from < end) {
        size_t to = plainEnd(from);
        const bool plain = to > from && (to - from >= kPlainStretch || (from == start && to == end));
        if (!plain) {
            // Everything up to the next long plain stretch, short plain ones included.
            to = std::max(to, from + 1);
            while (to < end) {
                if (!plainRecord(record(to))) {
                    ++to;
                    continue;
                }
                const size_t run = plainEnd(to);
                if (run - to >= kPlainStretch) break;
                to = run;
            }
        }
        gpu_.drawRecords(from, to - from, plain);
        ++drawCalls_;
        from = to;
    }
}

void SpriteBatch::loadDynamicTexture(const Bitmap& canvas) {
    if (lost_ || !gpu_.created()) return;
    gpu_.uploadDynamic(canvas);
}

void SpriteBatch::free() {
    if (!lost_ && gpu_.created()) gpu_.clear();
    dC_ = false;
    dO_ = false;
}

void SpriteBatch::contextCreationError(std::string_view status) {
    port_.consoleError(std::string("WebGL context creation error: ") + std::string(status));
}

void SpriteBatch::contextLost(std::string_view status) {
    if (lost_) return;
    lost_ = true;
    gpu_.drop();
    port_.consoleError(std::string("WebGL context lost: ") + std::string(status));
    port_.alertMessage(kMsgRenderCrashed);
}

void SpriteBatch::contextRestored() {
    if (!lost_) return;
    try {
        gpu_.create();
    } catch (const std::exception& e) {
        // Still unusable: stay lost, say why.
        port_.consoleError(e.what());
        return;
    }
    lost_ = false;
    mode_ = 0;
    uploadedPicture_ = -1;  // the new context's picture texture is empty
    if (atlas_) gpu_.uploadAtlas(*atlas_);
    reupload_ = true;
}

}  // namespace ztr
