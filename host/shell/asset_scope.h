// The parts of the shell that decide, without a window: which local file an asset URL
// names and whether it may be served, the MIME type of a file, the content security policy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ztr::shell {

// Scheme of the page's own origin (ztr://app) and of local-file asset URLs
// (ztr-asset://localhost/<whole path percent-encoded as one component>).
inline constexpr const char* kPageScheme = "ztr";
inline constexpr const char* kPageOrigin = "ztr://app";
inline constexpr const char* kAssetScheme = "ztr-asset";
inline constexpr const char* kAssetOrigin = "ztr-asset://localhost";

// Percent-encodes every byte except A-Z a-z 0-9 - _ . ! ~ * ' ( ) (as the page's
// encodeURIComponent does).
std::string percentEncode(std::string_view s);

// The asset URL of a local path.
std::string fileAssetUrl(std::string_view path);

// Decodes %XX escapes; nullopt for a malformed escape or an encoded NUL.
std::optional<std::string> percentDecode(std::string_view s);

// The local path an asset URL names: the URL's path, decoded once, with backslashes taken as
// separators (a folder URL followed by "%5C" and a name addresses that file). nullopt when
// the URL is not an asset URL or does not decode to an absolute path. Query and fragment are
// dropped.
std::optional<std::filesystem::path> assetUrlPath(std::string_view url);

// How a file is opened below a root folder: the kernel's openat2 with RESOLVE_BENEATH (links
// that stay inside are followed), or, where the kernel lacks it, a walk that opens component
// after component with O_NOFOLLOW (no link is followed at all). `best` tries the first.
enum class Beneath { best, walk };

// Opens the relative path `rel` below the folder `dirFd` for reading; no step may leave the
// folder, whatever links or `..` it meets, and no magic link (/proc/…/fd) is followed.
// A file descriptor, or -1.
int openBeneath(int dirFd, const std::filesystem::path& rel, Beneath how = Beneath::best);

// Where local files may come from: everything below each root. The roots are opened once, so
// replacing a root or a folder inside it by a link later cannot lead a request outside.
class AssetScope {
public:
    explicit AssetScope(Beneath how = Beneath::best) : how_(how) {}
    ~AssetScope();
    AssetScope(const AssetScope&) = delete;
    AssetScope& operator=(const AssetScope&) = delete;

    // Opens `root` (a folder; a link to one is followed now, once). Throws std::runtime_error.
    void addRoot(const std::filesystem::path& root);

    // Opens `path` for reading when it names, after `.` and `..` are taken lexically, a path
    // strictly below a root's path (as given or resolved at start), and the file reached from the root's descriptor
    // is a regular file. A file descriptor, or -1 when refused.
    int open(const std::filesystem::path& path) const;

private:
    struct Root {
        std::filesystem::path path, real;  // as given, and with its links resolved at start
        int fd;
    };
    std::vector<Root> roots_;
    Beneath how_;
};

// What the window icon's bytes are: "png" or "ico" (the gdk-pixbuf loader to use), or an
// error saying why they are refused: another format, more than kMaxIconBytes, or a picture
// larger than kMaxIconSide in either direction (read from the headers, before decoding).
inline constexpr std::size_t kMaxIconBytes = std::size_t{1} << 20;
inline constexpr uint32_t kMaxIconSide = 1024;
struct IconKind {
    const char* loader = nullptr;
    std::string error;
};
IconKind checkIcon(std::string_view bytes);

// MIME type by file extension (lower-case match); application/octet-stream when unknown.
const char* mimeType(std::string_view path);

// The content security policy sent with every response of the page scheme. `scriptHashes` are
// the 'sha256-…' sources (quotes included); `serviceDomain` allows https and wss on any of its
// subdomains and ports; `gameServer`, an origin such as https://play.example.net:8443 (empty
// when the game server lies in the service domain), allows that origin and its socket twin.
std::string contentSecurityPolicy(const std::vector<std::string>& scriptHashes,
                                  std::string_view serviceDomain, std::string_view gameServer = {});

// The policy of asset-scheme responses: a local file shown as a document runs nothing.
inline constexpr const char* kAssetPolicy = "default-src 'none'; sandbox";

// True when `uri` has exactly the page's origin (scheme and host, no port, no user info).
bool isPageOrigin(std::string_view uri);

}  // namespace ztr::shell
