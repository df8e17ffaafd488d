// Placeholder definitions until the link lands; replaced file by file.
#include "link/link.h"
namespace qvx {
int base = COM1;
int rate = 0;
uint8_t command[FRAME_BUFFER];
int txtp = 0;
uint8_t response[FRAME_BUFFER];
int rxhp = 0;
int expected = 0;
int32_t timer_start = 0;
int32_t timer_stop = 0;
int count = 0;
int previous = RC_FRAME_OK;
int spinner = 0;
uint8_t keybuffer[256];
int kbhp = 0;
int kbtp = 0;
void initialize_port() {}
// Every exchange ends as a time-out.
int comm_loop() { return RC_TIMEOUT; }
void send_byte() {}
int get_byte() { return 0; }
int comm_timer() { return 0; }
void update_spinner() {}
void show_time() {}
void Send_command() {}
void timeout(int) {}
void scan_kb() {}
int read_kb() { return 0; }
}  // namespace qvx
