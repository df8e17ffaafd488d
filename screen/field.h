// A text at a fixed place of the console, in its own colours, that draws
// itself when it is made. Destroying a field erases nothing.
#pragma once

#include <cstdint>

namespace qvx {

constexpr int FIELD_TEXT = 79;  // 78 characters and the NUL
constexpr int NOT_FOUND = 999;

class Field {
 public:
  Field(const char* pIncoming, int x, int y, int fore, int back);
  ~Field();
  void Show();
  void Remove();
  void Text(const char* pIncoming);
  void Color(int fore, int back);
  void Highlight(char h, int hc);
  int find_highlight_character(char h);

  // Read access for the tests and the refresh; the members stay as declared.
  const char* text() const { return incoming; }
  int fg() const { return fgcolor; }
  int bg() const { return bgcolor; }
  int x() const { return x_location; }
  int y() const { return y_location; }
  int offset() const { return x_offset; }
  int highlight_colour() const { return highlight_color; }

 private:
  void copy_text(const char* pIncoming);

  char incoming[FIELD_TEXT];
  int16_t fgcolor;
  int16_t bgcolor;
  int16_t x_location;
  int16_t y_location;
  [[maybe_unused]] char highlight = 0;  // kept as declared; nothing sets or reads it
  int16_t highlight_color = 0;
  [[maybe_unused]] int16_t highlight_location = 0;  // likewise
  int16_t x_offset = 0;
};

bool valid_colour(int c);

}  // namespace qvx
