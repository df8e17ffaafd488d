/*
 * Puts one protocol frame into words with the help of a single table, NAMED, that serves both
 * directions. describe_frame() picks the direction from the two addresses: a request is matched by
 * its command bytes and its data shown by `carries`, a reply is matched by the command it repeats
 * and decoded by `answer`. The helpers append to one Words, which keeps the caller's buffer
 * terminated and drops what does not fit. Data of an unexpected length are reported rather than
 * decoded, and nibbles that are no digit do not stop the line from being written.
 */
#include "commands/frame_text.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "commands/command_table.h"
#include "commands/decimal_text.h"
#include "commands/status_bits.h"
#include "link/frame.h"

namespace qvx {
namespace {

// What a request carries after its command bytes, and what its reply holds.
enum class Carries { nothing, frequency, level, channel, command_set };
// `ack` marks requests whose reply carries no reading; reply_named() passes over them.
enum class Answer { ack, frequency, mode, memory, status, signal, level, ctcss, dcs, dtmf, ltr, identity };

// `request` refers to the command table's own entry, which must therefore outlive NAMED. `reading`
// is printed with %s, so it must be set in each entry whose answer is `level`; the others leave it
// null.
struct Named {
  const Request& request;
  const char* name;
  Carries carries;
  Answer answer;
  const char* reading;  // a level reply's word: "volume", "squelch"
};

// Every request of the command table, by its name. Replies repeat a
// request's command bytes; READ_STATUS_EMULATION has READ_STATUS's and is
// told by its length.
const Named NAMED[] = {
    {READ_FREQUENCY, "read frequency", Carries::nothing, Answer::frequency, nullptr},
    {READ_MODE, "read mode", Carries::nothing, Answer::mode, nullptr},
    {WRITE_FREQUENCY, "set frequency", Carries::frequency, Answer::ack, nullptr},
    {SET_MODE_AM, "set mode AM", Carries::nothing, Answer::ack, nullptr},
    {SET_MODE_NFM, "set mode narrow FM", Carries::nothing, Answer::ack, nullptr},
    {SET_MODE_WFM, "set mode wide FM", Carries::nothing, Answer::ack, nullptr},
    {READ_MEMORY, "read memory", Carries::channel, Answer::memory, nullptr},
    {READ_STATUS, "read status", Carries::nothing, Answer::status, nullptr},
    {READ_SIGNAL, "read signal strength", Carries::nothing, Answer::signal, nullptr},
    {READ_VOLUME, "read volume", Carries::nothing, Answer::level, "volume"},
    {WRITE_VOLUME, "set volume", Carries::level, Answer::ack, nullptr},
    {READ_SQUELCH, "read squelch", Carries::nothing, Answer::level, "squelch"},
    {WRITE_SQUELCH, "set squelch", Carries::level, Answer::ack, nullptr},
    {READ_CTCSS, "read CTCSS", Carries::nothing, Answer::ctcss, nullptr},
    {READ_DCS, "read DCS", Carries::nothing, Answer::dcs, nullptr},
    {READ_DTMF, "read DTMF digit", Carries::nothing, Answer::dtmf, nullptr},
    {READ_LTR, "read LTR data", Carries::nothing, Answer::ltr, nullptr},
    {READ_IDENTITY, "identity query", Carries::nothing, Answer::identity, nullptr},
    {SWITCH_COMMAND_SET, "command set switch", Carries::command_set, Answer::ack, nullptr},
    {TAPE_ON, "tape relay on", Carries::nothing, Answer::ack, nullptr},
    {TAPE_OFF, "tape relay off", Carries::nothing, Answer::ack, nullptr},
    {SPEAKER_ON, "speaker on", Carries::nothing, Answer::ack, nullptr},
    {SPEAKER_OFF, "speaker off", Carries::nothing, Answer::ack, nullptr},
    {DECODER_DCS, "decoder DCS", Carries::nothing, Answer::ack, nullptr},
    {DECODER_LTR, "decoder LTR", Carries::nothing, Answer::ack, nullptr},
    {LEVELS_LOCAL, "levels under local control", Carries::nothing, Answer::ack, nullptr},
    {LEVELS_REMOTE, "levels under remote control", Carries::nothing, Answer::ack, nullptr},
    {SCAN_OFF, "scan off", Carries::nothing, Answer::ack, nullptr},
    {SCAN_ON, "scan on", Carries::nothing, Answer::ack, nullptr},
    {STORE_SETTINGS, "store operating settings", Carries::nothing, Answer::ack, nullptr},
};

// Words appended to the caller's buffer, cut where it ends.
struct Words {
  char* out;
  size_t size;
  // Characters written so far, the terminator not counted; it stays below `size`.
  size_t length = 0;

  void put(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    if (length + 1 >= size) return;
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(out + length, size - length, format, args);
    va_end(args);
    // vsnprintf returns the length the text would have had, not what it stored. With size 10 and
    // length 4, an 8-character word stores 5, and length becomes 9, the terminator's index.
    if (n > 0) length += static_cast<size_t>(n) < size - length ? static_cast<size_t>(n) : size - length - 1;
  }
};

// A packed-decimal digit as the program reads it: a nibble above 9 is none.
char digit(int nibble) { return nibble <= 9 ? static_cast<char>('0' + nibble) : '?'; }

// Five packed-decimal bytes, the least significant pair first, in hertz;
// false when a nibble is no digit.
bool frequency_of(const uint8_t* five, int64_t* hz) {
  *hz = 0;
  // The last byte is the most significant: 00 00 52 46 01 is taken as 01 46 52 00 00, giving
  // 146520000. Nibbles are checked before use, since A to F would otherwise carry into the next
  // digit.
  for (int i = 4; i >= 0; --i) {
    int high = five[i] >> 4, low = five[i] & 0x0F;
    if (high > 9 || low > 9) return false;
    *hz = *hz * 100 + int64_t{high} * 10 + low;
  }
  return true;
}

void put_frequency(Words& w, const uint8_t* five) {
  int64_t hz = 0;
  if (frequency_of(five, &hz))
    w.put("%s MHz", mhz(hz, 6, 6).text);
  else
    w.put("(no frequency: a nibble is no digit)");
}

void put_pair(Words& w, uint8_t packed) { w.put("%c%c", digit(packed >> 4), digit(packed & 0x0F)); }

// The request's command bytes: the longest entry whose bytes begin `bytes`.
const Named* request_named(const uint8_t* bytes, int n) {
  // The longest match matters where one entry's bytes begin another's: the shorter entry would
  // take the rest of the command for data. Among equals the first in the table stays.
  const Named* found = nullptr;
  for (const Named& e : NAMED)
    if (e.request.size <= n && std::memcmp(e.request.bytes, bytes, e.request.size) == 0 &&
        (!found || e.request.size > found->request.size))
      found = &e;
  return found;
}

// Reports a mismatch itself and returns false; callers index the data only on true, which keeps
// them within the frame.
bool data_fits(Words& w, int data, int wanted) {
  if (data == wanted) return true;
  w.put(" (%d data bytes where %d belong)", data, wanted);
  return false;
}

// A reading's data of the wrong length: its word, and what is off.
bool reading_fits(Words& w, const char* what, int data, int wanted) {
  // Callers put the word and the value together, so the word is written here only when no value
  // will follow.
  if (data == wanted) return true;
  w.put("%s", what);
  return data_fits(w, data, wanted);
}

void describe_request(Words& w, uint8_t to, const uint8_t* bytes, int n) {
  const Named* e = request_named(bytes, n);
  if (!e) {
    w.put("unknown command");
    return;
  }
  w.put("%s", e->name);
  if (to == ADDR_TALLYMETER) w.put(" (Tallymeter)");
  const uint8_t* data = bytes + e->request.size;
  int count = n - e->request.size;
  switch (e->carries) {
    case Carries::nothing:
      if (count) w.put(" (%d data bytes where none belong)", count);
      break;
    case Carries::frequency:
      if (data_fits(w, count, 5)) {
        w.put(" ");
        put_frequency(w, data);
      }
      break;
    case Carries::level:
    case Carries::channel:
      if (data_fits(w, count, 1)) {
        w.put(" ");
        put_pair(w, data[0]);
      }
      break;
    case Carries::command_set:
      if (data_fits(w, count, 6))
        w.put(data[5] == TO_EMULATION ? " to emulation"
              : data[5] == TO_NATIVE  ? " to native"
                                      : " (no direction)");
      break;
  }
}

// Needs at least one byte, since the first decides whether the command is one byte or two. That
// count is handed back so that the caller knows where the data start.
const Named* reply_named(const uint8_t* bytes, int n, int* command_bytes) {
  *command_bytes = bytes[0] == COMMAND_GROUP || bytes[0] == COMMAND_LEVELS ? 2 : 1;
  // A command cut after its first byte would make memcmp read past the frame.
  if (n < *command_bytes) return nullptr;
  for (const Named& e : NAMED)
    if (e.answer != Answer::ack && e.request.size == *command_bytes &&
        std::memcmp(e.request.bytes, bytes, static_cast<size_t>(*command_bytes)) == 0)
      return &e;
  return nullptr;
}

// Needs three or four data bytes, which put_reading() has checked: four are the native form, three
// the emulation.
void put_status(Words& w, const uint8_t* data, int count) {
  bool native = count == 4;
  w.put(native ? "status:" : "status (emulation):");
  if (!(data[0] & 0x10)) w.put(" squelch closed,");
  // Table indexes count from the start of the whole response, where the first data byte is 4,
  // hence the 4 taken off. A three-byte reply is tested only for the bits marked `in_emulation`.
  for (const StatusBit& bit : STATUS_BITS)
    if ((native || bit.in_emulation) && (data[bit.index - 4] & bit.mask)) w.put(" %s,", bit.name);
  if (native) {
    uint8_t decoder = data[DECODER_INDEX - 4] & DECODER_MASK;
    w.put(decoder == DECODER_DCS_BITS   ? " decoder DCS"
          : decoder == DECODER_LTR_BITS ? " decoder LTR"
                                        : " decoder unknown");
  } else if (w.length > 0 && w.out[w.length - 1] == ',') {
    // Each state ends in a comma. Natively the decoder's words follow the last one; here nothing
    // does, so it is removed.
    w.out[--w.length] = '\0';
  }
}

// The mode reply's byte in the words of the request that sets it
// ("set mode narrow FM": "mode narrow FM").
void put_mode(Words& w, uint8_t byte) {
  constexpr char SET[] = "set ";
  // Reuses the request names, so a two-byte entry that shares the mode command's first byte must
  // have a name beginning with "set ": `sizeof SET - 1` skips those four characters.
  for (const Named& e : NAMED)
    if (e.request.size == 2 && e.request.bytes[0] == SET_MODE_AM.bytes[0] && e.request.bytes[1] == byte)
      return w.put("%s", e.name + sizeof SET - 1);
  w.put("mode unknown (%02X)", byte);
}

void put_dtmf(Words& w, uint8_t code) {
  static const char KEYS[] = "0123456789ABCD*#";
  // The nibbles are decimal digits: 0x12 is key 12, 'C', and 0x15 is '#'. 0x0C would also add up
  // to 12, so the low nibble is tested as well.
  int key = (code >> 4) * 10 + (code & 0x0F);
  if (code == 0x99)
    w.put("DTMF none");
  else if ((code & 0x0F) <= 9 && key <= 15)
    w.put("DTMF %c", KEYS[key]);
  else
    w.put("DTMF unknown (%02X)", code);
}

// The data of a reply, by the reading it answers.
void put_reading(Words& w, const Named& e, uint8_t from, const uint8_t* d, int count) {
  switch (e.answer) {
    case Answer::frequency:
      w.put("frequency");
      if (data_fits(w, count, 5)) {
        w.put(" ");
        put_frequency(w, d);
      }
      break;
    case Answer::mode:
      if (count == 1)
        put_mode(w, d[0]);
      else
        w.put("mode (%d data bytes where 1 belong)", count);
      break;
    case Answer::memory:
      w.put("memory");
      // The frequency fills the first five bytes and the channel is the sixth, though the channel
      // is written first; the last two are not shown.
      if (data_fits(w, count, 8)) {
        w.put(" ");
        put_pair(w, d[5]);
        w.put(": ");
        put_frequency(w, d);
      }
      break;
    case Answer::status:
      if (count == 4 || count == 3)
        put_status(w, d, count);
      else
        w.put("status (%d data bytes where 4, or 3 in emulation, belong)", count);
      break;
    case Answer::signal:  // the hundreds in the low nibble of the first byte, dropped when 0 as on the panel
      if (reading_fits(w, "signal", count, 2)) {
        w.put("signal -");
        // 01 07 gives "-107 dBm", 00 87 gives "-87 dBm".
        if ((d[0] & 0x0F) != 0) w.put("%c", digit(d[0] & 0x0F));
        w.put("%c%c dBm", digit(d[1] >> 4), digit(d[1] & 0x0F));
      }
      break;
    case Answer::level:
      w.put("%s", e.reading);
      if (data_fits(w, count, 1)) {
        w.put(" ");
        put_pair(w, d[0]);
      }
      break;
    case Answer::ctcss:  // "ddd.d", a leading 0 dropped as on the panel
      if (reading_fits(w, "CTCSS", count, 2)) {
        w.put("CTCSS ");
        // 08 85 gives "88.5 Hz", 10 00 gives "100.0 Hz".
        if ((d[0] >> 4) != 0) w.put("%c", digit(d[0] >> 4));
        w.put("%c%c.%c Hz", digit(d[0] & 0x0F), digit(d[1] >> 4), digit(d[1] & 0x0F));
      }
      break;
    case Answer::dcs:
      // Here a leading zero is kept: 00 23 is "023".
      if (reading_fits(w, "DCS", count, 2))
        w.put("DCS %c%c%c", digit(d[0] & 0x0F), digit(d[1] >> 4), digit(d[1] & 0x0F));
      break;
    case Answer::dtmf:
      if (reading_fits(w, "DTMF", count, 1)) put_dtmf(w, d[0]);
      break;
    case Answer::ltr:
      if (reading_fits(w, "LTR", count, 6))
        w.put("LTR area %c goto %c%c home %c%c id %c%c%c free %c%c", digit(d[0] & 0x0F), digit(d[1] >> 4),
              digit(d[1] & 0x0F), digit(d[2] >> 4), digit(d[2] & 0x0F), digit(d[3] & 0x0F), digit(d[4] >> 4),
              digit(d[4] & 0x0F), digit(d[5] >> 4), digit(d[5] & 0x0F));
      break;
    case Answer::identity:
      if (reading_fits(w, "identity", count, 5)) {
        char id[4];
        // Bytes outside printable ASCII become '.', so that the line stays plain text.
        for (int i = 0; i < 3; ++i) id[i] = d[i] >= 0x20 && d[i] < 0x7F ? static_cast<char>(d[i]) : '.';
        id[3] = '\0';
        w.put("%sidentity %s, firmware %c.%c", from == ADDR_TALLYMETER ? "Tallymeter " : "", id,
              digit(d[3] >> 4), digit(d[3] & 0x0F));
      }
      break;
    // Not reached from describe_reply(), since reply_named() returns no such entry; the case
    // completes the switch.
    case Answer::ack:
      break;
  }
}

void describe_reply(Words& w, uint8_t from, const uint8_t* bytes, int n) {
  if (n == 1 && bytes[0] == ACCEPTED) return w.put("accepted (FB)");
  if (n == 1 && bytes[0] == REFUSED) return w.put("refused (FA)");
  int command_bytes = 0;
  const Named* e = n > 0 ? reply_named(bytes, n, &command_bytes) : nullptr;
  if (!e) return w.put("a reply to no request of the program");
  const uint8_t* data = bytes + command_bytes;
  int count = n - command_bytes;
  // A data reply cut short by a refusal, as the exchange takes it: FA
  // before its data are whole (a reply's length counts the addresses, the
  // command bytes, the data and FD).
  int whole = e->request.reply - 3 - e->request.size;
  // 00 00 FA where five frequency bytes belong is "refused (FA) after 2 data bytes". Data of full
  // length that end in FA are not taken for a refusal and go on to put_reading().
  if (count >= 1 && count < whole && data[count - 1] == REFUSED) {
    if (count == 1) return w.put("refused (FA)");
    return w.put("refused (FA) after %d data bytes", count - 1);
  }
  put_reading(w, *e, from, data, count);
}

}  // namespace

// A frame to the controller is taken as a reply whoever sent it; a request must come from the
// controller and go to the receiver or the Tallymeter.
void describe_frame(const uint8_t* body, int length, char* out, size_t size) {
  if (size == 0) return;
  out[0] = '\0';
  Words w{out, size};
  if (length < 2) return w.put("not a frame: %d bytes", length);
  uint8_t to = body[0], from = body[1];
  if (to == ADDR_CONTROLLER) return describe_reply(w, from, body + 2, length - 2);
  if (from == ADDR_CONTROLLER && (to == ADDR_RECEIVER || to == ADDR_TALLYMETER))
    return describe_request(w, to, body + 2, length - 2);
  w.put("not for this program (%02X to %02X)", from, to);
}

// The space goes before each byte but the first, so none trails. A short buffer may cut a pair in
// half.
void frame_hex(const uint8_t* bytes, int length, char* out, size_t size) {
  if (size == 0) return;
  out[0] = '\0';
  Words w{out, size};
  for (int i = 0; i < length; ++i) w.put(i ? " %02X" : "%02X", bytes[i]);
}

}  // namespace qvx
