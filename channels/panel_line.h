// What the panel shows of the program's scan: on row 20, a place the panel
// leaves free (apart from the receiver's own Store and Scan field on row
// 24), the scan's state and the channel it is on, or the channel the
// receiver was tuned to from a list. Nothing is drawn until there is
// something to show: a panel without channels looks as it always did.
#pragma once

namespace qvx::channels {

constexpr int PANEL_LINE_ROW = 20;
constexpr int PANEL_LINE_COL = 3;
constexpr int PANEL_LINE_WIDTH = 45;  // to column 47; the LTR values start at 50

// Joins the program's loop for the panel's refresh (control/services.h).
void panel_line_start();
// The line's text into `label` ("Scanning") and `value` ("Ch 12  Simplex"),
// as console codes; both "" when there is nothing to show.
void panel_line_text(char* label, int label_size, char* value, int value_size);

}  // namespace qvx::channels
