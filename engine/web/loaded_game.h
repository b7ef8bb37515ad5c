// The game the page loaded (data_bindings.cpp) until the Runner takes it.
#pragma once

#include "data/game.h"

namespace ztr::web {

// The prepared game of the last load, handed over once; rethrows what made that load fail
// (DocumentError, RoomCodeError, ...), or throws DocumentError when no game is waiting.
data::PreparedGame takeLoadedGame();

}  // namespace ztr::web
