// The control panel: drawn once per control phase, refreshed every pass.
#pragma once

namespace qvx {

void initialize_screen();
void update_display();

}  // namespace qvx
