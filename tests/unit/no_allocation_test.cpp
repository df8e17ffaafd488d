// The band scope and the hits table allocate their memory once, when they
// are set up: a point of a sweep, a redraw of the chart, a transmission
// taken and the view's rows allocate nothing. Every operator new of this
// test program is counted (a program of its own, so that the count is
// nobody else's business).
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <vector>

#include "hits/hits_part.h"
#include "hits/hits_table.h"
#include "hits/hits_view.h"
#include "link/keys.h"
#include "platform/fake/fake.h"
#include "scope/chart.h"
#include "scope/scope_view.h"
#include "scope/sweep.h"

namespace {
long allocations = 0;
void* counted(size_t n) {
  ++allocations;
  return std::malloc(n ? n : 1);
}
void* checked(size_t n) {
  void* p = counted(n);
  if (!p) std::abort();
  return p;
}
}  // namespace

void* operator new(size_t n) { return checked(n); }
void* operator new[](size_t n) { return checked(n); }
void* operator new(size_t n, const std::nothrow_t&) noexcept { return counted(n); }
void* operator new[](size_t n, const std::nothrow_t&) noexcept { return counted(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace qvx {
namespace {

struct Radio : scope::SweepRadio {
  int64_t now = 0;
  int32_t tuned = 0;
  scope::RadioResult tune(int32_t hz) override {
    now += 13;
    tuned = hz;
    return scope::RadioResult::ok;
  }
  scope::RadioResult read_signal(int& dbm) override {
    now += 16;
    dbm = -100 + tuned / 5'000 % 40;
    return scope::RadioResult::ok;
  }
  int64_t now_ms() override { return now; }
  int64_t wall_ms() override { return now; }
};

TEST(NoAllocation, SweepPointsKeysAndChart) {
  scope::Sweep sweep;
  ASSERT_TRUE(sweep.set_up());
  Radio radio;
  std::vector<scope::ChartCell> cells(100 * 30);
  ASSERT_TRUE(sweep.start({144'000'000, 148'000'000, 12'500}, 146'000'000));
  long before = allocations;
  for (int i = 0; sweep.sweeps() < 3; ++i) {
    if (sweep.step(radio) == scope::StepResult::waiting) ++radio.now;
    if (i % 1'000 == 0) {
      scope::render_chart(sweep.chart_input(nullptr), scope::GlyphSet::braille, 80, 24, cells.data());
      scope::render_chart(sweep.chart_input(nullptr), scope::GlyphSet::blocks, 100, 30, cells.data());
    }
  }
  int swept = sweep.sweeps();
  sweep.zoom_in();
  sweep.change_step(+1);
  sweep.cursor_to_strongest();
  sweep.move_cursor_columns(1, 150);
  sweep.zoom_out();
  for (int i = 0; i < 1'000; ++i)
    if (sweep.step(radio) == scope::StepResult::waiting) ++radio.now;
  long after = allocations;
  EXPECT_EQ(swept, 3);
  EXPECT_GT(sweep.front(), 0);
  EXPECT_EQ(after, before);
}

TEST(NoAllocation, HitsTransmissionsAndRows) {
  hits::HitsTable table;
  ASSERT_TRUE(table.set_up());
  std::vector<hits::HitsRow> rows(25);
  long before = allocations;
  Record r;
  r.event = Event::transmission;
  r.tuned = true;
  r.duration_ticks = 20;
  r.signal_count = 1;
  r.signal_best = r.signal_sum = 80;
  for (int i = 0; i < 25'000; ++i) {  // past the bound: evicting as it goes
    r.time_ms = i * 1'000LL;
    r.hz = 146'000'000 + i % 300 * 12'500;
    r.ctcss[0] = static_cast<char>('0' + i % 10);
    r.dtmf[0] = static_cast<char>('0' + i % 7);
    ASSERT_TRUE(table.add(r));
    if (i % 1'000 == 0) table.rows(hits::HitsSort::hits, true, nullptr, 0, rows.data(), 25);
  }
  long after = allocations;
  EXPECT_EQ(table.transmissions(), hits::HITS_TRANSMISSIONS);
  EXPECT_EQ(after, before);
}

// The views as the loop draws them after every pass, and their keys: onto
// the console, which is the process's own memory.
TEST(NoAllocation, TheViewsDrawAndTakeKeys) {
  scope::Sweep sweep;
  ASSERT_TRUE(sweep.set_up());
  ASSERT_TRUE(hits::hits_start({}));
  fake::set_terminal_glyphs(true, false);
  Radio radio;
  ASSERT_TRUE(sweep.start({162'400'000, 162'700'000, 5'000}, 146'520'000, 0));
  Record r;
  r.event = Event::transmission;
  r.tuned = true;
  r.duration_ticks = 30;
  r.signal_count = 2;
  r.signal_best = 70;
  r.signal_sum = 150;
  long before = allocations;
  for (int i = 0; sweep.sweeps() < 2; ++i) {
    sweep.step(radio);
    scope::draw_scope_view(sweep, nullptr, i == 0);
  }
  const int scope_keys[] = {KEY_LEFT, KEY_RIGHT, 'S', '+', '-', '[', ']', 'C', ' ', ' ', 'x'};
  for (int code : scope_keys) scope::scope_act(scope::scope_action(code), sweep);
  scope::draw_scope_view(sweep, nullptr, true);
  for (int i = 0; i < 500; ++i) {
    r.time_ms = i * 1'000LL;
    r.hz = 146'000'000 + i % 40 * 12'500;
    r.ctcss[0] = static_cast<char>('0' + i % 10);
    hits::hits_take(r);
    hits::draw_hits_view(i == 0);
  }
  const int hits_keys[] = {KEY_DOWN, KEY_DOWN, KEY_ENTER, 's', KEY_END, KEY_MINUS_10, 'x'};
  for (int code : hits_keys) {
    hits::hits_act(hits::hits_action(code));
    hits::draw_hits_view(false);
  }
  long after = allocations;
  EXPECT_EQ(hits::hits_table().transmissions(), 500);
  EXPECT_EQ(after, before);
  hits::hits_reset();
}

}  // namespace
}  // namespace qvx
