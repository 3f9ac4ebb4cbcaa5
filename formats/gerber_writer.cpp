/*
 * Turns the shown elements of a layer set into Gerber plot data in basic, RS-274X or MDA form. A
 * header routine picks the format and marks and defines the apertures in use; write_gerber_layers
 * then walks layers, levels and buckets, and the trailer ends the program. Elements pass through
 * out_point into output counts and leave as text blocks built in one shared buffer. The plotter's
 * modal state (last point, G code, D state, selected aperture, polarity) lives in writer and
 * out_format, so blocks can leave out what has not changed. Block texts and number format must be
 * set before the first block.
 */
#include "formats/gerber_writer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "formats/aperture_output.h"
#include "formats/data_file.h"
#include "formats/export_driver.h"
#include "geometry/affine.h"
#include "geometry/intersection_tests.h"
#include "geometry/polygon_group.h"
#include "geometry/prepared_group.h"
#include "model/custom_apertures.h"
#include "model/dcode_table.h"
#include "model/layers.h"
#include "model/units.h"
#include "model/walks.h"
#include "utility/exceptions.h"
#include "utility/messages.h"
#include "utility/numbered_messages.h"
#include "utility/paths.h"
#include "utility/process_state.h"
#include "utility/progress.h"
#include "utility/str_printf.h"

GERBER_WRITER gerber_writer;

namespace {

// The reset assigns a fresh object in place, so the references below stay valid across it.
const bool registered = register_reset_state("Gerber writer", [] { gerber_writer = GERBER_WRITER(); });

GERBER_WRITER& writer = gerber_writer;
OUTPUT_FORMAT& out_format = output_format;

// ---- Blocks ------------------------------------------------------------------------------------

// The text of the block being written, reused so that no block makes strings of its own.
std::string block_text;

// Both work on the one block_text: a block must be ended before a helper that starts its own block
// is called, or the text gathered so far is lost.
void begin_block() { block_text.clear(); }
void end_block() { data_write(block_text.data(), block_text.size()); }

// "D" and the code in the G code format, as flashes write their D codes.
void append_flash_code(int code) {
  // One digit only: the code is added to '0', so it must lie in 0..9. The callers pass 2 and 3.
  block_text += 'D';
  if (out_format.g_two_digits) block_text += '0';
  block_text += static_cast<char>('0' + code);
  block_text += writer.block_end;
}

void write_g_block(int code) {
  begin_block();
  out_format.append_g_code(block_text, code);
  block_text += writer.block_end;
  end_block();
}

// The name and value are joined without a separator: "LP" and "D" give %LPD*%. The line break is
// written whatever block_end holds.
void write_parameter(const char* name, const std::string& value) { data_printf("%%%s%s*%%\r\n", name, value.c_str()); }

// Shows the failing point in display units together with the number format it did not fit, then
// unwinds. The throw keeps the [[noreturn]] promise, so out_point can never hand an overflowed
// point to its callers.
[[noreturn]] void report_overflow(int64_t x, int64_t y) {
  double d[2];
  to_display_units(d, static_cast<int32_t>(x), static_cast<int32_t>(y));
  const std::string at =
      str_printf("%s, %s", decimal_text(d[0], display_decimals).c_str(), decimal_text(d[1], display_decimals).c_str());
  show_error_number(195, at.c_str(), display_unit_name(), out_format.description().c_str());
  abort_operation(-1);
  throw OPERATION_ABORT{};
}

// A database point plus the displacement, in output counts.
OUTPUT_POINT out_point(int64_t x, int64_t y) {
  // Added in 64 bits, as the point may already be a centre plus an offset and a 32-bit sum could
  // wrap before transform has a chance to report the overflow.
  const int64_t px = x + sr_displacement.x, py = y + sr_displacement.y;
  const OUTPUT_POINT p = out_format.transform(px, py);
  if (p.x == OUTPUT_OVERFLOW) report_overflow(px, py);
  return p;
}

// Compares in output counts, not database units: two database points that round to the same counts
// are one place to the plotter.
bool at_last(const OUTPUT_POINT& p) { return out_format.last.x == p.x && out_format.last.y == p.y; }

// Runs before each append_point_pair in this code, with the same point. It has to come first
// because the difference is taken from the point of the previous block.
void set_delta(const OUTPUT_POINT& p) {
  out_format.delta = COUNT_POINT{p.x - out_format.last.x, p.y - out_format.last.y};
}

// The G code (when it changed) and the coordinates of p into the block text; both coordinates after
// a G code or an aperture selection.
void append_coordinates(const OUTPUT_POINT& p, int g) {
  // The G code must enter the text before the coordinates, and its result decides whether both of
  // them are forced. force_both is a one-time request left by select_aperture, so it is cleared as
  // soon as it has been read.
  const bool new_g = out_format.append_g_code(block_text, g);
  set_delta(p);
  const bool force = new_g || writer.force_both || out_format.both_coordinates;
  writer.force_both = 0;
  out_format.append_point_pair(block_text, p.x, p.y, force);
}

// Writes the selection without comparing it with current_d; a caller that wants to avoid repeats
// tests that first, as write_bucket_elements does.
void select_aperture(int32_t d) {
  writer.current_d = d;
  begin_block();
  if (writer.options & EXPORT_G54) out_format.append_g_code(block_text, 54);
  block_text += 'D';
  char number[16];
  block_text.append(number, std::to_chars(number, number + sizeof number, d).ptr);
  block_text += writer.block_end;
  end_block();
  // The first block after a selection carries both coordinates, and with d_state 0 the next draw
  // writes its D01 even if the block before the selection was a draw.
  writer.force_both = 1;
  out_format.d_state = 0;
}

// Leaves no block when the plotter is already at p, which is what lets chained traces and arcs run
// on without a D02 between them. A move also returns the G code to 1.
void move_to(const OUTPUT_POINT& p) {
  if (at_last(p)) return;
  begin_block();
  append_coordinates(p, 1);
  block_text += writer.d02;
  block_text += writer.block_end;
  end_block();
  out_format.d_state = 2;
}

// Writes the move even when the plotter is already at p, and with both coordinates. This is needed
// where the position must be stated afresh: after a polarity change and at the start of a region.
// It adds no G code.
void move_to_forced(const OUTPUT_POINT& p) {
  set_delta(p);
  begin_block();
  out_format.append_point_pair(block_text, p.x, p.y, true);
  block_text += writer.d02;
  block_text += writer.block_end;
  end_block();
  out_format.d_state = 2;
}

// The end of a draw block: D01 unless the previous block drew and D01 is not asked for every block.
void append_draw_end() {
  // D01 is modal here: in a run of draws the first block carries it and the following ones leave
  // it out, until a move, flash or aperture selection changes d_state.
  if (out_format.d_state != 1 || (writer.options & EXPORT_D_EVERY_BLOCK)) block_text += writer.d01;
  block_text += writer.block_end;
  out_format.d_state = 1;
}

void draw_to(const OUTPUT_POINT& p) {
  begin_block();
  append_coordinates(p, 1);
  append_draw_end();
  end_block();
}

void flash_at(const OUTPUT_POINT& p) {
  begin_block();
  append_coordinates(p, 1);
  // With two-digit codes and "*" as block end, the coordinates are followed by D03* for the plain
  // style, D02*D03* for style 1, D02* G55 D03* (without the spaces) for style 2 and D03*D03* for
  // style 3. The extra code closes a block of its own, so the final D03 stands without
  // coordinates.
  const int style = export_settings.flash_style;
  if (style == 1 || style == 2) append_flash_code(2);
  if (style == 2) out_format.append_g_code(block_text, 55);
  if (style == 3) append_flash_code(3);
  append_flash_code(3);
  end_block();
  out_format.d_state = 3;
}

void write_arc_block(const OUTPUT_POINT& p, int64_t i, int64_t j) {
  begin_block();
  append_coordinates(p, writer.arc_g);
  out_format.append_value(block_text, 'I', i);
  out_format.append_value(block_text, 'J', j);
  append_draw_end();
  end_block();
}

void write_arc_mode() {
  // Bit 0 records that the mode has been dealt with. It is cleared at the start of a layer, at a
  // polarity change and at an SR block, so the mode is stated again after each of these. With the
  // omit option the bit is still set, but nothing is written.
  if (writer.file_flags & 1) return;
  writer.file_flags |= 1;
  if (!(writer.options & EXPORT_OMIT_G74_G75)) write_g_block((out_format.flags & OUTPUT_G75) ? 75 : 74);
}

// An arc from the current point s to e about c (output counts), clockwise unless ccw; s == e is a
// full circle.
void write_arc_path(const OUTPUT_POINT& s, const OUTPUT_POINT& e, const OUTPUT_POINT& c, bool ccw) {
  // The plotter must already stand at s, since only the end point and the centre offset are
  // written. In G75 mode one block does for any sweep; otherwise the arc is split into pieces that
  // stay within one quadrant.
  writer.arc_g = ccw ? 3 : 2;
  if (out_format.flags & OUTPUT_G75) {
    write_arc_block(e, static_cast<int64_t>(c.x) - s.x, static_cast<int64_t>(c.y) - s.y);
    return;
  }
  // Single-quadrant mode: cut at the axis crossings; I and J unsigned.
  const double px = static_cast<double>(s.x) - c.x, py = static_cast<double>(s.y) - c.y;
  const double qx = static_cast<double>(e.x) - c.x, qy = static_cast<double>(e.y) - c.y;
  // The axis crossings are placed at the start point's radius. The end point is kept as given, so
  // rounding in the radius does not move the end of the arc.
  const int64_t r = std::llround(std::hypot(px, py));
  const double two_pi = 2 * M_PI;
  const double a0 = std::atan2(py, px), a1 = std::atan2(qy, qx);
  // The difference of two atan2 results lies within a full turn either way; adding two turns makes
  // it positive before fmod, which would otherwise keep a negative sign.
  double sweep = ccw ? std::fmod(a1 - a0 + 2 * two_pi, two_pi) : std::fmod(a0 - a1 + 2 * two_pi, two_pi);
  // Equal ends, or ends at practically the same angle, mean a whole turn rather than an arc of no
  // length.
  if (s == e || sweep < 1e-12) sweep = two_pi;
  struct CROSS {
    double d;
    int64_t x, y;
  };
  std::vector<CROSS> crossings;
  const int64_t axis[4][2] = {{r, 0}, {0, r}, {-r, 0}, {0, -r}};
  // For each axis direction, d is the angle travelled from the start to reach it. Clockwise from
  // (100,0) to (0,100) about the origin the sweep is 270 degrees; (0,-100) is met at 90 and
  // (-100,0) at 180, which gives three pieces.
  for (int k = 0; k < 4; ++k) {
    const double t = k * M_PI / 2;
    const double d = ccw ? std::fmod(t - a0 + 2 * two_pi, two_pi) : std::fmod(a0 - t + 2 * two_pi, two_pi);
    // The margins leave out a crossing that coincides with the start or end, which would add a
    // second point beside it.
    if (d > 1e-9 && d < sweep - 1e-9) crossings.push_back({d, axis[k][0], axis[k][1]});
  }
  // The axes were tried in a fixed counterclockwise order; the pieces must follow the direction of
  // travel from the start.
  std::sort(crossings.begin(), crossings.end(), [](const CROSS& a, const CROSS& b) { return a.d < b.d; });
  std::vector<std::pair<int64_t, int64_t>> pts;
  pts.emplace_back(static_cast<int64_t>(s.x) - c.x, static_cast<int64_t>(s.y) - c.y);
  for (const CROSS& x : crossings) pts.emplace_back(x.x, x.y);
  pts.emplace_back(static_cast<int64_t>(e.x) - c.x, static_cast<int64_t>(e.y) - c.y);
  for (size_t k = 1; k < pts.size(); ++k) {
    const auto p = pts[k - 1], q = pts[k];
    // A crossing may round to the same counts as a neighbouring end; such a piece has no length
    // and is left out.
    if (p == q) continue;
    const OUTPUT_POINT to{static_cast<int32_t>(q.first + c.x), static_cast<int32_t>(q.second + c.y)};
    if (p.first == q.first || p.second == q.second) draw_to(to);
    else write_arc_block(to, std::llabs(p.first), std::llabs(p.second));
  }
}

// A stored arc record: clockwise from start to end; g 3 travels it backwards.
void write_arc(int g, const ARC_WORDS& a) {
  // The record holds its end points relative to the centre. Each point is transformed as an
  // absolute position, so the rounding to counts is the same as for a trace that ends at the same
  // place.
  const OUTPUT_POINT c = out_point(a.cx, a.cy);
  OUTPUT_POINT s = out_point(static_cast<int64_t>(a.cx) + a.x1, static_cast<int64_t>(a.cy) + a.y1);
  OUTPUT_POINT e = out_point(static_cast<int64_t>(a.cx) + a.x2, static_cast<int64_t>(a.cy) + a.y2);
  const bool full = (a.quadrants & 31) == 31;
  // An arc too small for the output resolution becomes a dot. With g 3 even the dot is left out:
  // write_arcs passes 3 when the start touches the next arc, which covers that place. A full
  // circle has equal ends by nature and is not caught here.
  if (s == e && !full) {
    if (g == 2) flash_at(s);
    return;
  }
  if (g == 3) std::swap(s, e);
  // When the plotter already stands at the far end, the arc is travelled the other way to save a
  // move. A clockwise arc from s to e with the plotter at e becomes a counterclockwise one from e
  // to s, the same curve.
  if (!full && at_last(e)) {
    std::swap(s, e);
    g = g == 2 ? 3 : 2;
  } else {
    move_to(s);
  }
  write_arc_path(s, e, c, g == 3);
}

// ---- Levels and buckets -------------------------------------------------------------------------

struct LEVEL {
  int32_t ordinal;
  std::vector<SUBLAYER*> parts;  // the level in the unselected and the selected table
};

// Joins sublayers of equal ordinal from the unselected and selected tables, so that selecting
// elements does not change the order of levels in the output. Tables that are not shown are
// skipped. Each level has at least one part, which lets callers use parts.front(). The pointers
// refer to the live tables, which must not change while the levels are in use.
std::vector<LEVEL> collect_levels(int layer) {
  std::vector<LEVEL> levels;
  for (int db = 0; db < 2; ++db) {
    if (!element_dbs[db].is_shown()) continue;
    for (SUBLAYER* s = element_dbs[db].layers[layer].first; s; s = s->next) {
      auto it = std::find_if(levels.begin(), levels.end(), [&](const LEVEL& l) { return l.ordinal == s->ordinal; });
      if (it == levels.end()) levels.push_back({s->ordinal, {s}});
      else it->parts.push_back(s);
    }
  }
  std::stable_sort(levels.begin(), levels.end(), [](const LEVEL& a, const LEVEL& b) { return a.ordinal < b.ordinal; });
  return levels;
}

void set_polarity(bool invert, const SUBLAYER* level) {
  if (writer.format != EXPORT_EXTENDED) return;
  // The level's own polarity is turned over when invert is set, which is how holes are cut. A dark
  // level with invert gives LPC; if the swap option is on and the owning layer is negative, the
  // letter is turned once more to LPD.
  const int8_t clear = static_cast<int8_t>(level->is_clear() != invert);
  // A polarity of -1 matches neither value, so callers store it to force the next LP to be
  // written.
  if (clear == writer.polarity) return;
  writer.polarity = clear;
  bool dark_letter = !clear;
  if ((export_settings.rs274x_options(0) & RS274X_NEGATIVE_SWAP) && level->owner && level->owner->layer_negative())
    dark_letter = !dark_letter;
  data_puts("\r\n");
  write_parameter("LP", dark_letter ? "D" : "C");
  // Nothing modal is relied on across the LP: the state is reset, the arc mode is due again, and a
  // forced move restates the position. The selected aperture in current_d is kept.
  out_format.reset_modal();
  writer.file_flags = 0;
  move_to_forced(OUTPUT_POINT{0, 0});
}

// A "no" aborts the whole export, so returning means the user agreed to go on. Callers can
// therefore ignore the result.
bool ask_or_abort(int warning, auto... args) {
  if (!warning_number(warning, WARN_YES_NO, args...)) {
    show_aborted_if_working();
    abort_operation(-1);
  }
  return true;
}

// Asks the user about an aperture before its bucket is written. Basic output has no checks, MDA
// has the stroke check, and RS-274X adds the size limits. Each bucket is checked by itself, so an
// aperture used by several buckets can be asked about more than once.
void check_aperture(EL_BUCKET* b, uint8_t type) {
  if (writer.format == EXPORT_BASIC) return;
  const APERTURE& rec = aperture_at(b->aperture);
  if (type != EL_PAD && !bucket_aperture_can_stroke(b)) ask_or_abort(31, rec.dcode);
  if (writer.format != EXPORT_EXTENDED) return;
  const EXTENT e = rec.shape.extent(true);
  // The smaller side is tested against the small limit and the larger side against the large one.
  // A side of 0 is reported even when the small limit is 0, while a large limit of 0 turns that
  // check off.
  const int32_t lo = std::min(e.w, e.h), hi = std::max(e.w, e.h);
  if ((export_settings.rs274x_options(0) & RS274X_WARN_SMALL) && (lo == 0 || lo < export_settings.small_limit()))
    ask_or_abort(57, rec.dcode);
  if ((export_settings.rs274x_options(0) & RS274X_WARN_LARGE) && hi > export_settings.large_limit() &&
      export_settings.large_limit() > 0)
    ask_or_abort(48, rec.dcode, length_text(export_settings.large_limit()).c_str(), display_unit_name());
}

struct SORTED {
  EL_BUCKET* bucket;
  int32_t dcode;
  int layer;
};

// Collects the buckets of one type, going down into groups at any depth. Step-and-repeat blocks
// are not entered, as write_level writes them by themselves. Paths and blanked apertures are left
// out once the user has agreed to that.
void gather(BUCKET_HEAD* head, uint8_t type, std::vector<SORTED>& out) {
  for (EL_BUCKET* b = head->first; b; b = b->next) {
    if (b->type == EL_GROUP && b->block) {
      gather(b->block, type, out);
      continue;
    }
    if (b->type == EL_PATH) {
      const lRECT& box = b->box;
      double d[2];
      to_display_units(d, box.xmin, box.ymin);
      const std::string at = decimal_text(d[0], display_decimals) + ", " + decimal_text(d[1], display_decimals);
      ask_or_abort(44, b->layer(), at.c_str());
      continue;
    }
    if (b->type != type) continue;
    const APERTURE& rec = aperture_at(b->aperture);
    if (rec.shape.type == SHAPE_BLANKED) {
      ask_or_abort(24, rec.dcode);
      continue;
    }
    check_aperture(b, type);
    out.push_back({b, rec.dcode, b->layer()});
  }
}

// Sorting by D code puts the buckets of one aperture next to each other, so write_bucket_elements
// selects it once for the run. The stable sort keeps buckets with the same D code and layer in the
// order they were found.
std::vector<SORTED> sorted_buckets(const LEVEL& level, uint8_t type) {
  std::vector<SORTED> list;
  for (SUBLAYER* s : level.parts) gather(s, type, list);
  std::stable_sort(list.begin(), list.end(), [](const SORTED& a, const SORTED& b) {
    return a.dcode != b.dcode ? a.dcode < b.dcode : a.layer < b.layer;
  });
  return list;
}

bool ends_of(const OUTPUT_POINT& p, const OUTPUT_POINT* seg) { return seg && (p == seg[0] || p == seg[1]); }

// Writes a bucket's traces in stored order, turning each one round where that lets the plotter
// continue without a move. It looks one trace ahead, and a trace's points are carried from next to
// cur so that they are transformed once.
void write_traces(EL_BUCKET* b) {
  OUTPUT_POINT prev[2], next[2], cur[2];
  bool has_prev = false;
  TRACE_REC* t = static_cast<TRACE_REC*>(b->first);
  if (!t) return;
  cur[0] = out_point(t->x1, t->y1);
  cur[1] = out_point(t->x2, t->y2);
  for (; t; t = static_cast<TRACE_REC*>(t->next)) {
    TRACE_REC* n = static_cast<TRACE_REC*>(t->next);
    if (n) {
      next[0] = out_point(n->x1, n->y1);
      next[1] = out_point(n->x2, n->y2);
    }
    const OUTPUT_POINT* pn = n ? next : nullptr;
    const OUTPUT_POINT* pp = has_prev ? prev : nullptr;
    if (cur[0] == cur[1]) {
      // A trace with no length in counts becomes a flash, unless the next trace or the last one
      // drawn ends there and covers the dot anyway.
      if (!ends_of(cur[0], pn) && !ends_of(cur[0], pp)) flash_at(cur[0]);
    } else {
      // Turned round when its far end is where the last trace stopped, or when its start is shared
      // with the next trace. For (0,0)-(10,0) followed by (0,0)-(0,10), the first is drawn from
      // (10,0) to (0,0) and the second goes straight on from there without a move.
      if ((pp && cur[1] == pp[1]) || ends_of(cur[0], pn)) std::swap(cur[0], cur[1]);
      move_to(cur[0]);
      draw_to(cur[1]);
      prev[0] = cur[0];
      prev[1] = cur[1];
      has_prev = true;
    }
    cur[0] = next[0];
    cur[1] = next[1];
  }
}

void write_arcs(EL_BUCKET* b) {
  // The quadrant mode has to be stated before the first G02 or G03 that depends on it.
  write_arc_mode();
  for (ARC_REC* a = static_cast<ARC_REC*>(b->first); a; a = static_cast<ARC_REC*>(a->next)) {
    int g = 2;
    if (ARC_REC* n = static_cast<ARC_REC*>(a->next)) {
      const OUTPUT_POINT s =
          out_point(static_cast<int64_t>(a->arc.cx) + a->arc.x1, static_cast<int64_t>(a->arc.cy) + a->arc.y1);
      const OUTPUT_POINT n1 =
          out_point(static_cast<int64_t>(n->arc.cx) + n->arc.x1, static_cast<int64_t>(n->arc.cy) + n->arc.y1);
      const OUTPUT_POINT n2 =
          out_point(static_cast<int64_t>(n->arc.cx) + n->arc.x2, static_cast<int64_t>(n->arc.cy) + n->arc.y2);
      // If the next arc touches this one's start, this arc is travelled backwards so that it
      // finishes there. write_arc may still turn it round when the plotter already stands at the
      // other end.
      if (s == n1 || s == n2) g = 3;
    }
    write_arc(g, a->arc);
  }
}

// The aperture a bucket's elements are drawn with: a cross draws with its bar.
int32_t drawing_dcode(const APERTURE& rec, int32_t& bar_length) {
  // A cross keeps its overall size in first_size and the D code of its bar aperture in
  // second_size. The pen adds half its width at both ends, so the stroke is shorter by one width:
  // size 100 with a bar 20 wide gives 80. A missing or undefined bar, or one as wide as the cross,
  // aborts with error 116.
  bar_length = 0;
  if (rec.shape.type != SHAPE_CROSS) return rec.dcode;
  const APERTURE* bar = aperture_by_dcode(rec.shape.second_size);
  if (!bar || bar->shape.type == SHAPE_UNDEFINED) abort_operation(116);
  bar_length = rec.shape.first_size - bar->shape.extent(false).w;
  if (bar_length <= 0) abort_operation(116);
  return bar->dcode;
}

// Expects the aperture from drawing_dcode to be selected already. Obrounds of this type are drawn
// as one stroke and crosses as two; other shapes are flashed.
void write_pads(EL_BUCKET* b, const APERTURE& rec, int32_t bar_length) {
  const APERTURE_SHAPE& s = rec.shape;
  for (PAD_REC* p = static_cast<PAD_REC*>(b->first); p; p = static_cast<PAD_REC*>(p->next)) {
    if (s.type == SHAPE_OBROUND2) {
      const STROKE k = obround_stroke(s.first_size, s.second_size);
      move_to(out_point(static_cast<int64_t>(p->x) + k.x1, static_cast<int64_t>(p->y) + k.y1));
      draw_to(out_point(static_cast<int64_t>(p->x) + k.x2, static_cast<int64_t>(p->y) + k.y2));
    } else if (s.type == SHAPE_CROSS) {
      // The second end is found as bar_length - h, so an odd length is kept whole: 81 runs from
      // -40 to +41.
      const int32_t h = bar_length / 2;
      move_to(out_point(static_cast<int64_t>(p->x) - h, p->y));
      draw_to(out_point(static_cast<int64_t>(p->x) + bar_length - h, p->y));
      move_to(out_point(p->x, static_cast<int64_t>(p->y) - h));
      draw_to(out_point(p->x, static_cast<int64_t>(p->y) + bar_length - h));
    } else {
      flash_at(out_point(p->x, p->y));
    }
  }
}

void write_bucket_elements(EL_BUCKET* b) {
  const APERTURE& rec = aperture_at(b->aperture);
  int32_t bar = 0;
  const int32_t d = drawing_dcode(rec, bar);
  // Selects by the D code actually drawn with, which for a cross is its bar. Callers set current_d
  // to 0 at the start of a pass to force a fresh selection.
  if (d != writer.current_d) select_aperture(d);
  if (b->type == EL_PAD) write_pads(b, rec, bar);
  else if (b->type == EL_TRACE) write_traces(b);
  else if (b->type == EL_ARC) write_arcs(b);
}

// ---- Polygons ----------------------------------------------------------------------------------

// One edge of a region in output counts, in travel order.
struct EDGE {
  OUTPUT_POINT s, e, c;
  bool arc = false, ccw = false;
};
using PATH = std::vector<EDGE>;

// Turns a polygon into edges in output counts. Arc ends are stored relative to their centre and
// made absolute here. A missing or degenerate polygon gives an empty path, which write_region
// ignores.
PATH outline_path(const lPOLY* poly) {
  PATH path;
  if (!poly || poly->is_degenerate()) return path;
  int32_t index = 0;
  for (int32_t k = 0, n = poly->edge_count(); k < n; ++k) {
    lSEG seg;
    // Moves index on to the following segment, so the loop counter only limits the number of
    // steps.
    poly->next_segment(seg, index);
    EDGE e;
    if (seg.is_arc()) {
      e.c = out_point(seg.cx, seg.cy);
      e.s = out_point(static_cast<int64_t>(seg.cx) + seg.x1, static_cast<int64_t>(seg.cy) + seg.y1);
      e.e = out_point(static_cast<int64_t>(seg.cx) + seg.x2, static_cast<int64_t>(seg.cy) + seg.y2);
      e.arc = true;
      e.ccw = seg.is_ccw();
    } else {
      e.s = out_point(seg.x1, seg.y1);
      e.e = out_point(seg.x2, seg.y2);
    }
    // Edges that shrink to a point at output resolution are dropped. A full circle also has equal
    // ends but is a real edge.
    if (e.s == e.e && !(e.arc && seg.is_full_circle())) continue;
    path.push_back(e);
  }
  // One straight edge encloses nothing, so such a path is emptied; a single arc edge is kept.
  if (path.size() < 2 && !(path.size() == 1 && path[0].arc)) path.clear();
  return path;
}

// Writes one closed contour. In RS-274X and basic output it is framed by G36 and G37; in MDA the
// pseudo-aperture dcode marks it as outline or hole instead. The arc mode is written before the
// region is opened, so its block does not fall inside the contour.
void write_region(const PATH& path, int32_t dcode) {
  if (path.empty()) return;
  if (std::any_of(path.begin(), path.end(), [](const EDGE& e) { return e.arc; })) write_arc_mode();
  if (writer.format == EXPORT_MDA) select_aperture(dcode);
  else write_g_block(36);
  // No block end is added here, so the G code and the forced move that follows form one block,
  // such as G01X..Y..D02*.
  begin_block();
  out_format.append_g_code(block_text, 1);
  end_block();
  move_to_forced(path.front().s);
  for (const EDGE& e : path) {
    if (e.arc) {
      if (!at_last(e.s)) move_to(e.s);
      write_arc_path(e.s, e.e, e.c, e.ccw);
      continue;
    }
    begin_block();
    const bool new_g = out_format.append_g_code(block_text, 1);
    set_delta(e.e);
    out_format.append_point_pair(block_text, e.e.x, e.e.y, new_g || out_format.both_coordinates);
    // Nothing was added because the edge ends where the plotter already is. Going on would write a
    // block with no coordinates; the text left over is cleared by the next begin_block.
    if (block_text.empty()) continue;
    append_draw_end();
    end_block();
  }
  if (writer.format != EXPORT_MDA) write_g_block(37);
}

// With descend, polygons inside groups are collected too, as write_level needs. write_nested
// passes false because it visits the groups itself and would otherwise write their polygons twice.
void gather_polygons(BUCKET_HEAD* head, std::vector<const POLY_REC*>& out, bool descend) {
  for (EL_BUCKET* b = head->first; b; b = b->next) {
    if (b->type == EL_GROUP && b->block && descend) gather_polygons(b->block, out, true);
    if (b->type != EL_POLYGON) continue;
    for (EL_REC* r = b->first; r; r = r->next) out.push_back(static_cast<const POLY_REC*>(r));
  }
}

// The first polygon of a group is its outline; the ones linked after it are its holes.
bool has_holes(const lPOLYGROUP& group) { return group.polygons && group.polygons->next; }

// The outlines of a copy of the group with its holes cut open, each a region.
void write_cut_open(const lPOLYGROUP& group) {
  // The cut is made on a copy, so the job's own polygons stay as they are.
  POLYGROUP_LIST cut;
  cut.init_from_group_copy(group);
  cut.cut_holes();
  for (const lPOLYGROUP* g = cut.first; g; g = g->next) write_region(outline_path(g->polygons), 0);
}

// A uniform grid of boxes that answers which boxes added so far meet a given box, in about constant
// time per box of ordinary size. Boxes that would span many cells (pours) are kept in a list of their
// own that every query reads; a query box spanning more cells than there are boxes reads them all.
class BOX_GRID {
 public:
  // About one cell per expected box: 100 boxes give a 10 by 10 grid. Adding 1 to the cell size
  // keeps it above zero and puts the far edge in the last cell: for 0..99 the cells are 10 wide
  // and 99 falls in cell 9.
  BOX_GRID(const lRECT& bounds, size_t expected) : bounds_(bounds) {
    const int64_t side =
        std::max<int64_t>(1, static_cast<int64_t>(std::ceil(std::sqrt(static_cast<double>(expected)))));
    columns_ = rows_ = side;
    cell_width_ = (static_cast<int64_t>(bounds.xmax) - bounds.xmin) / side + 1;
    cell_height_ = (static_cast<int64_t>(bounds.ymax) - bounds.ymin) / side + 1;
    cells_.resize(static_cast<size_t>(side * side));
  }

  // Cells hold indexes into entries_, not ids, so a query can test the stored box before it calls
  // fn.
  void add(uint32_t id, const lRECT& box) {
    const uint32_t entry = static_cast<uint32_t>(entries_.size());
    entries_.push_back({id, box});
    const RANGE r = range_of(box);
    if (r.cells() > BIG_BOX_CELLS) {
      big_.push_back(entry);
      return;
    }
    for (int64_t row = r.row0; row <= r.row1; ++row)
      for (int64_t column = r.column0; column <= r.column1; ++column) cells_[cell_index(column, row)].push_back(entry);
  }

  // fn(id) for every added box that meets box (an id may come more than once); true from fn stops the
  // search, which then answers true.
  template <class FN>
  bool any_meeting(const lRECT& box, FN fn) const {
    // Sharing a cell does not mean that the boxes meet, so each candidate's box is tested before
    // fn sees its id.
    auto offer = [&](uint32_t entry) { return !entries_[entry].box.disjoint(box) && fn(entries_[entry].id); };
    const RANGE r = range_of(box);
    // Reading the entries directly is cheaper here, and it takes in the big boxes too. An empty
    // grid also ends here, since a range has at least one cell.
    if (r.cells() > static_cast<int64_t>(entries_.size())) {
      for (uint32_t entry = 0; entry < entries_.size(); ++entry)
        if (offer(entry)) return true;
      return false;
    }
    for (const uint32_t entry : big_)
      if (offer(entry)) return true;
    for (int64_t row = r.row0; row <= r.row1; ++row)
      for (int64_t column = r.column0; column <= r.column1; ++column)
        for (const uint32_t entry : cells_[cell_index(column, row)])
          if (offer(entry)) return true;
    return false;
  }

  // Forgets every box in time proportional to what was added.
  void clear() {
    // Visits just the cells that hold entries, so emptying the grid after a small batch does not
    // cost a pass over the whole grid. The ranges come out as they did in add, because the bounds
    // never change.
    for (const ENTRY& e : entries_) {
      const RANGE r = range_of(e.box);
      if (r.cells() > BIG_BOX_CELLS) continue;
      for (int64_t row = r.row0; row <= r.row1; ++row)
        for (int64_t column = r.column0; column <= r.column1; ++column) cells_[cell_index(column, row)].clear();
    }
    entries_.clear();
    big_.clear();
  }

  bool empty() const { return entries_.empty(); }

 private:
  static constexpr int64_t BIG_BOX_CELLS = 64;
  struct ENTRY {
    uint32_t id;
    lRECT box;
  };
  struct RANGE {
    int64_t column0, row0, column1, row1;
    int64_t cells() const { return (column1 - column0 + 1) * (row1 - row0 + 1); }
  };

  // The cells a box covers, clamped to the grid.
  RANGE range_of(const lRECT& box) const {
    // Boxes outside the bounds land in the border cells. Adding and asking clamp in the same way,
    // so two boxes that meet still share a cell.
    const auto column = [&](int64_t x) {
      return std::clamp<int64_t>((x - bounds_.xmin) / cell_width_, 0, columns_ - 1);
    };
    const auto row = [&](int64_t y) { return std::clamp<int64_t>((y - bounds_.ymin) / cell_height_, 0, rows_ - 1); };
    return {column(box.xmin), row(box.ymin), column(box.xmax), row(box.ymax)};
  }
  size_t cell_index(int64_t column, int64_t row) const { return static_cast<size_t>(row * columns_ + column); }

  lRECT bounds_;
  int64_t columns_ = 1, rows_ = 1, cell_width_ = 1, cell_height_ = 1;
  std::vector<std::vector<uint32_t>> cells_;
  std::vector<ENTRY> entries_;
  std::vector<uint32_t> big_;
};

// The order in which the groups of one level are written when holes become clear regions, and the
// groups whose holes must be cut open instead.
//
// A hole is cleared right after the outlines of its batch, so whatever is already dark inside it is
// erased: an island in a pour's clearance, a pad ring in a plane's cut-out. A group whose material
// meets the hole of another group is therefore written in a later batch than that group. When two
// groups each reach into the other's hole no order serves both; their holes are cut open.
struct REGION_ORDER {
  std::vector<uint32_t> order;  // indexes into the level's groups
  std::vector<bool> cut_open;   // by index
};

// Builds a graph with an edge from p to q when q's outline meets a hole of p, then gives each
// group a depth so that p comes before q. Without such edges the given order is returned
// unchanged. The indexes in the result refer to polys, which must stay the same while the plan is
// used.
REGION_ORDER order_regions_after_holes(const std::vector<const POLY_REC*>& polys) {
  const uint32_t count = static_cast<uint32_t>(polys.size());
  REGION_ORDER result;
  result.cut_open.assign(count, false);
  result.order.resize(count);
  for (uint32_t i = 0; i < count; ++i) result.order[i] = i;

  lRECT bounds = lRECT::empty();
  for (const POLY_REC* p : polys)
    if (p->group.polygons) bounds.add_in_place(p->group.polygons->box);
  // No group has an outline, so the box is still the empty one and no grid can be built from it.
  if (bounds.xmin > bounds.xmax) return result;
  BOX_GRID outlines(bounds, count);
  for (uint32_t i = 0; i < count; ++i)
    if (polys[i]->group.polygons) outlines.add(i, polys[i]->group.polygons->box);

  // Edges from a group with holes to the groups that reach into one of its holes; the exact test
  // runs only for outlines whose box meets the hole's box.
  std::vector<std::vector<uint32_t>> later(count);
  std::vector<uint32_t> waiting_for(count, 0);
  std::vector<std::unique_ptr<pkPOLY>> prepared_outlines(count);
  // seen_for[q] == p means that the edge from p to q exists already. It keeps waiting_for[q] at
  // one count per edge when q reaches into several holes of p. UINT32_MAX matches no index.
  std::vector<uint32_t> seen_for(count, UINT32_MAX);
  std::vector<uint32_t> candidates;
  bool any_edge = false;
  for (uint32_t p = 0; p < count; ++p) {
    if (!has_holes(polys[p]->group)) continue;
    for (const lPOLY* hole = polys[p]->group.polygons->next; hole; hole = hole->next) {
      candidates.clear();
      outlines.any_meeting(hole->box, [&](uint32_t q) {
        if (q != p && seen_for[q] != p) candidates.push_back(q);
        // Answering false keeps the search going, so it serves to list the candidates rather than
        // to find one.
        return false;
      });
      if (candidates.empty()) continue;
      pkPOLY prepared_hole(*hole);
      for (const uint32_t q : candidates) {
        if (seen_for[q] == p) continue;
        // Prepared on first need and kept, as one outline may be tested against the holes of many
        // groups.
        if (!prepared_outlines[q]) prepared_outlines[q] = std::make_unique<pkPOLY>(*polys[q]->group.polygons);
        if (relation(prepared_hole, *prepared_outlines[q]) == 0) continue;
        seen_for[q] = p;
        later[p].push_back(q);
        ++waiting_for[q];
        any_edge = true;
      }
    }
  }
  if (!any_edge) return result;

  // Layers by the longest chain of holes above each group (Kahn's order); groups left over sit on a
  // cycle or behind one: those with holes are cut open, which removes their edges, and the rest
  // are placed again.
  std::vector<uint32_t> depth(count, 0);
  std::vector<bool> placed(count, false);
  // Two rounds are enough. Only groups with holes have outgoing edges, and the first round removes
  // those of each unplaced one, so the second finds nothing left waiting.
  for (int round = 0; round < 2; ++round) {
    std::vector<uint32_t> ready;
    for (uint32_t i = 0; i < count; ++i)
      if (!placed[i] && waiting_for[i] == 0) ready.push_back(i);
    while (!ready.empty()) {
      const uint32_t p = ready.back();
      ready.pop_back();
      placed[p] = true;
      for (const uint32_t q : later[p]) {
        // The longest chain counts, not the first one found: with edges A to B, B to C and A to C
        // the depths are 0, 1 and 2, so C is written after B as well.
        depth[q] = std::max(depth[q], depth[p] + 1);
        if (--waiting_for[q] == 0) ready.push_back(q);
      }
    }
    if (std::all_of(placed.begin(), placed.end(), [](bool b) { return b; })) break;
    for (uint32_t p = 0; p < count; ++p) {
      if (placed[p] || !has_holes(polys[p]->group)) continue;
      result.cut_open[p] = true;
      for (const uint32_t q : later[p]) --waiting_for[q];
      // The counts were already lowered above; an edge left in the list would lower them again
      // when p is placed in the second round.
      later[p].clear();
    }
  }
  // Groups of equal depth keep the order they came in.
  std::stable_sort(result.order.begin(), result.order.end(),
                   [&](uint32_t a, uint32_t b) { return depth[a] < depth[b]; });
  return result;
}

// Batches of groups whose outline boxes do not meet, in the order given: the outlines of a batch
// dark, then its holes clear.
void write_batches_with_clear_holes(const std::vector<const POLY_REC*>& polys, const SUBLAYER* level) {
  const REGION_ORDER plan = order_regions_after_holes(polys);
  lRECT bounds = lRECT::empty();
  for (const POLY_REC* p : polys)
    if (p->group.polygons) bounds.add_in_place(p->group.polygons->box);
  // The grid needs a valid box even when no group has an outline.
  BOX_GRID batch_boxes(bounds.xmin <= bounds.xmax ? bounds : lRECT{0, 0, 0, 0}, polys.size());
  std::vector<uint32_t> batch;
  const auto write_batch = [&] {
    bool any_holes = false;
    // Outlines go out before any hole of the batch. A group marked cut_open is finished in this
    // pass, as its cut outlines leave the holes bare, and it is passed over in the clear pass
    // below.
    for (const uint32_t k : batch) {
      const lPOLYGROUP& group = polys[k]->group;
      if (plan.cut_open[k]) {
        write_cut_open(group);
        continue;
      }
      write_region(outline_path(group.polygons), 0);
      any_holes = any_holes || has_holes(group);
    }
    if (any_holes) {
      set_polarity(true, level);
      for (const uint32_t k : batch) {
        if (plan.cut_open[k] || !has_holes(polys[k]->group)) continue;
        for (const lPOLY* h = polys[k]->group.polygons->next; h; h = h->next) write_region(outline_path(h), 0);
      }
      // Back to the level's own polarity, so that the next batch and the traces and pads after it
      // are not written clear.
      set_polarity(false, level);
    }
    batch.clear();
    batch_boxes.clear();
  };
  for (const uint32_t k : plan.order) {
    const lPOLY* outline = polys[k]->group.polygons;
    // The batch is written out before an outline whose box meets one already in it. Within a batch
    // the boxes are therefore apart, and clearing one group's holes cannot erase another group's
    // material.
    if (outline && !batch.empty() && batch_boxes.any_meeting(outline->box, [](uint32_t) { return true; }))
      write_batch();
    batch.push_back(k);
    if (outline) batch_boxes.add(k, outline->box);
  }
  if (!batch.empty()) write_batch();
}

void write_polygons(const std::vector<const POLY_REC*>& polys, const SUBLAYER* level) {
  if (polys.empty() || !element_type_shown(EL_POLYGON)) return;
  if (writer.format == EXPORT_MDA) {
    // write_region selects a pseudo-aperture for each contour, so outlines and holes alternate
    // between the two D codes set by the MDA header. They must have been chosen before polygons
    // are written.
    writer.current_d = 0;
    for (const POLY_REC* p : polys) {
      write_region(outline_path(p->group.polygons), writer.mda_outline_d);
      if (p->group.polygons)
        for (const lPOLY* h = p->group.polygons->next; h; h = h->next) write_region(outline_path(h), writer.mda_hole_d);
    }
    return;
  }
  const auto group_has_holes = [](const POLY_REC* p) { return has_holes(p->group); };
  if (!(writer.options & EXPORT_STRIPS) && std::any_of(polys.begin(), polys.end(), group_has_holes)) {
    write_batches_with_clear_holes(polys, level);
    return;
  }
  // Strips: each group with holes cut open; a single outline was cleaned and oriented when it was
  // stored and goes out as it is.
  for (const POLY_REC* p : polys) {
    if (has_holes(p->group)) write_cut_open(p->group);
    else write_region(outline_path(p->group.polygons), 0);
  }
}

void write_nested(BUCKET_HEAD* head, const SUBLAYER* level);

std::string step_text(int32_t step) {
  // Converts a step from database units to the output unit. A trailing ".0" is dropped, so 1.0
  // becomes 1, while a text of just ".0" is left alone.
  std::string t = decimal_text(static_cast<double>(step) * output_unit_factor / 1000000.0, 6);
  if (t.size() > 2 && t.compare(t.size() - 2, 2, ".0") == 0) t.resize(t.size() - 2);
  return t;
}

// Writes a step-and-repeat block either as one SR parameter with a single copy of its contents, or
// expanded copy by copy. Blocks nested inside it are expanded in both cases, since write_nested
// passes false for as_sr.
void write_block(EL_BUCKET* b, bool as_sr, const SUBLAYER* level) {
  SR_BLOCK* block = b->sr_block();
  if (!block) return;
  const SR_PARAMS& p = block->params;
  // A negative step has no SR form: such a block is written expanded.
  if (as_sr && p.step_x >= 0 && p.step_y >= 0) {
    output_format.set_unit_factor();
    data_printf("\r\n%%SRX%dY%dI%sJ%s*%%", p.nx, p.ny, step_text(p.step_x).c_str(), step_text(p.step_y).c_str());
    writer.file_flags = 0;
    // The polarity is marked unknown after the SR opens and again after it closes, so an LP is
    // written at both places and no modal state is carried over either border.
    writer.polarity = -1;
    set_polarity(false, level);
    write_nested(block, level);
    data_puts("%SR*%");
    writer.polarity = -1;
    set_polarity(false, level);
    return;
  }
  const OUTPUT_POINT saved = sr_displacement;
  for (int32_t i = 0; i < p.nx; ++i) {
    for (int32_t k = 0; k < p.ny; ++k) {
      // Odd columns run backwards to shorten the travel: with nx 2 and ny 3 the rows are 0, 1, 2
      // and then 2, 1, 0.
      const int32_t j = (i & 1) ? p.ny - 1 - k : k;
      // Computed from the saved displacement in 64 bits rather than added up copy by copy. A
      // nested block starts from the displacement of its parent copy, so the two add up.
      sr_displacement.x = static_cast<int32_t>(saved.x + static_cast<int64_t>(i) * p.step_x);
      sr_displacement.y = static_cast<int32_t>(saved.y + static_cast<int64_t>(j) * p.step_y);
      write_nested(block, level);
    }
  }
  sr_displacement = saved;
}

// Writes the contents of one block or group at the current sr_displacement, polygons first and
// then the buckets in stored order without sorting. It calls itself for groups and write_block for
// inner repeats, so the nesting may be of any depth.
void write_nested(BUCKET_HEAD* head, const SUBLAYER* level) {
  std::vector<const POLY_REC*> polys;
  gather_polygons(head, polys, false);
  write_polygons(polys, level);
  for (EL_BUCKET* b = head->first; b; b = b->next) {
    if (b->type == EL_SR_BLOCK) {
      write_block(b, false, level);
    } else if (b->type == EL_GROUP) {
      if (b->block) write_nested(b->block, level);
    } else if (b->type <= EL_ARC && element_type_shown(b->type)) {
      const APERTURE& rec = aperture_at(b->aperture);
      if (rec.shape.type == SHAPE_BLANKED) {
        ask_or_abort(24, rec.dcode);
        continue;
      }
      write_bucket_elements(b);
    }
  }
}

// Polygons come first because their clear holes erase what is already dark; traces, arcs and pads
// inside a hole must therefore follow. Step-and-repeat blocks come last. Arcs are shown or hidden
// together with traces.
void write_level(const LEVEL& level) {
  const SUBLAYER* top = level.parts.front();
  std::vector<const POLY_REC*> polys;
  for (SUBLAYER* s : level.parts) gather_polygons(s, polys, true);
  write_polygons(polys, top);
  if (element_type_shown(EL_TRACE)) {
    for (uint8_t type : {EL_TRACE, EL_ARC}) {
      writer.current_d = 0;
      for (const SORTED& e : sorted_buckets(level, type)) write_bucket_elements(e.bucket);
    }
  }
  if (element_type_shown(EL_PAD)) {
    writer.current_d = 0;
    for (const SORTED& e : sorted_buckets(level, EL_PAD)) write_bucket_elements(e.bucket);
  }
  const bool as_sr = writer.format == EXPORT_EXTENDED && (export_settings.rs274x_options(0) & RS274X_STEP_REPEAT);
  for (SUBLAYER* s : level.parts)
    for (EL_BUCKET* b = s->first; b; b = b->next)
      if (b->type == EL_SR_BLOCK) write_block(b, as_sr, top);
}

void write_gerber_layer(int layer) {
  const std::vector<LEVEL> levels = collect_levels(layer);
  if (levels.empty()) return;
  progress_label_printf("Writing to '%s' (%s) layer #%d", export_state.last_file.c_str(),
                        export_state.format_name.c_str(), layer);
  if ((export_settings.rs274x_options(1) & RS274X_LAYER_NAME) && writer.format == EXPORT_EXTENDED &&
      !layer_attrs[layer].name.empty())
    write_parameter("LN", layer_name(layer));
  // Each layer starts with nothing assumed: the arc mode is due again, the position is zero, and
  // the unknown polarity makes the first level write its LP in RS-274X.
  writer.file_flags = 0;
  writer.polarity = -1;
  out_format.last = COUNT_POINT{};
  out_format.reset_modal();
  for (const LEVEL& level : levels) {
    // Cancelling is possible between levels, not within one.
    check_user_cancel();
    set_polarity(false, level.parts.front());
    write_level(level);
  }
}

// ---- Used apertures and header files ----------------------------------------------------------

bool mark_bucket(EL_BUCKET* b, void*) {
  if (b->type == EL_POLYGON) writer.has_polygons = 1;
  else if (b->type <= EL_ARC) aperture_at(b->aperture).flags |= APF_WRITING;
  return true;
}

// Flags the apertures that the set's shown buckets refer to and notes whether it has polygons. It
// must run before write_marked_apertures; the flags of an earlier run are cleared first, so that
// its apertures are not written again.
void mark_used_apertures(const LAYER_SET& set) {
  clear_aperture_flags(APF_WRITING);
  writer.has_polygons = 0;
  for (int db = 0; db < 2; ++db)
    if (element_dbs[db].is_shown()) walk_layer_set_buckets(db, set, mark_bucket, nullptr);
}

template <class FN>
void write_marked_apertures(FN write_one) {
  DCODE_ITER it;
  while (it.next_with_flags(APF_WRITING)) {
    writer.current_d = it.record->dcode;
    // An element refers to an aperture that has no shape, so the export stops rather than define
    // it.
    if (it.record->shape.type == SHAPE_UNDEFINED) {
      show_error_number(50, it.record->dcode);
      abort_operation(-1);
    }
    write_one(*it.record);
  }
}

// The file copied into the output: printable bytes and white space, other control bytes dropped.
void include_header_file(const char* name) {
  const std::string path = header_file_folder() + name;
  FILE* f = std::fopen(path.c_str(), "rb");
  // The header file is optional: when it cannot be opened nothing is added and no error is shown.
  if (!f) return;
  int c;
  // fgetc gives 0..255, so bytes from 128 up pass the test; a byte such as 26 is dropped. Binary
  // mode keeps the line ends as they are in the file.
  while ((c = std::fgetc(f)) != EOF)
    if (c >= 32 || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') data_putc(c);
  std::fclose(f);
}

// 0 means that the set is empty, which callers test before they read layer_attrs.
int lowest_layer(const LAYER_SET& set) {
  int l = 0;
  LAYER_SET copy = set;
  return copy.next(l) ? l : 0;
}

}  // namespace

// Must run before the first block, since moves, draws and selections copy these texts. The
// two-digit setting also governs the G codes and the D codes of flashes.
void set_block_texts(bool two_digit, bool new_line) {
  writer.block_end = new_line ? "*\r\n" : "*";
  writer.d01 = two_digit ? "D01" : "D1";
  writer.d02 = two_digit ? "D02" : "D2";
  out_format.g_two_digits = two_digit;
}

// With the leading-zeros and absolute flags, two integer and four decimal digits and no metric
// flag, this writes %FSLAX24Y24*% and %MOIN*%.
void write_format_lines(const NUMBER_FORMAT& f) {
  data_printf_line("%%FS%c%cX%d%dY%d%d*%%", (f.flags & OUTPUT_LEADING_ZEROS) ? 'L' : 'T',
                   (f.flags & OUTPUT_ABSOLUTE) ? 'A' : 'I', f.integer_digits, f.decimal_digits, f.integer_digits,
                   f.decimal_digits);
  data_printf_line("%%MO%s*%%", (f.flags & OUTPUT_METRIC) ? "MM" : "IN");
}

void write_added_apertures(const LAYER_SET& set) {
  mark_used_apertures(set);
  write_marked_apertures([](const APERTURE& a) { write_aperture_definition(a); });
}

namespace {

// The file's polarity is taken from its lowest layer alone; an empty set counts as positive.
// open_negative keeps the choice for the rest of the export.
void write_image_polarity(const LAYER_SET& set) {
  const int low = lowest_layer(set);
  export_state.open_negative = low && (layer_attrs[low].cfg.state & LAYER_NEGATIVE) ? 1 : 0;
  write_parameter("IP", export_state.open_negative ? "NEG" : "POS");
}

}  // namespace

void write_extended_header(const LAYER_SET& set, const NUMBER_FORMAT& format) {
  // The format is set first because the level and polarity code depends on it. The format and unit
  // lines come before the aperture definitions, whose sizes are read in that unit.
  writer.format = EXPORT_EXTENDED;
  if (export_settings.rs274x_options(0) & RS274X_TIME_STAMP) write_time_stamp_header("G04 ", "*");
  write_format_lines(format);
  write_image_polarity(set);
  include_header_file("GBX_HDR.ADD");
  write_added_apertures(set);
}

void write_hpgl_intermediate_header(const LAYER_SET& set, const NUMBER_FORMAT& format) {
  writer.format = EXPORT_EXTENDED;
  // Unlike write_extended_header, this sets the origin and number format itself, and it adds
  // neither a time stamp nor the header file.
  output_format.origin = OUTPUT_POINT{};
  output_format.set_number_format(format);
  write_format_lines(format);
  write_image_polarity(set);
  write_added_apertures(set);
}

namespace {

// Layer by layer, the next layer's file as the reader finds it from this one: its path relative to
// this file's folder (layer names may keep folders of their own). `name` when there is none.
std::string next_file_link(int layer, int next, const std::string& name) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // A file in /out/a that links to /out/b/x.gbr gets ../b/x.gbr. Where no relative path exists, as
  // between two roots, the result is empty and the plain name is used.
  const fs::path here = fs::absolute(layer_output_path(layer), ec), there = fs::absolute(layer_output_path(next), ec);
  if (ec) return name;
  const std::string link = there.lexically_relative(here.parent_path()).generic_string();
  return link.empty() ? name : link;
}

}  // namespace

// Writes the parameters as G04 comments, then the aperture list. False means that an error was
// shown and the header is incomplete. When merging, the second layer is taken out of the caller's
// set, because it is reached through the NEXT link instead.
bool write_mda_header(LAYER_SET& set, const NUMBER_FORMAT& format) {
  writer.format = EXPORT_MDA;
  const uint8_t mda = export_settings.mda_options();
  writer.mda_line_end = (mda & MDA_CRLF) ? "%*\r\n" : "%*";
  writer.mda_outline_d = writer.mda_hole_d = 0;
  export_state.format_name = "MDA Autoplot";
  output_unit_factor = job_to_output_factor(false);
  auto param = [](const std::string& text) { data_printf("G04%%%s;%s", text.c_str(), writer.mda_line_end.c_str()); };
  auto section = [](const char* word) { data_printf("G04%%%s.%s", word, writer.mda_line_end.c_str()); };
  data_puts((mda & MDA_CRLF) ? "*\r\n" : "*");
  section("PAR");
  param(str_printf("MODE=%s", (format.flags & OUTPUT_ABSOLUTE) ? "ABS" : "INC"));
  param(str_printf("ZERO=%s", (format.flags & OUTPUT_LEADING_ZEROS) ? "LEADING" : "TRAILING"));
  param(str_printf("UNIT=%s", (format.flags & OUTPUT_METRIC) ? "MILLIMETERS" : "INCHES"));
  param(str_printf("FORM=%d.%d", format.integer_digits, format.decimal_digits));
  if (mda & MDA_CURSOR_OFFSET) {
    param(str_printf("XOFS=%.5f", export_settings.cursor.x * output_unit_factor / 1000000.0));
    param(str_printf("YOFS=%.5f", export_settings.cursor.y * output_unit_factor / 1000000.0));
  }
  const int low = lowest_layer(set);
  export_state.open_negative = low && (layer_attrs[low].cfg.state & LAYER_NEGATIVE) ? 1 : 0;
  param(str_printf("IMTP=%s", export_state.open_negative ? "NEG" : "POS"));
  if (mda & MDA_MERGE) {
    export_state.format_name += " Merged";
    param(str_printf("MRGE=%s", low && (layer_attrs[low].cfg.state & LAYER_SCRATCH) ? "SCRATCH" : "PAINT"));
    int second = low;
    if (set.next(second)) {
      set.set(second, false);
      const std::string name = layer_name(second), first_name = layer_name(low);
      // Both layers would go to one file name, and the link would then point back to the file
      // itself.
      if (same_file_name(name.c_str(), first_name.c_str())) {
        show_error_number(129, second, low);
        return false;
      }
      const std::string link = export_state.combined ? name : next_file_link(low, second, name);
      const bool absolute = !link.empty() && (link[0] == '\\' || link[0] == '/' || (link.size() > 1 && link[1] == ':'));
      // A relative name gets an extra "=", as in NEXT=="b.gbr", while an absolute one is written
      // as NEXT="/out/b.gbr".
      param(str_printf("NEXT=%s\"%s\"", absolute ? "" : "=", link.c_str()));
      param("NFLG=MERGE");
    }
  }
  // Has to follow the merge step, so that the layer taken out adds no apertures, and to precede
  // the loop below, which reads the flags.
  mark_used_apertures(set);
  // Sub-figure references are named in the header; unused polygon pseudo-apertures keep their role.
  std::vector<const APERTURE*> outline_apertures;
  {
    DCODE_ITER it;
    while (it.next()) {
      const APERTURE& a = *it.record;
      if (a.shape.type == SHAPE_POLYGON && !(a.flags & APF_WRITING)) {
        outline_apertures.push_back(&a);
      } else if ((a.flags & APF_WRITING) && is_subfigure_reference(a.shape)) {
        const std::string name = custom_block_name(a.shape.data);
        // These characters would end the quoted name, the parameter or the comment early.
        if (name.find_first_of("\";*%") != std::string::npos)
          throw_error("D%d: apertures of type %c cannot be written to this file format", a.dcode, a.shape.letter());
        const bool absolute =
            !name.empty() && (name[0] == '\\' || name[0] == '/' || (name.size() > 1 && name[1] == ':'));
        param(str_printf("SUBF=%s%d,%d,\"%s\"", absolute ? "" : "=", a.dcode, a.shape.data[5], name.c_str()));
      }
    }
  }
  // Walked backwards, so when several pseudo-apertures have the same role, the one the iterator
  // met first is assigned last and is the one used. A second_size of 1 stands for outlines and 2
  // for holes.
  for (auto it = outline_apertures.rbegin(); it != outline_apertures.rend(); ++it) {
    if ((*it)->shape.second_size == 1) {
      writer.mda_outline_d = (*it)->dcode;
      param(str_printf("PO%s=%d", "EX", writer.mda_outline_d));
    } else if ((*it)->shape.second_size == 2) {
      writer.mda_hole_d = (*it)->dcode;
      param(str_printf("PO%s=%d", "IN", writer.mda_hole_d));
    }
  }
  if (writer.has_polygons) {
    auto valid = [](int32_t d) { return d > 0 && d < NO_DCODE; };
    if (writer.mda_outline_d == 0) {
      // Codes are sought from 10 up. This is done only when the set has polygons and no existing
      // pseudo-aperture supplied the role.
      writer.mda_outline_d = free_or_reusable_dcode(10);
      if (!valid(writer.mda_outline_d)) {
        show_error_number(7);
        return false;
      }
      param(str_printf("PO%s=%d", "EX", writer.mda_outline_d));
    }
    if (writer.mda_hole_d == 0) {
      writer.mda_hole_d = free_or_reusable_dcode(writer.mda_outline_d + 1);
      // The search may offer the outline's own code again. The two must differ, as the D code is
      // all that tells a hole from an outline in this format.
      if (writer.mda_hole_d == writer.mda_outline_d)
        writer.mda_hole_d = free_or_reusable_dcode(writer.mda_outline_d + 2);
      if (!valid(writer.mda_hole_d) || writer.mda_hole_d == writer.mda_outline_d) {
        show_error_number(7);
        return false;
      }
      param(str_printf("PO%s=%d", "IN", writer.mda_hole_d));
    }
  }
  include_header_file("MDA_HDR.ADD");
  section("EOP");
  write_aperture_list_header(mda & MDA_MILS, writer.mda_line_end);
  write_marked_apertures([](const APERTURE& a) { write_aperture_list_entry(a, writer.mda_line_end); });
  section("EOA");
  if (mda & MDA_ENVIRONMENT) {
    out_format.set_unit_factor();
    write_marked_apertures(
        [mda](const APERTURE& a) { write_environment_comment(a, true, (mda & MDA_CRLF) ? "\r\n" : ""); });
  }
  return true;
}

void write_gerber_layers(const LAYER_SET& set, uint8_t options) {
  // The options are kept in writer because write_gerber_trailer reads them too, so the trailer
  // must come after this call. The format must have been set by one of the header routines
  // beforehand.
  writer.options = options;
  out_format.both_coordinates = (options & EXPORT_BOTH_XY) ? 1 : 0;
  int layer = 0;
  LAYER_SET copy = set;
  while (copy.next(layer)) write_gerber_layer(layer);
}

void write_gerber_trailer() {
  // The return to zero is left out by option, and move_to writes nothing when the plotter is
  // already there.
  if (!(writer.options & EXPORT_NO_FINAL_MOVE)) move_to(OUTPUT_POINT{0, 0});
  data_puts(("M02" + writer.block_end).c_str());
}
