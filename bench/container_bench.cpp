// Opening sealed game data: our body opener against raw OpenSSL EVP AES-256-GCM on the same
// bytes (the ratio is what matters; absolute times vary by machine), and the start-up cost of
// staging a game of the demo's size.
#include <benchmark/benchmark.h>

#include <openssl/evp.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <stdexcept>

#include "container.h"
#include "files.h"
#include "staging.h"

namespace {

using namespace ztr::host;
namespace fs = std::filesystem;

constexpr std::size_t kTextureSize = std::size_t{64} << 20;

Bytes randomBytes(std::size_t n) {
    Bytes b(n);
    for (std::size_t at = 0; at < n; at += 1 << 20)
        osRandom(std::span(b).subspan(at, std::min<std::size_t>(1 << 20, n - at)));
    return b;
}

// One sealed set with a 64 MiB texture, its body found once, and the same body contiguous.
struct BigSet {
    GameFiles sealed;
    FoundSet found;
    Bytes contiguous;
    std::unique_ptr<uint8_t[]> out{new uint8_t[kTextureSize]};
    BigSet() {
        sealed = sealSet({randomBytes(4096), randomBytes(kTextureSize), randomBytes(4096)},
                         compiledDataKey(), osRandom);
        found = findBodies(sealed);
        const SealedBody& t = found.bodies[1];
        contiguous.assign(t.head.begin(), t.head.end());
        contiguous.insert(contiguous.end(), t.tail.begin(), t.tail.end());
    }
};
BigSet& bigSet() {
    static BigSet set;
    return set;
}

// The reference: a plain EVP decryption of the contiguous body, tag checked.
void rawEvpOpen(BigSet& s) {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    const uint8_t* in = s.contiguous.data();
    const int ctLen = static_cast<int>(kTextureSize);
    int n = 0;
    const Nonce iv = fileIv(s.found.nonce, GameFile::texture);
    bool ok = EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, compiledDataKey().data(),
                                 iv.data()) == 1 &&
              EVP_DecryptUpdate(ctx, s.out.get(), &n, in, ctLen) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, 16,
                                  const_cast<uint8_t*>(in + ctLen)) == 1 &&
              EVP_DecryptFinal_ex(ctx, s.out.get() + ctLen, &n) == 1;
    EVP_CIPHER_CTX_free(ctx);
    if (!ok) throw std::runtime_error("raw EVP open failed");
}

// Ours: both reading steps on the sealed files as they lie.
void containerOpen(BigSet& s) {
    FoundSet f = findBodies(s.sealed);
    openBodyInto(f.bodies[1], f.nonce, compiledDataKey(), GameFile::texture,
                 std::span(s.out.get(), kTextureSize));
}

void BM_RawEvpOpenTexture64MiB(benchmark::State& state) {
    BigSet& s = bigSet();
    for (auto _ : state) rawEvpOpen(s);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTextureSize));
}
BENCHMARK(BM_RawEvpOpenTexture64MiB)->Unit(benchmark::kMillisecond);

void BM_ContainerOpenTexture64MiB(benchmark::State& state) {
    BigSet& s = bigSet();
    for (auto _ : state) containerOpen(s);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTextureSize));
}
BENCHMARK(BM_ContainerOpenTexture64MiB)->Unit(benchmark::kMillisecond);

// Both, alternating in one loop so they see the same machine state. "ratio" is our throughput
// as a share of the raw one (goal: at least 0.9).
void BM_ContainerVsRawEvp(benchmark::State& state) {
    BigSet& s = bigSet();
    using clock = std::chrono::steady_clock;
    clock::duration raw{}, ours{};
    for (auto _ : state) {
        auto t0 = clock::now();
        rawEvpOpen(s);
        auto t1 = clock::now();
        containerOpen(s);
        auto t2 = clock::now();
        raw += t1 - t0;
        ours += t2 - t1;
    }
    state.counters["ratio"] =
        std::chrono::duration<double>(raw).count() / std::chrono::duration<double>(ours).count();
}
BENCHMARK(BM_ContainerVsRawEvp)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Start-up staging: read, open and write a game of the demo's order of size (document 1 MiB,
// atlas 4 MiB, coordinates 16 KiB), then "f". Goal: under 20 ms.
void BM_StageDemoSizedGame(benchmark::State& state) {
    std::string tmpl = (fs::temp_directory_path() / "ztr-bench-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    fs::path root = tmpl, data = root / "data", staging = root / "cache" / "ztr-runner";
    fs::create_directories(data);
    GameFiles sealed = sealSet({randomBytes(1 << 20), randomBytes(4 << 20), randomBytes(16 << 10)},
                               compiledDataKey(), osRandom);
    replaceFile(data / "game", sealed.game, 0644, false);
    replaceFile(data / "texture", sealed.texture, 0644, false);
    replaceFile(data / "uv", sealed.uv, 0644, false);
    for (auto _ : state) {
        stageGame(data, staging, compiledDataKey());
        runCommand("f", staging, [] {});
    }
    fs::remove_all(root);
}
BENCHMARK(BM_StageDemoSizedGame)->Unit(benchmark::kMillisecond);

}  // namespace
