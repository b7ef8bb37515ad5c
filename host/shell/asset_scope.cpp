/*
 * Decides which local file a request may read, and with which type and policy, without needing a
 * window. A caller turns an asset URL into an absolute path with assetUrlPath and hands it to
 * AssetScope::open, which matches the path by name against the registered roots and then reaches
 * the file from the root's own descriptor through openBeneath. Roots must therefore be added
 * before the first open. The icon check reads just the image headers, and the policy and origin
 * functions work on plain text and keep no state.
 */
#include "asset_scope.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace ztr::shell {

namespace fs = std::filesystem;

// Slashes are encoded too, so a whole path becomes one URL component: "/a b" gives "%2Fa%20b".
std::string percentEncode(std::string_view s) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(s.size() * 3);
    // The bytes must be unsigned: a signed char above 0x7F would make the shift below index
    // outside `hex`.
    for (unsigned char c : s) {
        bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '_' || c == '.' || c == '!' || c == '~' || c == '*' ||
                    c == '\'' || c == '(' || c == ')';
        if (keep) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string fileAssetUrl(std::string_view path) {
    return std::string(kAssetOrigin) + "/" + percentEncode(path);
}

// Each escape is combined as hi * 16 + lo, so "%4a" gives 4 * 16 + 10 = 74, the letter J. A plus
// sign stays a plus sign.
std::optional<std::string> percentDecode(std::string_view s) {
    auto val = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '%') {
            out += s[i];
            continue;
        }
        // Both digits must lie inside the text: "%4" has size 2 and fails at i = 0, while "%41"
        // has size 3 and passes.
        if (i + 2 >= s.size()) return std::nullopt;
        int hi = val(s[i + 1]), lo = val(s[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        char c = static_cast<char>(hi * 16 + lo);
        // A NUL inside the path would end it early at the c_str() calls that open files, so the
        // name checked and the name opened would differ.
        if (c == '\0') return std::nullopt;
        out += c;
        i += 2;
    }
    return out;
}

std::optional<fs::path> assetUrlPath(std::string_view url) {
    std::string_view prefix = kAssetOrigin;
    if (url.size() <= prefix.size() || url.substr(0, prefix.size()) != prefix ||
        url[prefix.size()] != '/')
        return std::nullopt;
    std::string_view rest = url.substr(prefix.size() + 1);
    // Cut before decoding, so that an encoded "%3F" or "%23" stays part of the file name.
    rest = rest.substr(0, rest.find_first_of("?#"));
    // The web view may have split the single encoded component at literal slashes or kept
    // it whole; either way the decoded text is the path.
    auto decoded = percentDecode(rest);
    if (!decoded) return std::nullopt;
    // Runs after decoding so that "%5C" is caught as well. A file whose name really contains a
    // backslash cannot be addressed.
    for (char& c : *decoded)
        if (c == '\\') c = '/';
    if (decoded->empty() || (*decoded)[0] != '/') return std::nullopt;
    return fs::path(*decoded);
}

int openBeneath(int dirFd, const fs::path& rel, Beneath how) {
    if (rel.empty() || rel.is_absolute()) return -1;
    // O_NONBLOCK keeps the open from hanging on a pipe that has no writer, and O_NOCTTY keeps a
    // terminal from becoming the controlling one. AssetScope::open clears the non-blocking mode
    // again for regular files.
    constexpr int kFileFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    if (how == Beneath::best) {
        open_how h{};
        h.flags = kFileFlags;
        h.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
        long fd = ::syscall(SYS_openat2, dirFd, rel.c_str(), &h, sizeof h);
        // Only ENOSYS leads to the walk below. Any other failure is the kernel's verdict on this
        // path and is returned as -1.
        if (fd >= 0 || errno != ENOSYS) return static_cast<int>(fd);
    }
    // No openat2: one component at a time, never through a link.
    std::vector<fs::path> parts;
    for (const auto& part : rel) {
        // The walk refuses every `..`, even one that would stay inside, because it does not track
        // how deep it is.
        if (part == "..") return -1;
        if (!part.empty() && part != ".") parts.push_back(part);
    }
    if (parts.empty()) return -1;
    int cur = dirFd;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const bool last = i + 1 == parts.size();
        // Folders on the way are opened as bare O_PATH anchors, and O_DIRECTORY together with
        // O_NOFOLLOW makes a link in their place fail. The last component alone is opened for
        // reading.
        int next = ::openat(cur, parts[i].c_str(),
                            last ? kFileFlags | O_NOFOLLOW
                                 : O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // `dirFd` belongs to the caller and stays open. Each descriptor opened on the way is
        // closed as soon as the next step has been tried, whether that step worked or not.
        if (cur != dirFd) ::close(cur);
        if (next < 0) return -1;
        cur = next;
    }
    return cur;
}

namespace {

// The part of `inner` strictly below `root` (component-wise, so /a/data2 is not in /a/data);
// empty when it is not below.
fs::path below(const fs::path& inner, const fs::path& root) {
    auto r = root.begin(), i = inner.begin();
    for (; r != root.end(); ++r, ++i) {
        if (r->empty()) continue;  // a trailing separator of the root
        if (i == inner.end() || *i != *r) return {};
    }
    // When both paths end together nothing is left over, so a root does not count as below itself.
    fs::path rel;
    for (; i != inner.end(); ++i) rel /= *i;
    return rel;
}

// The cast through uint8_t stops bytes from 0x80 up from being sign-extended into the other bits.
// The caller must make sure that at + 3 is inside `b`.
uint32_t bigEndian32(std::string_view b, std::size_t at) {
    return uint32_t(uint8_t(b[at])) << 24 | uint32_t(uint8_t(b[at + 1])) << 16 |
           uint32_t(uint8_t(b[at + 2])) << 8 | uint8_t(b[at + 3]);
}
// The bytes 16 00 00 00 (hex) give 22. The same bounds rule holds as for bigEndian32.
uint32_t littleEndian32(std::string_view b, std::size_t at) {
    return uint32_t(uint8_t(b[at + 3])) << 24 | uint32_t(uint8_t(b[at + 2])) << 16 |
           uint32_t(uint8_t(b[at + 1])) << 8 | uint8_t(b[at]);
}

constexpr std::string_view kPngSignature{"\x89PNG\r\n\x1a\n", 8};

// Width and height from a PNG's header chunk, which must come first.
std::optional<std::pair<uint32_t, uint32_t>> pngSize(std::string_view b) {
    // The 24 bytes are the signature (8), the chunk length (4), the chunk type (4), the width at
    // 16 and the height at 20.
    if (b.size() < 24 || b.substr(0, 8) != kPngSignature || b.substr(12, 4) != "IHDR")
        return std::nullopt;
    return std::pair{bigEndian32(b, 16), bigEndian32(b, 20)};
}

}  // namespace

// Copying is deleted, so no second object can close the same descriptors.
AssetScope::~AssetScope() {
    for (const auto& r : roots_) ::close(r.fd);
}

void AssetScope::addRoot(const fs::path& root) {
    // O_PATH is enough, as the descriptor serves only as the starting point for opening files
    // below it.
    int fd = ::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        throw std::runtime_error("cannot open " + root.string() + ": " + std::strerror(errno));
    std::error_code ec;
    // If the links cannot be resolved, `real` stays empty and open() compares with the given path
    // alone.
    fs::path real = fs::canonical(root, ec);
    roots_.push_back({root.lexically_normal(), ec ? fs::path{} : real, fd});
}

int AssetScope::open(const fs::path& path) const {
    if (!path.is_absolute()) return -1;
    // Normalising comes before matching: with a root /r, the path /r/a/../../etc becomes /etc and
    // matches nothing.
    const fs::path wanted = path.lexically_normal();
    for (const auto& root : roots_) {
        fs::path rel = below(wanted, root.path);
        // The second comparison accepts callers that name the file by the root's resolved,
        // link-free path.
        if (rel.empty() && !root.real.empty()) rel = below(wanted, root.real);
        if (rel.empty()) continue;
        int fd = openBeneath(root.fd, rel, how_);
        // A miss does not end the search, so a path covered by several roots is tried in each, in
        // the order they were added.
        if (fd < 0) continue;
        struct stat st {};
        // The type is read from the open descriptor, so it describes the very file that will be
        // served. Folders, pipes and devices are closed again and refused.
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
            ::fcntl(fd, F_SETFL, 0);
            return fd;
        }
        ::close(fd);
    }
    return -1;
}

// A null `loader` means refusal, with the reason in `error`. The byte limit is tested first, then
// the format is told from the leading bytes, never from a file name.
IconKind checkIcon(std::string_view b) {
    if (b.size() > kMaxIconBytes)
        return {nullptr, "the icon file is larger than " + std::to_string(kMaxIconBytes) + " bytes"};
    auto tooLarge = [](uint32_t w, uint32_t h) {
        // A side of zero is refused here too, which is why the message ends in "or empty".
        return w > kMaxIconSide || h > kMaxIconSide || w == 0 || h == 0;
    };
    const std::string sizeError = "the icon is larger than " + std::to_string(kMaxIconSide) +
                                  " x " + std::to_string(kMaxIconSide) + " pixels or empty";
    if (b.starts_with(kPngSignature)) {
        auto size = pngSize(b);
        if (!size) return {nullptr, "the icon is a damaged PNG image"};
        if (tooLarge(size->first, size->second)) return {nullptr, sizeError};
        return {"png", {}};
    }
    // The length 4 must be given, because the literal starts with NUL bytes and would otherwise be
    // taken as empty.
    if (b.size() >= 6 && b.substr(0, 4) == std::string_view("\0\0\1\0", 4)) {
        // The count is little-endian. With two entries the file must hold at least 6 + 16 * 2 = 38
        // bytes.
        const std::size_t count = uint8_t(b[4]) | std::size_t(uint8_t(b[5])) << 8;
        if (count == 0 || b.size() < 6 + 16 * count) return {nullptr, "the icon is a damaged ICO image"};
        for (std::size_t i = 0; i < count; ++i) {
            // Entry 1 starts at 22 and its offset field at 34, so the last byte read is 37, just
            // inside the 38 checked above.
            const std::size_t entry = 6 + 16 * i;
            // A picture stored as PNG inside the ICO says its own size; the directory's bytes
            // cannot say more than 256.
            const uint32_t offset = littleEndian32(b, entry + 12);
            // substr throws when the start lies beyond the end, so such an offset is passed over.
            if (offset < b.size())
                if (auto size = pngSize(b.substr(offset)); size && tooLarge(size->first, size->second))
                    return {nullptr, sizeError};
        }
        return {"ico", {}};
    }
    return {nullptr, "the icon is not a PNG or ICO image"};
}

const char* mimeType(std::string_view path) {
    static const std::pair<const char*, const char*> table[] = {
        {".html", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".wasm", "application/wasm"},
        {".json", "application/json"},
        {".png", "image/png"},
        {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},
        {".gif", "image/gif"},
        {".webp", "image/webp"},
        {".svg", "image/svg+xml"},
        {".ico", "image/x-icon"},
        {".ogg", "audio/ogg"},
        {".mp3", "audio/mpeg"},
        {".wav", "audio/wav"},
        {".m4a", "audio/mp4"},
        {".ttf", "font/ttf"},
        {".otf", "font/otf"},
        {".woff", "font/woff"},
        {".woff2", "font/woff2"},
        {".txt", "text/plain; charset=utf-8"},
    };
    auto slash = path.find_last_of("/\\");
    // Looking at the last component alone keeps a dot in a folder name from counting:
    // "/a.b/readme" has no extension.
    auto name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    auto dot = name.rfind('.');
    if (dot != std::string_view::npos) {
        std::string ext(name.substr(dot));
        // Only ASCII letters are folded, independent of the locale, so ".PNG" finds ".png".
        for (char& c : ext)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        for (const auto& [e, m] : table)
            if (ext == e) return m;
    }
    return "application/octet-stream";
}

std::string contentSecurityPolicy(const std::vector<std::string>& scriptHashes,
                                  std::string_view serviceDomain, std::string_view gameServer) {
    // No bare scheme: every outside origin is named, so the page reaches the game service and
    // nothing else.
    std::string csp = "default-src 'self' data: blob: ";
    csp += kAssetOrigin;
    if (!serviceDomain.empty()) {
        for (const char* scheme : {"https", "wss"}) {
            csp += ' ';
            csp += scheme;
            csp += "://*.";
            csp += serviceDomain;
            csp += ":*";
        }
    }
    // An origin with anything that could end or widen a source list is ignored.
    const bool plain = gameServer.find_first_of(" \t\r\n;,'\"*") == std::string_view::npos;
    for (auto [web, socket] : {std::pair{"https://", "wss://"}, std::pair{"http://", "ws://"}}) {
        if (!plain || !gameServer.starts_with(web) || gameServer.size() == std::strlen(web)) continue;
        std::string_view rest = gameServer.substr(std::strlen(web));
        // An origin has no path, so even a trailing slash makes the whole entry be left out.
        if (rest.find('/') != std::string_view::npos) continue;
        csp += ' ';
        csp += gameServer;
        csp += ' ';
        csp += socket;
        csp += rest;
    }
    // script-src replaces default-src for scripts, so the data: and blob: sources above do not
    // extend to them. Inline scripts run only when their hash is listed.
    csp += "; style-src 'self' 'unsafe-inline'; script-src 'self' 'wasm-unsafe-eval'";
    for (const auto& h : scriptHashes) {
        csp += ' ';
        csp += h;
    }
    return csp;
}

bool isPageOrigin(std::string_view uri) {
    std::string_view origin = kPageOrigin;
    if (uri.size() < origin.size() || uri.substr(0, origin.size()) != origin) return false;
    // The origin must end here: "ztr://app.evil/" or "ztr://app:1/" is another origin.
    return uri.size() == origin.size() || uri[origin.size()] == '/';
}

}  // namespace ztr::shell
