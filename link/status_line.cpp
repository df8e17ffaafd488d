// The status line: an activity spinner that turns on every poll of the
// exchange loop, and the time of day redrawn once per exchange.
#include <cstring>
#include <ctime>

#include "link/link.h"
#include "platform/platform.h"

namespace qvx {

int spinner = 0;

void status_line_reset() { spinner = 0; }

namespace {

constexpr int SPINNER_COL = 3;
constexpr int CLOCK_COL = 70;
constexpr int STATUS_ROW = 24;
constexpr char PHASES[] = {'\\', '|', '/', '-'};
constexpr int TIME_OF_DAY = 11;  // "Www Mmm dd hh:mm:ss yyyy\n"
constexpr int TIME_LENGTH = 8;

}  // namespace

void update_spinner() {
  textcolor(LIGHT_RED);
  gotoxy(SPINNER_COL, STATUS_ROW);
  cprintf("%c", PHASES[spinner]);
  spinner = (spinner + 1) % 4;
  textcolor(WHITE);
}

void show_time() {
  std::time_t now = wall_time();
  const char* text = std::ctime(&now);
  if (text == nullptr || std::strlen(text) < TIME_OF_DAY + TIME_LENGTH) return;
  char hms[TIME_LENGTH + 1];
  std::strncpy(hms, text + TIME_OF_DAY, TIME_LENGTH);
  hms[TIME_LENGTH] = '\0';
  gotoxy(CLOCK_COL, STATUS_ROW);
  cprintf("%s", hms);
}

}  // namespace qvx
