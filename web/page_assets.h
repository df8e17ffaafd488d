// The page's files, built into the program from web/page/ (CMake turns
// each into an array: web/page/embed.cmake), so that the page needs nothing
// from the network and the server serves nothing from the disk.
#pragma once

#include "platform/platform.h"

namespace qvx::web {

// "/" (index.html), "/style.css" and "/app.js".
const WebAsset* page_assets();
int page_asset_count();

}  // namespace qvx::web
