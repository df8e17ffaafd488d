// What the renderer needs to know of the terminal it draws on, read from
// the terminal's terminfo entry: the strings that move the cursor, set the
// attributes and colours, switch to the line-drawing set and to the
// alternate screen. A missing capability is an empty string.
#pragma once

#include <cstddef>

namespace qvx::real {

struct TermCaps {
  const char* cup = "";  // cursor address: row, column from 0
  // Shorter moves within a row: to a column, n columns, one column.
  const char* hpa = "";
  const char* cub = "";
  const char* cuf = "";
  const char* cub1 = "";
  const char* cuf1 = "";
  const char* clear = "";
  const char* bel = "";   // the bell
  const char* sgr0 = "";  // every attribute off
  const char* bold = "";
  const char* dim = "";
  const char* blink = "";
  const char* rev = "";
  const char* smul = "";   // underline on (sgr0 takes it off)
  const char* setaf = "";  // foreground colour (ANSI number)
  const char* setab = "";
  const char* smacs = "";  // line-drawing set on
  const char* rmacs = "";
  const char* enacs = "";  // makes the line-drawing set available
  const char* civis = "";  // cursor hidden
  const char* cnorm = "";
  const char* smcup = "";  // alternate screen
  const char* rmcup = "";
  const char* smam = "";  // automatic margins on
  const char* rmam = "";
  bool am = false;    // writing the last column moves to the next row
  bool xenl = false;  // ... only when the next character comes
  int colors = 0;
  int height = 0;  // rows, as terminfo gives them
  int width = 0;
  // For each VT100 line-drawing character, what to send for it with the
  // line-drawing set on; 0 when the terminal has no such glyph.
  char acs[128] = {};
  // rmacs is part of sgr0, so sgr0 leaves the line-drawing set off.
  bool sgr0_ends_acs = false;
};

// Loads the entry for terminal type `type` (TERM) for the terminal on
// `fd`. False, with the reason in `why`, when there is none or when it
// cannot address the cursor; the terminal itself is not touched.
bool caps_load(const char* type, int fd, TermCaps& caps, char* why, size_t why_size);

}  // namespace qvx::real
