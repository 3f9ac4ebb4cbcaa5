/*
 * Builds a MARKER from one line's tokens and moves the view onto a marker. Parsing fills a local
 * marker in the order of the line's fields and moves it into the caller's only after the last
 * check has passed. The move takes its zoom box and its position from the finished marker.
 */
#include "view/marker_text.h"

#include <strings.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

#include "model/layers.h"
#include "utility/process_state.h"
#include "utility/text_units.h"
#include "utility/tokenizer.h"
#include "view/transform.h"

bool marker_keep_zoom = false;

namespace {

// The first function is true while the flag has its starting value, the second puts that value
// back.
const bool registered = register_process_state(
    "marker keep zoom", [] { return !marker_keep_zoom; }, [] { marker_keep_zoom = false; });

bool read_layer(FIELD_TOKENIZER& tokens, int32_t& out) {
  std::string field;
  tokens.next(field);
  int value = 0;
  const char* end = field.data() + field.size();
  const std::from_chars_result r = std::from_chars(field.data(), end, value);
  // The conversion stops at the first character that is no digit, so "12a" gives 12 but ends
  // before the field does and is refused.
  if (field.empty() || r.ec != std::errc() || r.ptr != end || value < 1 || value > MAX_LAYER) return false;
  out = value;
  return true;
}

// A NaN compares false and so counts as out of range.
bool in_range(double value) { return std::fabs(value) <= 1e9; }

}  // namespace

bool parse_marker(MARKER& out, FIELD_TOKENIZER& tokens, double unit_scale) {
  if (!(unit_scale > 0) || !std::isfinite(unit_scale)) return false;
  MARKER m;
  m.divisor = unit_scale;
  if (!read_layer(tokens, m.layer)) return false;
  std::string word;
  tokens.next(word);
  static const char* const kinds[] = {"Position", "Arrow", "Line", nullptr};
  int points = 0;
  if (strcasecmp(word.c_str(), kinds[0]) == 0) m.kind = MARKER_POSITION, points = 1;
  else if (strcasecmp(word.c_str(), kinds[1]) == 0) m.kind = MARKER_ARROW, points = 2;
  else if (strcasecmp(word.c_str(), kinds[2]) == 0) m.kind = MARKER_LINE, points = 2;
  else return false;
  if (!read_point_pair(tokens, m.x1, m.y1)) return false;
  if (points == 2) {
    if (!read_point_pair(tokens, m.x2, m.y2)) return false;
  } else {
    m.x2 = m.x1;
    m.y2 = m.y1;
  }
  // Dividing gives database units: 1.25 at a scale of 0.001 is checked as 1250.
  for (double v : {m.x1, m.y1, m.x2, m.y2})
    if (!in_range(v / unit_scale)) return false;
  std::string note = tokens.text;
  const size_t b = note.find_first_not_of(" \t\r\n");
  const size_t e = note.find_last_not_of(" \t\r\n");
  m.note = b == std::string::npos ? std::string() : note.substr(b, e - b + 1);
  out = std::move(m);
  return true;
}

void go_to_marker(const MARKER& marker, bool zoom) {
  const lPOINT at = marker.position();
  if (zoom) {
    const MARKER_ZOOM z = marker_zoom_box(marker);
    view_window.zoom_to_fraction(z.box, z.fraction, 30);
  }
  view_window.set_crosshair(at.x, at.y);
  view_window.go_to(at.x, at.y, true);
}
