#include "platform/real/term_caps.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

// After our own declarations: term.h defines macros named after every
// capability (cup, clear, ...).
#include <ncursesw/term.h>

namespace qvx::real {
namespace {

const char* string_cap(const char* name) {
  const char* s = tigetstr(name);
  // NOLINTNEXTLINE(performance-no-int-to-ptr): terminfo's own mark of a cancelled capability
  if (!s || s == reinterpret_cast<const char*>(-1)) return "";
  return s;
}

bool flag_cap(const char* name) { return tigetflag(name) > 0; }

int number_cap(const char* name) {
  int n = tigetnum(name);
  return n > 0 ? n : 0;
}

// acsc lists pairs: the VT100 character, then what this terminal takes
// for it in line-drawing mode.
void load_acs(TermCaps& c) {
  const char* map = string_cap("acsc");
  // "qDxE" sets acs['q'] to 'D' and acs['x'] to 'E'; an odd last character is ignored.
  for (size_t i = 0; map[i] && map[i + 1]; i += 2) {
    unsigned char vt = static_cast<unsigned char>(map[i]);
    if (vt < 128) c.acs[vt] = map[i + 1];
  }
  // Without smacs the set cannot be switched on, so no glyph may be offered.
  if (!*c.smacs) std::memset(c.acs, 0, sizeof c.acs);
}

bool addresses_cursor() { return *string_cap("cup") && !flag_cap("hc") && !flag_cap("gn"); }

// A terminal type of this machine's terminfo that can drive the panel, to
// name where TERM cannot: the usual emulators' first, then the console's
// and the VT100's. Null when none is there.
const char* working_type(int fd) {
  for (const char* type : {"xterm-256color", "xterm", "linux", "vt100"}) {
    int err = 0;
    bool works = setupterm(const_cast<char*>(type), fd, &err) == 0 && addresses_cursor();
    if (cur_term) del_curterm(cur_term);  // only its name is wanted
    if (works) return type;
  }
  return nullptr;
}

// "...; try TERM=xterm-256color" after the reason, where one works.
void refuse(char* why, size_t why_size, int fd) {
  if (cur_term) del_curterm(cur_term);  // TERM's own entry, of no use now
  const char* other = working_type(fd);
  size_t n = std::strlen(why);
  if (other && n < why_size) std::snprintf(why + n, why_size - n, "; try TERM=%s", other);
}

}  // namespace

bool caps_load(const char* type, int fd, TermCaps& c, char* why, size_t why_size) {
  if (!type || !*type) {
    std::snprintf(why, why_size, "TERM is not set; cannot drive the terminal");
    refuse(why, why_size, fd);
    return false;
  }
  int err = 0;
  if (setupterm(const_cast<char*>(type), fd, &err) != 0) {
    if (err < 0)
      std::snprintf(why, why_size, "no terminfo database found for TERM=%s", type);
    else
      std::snprintf(why, why_size, "unknown terminal type TERM=%s (no terminfo entry)", type);
    refuse(why, why_size, fd);
    return false;
  }
  c = TermCaps{};
  c.cup = string_cap("cup");
  if (!addresses_cursor()) {
    std::snprintf(why, why_size, "terminal type TERM=%s cannot address the cursor", type);
    refuse(why, why_size, fd);
    return false;
  }
  c.hpa = string_cap("hpa");
  c.cub = string_cap("cub");
  c.cuf = string_cap("cuf");
  c.cub1 = string_cap("cub1");
  c.cuf1 = string_cap("cuf1");
  c.clear = string_cap("clear");
  c.bel = string_cap("bel");
  c.sgr0 = string_cap("sgr0");
  c.bold = string_cap("bold");
  c.dim = string_cap("dim");
  c.blink = string_cap("blink");
  c.rev = string_cap("rev");
  c.smul = string_cap("smul");
  c.setaf = string_cap("setaf");
  c.setab = string_cap("setab");
  c.smacs = string_cap("smacs");
  c.rmacs = string_cap("rmacs");
  c.enacs = string_cap("enacs");
  c.civis = string_cap("civis");
  c.cnorm = string_cap("cnorm");
  c.smcup = string_cap("smcup");
  c.rmcup = string_cap("rmcup");
  c.smam = string_cap("smam");
  c.rmam = string_cap("rmam");
  c.am = flag_cap("am");
  c.xenl = flag_cap("xenl");
  c.colors = number_cap("colors");
  c.height = number_cap("lines");
  c.width = number_cap("cols");
  c.sgr0_ends_acs = *c.rmacs && std::strstr(c.sgr0, c.rmacs) != nullptr;
  load_acs(c);
  return true;
}

}  // namespace qvx::real
