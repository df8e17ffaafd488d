// The trace's decoding of frames in both directions.
#include "sim/trace.h"

#include <gtest/gtest.h>

namespace qvx::sim {
namespace {

// The destination goes first and the sender second, so a request to the receiver starts 80 E0.
// Pass dst to address another station.
Bytes req(const Bytes& body, uint8_t dst = ADDR_RECEIVER) { return frame(dst, ADDR_CONTROLLER, body); }
// The mirror of req: the controller is the destination, so a receiver's reply starts E0 80. The
// direction matters to the decoding, since body 03 is a read in a request and carries a value in a
// reply.
Bytes rep(const Bytes& body, uint8_t src = ADDR_RECEIVER) { return frame(ADDR_CONTROLLER, src, body); }

// Frequencies travel as packed decimal digits, lowest byte first: 00 00 52 46 01 turns round to 01
// 46 52 00 00, which is 0146520000 Hz or 146.520000 MHz. A nibble above 9 is shown as a question
// mark, so A0 in the second byte gives 146.52?000. The status replies show that length picks the
// layout: four data bytes for the normal form, three for emulation.
TEST(Trace, DescribesFrames) {
  struct Case {
    Bytes frame;
    const char* text;
  } cases[] = {
      {req({0x03}), "read frequency"},
      {req({0x05, 0x00, 0x00, 0x52, 0x46, 0x01}), "set frequency 146.520000 MHz"},
      {req({0x05, 0x00, 0x00, 0x00, 0x00, 0x13}), "set frequency 1300.000000 MHz"},
      {req({0x06, 0x06}), "set mode WFM"},
      {req({0x7F, 0x05}), "read status"},
      {req({0x7F, 0x05, 0x00}), "read status (bad length)"},
      {req({0x7F, 0x09}, ADDR_TALLYMETER), "identity query (Tallymeter)"},
      {req({0x7F, 0x11, 0x01}), "decoder LTR"},
      {req({0x7F, 0x15, 0x07}), "set volume 07"},
      {req({0x7F, 0xD2, 0x4B, 0x54, 0x34, 0x31, 0x38, 0x01}), "switch to emulation"},
      {req({0x7F, 0x42}), "unknown command"},
      {frame(0x70, ADDR_CONTROLLER, {0x03}), "not for a station here"},
      {rep({ACCEPT}), "accepted"},
      {rep({REFUSE}), "refused"},
      {rep({0x03, 0x34, 0x12, 0x52, 0x46, 0x01}), "frequency 146.521234 MHz"},
      {rep({0x03, 0x00, 0x00, 0x00, 0x05, 0x00}), "frequency 5.000000 MHz"},
      {rep({0x03, 0x00, 0xA0, 0x52, 0x46, 0x01}), "frequency 146.52?000 MHz"},
      {rep({0x04, 0x03}), "mode (unlisted 03)"},
      {rep({0x7F, 0x05, 0x11, 0x62, 0x00, 0x01}),
       "status: squelch open, computer control, speaker, search, scan, NRZ=LTR"},
      {rep({0x7F, 0x05, 0x00, 0x00, 0x07, 0x00}),
       "status: squelch closed, frequency received, mode received, pipeline received, NRZ=DCS"},
      {rep({0x7F, 0x05, 0x73, 0x77, 0x07}),
       "status (emulation): squelch open, CTCSS, NRZ, DTMF waiting, tape, speaker, audio, search window"},
      {rep({0x15, 0x02, 0x01, 0x20}), "signal -120 dBm"},
      {rep({0x7F, 0x06, 0x12, 0x35}), "CTCSS 123.5 Hz"},
      {rep({0x7F, 0x07, 0x00, 0x23}), "DCS 023"},
      {rep({0x7F, 0x08, 0x99}), "DTMF none"},
      {rep({0x7F, 0x08, 0x14}), "DTMF *"},
      {rep({0x7F, 0x08, 0x16}), "DTMF (unlisted 16)"},
      {rep({0x7F, 0x12, 0x03, 0x12, 0x05, 0x00, 0x23, 0x11}), "LTR area 3 goto 12 home 05 id 023 free 11"},
      {rep({0x7F, 0x14, 0x7A}), "volume 7?"},
      {rep({0x7F, 0x09, 'Q', 'V', 'X', 0x24, 0x00}), "identity QVX, firmware 2.4"},
      {rep({0x7F, 0x09, 'T', 'L', 'Y', 0x11, 0x00}, ADDR_TALLYMETER),
       "Tallymeter identity TLY, firmware 1.1"},
      {rep({0x7F, 0x19, 0x00, 0x00, 0x52, 0x46, 0x01, 0x00, 0x05, 0x00}), "memory 00: 146.520000 MHz"},
      {rep({0x7F, 0x14}), "unexpected reply"},
      {{0xFE, 0x80, 0xFD}, "not a frame"},
  };
  // A mismatch does not end the loop, so one run reports all the failing rows, and the hex dump
  // tells which row it was.
  for (const auto& c : cases) EXPECT_EQ(describe(c.frame), c.text) << hex(c.frame);
}

// The expected strings fix the layout to the character, so a change of spacing in the trace has to
// be made here too.
TEST(Trace, LineHasTimeDirectionBytesAndDecoding) {
  // The time is rounded to six decimals, 0.4124567 to 0.412457. The byte column is padded, so the
  // decoding starts at the same distance from the arrow whatever the frame's length.
  EXPECT_EQ(trace_line(0.4124567, true, req({0x7F, 0x05})),
            "0.412457 -> 80 E0 7F 05                         read status");
  // One byte fewer than above means three more spaces of padding. The optional remark follows the
  // decoding in square brackets.
  EXPECT_EQ(trace_line(12.0, false, rep({REFUSE}), "refused by fault"),
            "12.000000 <- E0 80 FA                            refused [refused by fault]");
  EXPECT_EQ(trace_note(1.5, "noise, 300 bytes without FE"), "1.500000 ~~ noise, 300 bytes without FE");
}

}  // namespace
}  // namespace qvx::sim
