// Text boxes (kind 63): what a box reads from its record once, and its state. The page panel
// and the transitions are runtime/text_box.h.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "objects/kinds.h"

namespace ztr {

struct TextBoxRecord : KindRecord {
    std::vector<std::string> txs;  // its texts (pages)
    int mode = 0;                  // `tcs[0]`: 0 at once, 1 fade, 2 typing
    int frames = 0;                // `tcs[1]`: frames of a fade, frames per typed character
};

struct TextBoxState : KindState {
    int panel = -1;
    int txi = 0;          // the page shown
    int txT = 0;          // transition countdown; 0: nothing under way
    bool fading = false;  // the countdown is a fade's (else a typing's)
    std::string text;     // the text under way (whole)
    std::vector<uint32_t> ends;  // where each of its characters ends (typing)
    size_t typed = 0;     // characters of it shown while typing
    bool shown = false;   // a non-empty text is on the panel (a fade then starts at full length)
};

std::shared_ptr<const KindRecord> readTextBoxRecord(const data::PropertyRecord& add);

}  // namespace ztr
