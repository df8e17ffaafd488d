// The program's terminal output replayed into libvterm, one read of it at a
// time, to learn what a person sees and what it would have cost at least to
// draw: the floor is what a writer would send that kept the cursor and the
// colours from one update to the next and sent only the cells that changed
// (the cheapest cursor move where a run of them starts, an SGR where the
// colours or attributes change, the characters in UTF-8). The floor keeps
// the program's own updates: each read of its output is one update.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace qvx::bench {

class Replay {
 public:
  Replay(int cols, int rows);
  ~Replay();
  Replay(const Replay&) = delete;
  Replay& operator=(const Replay&) = delete;

  struct Change {
    long cells = 0;  // that look different after the bytes than before
    long bytes = 0;  // the least a writer needs to draw them
  };
  Change feed(const std::string& bytes);
  // The screen's text, rows joined by newlines.
  std::string text();

  // What a cell shows, as comparable numbers.
  struct Cell {
    uint32_t ch[6] = {};
    uint32_t attrs = 0;        // bold, underline, italic, blink, reverse, strike
    int64_t fg = -1, bg = -1;  // -1 the default, else a palette index or 1<<32 | RGB
    bool operator==(const Cell&) const = default;
  };

 private:
  Cell cell(int row, int col);
  long move_cost(int row, int col);
  long draw_cost(int row, int col, const Cell& c);

  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  int cols_, rows_;
  std::vector<Cell> shown_;
  // The minimal writer's cursor and pen.
  int row_ = -1, col_ = -1;
  Cell pen_;
};

}  // namespace qvx::bench
