// The bridge's window-free part: reading one call from the page, and the limits on what a call
// may carry or make the window show.
#pragma once

#include <rapidjson/document.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace ztr::shell {

// A call's text beyond this is refused unread (relay.js refuses it first).
inline constexpr std::size_t kMaxCallBytes = std::size_t{1} << 20;
// Arrays and objects nested deeper than this are refused: the page never sends more than two.
inline constexpr int kMaxCallDepth = 32;
// Window titles and message-box texts are cut to this many bytes, at a character boundary.
inline constexpr std::size_t kMaxShownBytes = 4096;

// One call: {"op": string, "args": array, ...}. `error` is empty when it was read.
struct BridgeCall {
    rapidjson::Document doc;
    std::string op;
    const rapidjson::Value* args = nullptr;
    std::string error;
};

// Parses without recursion, within the size and depth limits.
BridgeCall parseCall(std::string_view text);

// `text` cut to at most `maxBytes`, never inside a UTF-8 sequence.
std::string clampUtf8(std::string_view text, std::size_t maxBytes);

}  // namespace ztr::shell
