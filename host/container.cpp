#include "container.h"

#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <string>

#include <openssl/crypto.h>
#include <openssl/evp.h>

namespace ztr::host {
namespace {

constexpr uint8_t kGamePrefix[kGamePrefixSize] = {0x50, 0x4B, 0x03, 0x04};
constexpr uint8_t kTexturePrefix[kTexturePrefixSize] = {0x89, 0x50, 0x4E, 0x47,
                                                        0x0D, 0x0A, 0x1A, 0x0A};
// EVP lengths are ints: feed long buffers in pieces well below INT_MAX.
constexpr std::size_t kChunk = std::size_t{1} << 30;

struct CtxFree {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using Ctx = std::unique_ptr<EVP_CIPHER_CTX, CtxFree>;

Ctx newContext(bool encrypt, const DataKey& key, const Nonce& nonce) {
    Ctx ctx(EVP_CIPHER_CTX_new());
    if (!ctx) throw HostError("cannot prepare the cipher (out of memory)");
    // The default GCM IV length is 12 bytes, the nonce's size.
    int ok = encrypt ? EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(),
                                          nonce.data())
                     : EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(),
                                          nonce.data());
    if (ok != 1) throw HostError("cannot prepare the AES-256-GCM cipher");
    return ctx;
}

void update(EVP_CIPHER_CTX* ctx, bool encrypt, std::span<const uint8_t> in, uint8_t* out) {
    while (!in.empty()) {
        int n = static_cast<int>(std::min(in.size(), kChunk));
        int outLen = 0;
        int ok = encrypt ? EVP_EncryptUpdate(ctx, out, &outLen, in.data(), n)
                         : EVP_DecryptUpdate(ctx, out, &outLen, in.data(), n);
        if (ok != 1 || outLen != n) throw HostError("AES-256-GCM failed");
        in = in.subspan(static_cast<std::size_t>(n));
        out += n;
    }
}

// The sealed body of one plain file: cipher text then tag.
Bytes sealBody(const Bytes& plain, const DataKey& key, const Nonce& nonce) {
    Bytes body(plain.size() + kTagSize);
    Ctx ctx = newContext(true, key, nonce);
    update(ctx.get(), true, plain, body.data());
    int outLen = 0;
    uint8_t none[16];  // GCM's final step writes nothing
    if (EVP_EncryptFinal_ex(ctx.get(), none, &outLen) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize,
                            body.data() + plain.size()) != 1)
        throw HostError("AES-256-GCM failed");
    return body;
}

// Writer's insertion position: offset + 2, at most the body's length.
std::size_t insertionPosition(const Bytes& body) {
    return std::min<std::size_t>(std::size_t{body[1]} + 2, body.size());
}

Bytes assemble(std::span<const uint8_t> prefix, const Bytes& body, std::span<const uint8_t> run) {
    std::size_t q = insertionPosition(body);
    Bytes out;
    out.reserve(prefix.size() + body.size() + run.size());
    out.insert(out.end(), prefix.begin(), prefix.end());
    out.insert(out.end(), body.begin(), body.begin() + static_cast<std::ptrdiff_t>(q));
    out.insert(out.end(), run.begin(), run.end());
    out.insert(out.end(), body.begin() + static_cast<std::ptrdiff_t>(q), body.end());
    return out;
}

// The reader's checks and position for one file: what follows the prefix must hold the two
// hiding bytes and the run; the run lies at offset + 2, at most 12 bytes before the end.
void checkMinimum(uint64_t fileSize, std::size_t minSize, const char* name) {
    if (fileSize < minSize)
        throw HostError(std::string("sealed ") + name + " is too short (" +
                        std::to_string(fileSize) + " bytes, at least " +
                        std::to_string(minSize) + ")");
}
uint64_t runPosition(uint64_t restSize, uint8_t offset, const char* name) {
    if (restSize < kRunSize)
        throw HostError(std::string("sealed ") + name + " is damaged: its hidden run does not fit");
    return std::min<uint64_t>(uint64_t{offset} + 2, restSize - kRunSize);
}

constexpr std::size_t kPrefix[3] = {kGamePrefixSize, kTexturePrefixSize, 0};

// Reader's side for one file: what remains after the prefix, split around the run.
SealedBody locate(const Bytes& file, GameFile which, Nonce* run) {
    const char* name = gameFileName(which);
    const std::size_t prefix = kPrefix[int(which)];
    // Each minimum leaves the selector and offset bytes after the prefix.
    checkMinimum(file.size(), prefix + 2, name);
    std::span<const uint8_t> rest(file.data() + prefix, file.size() - prefix);
    std::size_t pos = runPosition(rest.size(), rest[1], name);
    std::copy_n(rest.begin() + static_cast<std::ptrdiff_t>(pos), kRunSize, run->begin());
    return SealedBody{rest.first(pos), rest.subspan(pos + kRunSize)};
}

// The 16-byte tag of a body that may straddle the run.
std::array<uint8_t, kTagSize> readTag(const SealedSource& src, const BodyPlace& place) {
    std::array<uint8_t, kTagSize> tag;
    const uint64_t ctLen = place.size() - kTagSize;
    const uint64_t headLen = place.runAt - place.start;
    for (std::size_t i = 0; i < kTagSize; ++i) {
        uint64_t at = ctLen + i;
        at = at < headLen ? place.start + at : place.runAt + kRunSize + (at - headLen);
        src.read(at, std::span(&tag[i], 1));
    }
    return tag;
}

// Decrypts a body's cipher text piece by piece with `iv`; true when the tag matches.
constexpr std::size_t kPiece = std::size_t{256} << 10;
bool decryptPieces(const SealedSource& src, const BodyPlace& place, const Nonce& iv,
                   const DataKey& key,
                   const std::function<void(std::span<const uint8_t>)>* sink) {
    const uint64_t ctLen = place.size() - kTagSize;
    const uint64_t headLen = place.runAt - place.start;
    auto tag = readTag(src, place);
    Ctx ctx = newContext(false, key, iv);
    std::vector<uint8_t> in(kPiece), out(kPiece);
    for (uint64_t done = 0; done < ctLen;) {
        // A piece ends at the run, so that it is read from one place.
        uint64_t limit = done < headLen ? std::min(headLen, ctLen) : ctLen;
        std::size_t n = static_cast<std::size_t>(std::min<uint64_t>(kPiece, limit - done));
        uint64_t at = done < headLen ? place.start + done : place.runAt + kRunSize + (done - headLen);
        src.read(at, std::span(in.data(), n));
        update(ctx.get(), false, std::span(in.data(), n), out.data());
        if (sink) (*sink)(std::span<const uint8_t>(out.data(), n));
        done += n;
    }
    OPENSSL_cleanse(out.data(), out.size());
    int outLen = 0;
    uint8_t none[16];  // GCM's final step writes nothing
    return EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, tag.data()) == 1 &&
           EVP_DecryptFinal_ex(ctx.get(), none, &outLen) == 1;
}

// The error for a body whose tag failed. Builds before the per-file IVs sealed every file with
// the nonce itself: when that opens the body, the set is old rather than damaged.
[[noreturn]] void failedTag(const SealedSource& src, const BodyPlace& place, const Nonce& nonce,
                            const DataKey& key, GameFile file) {
    const std::string name = gameFileName(file);
    if (file != GameFile::game && decryptPieces(src, place, nonce, key, nullptr))
        throw HostError("sealed " + name +
                        " was sealed by an earlier build of ztr-runner, which this one no longer "
                        "opens: seal the game again with this build (ztr-runner --build)");
    throw HostError("sealed " + name +
                    " is damaged or was sealed with another key (authentication failed)");
}

// A body in memory as a source: head, the 12-byte gap of its run, tail.
SealedSource memorySource(const SealedBody& body, BodyPlace* place) {
    *place = {0, body.head.size(), body.head.size() + kRunSize + body.tail.size()};
    const uint64_t headLen = body.head.size();
    return {place->end, [body, headLen](uint64_t at, std::span<uint8_t> out) {
                for (auto& b : out) {
                    b = at < headLen ? body.head[at] : body.tail[at - headLen - kRunSize];
                    ++at;
                }
            }};
}

}  // namespace

uint64_t sealedOverhead(GameFile f) { return kPrefix[int(f)] + kTagSize + kRunSize; }

Nonce fileIv(const Nonce& nonce, GameFile file) {
    Nonce iv = nonce;
    iv[kRunSize - 1] ^= static_cast<uint8_t>(file);
    return iv;
}

const char* gameFileName(GameFile f) {
    switch (f) {
        case GameFile::game: return "game";
        case GameFile::texture: return "texture";
        case GameFile::uv: return "uv";
    }
    return "?";
}

void osRandom(std::span<uint8_t> out) {
    while (!out.empty()) {
        ssize_t n = getrandom(out.data(), out.size(), 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw HostError(std::string("no random bytes can be had: ") + std::strerror(errno));
        }
        out = out.subspan(static_cast<std::size_t>(n));
    }
}

GameFiles sealSet(const GameFiles& plain, const DataKey& key, const RandomSource& random) {
    const Bytes* files[3] = {&plain.game, &plain.texture, &plain.uv};
    for (int i = 0; i < 3; ++i) {
        // A set the runner would refuse to open is not written.
        const uint64_t limit =
            std::min<uint64_t>(kMaxPlainSize, kMaxSealedSize - sealedOverhead(GameFile(i)));
        if (files[i]->size() > limit)
            throw HostError(std::string(gameFileName(GameFile(i))) +
                            " is too large to seal (" + std::to_string(files[i]->size()) +
                            " bytes; this build seals at most " + std::to_string(limit) + ")");
    }
    Nonce nonce;
    random(nonce);
    Bytes bodies[3];
    for (int i = 0; i < 3; ++i) {
        Nonce iv = fileIv(nonce, GameFile(i));
        bodies[i] = sealBody(*files[i], key, iv);
        OPENSSL_cleanse(iv.data(), iv.size());
    }

    // Both hiding values are cipher-text bytes, read before anything is inserted.
    const int selector = bodies[0][0] % 3;
    std::array<Nonce, 3> runs;
    for (int i = 0; i < 3; ++i) {
        if (i == selector)
            runs[i] = nonce;
        else
            random(runs[i]);
    }
    GameFiles out;
    out.game = assemble(kGamePrefix, bodies[0], runs[0]);
    out.texture = assemble(kTexturePrefix, bodies[1], runs[1]);
    out.uv = assemble({}, bodies[2], runs[2]);
    OPENSSL_cleanse(nonce.data(), nonce.size());
    return out;
}

FoundSet findBodies(const GameFiles& sealed) {
    std::array<Nonce, 3> runs;
    FoundSet found;
    found.bodies[0] = locate(sealed.game, GameFile::game, &runs[0]);
    found.bodies[1] = locate(sealed.texture, GameFile::texture, &runs[1]);
    found.bodies[2] = locate(sealed.uv, GameFile::uv, &runs[2]);
    // The selector is read where the file lies, before the run is taken out.
    found.nonce = runs[sealed.game[kGamePrefixSize] % 3];
    return found;
}

FoundPlaces findPlaces(const std::array<SealedSource, 3>& files) {
    FoundPlaces found;
    std::array<Nonce, 3> runs;
    uint8_t selector = 0;
    for (int i = 0; i < 3; ++i) {
        const char* name = gameFileName(GameFile(i));
        const SealedSource& f = files[i];
        const uint64_t prefix = kPrefix[i];
        checkMinimum(f.size, prefix + 2, name);
        uint8_t hiding[2];
        f.read(prefix, hiding);
        if (i == 0) selector = hiding[0];
        const uint64_t pos = prefix + runPosition(f.size - prefix, hiding[1], name);
        f.read(pos, runs[i]);
        found.bodies[i] = {prefix, pos, f.size};
    }
    found.nonce = runs[selector % 3];
    return found;
}

void openBodyStream(const SealedSource& source, const BodyPlace& place, const Nonce& nonce,
                    const DataKey& key, GameFile file,
                    const std::function<void(std::span<const uint8_t>)>& sink) {
    if (place.size() < kTagSize)
        throw HostError(std::string("sealed ") + gameFileName(file) +
                        " is damaged: its body is shorter than the tag");
    if (!decryptPieces(source, place, fileIv(nonce, file), key, &sink))
        failedTag(source, place, nonce, key, file);
}

void openBodyInto(const SealedBody& body, const Nonce& nonce, const DataKey& key, GameFile file,
                  std::span<uint8_t> out) {
    const std::string name = gameFileName(file);
    if (body.size() < kTagSize)
        throw HostError("sealed " + name + " is damaged: its body is shorter than the tag");
    if (out.size() != body.plainSize()) throw HostError("output buffer of the wrong size");

    // The logical body is head + tail; the cipher text is all of it but the last 16 bytes,
    // and the tag may straddle the two parts.
    const std::size_t ctLen = body.plainSize();
    const std::size_t fromHead = std::min(body.head.size(), ctLen);
    std::array<uint8_t, kTagSize> tag;
    for (std::size_t i = 0; i < kTagSize; ++i) {
        std::size_t at = ctLen + i;
        tag[i] = at < body.head.size() ? body.head[at] : body.tail[at - body.head.size()];
    }

    Ctx ctx = newContext(false, key, fileIv(nonce, file));
    update(ctx.get(), false, body.head.first(fromHead), out.data());
    update(ctx.get(), false, body.tail.first(ctLen - fromHead), out.data() + fromHead);
    int outLen = 0;
    uint8_t none[16];  // GCM's final step writes nothing
    bool ok = EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, tag.data()) == 1 &&
              EVP_DecryptFinal_ex(ctx.get(), none, &outLen) == 1;
    if (!ok) {
        // Nothing of an unauthenticated body may leave this function.
        if (!out.empty()) OPENSSL_cleanse(out.data(), out.size());
        BodyPlace place;
        failedTag(memorySource(body, &place), place, nonce, key, file);
    }
}

Bytes openBody(const SealedBody& body, const Nonce& nonce, const DataKey& key, GameFile file) {
    Bytes out(body.size() < kTagSize ? 0 : body.plainSize());
    openBodyInto(body, nonce, key, file, out);
    return out;
}

GameFiles openSet(const GameFiles& sealed, const DataKey& key) {
    FoundSet found = findBodies(sealed);
    GameFiles out;
    out.game = openBody(found.bodies[0], found.nonce, key, GameFile::game);
    out.texture = openBody(found.bodies[1], found.nonce, key, GameFile::texture);
    out.uv = openBody(found.bodies[2], found.nonce, key, GameFile::uv);
    return out;
}

}  // namespace ztr::host
