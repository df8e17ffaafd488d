// The scanner's choice of targets: the scan's cursor over the lists, the
// range or the priority channels, what it passes by (lockouts, cellular
// frequencies on a unit without, refusals this pass), the passes and when
// a scan has nothing left to tune, and the priority looks.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "commands/band_plan.h"
#include "scan/scanner.h"

namespace qvx {
namespace {

// Zeroed; the types kept are plain values.
template <typename B>
bool make(B& block, size_t n) {
  using T = std::remove_reference_t<decltype(block[0])>;
  // NOLINTNEXTLINE(bugprone-sizeof-expression): T is the element; a pointer for the block of lists
  block.reset(static_cast<T*>(std::calloc(n ? n : 1, sizeof(T))));
  return block != nullptr;
}

int64_t milliseconds(double seconds) { return std::llround(std::max(0.0, seconds) * 1000.0); }

}  // namespace

// ---- Set-up ----

bool Scanner::begin(const ScanPlan& plan, const ScanSettings& settings, const ScanReceiver& receiver,
                    int64_t now) {
  end();
  if (plan.list_count < 0 || (plan.bank != ALL_BANKS && (plan.bank < 0 || plan.bank >= plan.list_count))) {
    why_ = "no such list";
    return false;
  }
  kind_ = plan.kind;
  range_ = plan.range;
  if (!allocate(plan)) {
    why_ = "not enough memory for the scan";
    return false;
  }
  settle_ms_ = std::max(0, settings.settle_ms);
  hold_ms_ = milliseconds(settings.hold_s);
  interval_ms_ = milliseconds(settings.priority_interval_s);
  tone_ms_ = milliseconds(settings.tone_timeout_s);
  cellular_capable_ = receiver.cellular_capable;
  receiver_mode_ = receiver.mode;
  why_ = nothing_to_tune();
  if (why_) return false;
  cursor_bank_ = first_bank_;
  cursor_ = -1;
  revisit_ = false;
  pass_candidates_ = pass_tuned_ = 0;
  look_at_ = -1;
  next_look_ms_ = now + interval_ms_;
  closed_since_ = -1;
  phase_ = Phase::choose;
  return true;
}

bool Scanner::allocate(const ScanPlan& plan) {
  priority_capacity_ = priority_count_ = 0;
  if (!make(lists_, static_cast<size_t>(plan.list_count))) return false;
  std::copy(plan.lists, plan.lists + plan.list_count, lists_.get());
  first_bank_ = plan.bank == ALL_BANKS ? 0 : plan.bank;
  banks_ = plan.bank == ALL_BANKS ? plan.list_count : 1;
  if (!make(offset_, static_cast<size_t>(banks_) + 1)) return false;
  channels_ = 0;
  for (int b = 0; b < banks_; ++b) {
    offset_[b] = channels_;
    channels_ += lists_[first_bank_ + b]->size();
  }
  offset_[banks_] = channels_;
  if (!make(skipped_, static_cast<size_t>(channels_) / 8 + 1)) return false;
  any_skipped_ = false;
  found_.reset();
  if (kind_ == ScanKind::search && !make(found_, static_cast<size_t>(range_.points()) / 8 + 1)) return false;
  return build_priority();
}

// ---- The scan's targets ----

ScanTarget Scanner::channel_target(int bank, int32_t index) const {
  const Channel& c = (*lists_[bank])[index];
  ScanTarget t;
  t.hz = c.hz;
  t.mode = c.mode;
  t.ctcss = c.ctcss;
  t.dcs = c.dcs;
  t.bank = bank;
  t.index = index;
  t.priority = c.mark == Mark::priority;
  return t;
}

// A search tunes each point in the demodulation its band usually takes.
ScanTarget Scanner::point_target(int32_t k) const {
  ScanTarget t;
  t.hz = range_.point(k);
  t.mode = band_mode(t.hz);
  t.index = k;
  return t;
}

bool Scanner::eligible(const Channel& c, int bank, int32_t index) const {
  return !locked_out(c) && !skipped(bank, index) && (cellular_capable_ || !in_cellular_band(c.hz));
}

bool Scanner::point_eligible(int32_t k) const {
  return cellular_capable_ || !in_cellular_band(range_.point(k));
}

int32_t Scanner::positions() const {
  switch (kind_) {
    case ScanKind::list:
      return channels_;
    case ScanKind::search:
      return range_.points();
    case ScanKind::priority:
      return priority_count_;
  }
  return 0;
}

// One place on; false when that wrapped round to the first place.
bool Scanner::step_cursor() {
  if (kind_ != ScanKind::list) {
    if (++cursor_ < positions()) return true;
    cursor_ = 0;
    return false;
  }
  bool wrapped = false;
  ++cursor_;
  while (cursor_ >= lists_[cursor_bank_]->size()) {  // ends when channels_ > 0
    cursor_ = 0;
    if (++cursor_bank_ == first_bank_ + banks_) {
      cursor_bank_ = first_bank_;
      wrapped = true;
    }
  }
  return !wrapped;
}

bool Scanner::cursor_target(ScanTarget* t) const {
  if (cursor_ < 0) return false;
  switch (kind_) {
    case ScanKind::search:
      if (!point_eligible(cursor_)) return false;
      *t = point_target(cursor_);
      return true;
    case ScanKind::list:
      if (!eligible((*lists_[cursor_bank_])[cursor_], cursor_bank_, cursor_)) return false;
      *t = channel_target(cursor_bank_, cursor_);
      return true;
    case ScanKind::priority: {
      Place p = priority_[cursor_];
      const Channel& c = (*lists_[p.bank])[p.index];
      if (c.mark != Mark::priority || !eligible(c, p.bank, p.index)) return false;
      *t = channel_target(p.bank, p.index);
      return true;
    }
  }
  return false;
}

bool Scanner::choose(int64_t now) {
  if (look_due(now) && start_look(now)) return true;
  return advance();
}

// The next target the scan may tune. A pass that found nothing to tune
// ends the scan, so this takes two passes at most.
bool Scanner::advance() {
  const int64_t n = positions();
  if (n == 0) {
    stop_scan(nothing_to_tune());
    return false;
  }
  for (int64_t i = 0; i <= 2 * n + 1; ++i) {
    if (revisit_)
      revisit_ = false;
    else if (!step_cursor() && !pass_ended())
      return false;
    ScanTarget t;
    if (!cursor_target(&t)) continue;
    ++pass_candidates_;
    visit(t, Visit::scan);
    return true;
  }
  stop_scan("every channel was passed by");
  return false;
}

// A new pass: the refused channels are tried again. A pass in which every
// tune was refused ends the scan rather than refusing on for ever.
bool Scanner::pass_ended() {
  bool none = pass_candidates_ == 0, all_refused = pass_tuned_ == 0;
  pass_candidates_ = pass_tuned_ = 0;
  clear_skipped();
  if (none) {
    const char* why = nothing_to_tune();
    if (!why) return true;  // unlocked meanwhile
    stop_scan(why);
    return false;
  }
  if (all_refused) {
    stop_scan(kind_ == ScanKind::search ? "the receiver refused every frequency of the range"
                                        : "the receiver refused every channel");
    return false;
  }
  return true;
}

// Why nothing can be tuned, or nullptr when something can. Refusals aside:
// those are learnt by trying.
const char* Scanner::nothing_to_tune() const {
  if (kind_ == ScanKind::search) {
    for (int32_t k = 0; k < range_.points(); ++k)
      if (point_eligible(k)) return nullptr;
    return range_.points()
               ? "every frequency of the range is a cellular frequency, which this unit does not tune"
               : "the range holds no frequency";
  }
  const bool watch = kind_ == ScanKind::priority;
  bool any = false, unlocked = false;
  auto tunable = [&](const Channel& c) {
    if (watch && c.mark != Mark::priority) return false;
    any = true;
    if (locked_out(c)) return false;
    unlocked = true;
    return cellular_capable_ || !in_cellular_band(c.hz);
  };
  if (watch) {
    for (int32_t i = 0; i < priority_count_; ++i)
      if (tunable((*lists_[priority_[i].bank])[priority_[i].index])) return nullptr;
  } else {
    for (int b = first_bank_; b < first_bank_ + banks_; ++b)
      for (const Channel& c : *lists_[b])
        if (tunable(c)) return nullptr;
  }
  if (!any) return watch ? "no channel is marked P (priority)" : "the lists hold no channels";
  if (!unlocked) return watch ? "every priority channel is locked out" : "every channel is locked out";
  return "every channel not locked out is a cellular frequency, which this unit does not tune";
}

// ---- Refusals this pass, finds this run ----

bool Scanner::skipped(int bank, int32_t index) const {
  int32_t bit = offset_[bank - first_bank_] + index;
  return skipped_[bit >> 3] & (1u << (bit & 7));
}

void Scanner::mark_skipped(const ScanTarget& t) {
  if (t.bank < 0) return;  // a point of the range comes once a pass anyway
  int32_t bit = offset_[t.bank - first_bank_] + t.index;
  skipped_[bit >> 3] = static_cast<uint8_t>(skipped_[bit >> 3] | (1u << (bit & 7)));
  any_skipped_ = true;
}

void Scanner::clear_skipped() {
  if (any_skipped_) std::memset(skipped_.get(), 0, static_cast<size_t>(channels_) / 8 + 1);
  any_skipped_ = false;
}

bool Scanner::first_find(int32_t k) {
  uint8_t bit = static_cast<uint8_t>(1u << (k & 7));
  if (found_[k >> 3] & bit) return false;
  found_[k >> 3] = static_cast<uint8_t>(found_[k >> 3] | bit);
  return true;
}

// ---- Priority ----

bool Scanner::build_priority() {
  int32_t count = 0;
  for (int b = first_bank_; b < first_bank_ + banks_; ++b)
    for (const Channel& c : *lists_[b]) count += c.mark == Mark::priority;
  if (count > priority_capacity_ || !priority_) {
    Block<Place> bigger;
    if (!make(bigger, static_cast<size_t>(count))) return false;
    priority_ = std::move(bigger);
    priority_capacity_ = count;
  }
  int32_t n = 0;
  for (int b = first_bank_; b < first_bank_ + banks_; ++b)
    for (int32_t i = 0; i < lists_[b]->size(); ++i)
      if ((*lists_[b])[i].mark == Mark::priority) priority_[n++] = Place{b, i};
  priority_count_ = n;
  return true;
}

// The first priority place after `p`, in list order.
int32_t Scanner::priority_after(Place p) const {
  auto later = [](Place a, Place b) { return a.bank != b.bank ? a.bank < b.bank : a.index < b.index; };
  return static_cast<int32_t>(std::upper_bound(priority_.get(), priority_.get() + priority_count_, p, later) -
                              priority_.get());
}

// The watch's cursor and a look under way keep their places among the
// priority channels found anew.
bool Scanner::marks_changed() {
  if (!scanning()) return true;
  bool watch = kind_ == ScanKind::priority && cursor_ >= 0 && cursor_ < priority_count_;
  bool looking = look_at_ >= 0 && look_at_ < priority_count_;
  Place at = watch ? priority_[cursor_] : Place{};
  Place look = looking ? priority_[look_at_] : Place{};
  if (!build_priority()) return false;
  if (watch) cursor_ = priority_after(at) - 1;
  if (looking) look_at_ = priority_after(look) - 1;
  return true;
}

bool Scanner::look_due(int64_t now) const {
  return kind_ != ScanKind::priority && priority_count_ > 0 && now >= next_look_ms_;
}

bool Scanner::start_look(int64_t now) {
  look_at_ = -1;
  if (next_look_target()) return true;
  next_look_ms_ = now + interval_ms_;
  return false;
}

// Each priority channel in turn, but the one held on.
bool Scanner::next_look_target() {
  while (++look_at_ < priority_count_) {
    Place p = priority_[look_at_];
    const Channel& c = (*lists_[p.bank])[p.index];
    if (c.mark != Mark::priority || !eligible(c, p.bank, p.index)) continue;
    if (held_ && held_target_.bank == p.bank && held_target_.index == p.index) continue;
    visit(channel_target(p.bank, p.index), Visit::look);
    return true;
  }
  return false;
}

// The interval runs from the end of a look, so that a look at many
// channels still leaves time on the channel held.
void Scanner::end_look(int64_t now) {
  look_at_ = -1;
  next_look_ms_ = now + interval_ms_;
  if (held_)
    visit(held_target_, Visit::back);
  else
    phase_ = Phase::choose;
}

}  // namespace qvx
