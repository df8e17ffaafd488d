// What the web panel shows of the parts beside it, read from them here,
// where every part is known: the band scope's chart and the hits table's
// rows, and each transmission the activity log's tracker finishes.
#pragma once

#include "activity/record.h"

namespace qvx {

// Hands the web part its links (web/web_part.h); once it has started.
void web_links_start();
// The activity log's listener: to the hits view, and to the web panel when
// it runs; headless, where there is no hits view, to the web panel alone.
void transmission_finished(const Record& record);
void web_transmission_finished(const Record& record);

}  // namespace qvx
