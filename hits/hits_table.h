// The hits view's table: the transmissions the activity log's tracker
// finished in this run (activity/record.h), the last HITS_TRANSMISSIONS of
// them, counted per frequency and, within a frequency, per CTCSS tone, DCS
// code, LTR ID and DTMF sequence. It takes the records the polling passes
// make anyway: the view costs the line nothing.
//
// Per frequency and per code: hits, total airtime, first heard (the start
// of the earliest transmission kept), last heard (the end of the latest),
// the peak signal and the mean of every signal reading. A transmission
// counts once for its frequency and once for each code it carried (a tone
// and DTMF digits: both). Beyond HITS_TRANSMISSIONS the oldest goes, and
// with it its share of every count; a frequency or code left with none
// goes too.
//
// set_up() allocates fixed pools once; add() and rows() allocate nothing.
// A pool's pages are touched only as transmissions fill them.
#pragma once

#include <cstdint>
#include <memory>

#include "activity/record.h"
#include "scan/channel_list.h"

namespace qvx::hits {

constexpr int HITS_TRANSMISSIONS = 10'000;

// What a code row counts.
enum class Code : uint8_t { ctcss, dcs, ltr, dtmf };
constexpr int CODES = 4;

// The view's orders, each the most recent or the most first; ties go by
// last heard, then by frequency (codes: by kind, then text).
enum class HitsSort : uint8_t { last_heard, hits, airtime };

struct Tally {
  int32_t hits;
  int64_t airtime_ticks;  // clock ticks, as the tracker measures durations
  int64_t first_ms;       // UTC
  int64_t last_ms;
  int32_t readings;  // signal readings, over all the transmissions
  int64_t signal_sum;
  int signal_best;  // as the receiver gives it: 85 for -85 dBm
  bool has_signal() const { return readings > 0; }
  int peak_dbm() const { return -signal_best; }
  // The mean of the readings, tenths of a dBm, rounded as the log rounds.
  int mean_dbm_tenths() const {
    return readings ? -static_cast<int>((signal_sum * 10 + readings / 2) / readings) : 0;
  }
};

struct HitsRow {
  int32_t hz = 0;
  bool frequency = true;    // a frequency's row; false: one of its codes, below it
  Code code = Code::ctcss;  // a code row's kind
  const char* text = "";    // a code row's: "100.0", "023", the LTR ID "023", the DTMF digits "911"
  int mode = 0;             // the frequency's latest transmission's (MODE_NFM ...)
  bool expanded = false;    // a frequency row whose code rows follow
  int codes = 0;            // a frequency row's code rows
  // The loaded channel on this frequency (the list's first), or null: a
  // frequency without a channel is one the autostore list may take.
  const Channel* channel = nullptr;
  const Tally* tally = nullptr;
};

class HitsTable {
 public:
  // False when the memory is not there.
  bool set_up();
  void clear();
  // Takes a finished transmission; false for any other record.
  bool add(const Record& record);

  int transmissions() const { return count_; }
  int frequencies() const { return live_count_; }
  const Tally* frequency(int32_t hz) const;
  const Tally* code(int32_t hz, Code kind, const char* text) const;
  // A frequency's code rows shown under it or not; false when it has no row.
  bool set_expanded(int32_t hz, bool expanded);
  bool toggle_expanded(int32_t hz);

  // The view's rows in `sort` order, each frequency's row followed by its
  // code rows when it is expanded (every one with `expand_all`). Rows
  // [first, first + max) go into `out`; returns how many rows there are.
  // `channels` (may be null) names the channels; the pointers into the
  // table hold until the next add() or clear().
  int rows(HitsSort sort, bool expand_all, const ChannelList* channels, int first, HitsRow* out, int max);
  // Where the row of frequency `hz` stands among rows(sort, expand_all,
  // ...), or -1 when it has none: a view keeps its selection on a frequency
  // as the order changes.
  int row_of(HitsSort sort, bool expand_all, int32_t hz);

 private:
  // No member initializers: the pools stay untouched until used.
  struct Transmission {
    int64_t start_ms, end_ms;
    int32_t ticks, hz;
    int mode;
    int32_t readings, signal_sum;
    int signal_best;
    int32_t group, next_in_group;
    int32_t code_row[CODES], next_in_code[CODES];  // -1: no such code
    char ctcss[6], dcs[4], ltr_id[4], dtmf[RECORD_DTMF + 1];
  };
  struct Group {
    int32_t hz;
    int mode;
    Tally tally;
    int32_t oldest, newest;  // its transmissions, in order
    int32_t first_code;      // its code rows
    int codes;
    int32_t place;  // in live_
    bool expanded;
  };
  struct CodeRow {
    Code kind;
    int32_t group;
    Tally tally;
    int32_t oldest, newest;
    int32_t prev, next;  // the group's other code rows
  };
  // Pools handed out from a high-water mark, then from what was freed.
  struct Pool {
    std::unique_ptr<int32_t[]> freed;
    int32_t freed_count, used, size;
    bool set_up(int32_t n);
    int32_t take();
    void give(int32_t i) { freed[freed_count++] = i; }
  };

  void sort_groups(HitsSort sort);  // live_ into order_
  const char* code_text(const CodeRow& row) const;
  int32_t find_group(int32_t hz) const;
  int32_t find_code(const Group& g, Code kind, const char* text) const;
  int32_t new_group(const Transmission& t);
  int32_t new_code(int32_t group, Code kind);
  void evict_oldest();
  void forget_group(int32_t g);
  void forget_code(int32_t c);
  void recount_group(Group& g) const;
  void recount_code(CodeRow& row, Code kind) const;

  std::unique_ptr<Transmission[]> transmissions_;  // a ring, oldest_ first
  std::unique_ptr<Group[]> groups_;
  std::unique_ptr<CodeRow[]> code_rows_;
  std::unique_ptr<int32_t[]> live_;   // the groups in use
  std::unique_ptr<int32_t[]> order_;  // rows(): the groups, then a group's codes, sorted
  std::unique_ptr<int32_t[]> code_order_;
  Pool group_pool_, code_pool_;
  int32_t oldest_ = 0;
  int32_t count_ = 0;
  int32_t live_count_ = 0;
};

}  // namespace qvx::hits
