// The 8250 UART: programmed once at start-up, polled by the exchange loop,
// never interrupt-driven and never restored.
#include "link/link.h"
#include "platform/platform.h"

namespace qvx {

int base = COM1;
int rate = 0;

void uart_reset() {
  base = COM1;
  rate = 0;
}

namespace {

constexpr uint8_t LCR_DLAB_8N1 = 0x83;  // divisor latch open, 8 data bits, no parity, 1 stop bit
constexpr uint8_t LCR_8N1 = 0x03;

// Divisor latch values at the PC's 1.8432 MHz UART clock (115200 / divisor).
struct Divisor {
  uint8_t low;
  uint8_t high;
};
constexpr Divisor DIVISORS[] = {
    {0x0C, 0x00},  // 9600
    {0x18, 0x00},  // 4800
    {0x30, 0x00},  // 2400
    {0x60, 0x00},  // 1200
    {0x80, 0x01},  // 300
};
constexpr int RATES = sizeof DIVISORS / sizeof DIVISORS[0];

}  // namespace

void initialize_port() {
  outportb(base + UART_LCR, LCR_DLAB_8N1);
  if (rate >= 0 && rate < RATES) {
    outportb(base + UART_DATA, DIVISORS[rate].low);
    outportb(base + UART_IER, DIVISORS[rate].high);
  }
  outportb(base + UART_LCR, LCR_8N1);
  outportb(base + UART_IER, 0x00);  // no UART interrupts
  outportb(base + UART_MCR, 0x00);  // DTR, RTS, OUT1, OUT2 off
  if (inportb(base + UART_LSR) & LSR_DATA_READY) {
    uint8_t junk = inportb(base + UART_DATA);  // a byte left over from before start-up
    (void)junk;
  }
}

}  // namespace qvx
