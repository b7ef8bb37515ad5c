// The parts of the shell that decide, without a window: which local file an asset URL
// names and whether it may be served, the MIME type of a file, the content security policy.
#pragma once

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

// Where local files may come from: everything below each root (the roots themselves are
// folders, not files).
struct AssetScope {
    std::vector<std::filesystem::path> roots;

    // The resolved file (symbolic links, `.`, `..` and duplicate separators resolved) when
    // `path` is an existing regular file strictly inside a root after resolution; nullopt
    // otherwise. Roots are resolved the same way, so a root reached through a link still works.
    std::optional<std::filesystem::path> resolve(const std::filesystem::path& path) const;

    // Opens `path` for reading and checks the file actually opened (so a link swapped in
    // after a check cannot redirect it). A file descriptor, or -1 when refused.
    int open(const std::filesystem::path& path) const;
};

// MIME type by file extension (lower-case match); application/octet-stream when unknown.
const char* mimeType(std::string_view path);

// The content security policy sent with every page document. `scriptHashes` are the
// 'sha256-…' sources (quotes included); `serviceDomain` allows https on any subdomain and port.
std::string contentSecurityPolicy(const std::vector<std::string>& scriptHashes,
                                  std::string_view serviceDomain);

// True when `uri` has exactly the page's origin (scheme and host, no port, no user info).
bool isPageOrigin(std::string_view uri);

}  // namespace ztr::shell
