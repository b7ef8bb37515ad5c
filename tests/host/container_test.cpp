/*
 * Seals sets of three plain byte arrays, then checks the result from both ends: the sealed bytes
 * against published AES-256-GCM answers, OpenSSL and a layout worked out by hand, and the opened
 * bytes against the plain input. Most tests replace the random source with a script, because
 * sealing draws the nonce first and then one decoy run for each file that does not hold the nonce,
 * so every run can be predicted. findBodies takes the runs out again and concat joins what is left
 * into the pure GCM body. The layout test also steers cipher bytes through the plain text, which
 * works only while key and scripted nonce stay the same in both sealings.
 */
#include "container.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <algorithm>
#include <stdexcept>
#include <string>

#include "host/host_fixture.h"

namespace ztr::host {
namespace {

using test::CountingRandom;
using test::hex;
using test::pattern;

// The copy has no bounds check, so the input must not be longer than the key. A shorter input
// leaves zeros at the end.
DataKey keyOf(const std::vector<uint8_t>& bytes) {
    DataKey k{};
    std::copy(bytes.begin(), bytes.end(), k.begin());
    return k;
}

const DataKey kTestKey = keyOf(hex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f"));

// Joins the parts before and after the run, which gives the cipher text followed by its tag, as
// GCM itself would output them.
Bytes concat(const SealedBody& b) {
    Bytes out(b.head.begin(), b.head.end());
    out.insert(out.end(), b.tail.begin(), b.tail.end());
    return out;
}

// The published AES-256-GCM cases with a 96-bit IV and no associated data (the GCM
// submission's test cases 13 to 15).
struct KnownAnswer {
    // The fields from key to tag are hex text. Empty plain and cipher strings mean a body that is
    // the tag alone.
    const char* name;
    const char* key;
    const char* iv;
    const char* plain;
    const char* cipher;
    const char* tag;
};
const KnownAnswer kKnownAnswers[] = {
    {"case13", "0000000000000000000000000000000000000000000000000000000000000000",
     "000000000000000000000000", "", "", "530f8afbc74536b9a963b4f1c4cb738b"},
    {"case14", "0000000000000000000000000000000000000000000000000000000000000000",
     "000000000000000000000000", "00000000000000000000000000000000",
     "cea7403d4d606b6e074ec5d3baf39d18", "d0d1c8a799996bf0265b98b5d48ab919"},
    {"case15", "feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308",
     "cafebabefacedbaddecaf888",
     "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a72"
     "1c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de657ba637b391aafd255",
     "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa"
     "8cb08e48590dbb3da7b08b1056828838c5f61e6393ba7a0abcc9f662898015ad",
     "b094dac5d93471bdec1a502270e3cc6c"},
};

// Case 15 has 64 cipher bytes and a 16-byte tag, so its 80-byte body is tried at 81 split points.
// Splits 0 and 80 leave the head or the tail empty.
TEST(Container, KnownAnswersOpenWhereverTheRunSplitsTheBody) {
    for (const auto& c : kKnownAnswers) {
        SCOPED_TRACE(c.name);
        const DataKey key = keyOf(hex(c.key));
        Nonce nonce{};
        auto iv = hex(c.iv);
        std::copy(iv.begin(), iv.end(), nonce.begin());
        Bytes body = hex(c.cipher);
        Bytes tag = hex(c.tag);
        body.insert(body.end(), tag.begin(), tag.end());
        const Bytes plain = hex(c.plain);
        // Every split point, including those that cut the tag in two.
        for (std::size_t split = 0; split <= body.size(); ++split) {
            SealedBody b{std::span(body).first(split), std::span(body).subspan(split)};
            // game is file 0: its IV is the nonce itself.
            EXPECT_EQ(openBody(b, nonce, key, GameFile::game), plain) << "split " << split;
            // The same body read from a file piece by piece, its run in the way.
            Bytes file(body.begin(), body.begin() + split);
            // The run holds filler, not the nonce, which is passed in separately. If a reader let
            // any of these bytes into the body, the tag check would fail.
            file.insert(file.end(), kRunSize, 0xEE);
            file.insert(file.end(), body.begin() + split, body.end());
            // Serves any range of the file by its offset. The lambda refers to file, so file must
            // stay alive and unchanged while src is in use.
            SealedSource src{file.size(), [&](uint64_t at, std::span<uint8_t> out) {
                                 std::copy_n(file.begin() + at, out.size(), out.begin());
                             }};
            Bytes streamed;
            // The body starts at 0 because there is no prefix here, so split is both the length of
            // the head and the place of the run. The sink appends, so the result does not depend
            // on how the plain text is cut into pieces.
            openBodyStream(src, {0, split, file.size()}, nonce, key, GameFile::game,
                           [&](std::span<const uint8_t> p) { streamed.insert(streamed.end(), p.begin(), p.end()); });
            EXPECT_EQ(streamed, plain) << "streamed, split " << split;
        }
        // The last byte belongs to the tag, and even the empty case has one, so back() is valid
        // for each case.
        Bytes bad = body;
        bad.back() ^= 0x01;
        EXPECT_THROW(openBody({bad, {}}, nonce, key, GameFile::game), HostError);
    }
}

// Random bytes as a script: `nonce` first, then 0xEE for every decoy.
RandomSource nonceThenFill(Bytes nonce) {
    // The flag lives inside the lambda and changes with each call, hence mutable. The first
    // request must have room for the whole nonce, as the copy does not check it. The nonce is
    // captured by value, so the source can outlive the argument.
    return [nonce, first = true](std::span<uint8_t> out) mutable {
        if (first)
            std::copy(nonce.begin(), nonce.end(), out.begin());
        else
            std::fill(out.begin(), out.end(), 0xEE);
        first = false;
    };
}

TEST(Container, SealingMatchesTheKnownAnswer) {
    // The game body of a sealed set is the plain GCM output once its run is taken out.
    const auto& c = kKnownAnswers[2];
    auto iv = hex(c.iv);
    RandomSource random = nonceThenFill(iv);
    // Texture and uv are empty, so their bodies are bare tags. The first game cipher byte is 0x52
    // = 82, and 82 % 3 = 1, so the nonce lies in texture and game carries a decoy. Finding the
    // nonce below therefore also tests the choice of file.
    GameFiles sealed = sealSet({hex(c.plain), {}, {}}, keyOf(hex(c.key)), random);
    Bytes expected = hex(c.cipher);
    Bytes tag = hex(c.tag);
    expected.insert(expected.end(), tag.begin(), tag.end());
    FoundSet found = findBodies(sealed);
    EXPECT_EQ(concat(found.bodies[0]), expected);
    EXPECT_TRUE(std::equal(iv.begin(), iv.end(), found.nonce.begin()));
}

// A GCM body computed by OpenSSL directly: the reference the container must match.
Bytes referenceBody(const DataKey& key, const Bytes& iv, const Bytes& plain) {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    Bytes out(plain.size() + kTagSize);
    int n = 0;
    // The default IV length for GCM is 12 bytes, so iv must have that size. GCM keeps the length
    // of the plain text, which puts the tag at plain.size(). The tag can be read only after the
    // final step, and the chain stops at the first call that fails.
    bool ok = EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, key.data(), iv.data()) == 1 &&
              EVP_EncryptUpdate(ctx, out.data(), &n, plain.data(), int(plain.size())) == 1 &&
              EVP_EncryptFinal_ex(ctx, out.data() + n, &n) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, kTagSize, out.data() + plain.size()) == 1;
    // Freed before the check, so the throw does not leak the context.
    EVP_CIPHER_CTX_free(ctx);
    if (!ok) throw std::runtime_error("reference GCM failed");
    return out;
}

TEST(Container, EachFileIsSealedUnderItsOwnIv) {
    // The nonce of known-answer case 15; file k's IV is it with the last byte XORed with k.
    const auto& c = kKnownAnswers[2];
    const DataKey key = keyOf(hex(c.key));
    const Bytes nonce = hex(c.iv);
    RandomSource random = nonceThenFill(nonce);
    // The same plain bytes in all three files: the attack XORed two bodies with one known file.
    const Bytes plain = hex(c.plain);
    GameFiles sealed = sealSet({plain, plain, plain}, key, random);
    FoundSet found = findBodies(sealed);
    const char* ivs[3] = {"cafebabefacedbaddecaf888", "cafebabefacedbaddecaf889",
                          "cafebabefacedbaddecaf88a"};
    Bytes bodies[3];
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        bodies[k] = concat(found.bodies[k]);
        EXPECT_EQ(bodies[k], referenceBody(key, hex(ivs[k]), plain));
    }
    // Unrelated bodies: no byte of one cipher text XORed with another gives zero throughout.
    for (int a = 0; a < 3; ++a)
        for (int b = a + 1; b < 3; ++b) {
            // Counts equal bytes at equal positions. Under one shared IV these equal plain texts
            // would give equal bodies, with all 80 bytes matching. Unrelated bodies match in about
            // one byte of 256, far below the limit of 20.
            std::size_t same = 0;
            for (std::size_t i = 0; i < bodies[a].size(); ++i) same += bodies[a][i] == bodies[b][i];
            EXPECT_LT(same, bodies[a].size() / 4) << a << " and " << b;
        }
    GameFiles opened = openSet(sealed, key);
    EXPECT_EQ(opened.texture, plain);
    EXPECT_EQ(opened.uv, plain);
}

// A set in the layout of earlier builds: every body under the nonce itself, laid out as the
// layout table says (written here from the table, not with the container's code).
GameFiles oneIvSet(const GameFiles& plain, const Bytes& nonce) {
    const Bytes* plains[3] = {&plain.game, &plain.texture, &plain.uv};
    const Bytes prefixes[3] = {{0x50, 0x4B, 0x03, 0x04}, {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A}, {}};
    Bytes bodies[3];
    for (int k = 0; k < 3; ++k) bodies[k] = referenceBody(kTestKey, nonce, *plains[k]);
    // Taken from the cipher text, not the plain text, so the bodies must be sealed before the
    // nonce's file is known.
    const int selector = bodies[0][0] % 3;
    Bytes files[3];
    for (int k = 0; k < 3; ++k) {
        const Bytes& b = bodies[k];
        // The run goes in after at least two body bytes, so a reader can find bytes 0 and 1 before
        // it knows where the run is. The cap handles short bodies: 40 plain bytes give a body of
        // 56, and an offset byte of 200 would then put the run at 56, the very end.
        const std::size_t q = std::min<std::size_t>(b[1] + 2u, b.size());
        Bytes run = k == selector ? nonce : Bytes(kRunSize, 0xEE);
        files[k] = prefixes[k];
        files[k].insert(files[k].end(), b.begin(), b.begin() + q);
        files[k].insert(files[k].end(), run.begin(), run.end());
        files[k].insert(files[k].end(), b.begin() + q, b.end());
    }
    return {files[0], files[1], files[2]};
}

// The message names texture because game is file 0: its IV is the nonce in both layouts, so it
// opens either way. Texture is the first file whose IV differs.
TEST(Container, ASetSealedWithOneIvForAllFilesAsksToSealAgain) {
    GameFiles plain{pattern(300, 1), pattern(500, 2), pattern(40, 3)};
    GameFiles sealed = oneIvSet(plain, hex("0102030405060708090a0b0c"));
    try {
        openSet(sealed, kTestKey);
        ADD_FAILURE() << "opened an old set";
    } catch (const HostError& e) {
        EXPECT_NE(std::string(e.what()).find("texture was sealed by an earlier build"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("seal the game again with this build"), std::string::npos) << e.what();
    }
    // A damaged body is still called damaged.
    sealed.texture.back() ^= 1;
    // The texture body is 516 bytes and its run starts at 257 or earlier, so the changed last byte
    // is part of the tag. It matches under neither IV, which tells damage apart from the shared
    // IV.
    try {
        openSet(sealed, kTestKey);
        ADD_FAILURE() << "opened a damaged set";
    } catch (const HostError& e) {
        EXPECT_NE(std::string(e.what()).find("texture is damaged"), std::string::npos) << e.what();
    }
}

// File k's key stream for the counting nonce: sealing zeros gives it as cipher text.
Bytes keyStream(std::size_t n, GameFile file) {
    // A new counter starts at 1, so each call seals under the nonce 1..12 and gives the same
    // stream for the same file. Callers that rely on this stream must seal with a fresh counter
    // too.
    CountingRandom r;
    GameFiles plain;
    (file == GameFile::game ? plain.game : file == GameFile::texture ? plain.texture : plain.uv) = Bytes(n);
    GameFiles s = sealSet(plain, kTestKey, std::ref(r));
    // With the run removed it does not matter which file holds the nonce. The resize below then
    // cuts off the tag.
    Bytes body = concat(findBodies(s).bodies[int(file)]);
    body.resize(n);
    return body;
}

// A plain file k whose cipher text starts with the given bytes 0 and 1.
Bytes plainWith(std::size_t n, uint8_t byte0, uint8_t byte1, uint32_t seed, GameFile file) {
    // Cipher text is plain text XOR key stream, so a plain byte of wanted ^ ks comes out as the
    // wanted byte. This holds only under kTestKey and the counting nonce. Files of 0 or 1 bytes
    // keep the choices that fit.
    Bytes p = pattern(n, seed);
    Bytes ks = keyStream(std::max<std::size_t>(n, 2), file);
    if (n > 0) p[0] = byte0 ^ ks[0];
    if (n > 1) p[1] = byte1 ^ ks[1];
    return p;
}

TEST(Container, LayoutPutsEachRunWhereTheReaderLooks) {
    struct Case {
        const char* name;
        GameFile file;
        std::size_t plainSize;
        // The reader adds 2 to this byte and stops at the end of the body.
        int offset;  // byte 1 of the body; -1 when it falls in the tag (not chosen)
        int selector;
        std::size_t position;  // expected insertion position in the body; 0: by formula
    };
    // The positions follow min(offset + 2, plainSize + 16). Offset 255 gives 257 in a body of 416,
    // but 116 in a body of 116. Offsets 54 and 55 both give 56 in a body of 56, once exactly and
    // once through the cap.
    const Case cases[] = {
        {"empty file: the tag alone", GameFile::uv, 0, -1, 0, 0},
        {"offset 0", GameFile::game, 50, 0, 0, 2},
        {"offset 255 with a long body", GameFile::texture, 400, 255, 1, 257},
        {"offset 255 with a short body: at its end", GameFile::uv, 100, 255, 2, 116},
        {"body exactly offset + 2", GameFile::game, 40, 54, 1, 56},
        {"body one shorter than offset + 2", GameFile::texture, 40, 55, 2, 56},
        {"nonce in game", GameFile::game, 30, 7, 0, 9},
        {"nonce in texture", GameFile::texture, 30, 7, 1, 9},
        {"nonce in uv", GameFile::uv, 30, 7, 2, 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int f = static_cast<int>(c.file);
        GameFiles plain{pattern(20, 1), pattern(33, 2), pattern(5, 3)};
        Bytes* files[3] = {&plain.game, &plain.texture, &plain.uv};
        // Byte 0 of the game body picks the nonce's file; any value with that remainder.
        const uint8_t byte0 = static_cast<uint8_t>(c.selector + 3 * 17);
        // When game itself is under test, its first two bytes must carry both the selector and the
        // offset. Otherwise game only sets the selector, and the file under test gets the offset.
        if (c.file == GameFile::game) {
            plain.game = plainWith(c.plainSize, byte0, static_cast<uint8_t>(c.offset), 9, c.file);
        } else {
            plain.game = plainWith(20, byte0, 0, 1, GameFile::game);
            *files[f] = c.offset < 0 ? pattern(c.plainSize, 4)
                                     : plainWith(c.plainSize, 0, static_cast<uint8_t>(c.offset), 4, c.file);
        }
        // Must be fresh, so that its nonce is the one the chosen cipher bytes were worked out for.
        CountingRandom random;
        GameFiles sealed = sealSet(plain, kTestKey, std::ref(random));
        const Bytes* out[3] = {&sealed.game, &sealed.texture, &sealed.uv};
        const std::size_t prefix[3] = {kGamePrefixSize, kTexturePrefixSize, 0};
        // Prefix, run and tag together: 4 + 12 + 16, 8 + 12 + 16 and 0 + 12 + 16.
        const std::size_t added[3] = {32, 36, 28};

        for (int i = 0; i < 3; ++i) EXPECT_EQ(out[i]->size(), files[i]->size() + added[i]);
        const Bytes& file = *out[f];
        const std::size_t bodySize = c.plainSize + kTagSize;
        std::size_t pos = c.position;
        // Here byte 1 is part of the tag and known only after sealing, so it is read back from the
        // sealed file.
        if (c.offset < 0) pos = std::min<std::size_t>(file[prefix[f] + 1] + 2u, bodySize);
        // The run: the nonce (1..12) in the selected file, else that file's own decoy draw.
        int draw = 0;
        // Draw 0 is the nonce, and the decoys follow in file order, skipping the selected file.
        // With the nonce in uv, texture gets draw 2, so its run holds 25 to 36.
        if (f != c.selector) draw = 1 + (f > c.selector ? f - 1 : f);
        for (std::size_t k = 0; k < kRunSize; ++k)
            ASSERT_EQ(file[prefix[f] + pos + k], 1 + 12 * draw + k) << "run byte " << k;
        EXPECT_EQ(findBodies(sealed).nonce[0], 1);
        GameFiles opened = openSet(sealed, kTestKey);
        EXPECT_EQ(opened.game, plain.game);
        EXPECT_EQ(opened.texture, plain.texture);
        EXPECT_EQ(opened.uv, plain.uv);
    }
}

TEST(Container, ChangedBytesFailTheTagButPrefixesAndDecoysAreIgnored) {
    GameFiles plain{pattern(40, 5), pattern(41, 6), pattern(42, 7)};
    CountingRandom random;
    const GameFiles sealed = sealSet(plain, kTestKey, std::ref(random));
    const std::size_t prefix[3] = {kGamePrefixSize, kTexturePrefixSize, 0};
    // The first byte after the prefix is byte 0 of the game body, since the run never starts
    // before byte 2.
    const int selector = sealed.game[kGamePrefixSize] % 3;
    for (int f = 0; f < 3; ++f) {
        const Bytes& original = f == 0 ? sealed.game : f == 1 ? sealed.texture : sealed.uv;
        // Everything after the prefix is body plus run, so rest - kRunSize is the body's length
        // and caps the position.
        const std::size_t rest = original.size() - prefix[f];
        const std::size_t runAt =
            prefix[f] + std::min<std::size_t>(original[prefix[f] + 1] + 2u, rest - kRunSize);
        for (std::size_t i = 0; i < original.size(); ++i) {
            GameFiles damaged = sealed;
            Bytes& d = f == 0 ? damaged.game : f == 1 ? damaged.texture : damaged.uv;
            // Flipping this bit changes a byte by 64, which is not a multiple of 3. In byte 0 of
            // the game body it therefore always moves the selector to another file. In byte 1 it
            // can move the run, and in the nonce it changes the IV.
            d[i] ^= 0x40;
            const bool inPrefix = i < prefix[f];
            const bool inDecoy = f != selector && i >= runAt && i < runAt + kRunSize;
            if (inPrefix || inDecoy)
                EXPECT_NO_THROW(openSet(damaged, kTestKey)) << "file " << f << " byte " << i;
            else
                EXPECT_THROW(openSet(damaged, kTestKey), HostError) << "file " << f << " byte " << i;
        }
    }
}

// Sealing treats its input as plain bytes, even when they are already sealed, and opening takes
// off one layer only.
TEST(Container, SealedTwiceStagesTheOnceSealedBytes) {
    GameFiles plain{pattern(100, 1), pattern(300, 2), pattern(8, 3)};
    GameFiles once = sealSet(plain, kTestKey, osRandom);
    GameFiles twice = sealSet(once, kTestKey, osRandom);
    GameFiles opened = openSet(twice, kTestKey);
    EXPECT_EQ(opened.game, once.game);
    EXPECT_EQ(opened.texture, once.texture);
    EXPECT_EQ(opened.uv, once.uv);
}

TEST(Container, TwoBuildsOfTheSameFilesDiffer) {
    GameFiles plain{pattern(64, 1), pattern(64, 2), pattern(64, 3)};
    // System randomness is needed here, as a counting source would make both builds equal.
    GameFiles a = sealSet(plain, kTestKey, osRandom);
    GameFiles b = sealSet(plain, kTestKey, osRandom);
    EXPECT_NE(a.game, b.game);
    EXPECT_NE(a.texture, b.texture);
    EXPECT_NE(a.uv, b.uv);
    EXPECT_EQ(openSet(b, kTestKey).uv, plain.uv);
}

TEST(Container, MalformedSetsFailNamingTheFile) {
    CountingRandom random;
    const GameFiles good = sealSet({pattern(10, 1), pattern(10, 2), pattern(10, 3)}, kTestKey,
                                   std::ref(random));
    struct Case {
        const char* name;
        GameFile file;
        std::size_t size;  // the file is cut to this length
        const char* expect;
    };
    // Too short means that body bytes 0 and 1 are not both there: game needs 4 + 2 bytes, texture
    // 8 + 2. Damaged means that they are, but the rest does not fit: 11 bytes cannot hold a run of
    // 12, game's 15 - 4 = 11 cannot either, and uv's 27 - 12 = 15 is one short of a tag.
    const Case cases[] = {
        {"empty game", GameFile::game, 0, "game is too short"},
        {"game of 5 bytes", GameFile::game, 5, "game is too short"},
        {"texture of 9 bytes", GameFile::texture, 9, "texture is too short"},
        {"uv of 1 byte", GameFile::uv, 1, "uv is too short"},
        {"uv where the run does not fit", GameFile::uv, 11, "uv is damaged"},
        {"game whose run does not fit", GameFile::game, 15, "game is damaged"},
        {"uv body shorter than a tag", GameFile::uv, 27, "uv is damaged"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GameFiles s = good;
        Bytes& f = c.file == GameFile::game ? s.game : c.file == GameFile::texture ? s.texture : s.uv;
        f.resize(c.size);
        try {
            openSet(s, kTestKey);
            ADD_FAILURE() << "opened";
        } catch (const HostError& e) {
            EXPECT_NE(std::string(e.what()).find(c.expect), std::string::npos) << e.what();
        }
    }
    // One changed bit in the last key byte must be enough to make the undamaged set fail.
    DataKey other = kTestKey;
    other[31] ^= 1;
    EXPECT_THROW(openSet(good, other), HostError);
}

}  // namespace
}  // namespace ztr::host
