// The status line: an activity spinner that turns on every poll of the
// exchange loop, and the time of day redrawn once per exchange.
#include <cstring>
#include <ctime>

#include "link/link.h"
#include "platform/platform.h"

namespace qvx {

int spinner = 0;

namespace {

constexpr char PHASES[] = {'\\', '|', '/', '-'};
constexpr int TIME_OF_DAY = 11;  // "Www Mmm dd hh:mm:ss yyyy\n"
constexpr int TIME_LENGTH = CLOCK_WIDTH;

// The time of day as last formatted: the clock is drawn once per exchange,
// and formatting it (the time zone looked up again each time) costs more
// than the rest of the exchange's own work.
std::time_t formatted_at = -1;
char hms[TIME_LENGTH + 1];

}  // namespace

void status_line_reset() {
  spinner = 0;
  formatted_at = -1;
}

void update_spinner() {
  textcolor(LIGHT_RED);
  gotoxy(SPINNER_COL, STATUS_ROW);
  cprintf("%c", PHASES[spinner]);
  spinner = (spinner + 1) % 4;
  textcolor(WHITE);
}

void show_time() {
  std::time_t now = wall_time();
  if (now != formatted_at) {
    const char* text = std::ctime(&now);
    if (text == nullptr || std::strlen(text) < TIME_OF_DAY + TIME_LENGTH) return;
    std::strncpy(hms, text + TIME_OF_DAY, TIME_LENGTH);
    hms[TIME_LENGTH] = '\0';
    formatted_at = now;
  }
  gotoxy(CLOCK_COL, STATUS_ROW);
  cprintf("%s", hms);
}

}  // namespace qvx
