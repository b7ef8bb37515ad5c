// The page's side of PagePort in the web build: every call goes to the one page object
// `_C.port` (runner.js), which hands it to the loader (`Res`) or to audio (`Au`).
#pragma once

#include "port/page_port.h"

namespace ztr::web {

// The port of this page (one per page, as the Runner).
PagePort& pagePort();

}  // namespace ztr::web
