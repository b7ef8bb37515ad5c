/*
 * Draws sprites with OpenGL ES 3, reading their records from a float texture instead of a vertex
 * buffer. create builds two programs from one fragment shader, a fixed index buffer and four
 * textures, and has to run before the rest. A batch is then uploadRecords, setBlend and
 * drawRecords over a range of those records. `used_` remembers which program is current, and the
 * calls that switch programs must keep it true.
 */
#include "render/gles_backend.h"

#include <GLES3/gl3.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "render/sprite_batch.h"
#include "render/sprite_shaders.h"  // generated from shaders/*.glsl at build time

#ifndef GL_TEXTURE_MAX_ANISOTROPY_EXT
#define GL_TEXTURE_MAX_ANISOTROPY_EXT 0x84FE
#define GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT 0x84FF
#endif

namespace ztr {

namespace {

GLuint compile(GLenum kind, const char* source) {
    GLuint s = glCreateShader(kind);
    glShaderSource(s, 1, &source, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        GLint len = 0;
        glGetShaderiv(s, GL_INFO_LOG_LENGTH, &len);
        std::string log(std::max(len, 1), '\0');
        glGetShaderInfoLog(s, len, nullptr, log.data());
        glDeleteShader(s);
        throw RenderError(log.c_str());
    }
    return s;
}

bool hasExtension(const char* name) {
    GLint n = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &n);
    for (GLint i = 0; i < n; ++i) {
        const char* e = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, i));
        // WebGL names it without the GL_ prefix.
        if (e && (std::strcmp(e, name) == 0 || (std::strncmp(e, "GL_", 3) == 0 && std::strcmp(e + 3, name) == 0)))
            return true;
    }
    return false;
}

// The record texture: 2048 texels a row (the least maximum texture size WebGL2 allows), four
// texels per record, rows enough for the batch's whole list.
constexpr size_t kTexelsPerRecord = SpriteBatch::kFloats / 4;
constexpr GLsizei kRecordRow = 2048;
constexpr GLsizei kRecordRows = static_cast<GLsizei>(SpriteBatch::L * kTexelsPerRecord / kRecordRow);
// Units 0 to 2 hold the atlas, the dynamic canvas and the picture.
constexpr GLenum kRecordUnit = 3;
// kRecordRows rounds down, so with a remainder the last records would have no texels.
static_assert(SpriteBatch::L * kTexelsPerRecord % kRecordRow == 0, "whole rows of records");

// Links the sprite vertex shader with `fragment`. Throws RenderError with the log.
GLuint link(const char* fragment) {
    GLuint vs = compile(GL_VERTEX_SHADER, kSpriteVertexShader);
    GLuint fs;
    try {
        fs = compile(GL_FRAGMENT_SHADER, fragment);
    } catch (...) {
        glDeleteShader(vs);
        throw;
    }
    GLuint prog = glCreateProgram();
    glAttachShader(prog, vs);
    glAttachShader(prog, fs);
    glLinkProgram(prog);
    // A shader marked for deletion lives on while it is attached, so it goes away with the
    // program.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(prog, GL_LINK_STATUS, &ok);
    if (!ok) {
        GLint len = 0;
        glGetProgramiv(prog, GL_INFO_LOG_LENGTH, &len);
        std::string log(std::max(len, 1), '\0');
        glGetProgramInfoLog(prog, len, nullptr, log.data());
        glDeleteProgram(prog);
        throw RenderError(log.c_str());
    }
    return prog;
}

}  // namespace

GlesBackend::GlesBackend(std::function<bool()> acquireContext) : acquire_(std::move(acquireContext)) {}

GlesBackend::~GlesBackend() {
    if (created()) destroy();
}

void GlesBackend::create() {
    // Old names are forgotten, not deleted: in a new context they would mean nothing, or some
    // other object.
    drop();
    if (!acquire_ || !acquire_()) throw RenderError("Failed to get WebGL context");

    glClearColor(0, 0, 0, 0);
    glEnable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);

    program_ = link(kSpriteFragmentShader);
    try {
        // The same fragment shader with PLAIN_SPRITES defined after its version line.
        std::string plain = kSpriteFragmentShader;
        // The version line has to stay first in the source, so the define goes after its newline.
        plain.insert(plain.find('\n') + 1, "#define PLAIN_SPRITES 1\n");
        plainProgram_ = link(plain.c_str());
    } catch (...) {
        glDeleteProgram(program_);
        program_ = 0;
        throw;
    }
    camera_ = glGetUniformLocation(program_, "cam");
    plainCamera_ = glGetUniformLocation(plainProgram_, "cam");
    // Uniforms belong to the program in use, so each program is made current before its samplers
    // are set; program_ then stays in use for the uniform calls further down.
    glUseProgram(plainProgram_);
    glUniform1i(glGetUniformLocation(plainProgram_, "atlas"), 0);
    glUniform1i(glGetUniformLocation(plainProgram_, "recs"), kRecordUnit);
    glUseProgram(program_);
    used_ = program_;

    glGenVertexArrays(1, &vao_);
    // The vertex array remembers the element buffer, so it is bound first and drawRecords needs no
    // binding of its own.
    glBindVertexArray(vao_);
    // Two triangles per record, vertex numbers 4r + corner, in the order a strip of the
    // corners 0 1 2 3 would draw them (so pixels do not move).
    std::vector<GLuint> quads(SpriteBatch::L * 6);
    // Record 1 gets the vertices 4 5 6 and 6 5 7.
    for (GLuint r = 0; r < SpriteBatch::L; ++r) {
        const GLuint v = r * 4, at = r * 6;
        quads[at] = v, quads[at + 1] = v + 1, quads[at + 2] = v + 2;
        quads[at + 3] = v + 2, quads[at + 4] = v + 1, quads[at + 5] = v + 3;
    }
    glGenBuffers(1, &elements_);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, elements_);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, quads.size() * sizeof(GLuint), quads.data(), GL_STATIC_DRAW);

    glUniform1i(glGetUniformLocation(program_, "recs"), kRecordUnit);
    glUniform1i(glGetUniformLocation(program_, "atlas"), 0);
    glUniform1i(glGetUniformLocation(program_, "dyn"), 1);
    glUniform1i(glGetUniformLocation(program_, "pic"), 2);
    // Settled before the uploads below, which read it. The reset keeps a value from an earlier
    // context out of one that lacks the extension.
    anisotropy_ = 0;
    if (hasExtension("EXT_texture_filter_anisotropic")) {
        GLfloat most = 0;
        glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &most);
        anisotropy_ = std::min(16.0f, most);
    }
    // Mesa's llvmpipe (22.x) mixes neighbouring texels under anisotropic filtering even while
    // magnifying, and not the same way twice: frames come out smeared. Without it the picture
    // is exact. Drop this when llvmpipe's anisotropic path honours the magnification filter.
    const GLubyte* renderer = glGetString(GL_RENDERER);
    if (renderer && std::strstr(reinterpret_cast<const char*>(renderer), "llvmpipe")) anisotropy_ = 0;
    glGenTextures(1, &atlas_);
    glGenTextures(1, &dynamic_);
    upload(dynamic_, 1, Bitmap{1, 1, {0, 0, 0, 0}});  // empty until the page uploads one
    glGenTextures(1, &picture_);
    upload(picture_, 2, Bitmap{1, 1, {0, 0, 0, 0}}, false);  // empty until a picture is drawn

    glGenTextures(1, &records_);
    glActiveTexture(GL_TEXTURE0 + kRecordUnit);
    glBindTexture(GL_TEXTURE_2D, records_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, kRecordRow, kRecordRows, 0, GL_RGBA, GL_FLOAT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);  // float texels: never filtered
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    // Maps each point to itself, so both programs have a usable camera before the first real one
    // arrives.
    float identity[6] = {1, 0, 0, 1, 0, 0};
    uploadCamera(identity);
}

void GlesBackend::drop() {
    program_ = plainProgram_ = used_ = vao_ = elements_ = records_ = atlas_ = dynamic_ = picture_ = 0;
    // A location of -1 is silently ignored by the glUniform calls, while 0 could be a real one.
    camera_ = plainCamera_ = -1;
}

void GlesBackend::destroy() {
    glDeleteTextures(1, &atlas_);
    glDeleteTextures(1, &dynamic_);
    glDeleteTextures(1, &picture_);
    glDeleteTextures(1, &records_);
    glDeleteBuffers(1, &elements_);
    glDeleteVertexArrays(1, &vao_);
    glDeleteProgram(program_);
    glDeleteProgram(plainProgram_);
    drop();
}

// Replaces the whole image, so the size may change from call to call, and leaves the texture bound
// to `unit`, where the samplers look for it.
void GlesBackend::upload(unsigned texture, unsigned unit, const Bitmap& bitmap, bool mipmaps) {
    // Premultiplied here so both builds store the same bytes (WebGL's unpack flag has no
    // GLES counterpart).
    std::vector<uint8_t> px(bitmap.rgba.size());
    for (size_t i = 0; i + 3 < px.size(); i += 4) {
        const unsigned a = bitmap.rgba[i + 3];
        // Adding 127 rounds to the nearest value: 201 at alpha 128 is 25728, and with 127 added,
        // over 255, gives 101. Alpha 255 keeps a channel as it is and alpha 0 makes it 0.
        for (int c = 0; c < 3; ++c) px[i + c] = static_cast<uint8_t>((bitmap.rgba[i + c] * a + 127) / 255);
        px[i + 3] = static_cast<uint8_t>(a);
    }
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, bitmap.width, bitmap.height, 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, px.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    if (!mipmaps) {
        // Pictures are drawn texel for texel: nearest keeps their pixels exact.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        return;
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    // Levels 0 to 2, so the smallest is a quarter of the size on each side.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 2);
    if (anisotropy_ > 0) glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, anisotropy_);
    glHint(GL_GENERATE_MIPMAP_HINT, GL_NICEST);
    // Comes after level 0 is stored and runs at each mipmapped upload, or the smaller levels would
    // still show the old image.
    glGenerateMipmap(GL_TEXTURE_2D);
}

void GlesBackend::uploadAtlas(const Bitmap& atlas) {
    // An empty bitmap is skipped and the texture keeps its last content.
    if (created() && atlas.width > 0 && atlas.height > 0) upload(atlas_, 0, atlas);
}

void GlesBackend::uploadDynamic(const Bitmap& canvas) {
    if (created() && canvas.width > 0 && canvas.height > 0) upload(dynamic_, 1, canvas);
}

void GlesBackend::uploadPicture(const Bitmap& picture) {
    if (created() && picture.width > 0 && picture.height > 0) upload(picture_, 2, picture, false);
}

void GlesBackend::uploadCamera(const float cM[6]) {
    // Both programs keep the camera; the one in use is restored.
    glUseProgram(plainProgram_);
    glUniformMatrix3x2fv(plainCamera_, 1, GL_FALSE, cM);
    glUseProgram(program_);
    glUniformMatrix3x2fv(camera_, 1, GL_FALSE, cM);
    // The writes above leave program_ current, while drawRecords goes by `used_` and would skip
    // the switch it needs.
    if (used_ != program_) glUseProgram(used_);
}

// Writes from the first texel on, so index n in `records` is record n for drawRecords. `count` may
// be at most SpriteBatch::L, the size of the texture.
void GlesBackend::uploadRecords(const float* records, size_t count) {
    // 1000 records are 4000 texels: one full row, then 1952 texels in row 1, read from float 8192
    // on.
    const size_t texels = count * kTexelsPerRecord, rows = texels / kRecordRow, rest = texels % kRecordRow;
    glActiveTexture(GL_TEXTURE0 + kRecordUnit);
    glBindTexture(GL_TEXTURE_2D, records_);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    if (rows)
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kRecordRow, static_cast<GLsizei>(rows), GL_RGBA, GL_FLOAT, records);
    if (rest)
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, static_cast<GLint>(rows), static_cast<GLsizei>(rest), 1, GL_RGBA,
                        GL_FLOAT, records + rows * kRecordRow * 4);
}

void GlesBackend::setBlend(int mode, const BlendModeDef* custom, int previousMode) {
    if (custom) {
        glBlendFuncSeparate(custom->cs, custom->cd, custom->as, custom->ad);
        glBlendEquationSeparate(custom->cf, custom->af);
        if (custom->hasColour)
            glBlendColor(custom->colour[0], custom->colour[1], custom->colour[2], custom->colour[3]);
        return;
    }
    // Custom modes are numbered from 10 and may set another equation, while the cases below set
    // only factors. Going from 10 to 0 without this would keep the custom equation.
    if (previousMode >= 10) glBlendEquation(GL_FUNC_ADD);
    switch (mode) {
        case 0: glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA); break;
        case 1: glBlendFunc(GL_ONE, GL_ONE); break;
        // Colour is weighted by the alpha already in the target, and the alpha factors 0 and 1
        // leave that alpha unchanged. Source 0.4 at alpha 0.5 over 0.2 at alpha 0.5 gives 0.2 +
        // 0.1 = 0.3.
        case 2: glBlendFuncSeparate(GL_DST_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE); break;
        // Adds nothing where the target's alpha is 1 and the full source where it is 0, so it
        // fills in behind what is already drawn.
        case 3: glBlendFunc(GL_ONE_MINUS_DST_ALPHA, GL_ONE); break;
        default: break;
    }
}

void GlesBackend::clear() {
    glClear(GL_COLOR_BUFFER_BIT);
}

void GlesBackend::drawRecords(size_t first, size_t count, bool plain) {
    const unsigned want = plain ? plainProgram_ : program_;
    if (want != used_) {
        glUseProgram(want);
        used_ = want;
    }
    // Each record is six indices of four bytes: first 10 and count 3 draw 18 indices from byte
    // 240. The last argument is a byte offset into the bound element buffer, not an address.
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(count * 6), GL_UNSIGNED_INT,
                   reinterpret_cast<const void*>(first * 6 * sizeof(GLuint)));
}

}  // namespace ztr
