// The band scope's sweep engine and its view's keys, fed arbitrary keys and
// receiver answers: the zoom and step keys keep the range within a band and
// on the raster, the cursor within the range, every tune on a frequency the
// receiver takes, and the chart draws in each glyph set (plain ASCII in the
// ascii set) and onto the console.
//
// Input: three bytes choose a range (where it starts, its step, how many
// points), then each byte is one event: below 0x80 a key of the view (the
// low bits pick one of KEYS), from 0x80 a step of the engine, the low bits
// the receiver's answer (refused, or a level). A sweep that ends (a tune to
// the cursor, back) is started again on the next range the input gives.
#include <cstring>

#include "commands/band_plan.h"
#include "commands/frequency_range.h"
#include "fuzz/common.h"
#include "link/keys.h"
#include "platform/platform.h"
#include "scope/chart.h"
#include "scope/scope_export.h"
#include "scope/scope_view.h"
#include "scope/sweep.h"

namespace qvx::fuzz {
namespace {

constexpr int CAPACITY = 2'000;
constexpr int32_t HOME_HZ = 146'520'000;
// Starts near the bands' edges, the cellular band and the middle of 2 m.
constexpr int32_t STARTS[] = {25'000'000,  146'000'000, 162'400'000, 519'000'000,
                              519'987'500, 760'000'000, 869'000'000, 1'299'000'000};
constexpr int KEYS[] = {KEY_LEFT, KEY_RIGHT, KEY_HOME, KEY_END, 'S', 's', KEY_ENTER, 'T', '+', '=',
                        '-',      '[',       ']',      'C',     ' ', 'P', 'E',       'x', 0,   KEY_UP};

struct Radio : scope::SweepRadio {
  int answer = 0;  // from the input: 0 refused, else the level read (-answer)
  int64_t now = 0;
  scope::RadioResult tune(int32_t hz) override {
    FUZZ_CHECK(in_tuning_range(hz) && on_raster(hz));
    return answer == 1 ? scope::RadioResult::refused : scope::RadioResult::ok;
  }
  scope::RadioResult read_signal(int& dbm) override {
    dbm = -answer;
    return answer == 0 ? scope::RadioResult::refused : scope::RadioResult::ok;
  }
  int64_t now_ms() override { return now += 20; }
  int64_t wall_ms() override { return 1'798'200'000'000 + now; }
};

// A range within one band and on the raster, from three bytes.
FrequencyRange range_of(Input& in) {
  int32_t low = STARTS[in.next() % (sizeof STARTS / sizeof STARTS[0])];
  int32_t step = scope::SWEEP_STEPS[in.next() % (sizeof scope::SWEEP_STEPS / sizeof scope::SWEEP_STEPS[0])];
  if (!step_on_raster(low, step)) step = raster_step(low);
  Band band{};
  band_of(low, band);
  int64_t points = 1 + in.next() * 7, high = low + (points - 1) * step;  // within CAPACITY
  if (high > band.top) high = low + (band.top - low) / step * step;
  return {low, static_cast<int32_t>(high), step};
}

void check_range(const scope::Sweep& s) {
  const FrequencyRange& r = s.range();
  Band low{}, high{};
  FUZZ_CHECK(band_of(r.low_hz, low) && band_of(r.high_hz, high) && low.bottom == high.bottom);
  FUZZ_CHECK(r.step_hz > 0 && step_on_raster(r.low_hz, r.step_hz));
  FUZZ_CHECK((r.high_hz - r.low_hz) % r.step_hz == 0);
  FUZZ_CHECK(s.points() == r.points() && s.points() > 0 && s.points() <= s.capacity());
  FUZZ_CHECK(s.cursor() >= 0 && s.cursor() < s.points());
  FUZZ_CHECK(s.front() >= 0 && s.front() < s.points());
}

void check_chart(const scope::Sweep& s) {
  static scope::ChartCell cells[80 * 24];
  for (scope::GlyphSet set : {scope::GlyphSet::braille, scope::GlyphSet::blocks, scope::GlyphSet::ascii}) {
    scope::render_chart(s.chart_input(nullptr), set, 80, 24, cells);
    for (const scope::ChartCell& c : cells) {
      FUZZ_CHECK(c.ch >= 0x20);
      if (set == scope::GlyphSet::ascii) FUZZ_CHECK(c.ch < 0x7F);
    }
  }
}

}  // namespace
}  // namespace qvx::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qvx;
  static scope::Sweep sweep;
  static bool ready = sweep.set_up(fuzz::CAPACITY) && scope::scope_export_set_up(fuzz::CAPACITY);
  FUZZ_CHECK(ready);
  fuzz::reset();
  fake::set_terminal_glyphs(data && size && (data[0] & 1), size > 1 && (data[1] & 1));
  fuzz::Input in(data, size);
  fuzz::Radio radio;
  FUZZ_CHECK(sweep.start(fuzz::range_of(in), fuzz::HOME_HZ, 0));
  for (int events = 0; !in.empty() && events < 4'000; ++events) {
    uint8_t b = in.next();
    if (b < 0x80) {
      scope::scope_act(scope::scope_action(fuzz::KEYS[b % (sizeof fuzz::KEYS / sizeof fuzz::KEYS[0])]),
                       sweep);
    } else {
      radio.answer = b & 0x7F;
      sweep.step(radio);
    }
    scope::SweepState state = sweep.state();
    if (state == scope::SweepState::finished) {
      FUZZ_CHECK(!sweep.drives_receiver());
      FUZZ_CHECK(sweep.start(fuzz::range_of(in), fuzz::HOME_HZ, 0));
      continue;
    }
    if (state == scope::SweepState::finishing)
      FUZZ_CHECK(sweep.final_hz() == fuzz::HOME_HZ ||
                 (in_tuning_range(sweep.final_hz()) && on_raster(sweep.final_hz())));
    fuzz::check_range(sweep);
    if (events % 64 == 0) {
      fuzz::check_chart(sweep);
      scope::draw_scope_view(sweep, nullptr, events == 0);
    }
  }
  return 0;
}
