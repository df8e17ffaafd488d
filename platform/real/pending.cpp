// Placeholder definitions until the real platform lands.
#include "platform/platform.h"
namespace qvx {
int bioskey(int) { return 0; }
int getch() { return 13; }
int32_t clock() { return 0; }
std::time_t wall_time() { return 0; }
uint8_t inportb(int) { return 0x60; }
void outportb(int, uint8_t) {}
void platform_start() {}
void platform_stop() {}
}  // namespace qvx
