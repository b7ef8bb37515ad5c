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

// Reader's side for one file: what remains after the prefix, split around the run.
SealedBody locate(const Bytes& file, std::size_t prefix, std::size_t minSize, GameFile which,
                  Nonce* run) {
    const char* name = gameFileName(which);
    if (file.size() < minSize)
        throw HostError(std::string("sealed ") + name + " is too short (" +
                        std::to_string(file.size()) + " bytes, at least " +
                        std::to_string(minSize) + ")");
    std::span<const uint8_t> rest(file.data() + prefix, file.size() - prefix);
    if (rest.size() < kRunSize)
        throw HostError(std::string("sealed ") + name + " is damaged: its hidden run does not fit");
    std::size_t pos = std::min<std::size_t>(std::size_t{rest[1]} + 2, rest.size() - kRunSize);
    std::copy_n(rest.begin() + static_cast<std::ptrdiff_t>(pos), kRunSize, run->begin());
    return SealedBody{rest.first(pos), rest.subspan(pos + kRunSize)};
}

}  // namespace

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
    for (int i = 0; i < 3; ++i)
        if (files[i]->size() > kMaxPlainSize)
            throw HostError(std::string(gameFileName(GameFile(i))) +
                            " is too large to seal (" + std::to_string(files[i]->size()) +
                            " bytes; AES-GCM allows at most " + std::to_string(kMaxPlainSize) +
                            ")");
    Nonce nonce;
    random(nonce);
    Bytes bodies[3];
    for (int i = 0; i < 3; ++i) bodies[i] = sealBody(*files[i], key, nonce);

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
    // Each minimum leaves the selector and offset bytes after the prefix.
    found.bodies[0] = locate(sealed.game, kGamePrefixSize, kGamePrefixSize + 2, GameFile::game,
                             &runs[0]);
    found.bodies[1] = locate(sealed.texture, kTexturePrefixSize, kTexturePrefixSize + 2,
                             GameFile::texture, &runs[1]);
    found.bodies[2] = locate(sealed.uv, 0, 2, GameFile::uv, &runs[2]);
    // The selector is read where the file lies, before the run is taken out.
    found.nonce = runs[sealed.game[kGamePrefixSize] % 3];
    return found;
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

    Ctx ctx = newContext(false, key, nonce);
    update(ctx.get(), false, body.head.first(fromHead), out.data());
    update(ctx.get(), false, body.tail.first(ctLen - fromHead), out.data() + fromHead);
    int outLen = 0;
    uint8_t none[16];  // GCM's final step writes nothing
    bool ok = EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, tag.data()) == 1 &&
              EVP_DecryptFinal_ex(ctx.get(), none, &outLen) == 1;
    if (!ok) {
        // Nothing of an unauthenticated body may leave this function.
        if (!out.empty()) OPENSSL_cleanse(out.data(), out.size());
        throw HostError("sealed " + name +
                        " is damaged or was sealed with another key (authentication failed)");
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
