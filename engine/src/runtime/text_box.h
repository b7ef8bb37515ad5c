// Text boxes (kind 63): a page panel over the game showing one of the object's texts, with a
// transition: at once, a fade out and back in, or typing character by character. The panel is
// the World's GUI panel the box takes when it is made and releases when it is destroyed.
#pragma once

#include <string>

#include "objects/kind_text_box.h"

namespace ztr {

struct World;
class BuiltinObject;

// Preparation: takes a panel, places it by the object's position and alignment bits, shows the
// first page and raises the panel; a hidden box hides it.
void prepareTextBox(World& w, BuiltinObject& o, const TextBoxRecord& r);
// Shows `text` with the box's transition (`Tx`); event 0 runs for a text that appears at once,
// for the text a fade swaps in, and for every typed character that is not a space.
void showText(World& w, BuiltinObject& o, const std::string& text);
// Shows page `page` when the box has it (1.16); false otherwise.
bool showPage(World& w, BuiltinObject& o, int page);
// One frame of the transition under way (the box's move step).
void animateText(World& w, BuiltinObject& o);
void setTextBoxHidden(World& w, const BuiltinObject& o, bool hidden);
// Destruction: the panel is emptied, hidden and free for the next box.
void releaseTextBox(World& w, BuiltinObject& o);

}  // namespace ztr
