/*
 * Finds an embedded file by exact key in a list ended by a null key and unpacks it with Brotli,
 * giving nullopt unless the result has exactly the recorded size.
 */
#include "page_assets.h"

#include <brotli/decode.h>

namespace ztr::shell {

std::optional<std::string> pageAsset(std::string_view key) {
    for (const EmbeddedAsset* a = pageAssets(); a->key; ++a) {
        if (key != a->key) continue;
        std::string out(a->plainSize, '\0');
        size_t size = out.size();
        if (BrotliDecoderDecompress(a->size, a->data, &size,
                                    reinterpret_cast<uint8_t*>(out.data())) !=
                BROTLI_DECODER_RESULT_SUCCESS ||
            size != a->plainSize)
            return std::nullopt;
        return out;
    }
    return std::nullopt;
}

}  // namespace ztr::shell
