/*
 * Reads a text box's pages and transition settings, keeping the record's defaults for whatever is
 * missing or of another type.
 */
#include "objects/kind_text_box.h"

#include "base/numbers.h"
#include "data/text.h"
#include "data/value.h"

namespace ztr {

std::shared_ptr<const KindRecord> readTextBoxRecord(const data::PropertyRecord& add) {
    auto r = std::make_shared<TextBoxRecord>();
    if (const auto* txs = add.find("txs")) {
        if (txs->isList()) {
            // An entry that is neither string nor number still becomes an empty page, so the pages
            // after it keep their indexes.
            for (const auto& t : txs->list())
                r->txs.push_back(t.isString() ? t.string() : t.isNumber() ? data::formatNumberJs(t.number()) : "");
        } else if (txs->isString()) {
            r->txs.push_back(txs->string());
        }
    }
    if (const auto* tcs = add.find("tcs"); tcs && tcs->isList()) {
        const auto& l = tcs->list();
        if (!l.empty() && l[0].isNumber()) r->mode = truncInt(l[0].number());
        if (l.size() > 1 && l[1].isNumber()) r->frames = truncInt(l[1].number());
    }
    return r;
}

}  // namespace ztr
