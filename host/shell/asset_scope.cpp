#include "asset_scope.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

namespace ztr::shell {

namespace fs = std::filesystem;

std::string percentEncode(std::string_view s) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(s.size() * 3);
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
        if (i + 2 >= s.size()) return std::nullopt;
        int hi = val(s[i + 1]), lo = val(s[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        char c = static_cast<char>(hi * 16 + lo);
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
    rest = rest.substr(0, rest.find_first_of("?#"));
    // The web view may have split the single encoded component at literal slashes or kept
    // it whole; either way the decoded text is the path.
    auto decoded = percentDecode(rest);
    if (!decoded) return std::nullopt;
    for (char& c : *decoded)
        if (c == '\\') c = '/';
    if (decoded->empty() || (*decoded)[0] != '/') return std::nullopt;
    return fs::path(*decoded);
}

namespace {

// realpath(3): resolves every link, `.`, `..` and duplicate separator; nullopt when missing.
std::optional<fs::path> realPath(const fs::path& p) {
    std::unique_ptr<char, decltype(&std::free)> r(realpath(p.c_str(), nullptr), &std::free);
    if (!r) return std::nullopt;
    return fs::path(r.get());
}

// True when `inner` lies strictly below `root` (component-wise, so /a/data2 is not in /a/data).
bool strictlyBelow(const fs::path& inner, const fs::path& root) {
    auto r = root.begin(), i = inner.begin();
    for (; r != root.end(); ++r, ++i) {
        if (r->empty()) continue;  // a trailing separator of the root
        if (i == inner.end() || *i != *r) return false;
    }
    return i != inner.end();
}

}  // namespace

int AssetScope::open(const fs::path& path) const {
    if (!path.is_absolute()) return -1;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return -1;
    struct stat st {};
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        // What was opened, with every link resolved.
        auto real = realPath("/proc/self/fd/" + std::to_string(fd));
        for (const auto& root : roots) {
            auto rr = realPath(root);
            if (real && rr && strictlyBelow(*real, *rr)) {
                fcntl(fd, F_SETFL, 0);
                return fd;
            }
        }
    }
    ::close(fd);
    return -1;
}

std::optional<fs::path> AssetScope::resolve(const fs::path& path) const {
    int fd = open(path);
    if (fd < 0) return std::nullopt;
    auto real = realPath("/proc/self/fd/" + std::to_string(fd));
    ::close(fd);
    return real;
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
    auto name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    auto dot = name.rfind('.');
    if (dot != std::string_view::npos) {
        std::string ext(name.substr(dot));
        for (char& c : ext)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        for (const auto& [e, m] : table)
            if (ext == e) return m;
    }
    return "application/octet-stream";
}

std::string contentSecurityPolicy(const std::vector<std::string>& scriptHashes,
                                  std::string_view serviceDomain) {
    std::string csp = "default-src 'self' data: blob: wss: ";
    csp += kAssetOrigin;
    if (!serviceDomain.empty()) {
        csp += " https://*.";
        csp += serviceDomain;
        csp += ":*";
    }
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
