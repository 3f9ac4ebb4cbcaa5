#include "formats/nc_writer_rout.h"

#include <algorithm>
#include <cmath>

#include "formats/data_file.h"
#include "formats/nc_writer.h"
#include "geometry/arc.h"
#include "model/routing_path.h"
#include "model/settings_block.h"
#include "utility/process_state.h"
#include "utility/str_printf.h"
#include "utility/text_units.h"

namespace {

OUTPUT_FORMAT& F = nc_output_format;

// Millimetres per second to inches per minute and back (the Excellon feed units).
constexpr double MM_PER_S_PER_IN_PER_MIN = 0.4233333333333333;
// Direction changes below this (just under 2 degrees) are no corner for the plunge relocation.
constexpr double CORNER_DEGREES = 360.0 * 0x16C16C1 / 4294967296.0;
constexpr int32_t CIRCLE_FIT_TOLERANCE = 20;

// One cut of a walk in database units: a line or an arc from a to b in travel order.
struct CUT {
  dPOINT a, b;
  bool arc = false;
  bool ccw = false;
  dPOINT centre;
  double radius = 0;

  double sweep() const {
    if (!arc) return 0;
    double s = std::atan2(b.y - centre.y, b.x - centre.x) - std::atan2(a.y - centre.y, a.x - centre.x);
    if (!ccw) s = -s;
    while (s <= 1e-12) s += 2 * M_PI;
    if (std::hypot(b.x - a.x, b.y - a.y) < 0.5) s = 2 * M_PI;  // back at the start: a full turn
    return s;
  }
  double length() const { return arc ? radius * sweep() : std::hypot(b.x - a.x, b.y - a.y); }
  // The point at distance d from a along the cut.
  dPOINT point_at(double d) const {
    if (!arc) {
      const double l = length();
      const double t = l > 0 ? d / l : 0;
      return {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)};
    }
    const double turn = (ccw ? 1 : -1) * d / radius;
    const double start = std::atan2(a.y - centre.y, a.x - centre.x) + turn;
    return {centre.x + radius * std::cos(start), centre.y + radius * std::sin(start)};
  }
  // The unit direction of travel at distance d.
  dPOINT direction_at(double d) const {
    if (!arc) {
      const double l = length();
      return l > 0 ? dPOINT{(b.x - a.x) / l, (b.y - a.y) / l} : dPOINT{1, 0};
    }
    const dPOINT p = point_at(d);
    const double rx = (p.x - centre.x) / radius, ry = (p.y - centre.y) / radius;
    return ccw ? dPOINT{-ry, rx} : dPOINT{ry, -rx};
  }
  CUT piece(double from, double to) const {
    CUT c = *this;
    c.a = point_at(from);
    c.b = point_at(to);
    return c;
  }
  // The distance along the cut of the point nearest p.
  double position_of(const dPOINT& p) const {
    const double l = length();
    if (l <= 0) return 0;
    if (!arc) {
      const double t = ((p.x - a.x) * (b.x - a.x) + (p.y - a.y) * (b.y - a.y)) / (l * l);
      return std::clamp(t, 0.0, 1.0) * l;
    }
    double turn = std::atan2(p.y - centre.y, p.x - centre.x) - std::atan2(a.y - centre.y, a.x - centre.x);
    if (!ccw) turn = -turn;
    while (turn < 0) turn += 2 * M_PI;
    while (turn >= 2 * M_PI) turn -= 2 * M_PI;
    const double along = turn * radius;
    if (along <= l) return along;
    // Outside the sweep: the nearer end.
    return distance(p, a) <= distance(p, b) ? 0 : l;
  }
  static double distance(const dPOINT& p, const dPOINT& q) { return std::hypot(p.x - q.x, p.y - q.y); }
};

CUT cut_of(const lSEG& s) {
  CUT c;
  if (!s.is_arc()) {
    c.a = {double(s.x1), double(s.y1)};
    c.b = {double(s.x2), double(s.y2)};
    return c;
  }
  lSEG t = s;
  t.denormalize();
  c.arc = true;
  c.ccw = t.is_ccw();
  c.centre = {double(t.cx), double(t.cy)};
  c.a = {double(t.x1) + t.cx, double(t.y1) + t.cy};
  c.b = {double(t.x2) + t.cx, double(t.y2) + t.cy};
  c.radius = t.r > 0 ? double(t.r) : std::hypot(double(t.x1), double(t.y1));
  if (c.radius <= 0) c.arc = false;
  return c;
}

bool zero_length(const lSEG& s) { return s.x1 == s.x2 && s.y1 == s.y2 && !(s.is_arc() && s.quadrants == 31); }

// A position on a closed chain of cuts.
struct CHAIN_POSITION {
  size_t index = 0;
  double along = 0;
};

CHAIN_POSITION nearest_position(const std::vector<CUT>& cuts, const dPOINT& p) {
  CHAIN_POSITION best;
  double best_distance = INFINITY;
  for (size_t k = 0; k < cuts.size(); ++k) {
    const double along = cuts[k].position_of(p);
    const double d = CUT::distance(cuts[k].point_at(along), p);
    if (d < best_distance) {
      best_distance = d;
      best = {k, along};
    }
  }
  return best;
}

// The centre-line point an outline point of a compensated path is offset from: the nearest one. At
// the corner of an outline cut inside, the feet on the two edges that meet there are equally near:
// the corner is offset from the vertex between them.
CHAIN_POSITION centre_line_position(const std::vector<CUT>& cuts, const dPOINT& p) {
  const CHAIN_POSITION best = nearest_position(cuts, p);
  const double best_distance = CUT::distance(cuts[best.index].point_at(best.along), p);
  const size_t n = cuts.size();
  for (const size_t k : {(best.index + 1) % n, (best.index + n - 1) % n}) {
    if (k == best.index) continue;
    const double d = CUT::distance(cuts[k].point_at(cuts[k].position_of(p)), p);
    if (d > best_distance + 2) continue;
    const size_t after = k == (best.index + 1) % n ? k : best.index;
    return {after, 0};
  }
  return best;
}

double total_length(const std::vector<CUT>& cuts) {
  double total = 0;
  for (const CUT& c : cuts) total += c.length();
  return total;
}

double length_to(const std::vector<CUT>& cuts, const CHAIN_POSITION& at) {
  double s = at.along;
  for (size_t k = 0; k < at.index; ++k) s += cuts[k].length();
  return s;
}

// The closed chain from the position once around back to it, then on for the overlap distance.
std::vector<CUT> closed_walk_from(const std::vector<CUT>& cuts, CHAIN_POSITION from, double overlap) {
  std::vector<CUT> out;
  const size_t n = cuts.size();
  const CUT& first = cuts[from.index];
  // A piece shorter than a unit is none: its ends would meet and read as a full turn.
  if (from.along < first.length() - 0.5) out.push_back(first.piece(from.along, first.length()));
  for (size_t k = 1; k < n; ++k) out.push_back(cuts[(from.index + k) % n]);
  if (from.along > 0.5) out.push_back(first.piece(0, from.along));
  // The run past the entry, so that the lead-out leaves where the cut overlaps itself.
  for (size_t k = 0; overlap > 0.5 && k < out.size(); ++k) {
    const CUT& c = out[k];
    const double l = c.length();
    out.push_back(overlap >= l ? c : c.piece(0, overlap));
    overlap -= l;
  }
  return out;
}

double direction_degrees(const dPOINT& d) { return std::atan2(d.y, d.x) * 180.0 / M_PI; }

// A corner of the outline at the entry: the walk starts at the middle of the edge after it instead.
bool relocated_start(const std::vector<CUT>& cuts, CHAIN_POSITION& at) {
  const CUT& edge = cuts[at.index];
  const double l = edge.length();
  if (l <= 0) return false;
  const bool at_end = at.along * 2 > l;
  const double from_vertex = at_end ? l - at.along : at.along;
  if (from_vertex * 100 > 4 * l) return false;
  const size_t n = cuts.size();
  const size_t before = at_end ? at.index : (at.index + n - 1) % n;
  const size_t after = (before + 1) % n;
  const double turn = std::fabs(direction_degrees(cuts[after].direction_at(0)) -
                                direction_degrees(cuts[before].direction_at(cuts[before].length())));
  if (std::min(turn, 360.0 - turn) <= CORNER_DEGREES) return false;
  at = {after, cuts[after].length() / 2};
  return true;
}

lSEG translated(lSEG s, const dPOINT& d) {
  const int32_t dx = static_cast<int32_t>(std::lround(d.x)), dy = static_cast<int32_t>(std::lround(d.y));
  if (s.is_arc()) {
    s.cx += dx;
    s.cy += dy;
  } else {
    s.x1 += dx, s.y1 += dy, s.x2 += dx, s.y2 += dy;
  }
  return s;
}

// Consecutive arc pieces on one circle in one direction as one arc.
std::vector<CUT> joined_arcs(const std::vector<CUT>& cuts) {
  std::vector<CUT> out;
  for (const CUT& c : cuts) {
    if (!out.empty()) {
      CUT& last = out.back();
      if (c.arc && last.arc && c.ccw == last.ccw && CUT::distance(c.centre, last.centre) < 1 &&
          std::fabs(c.radius - last.radius) < 1 && last.sweep() + c.sweep() < 2 * M_PI - 1e-9) {
        last.b = c.b;
        continue;
      }
    }
    out.push_back(c);
  }
  return out;
}

std::vector<CUT> chords_of(const std::vector<CUT>& cuts, const ROUT_OUTPUT_OPTIONS& o) {
  CHORD_SETTINGS chords;
  chords.mode = o.chords.method;
  chords.max_chord = o.chords.length;
  chords.step_degrees = o.chords.angle;
  std::vector<CUT> out;
  for (const CUT& c : joined_arcs(cuts)) {
    if (!c.arc) {
      out.push_back(c);
      continue;
    }
    double step = chords.step_radians(static_cast<int32_t>(std::lround(c.radius)));
    if (!(step > 0)) step = M_PI / 360;
    const int n = std::max(1, static_cast<int>(std::ceil(c.sweep() / step - 1e-9)));
    const double l = c.length();
    for (int k = 0; k < n; ++k) {
      CUT chord;
      chord.a = c.point_at(l * k / n);
      chord.b = k + 1 == n ? c.b : c.point_at(l * (k + 1) / n);
      out.push_back(chord);
    }
  }
  return out;
}

// A full circle as two half turns: an arc word cannot say which circle through one point is meant.
std::vector<CUT> split_full_circles(const std::vector<CUT>& cuts) {
  std::vector<CUT> out;
  for (const CUT& c : cuts) {
    if (c.arc && c.sweep() > 2 * M_PI - 1e-9) {
      const double l = c.length();
      out.push_back(c.piece(0, l / 2));
      CUT second = c.piece(l / 2, l);
      second.b = c.b;
      out.push_back(second);
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::vector<CUT> cuts_of(const std::vector<lSEG>& segments) {
  std::vector<CUT> out;
  for (const lSEG& s : segments)
    if (!zero_length(s)) out.push_back(cut_of(s));
  return out;
}

// The cuts of one path from plunge to retract and the compensation code it is cut with.
struct PATH_WALK {
  dPOINT start;
  std::vector<CUT> cuts;
  int compensation_code = 40;
};

// Paths read from files and made by the commands carry a plain lead: straight, without offsets or
// run-on, so it cuts exactly as no lead. Only a lead that goes somewhere fixes where the tool plunges.
bool lead_sets_plunge(const PATH_LEAD& lead) {
  if (lead.kind == LEAD_NONE) return false;
  return lead.kind != LEAD_STRAIGHT || lead.along != 0 || lead.across != 0 || lead.overlap != 0;
}

PATH_WALK walk_rout_path(pkPOLY_D& path, const ROUT_OUTPUT_OPTIONS& o) {
  PATH_WALK walk;
  const bool on_centre_line = !(o.options & ROUT_DISPLACED) && (path.flags & PATH_COMPENSATED);
  if (on_centre_line) walk.compensation_code = path.compensation() == COMPENSATION_RIGHT ? 42 : 41;
  // The outline is made first: an outline that cannot be made switches compensation off.
  const lPOLY* outline = path.outline();
  if (on_centre_line && !(path.flags & PATH_COMPENSATED)) walk.compensation_code = 40;
  const bool centre = walk.compensation_code != 40;
  std::vector<CUT> cuts = cuts_of(path_segments(path, !centre));
  if (cuts.empty()) return walk;
  lSEG lead_in = path.lead_in, lead_out = path.lead_out;
  if (path.is_open() || !outline) {
    walk.start = cuts.front().a;
  } else {
    const dPOINT entry{double(path.entry.x), double(path.entry.y)};
    const CUT exit_cut = cut_of(lead_out);
    const dPOINT exit = exit_cut.a;
    CHAIN_POSITION from = centre ? centre_line_position(cuts, entry) : nearest_position(cuts, entry);
    double overlap = 0;
    if (centre) {
      // The entry and the exit move with their leads onto the centre line, to the points the outline's
      // are offset from; the controller puts the tool back beside the line, where the leads meet it.
      const dPOINT centre_entry = cuts[from.index].point_at(from.along);
      if (path.lead.kind != LEAD_NONE) {
        const CHAIN_POSITION to = centre_line_position(cuts, exit);
        const dPOINT centre_exit = cuts[to.index].point_at(to.along);
        const double total = total_length(cuts);
        overlap = length_to(cuts, to) - length_to(cuts, from);
        if (overlap < 0) overlap += total;
        // An exit a rounding short of the entry is the entry: no run on.
        if (overlap > total - 0.5) overlap = 0;
        lead_in = translated(lead_in, {centre_entry.x - entry.x, centre_entry.y - entry.y});
        lead_out = translated(lead_out, {centre_exit.x - exit.x, centre_exit.y - exit.y});
      }
    } else if (path.lead.kind != LEAD_NONE) {
      overlap = std::fmod(path.tool_size() * std::fabs(path.lead.overlap), total_length(cuts));
    }
    const bool clockwise = outline && outline->compute_orientation() == 1;
    if ((o.options & ROUT_RELOCATE_PLUNGE) && !lead_sets_plunge(path.lead) && walk.compensation_code == 42 && clockwise)
      relocated_start(cuts, from);
    cuts = closed_walk_from(cuts, from, overlap);
    walk.start = cuts.front().a;
  }
  if (path.has_lead() && !zero_length(lead_in)) {
    const CUT in = cut_of(lead_in);
    cuts.insert(cuts.begin(), in);
    walk.start = in.a;
  }
  if (path.has_lead() && !zero_length(lead_out)) cuts.push_back(cut_of(lead_out));
  walk.cuts = (o.options & ROUT_ARCS_TO_CHORDS) ? chords_of(cuts, o) : split_full_circles(cuts);
  return walk;
}

bool same_stack(const SR_STACK& a, const SR_STACK& b) {
  const size_t n = std::min(a.levels.size(), b.levels.size());
  for (size_t k = 0; k < n; ++k)
    if (a.levels[k].id != b.levels[k].id) return false;
  return a.levels.size() == b.levels.size();
}

void put_line(const std::string& text) {
  if (!text.empty()) data_puts_line(text.c_str());
}

class ROUT_RUN_WRITER {
 public:
  ROUT_RUN_WRITER(int dialect, const ROUT_OUTPUT_OPTIONS& options)
      : dialect_(dialect), options_(options), codes_((nc_output_options.nc_flags & NCO_SR_CODES) != 0) {}

  void write(EXPORT_PATH_LIST& list) {
    order_rout_paths(list, false);
    const bool saved_g_format = F.g_two_digits;
    F.g_two_digits = excellon();
    for (EXPORT_PATH& p : list) {
      if (codes_) {
        offset_ = {};
        write_path(p);
      } else {
        write_copies(p);
      }
    }
    close_stack();
    F.g_two_digits = saved_g_format;
  }

 private:
  bool excellon() const { return dialect_ == NC_OUTPUT_EXCELLON; }
  int format_code() const { return nc_output_options.sieb_meyer_format; }

  // Every copy of an expanded path, as a path of its own without levels.
  void write_copies(EXPORT_PATH& p) {
    EXPORT_PATH single{SR_STACK{}, p.bucket, p.path};
    p.stack.for_each_instance([&] {
      offset_ = {repeat_offset.x, repeat_offset.y};
      write_path(single);
    });
    offset_ = {};
  }

  void write_path(EXPORT_PATH& p) {
    const int tool = rout_path_tool(p);
    const bool tool_changed = tool != last_tool_;
    const bool stack_changed = !same_stack(p.stack, stack_);
    last_tool_ = tool;
    if (tool_changed || stack_changed) {
      close_stack();
      stack_ = p.stack;
      if (excellon()) {
        if (tool_changed) put_line(str_printf("T%02d", tool));
        if (!stack_.empty()) put_line("M25");
      } else {
        tool_change_pending_ = tool_changed;
        // A pattern closed for a tool change is opened again for the same levels.
        stack_start_pending_ = !stack_.empty();
      }
    }
    if (!excellon() && write_circle_cycle(*p.path)) return;
    const PATH_WALK walk = walk_rout_path(*p.path, options_);
    if (walk.cuts.empty()) return;
    F.last_g = -1;
    F.pending_compensation = walk.compensation_code;
    plunge(walk.start);
    for (const CUT& c : walk.cuts) segment(c);
    retract(walk.cuts.back().b);
  }

  // ---- Points ------------------------------------------------------------------------------------

  OUTPUT_POINT output_point(const dPOINT& p) {
    const int64_t x = std::llround(p.x) + offset_.x + sr_displacement.x;
    const int64_t y = std::llround(p.y) + offset_.y + sr_displacement.y;
    const OUTPUT_POINT o = F.transform(x, y);
    if (o.x == OUTPUT_OVERFLOW) report_nc_overflow(x, y);
    F.delta = COUNT_POINT{o.x - F.last.x, o.y - F.last.y};
    return o;
  }
  std::string point_both(const dPOINT& p) {
    const OUTPUT_POINT o = output_point(p);
    return F.format_point_both(o.x, o.y);
  }

  // The radius word of an arc: negative for more than half a turn, which takes the other centre.
  std::string radius_word(char letter, const CUT& c) const {
    const int32_t r = static_cast<int32_t>(std::lround(c.radius));
    return F.format_coordinate(letter, c.sweep() > M_PI + 1e-9 ? -r : r);
  }

  // ---- Feeds -------------------------------------------------------------------------------------

  // The feed word when it changed since the last one written; empty otherwise.
  std::string feed_word() {
    if (!nc_output_options.feed_on) return std::string();
    const double feed = excellon() ? excellon_feed(nc_output_options.feed_rate, F.metric != 0)
                                   : sieb_meyer_feed(nc_output_options.feed_rate, F.metric != 0, format_code());
    if (feed == F.last_size) return std::string();
    F.last_size = feed;
    if (excellon()) return str_printf("F%03d", static_cast<int>(std::nearbyint(feed)));
    if (format_code() >= 3000) return "F" + ftoa_trim(feed, 2);
    return str_printf("F%d", static_cast<int>(std::nearbyint(feed)));
  }

  std::string pending_compensation_word() {
    const int code = F.pending_compensation;
    F.pending_compensation = -1;
    if (code < 0 || (!excellon() && code == 40 && format_code() < 3000)) return std::string();
    return str_printf(excellon() ? "G%02d" : "G%d", code);
  }

  // ---- Writers -----------------------------------------------------------------------------------

  void plunge(const dPOINT& p) {
    if (!excellon()) {
      vertex_line(p);
      return;
    }
    put_line(F.g_code_text(0) + point_both(p));
    put_line(pending_compensation_word());
    put_line(feed_word());
    put_line("M15");
  }

  void segment(const CUT& c) {
    const OUTPUT_POINT o = output_point(c.b);
    if (F.delta.x == 0 && F.delta.y == 0) return;
    const std::string words = F.format_point_changed(o.x, o.y);
    if (words.empty()) return;
    if (excellon()) {
      std::string line = F.g_code_text(c.arc ? (c.ccw ? 3 : 2) : 1) + words;
      if (c.arc) line += radius_word('A', c);
      put_line(line);
      return;
    }
    F.last_g = -1;
    std::string line = words + F.g_code_text(c.arc ? (c.ccw ? 3 : 2) : 1);
    if (c.arc) line += radius_word('R', c);
    line += pending_compensation_word();
    line += feed_word();
    put_line(line);
  }

  void retract(const dPOINT& end) {
    if (excellon()) put_line("M17");
    else vertex_line(end);
  }

  void vertex_line(const dPOINT& p) {
    std::string line = point_both(p) + "T0";
    if (tool_change_pending_) line += str_printf("T%d", last_tool_);
    tool_change_pending_ = false;
    if (stack_start_pending_)
      for (size_t k = 0; k < stack_.levels.size(); ++k) line += "M31";
    stack_start_pending_ = false;
    put_line(line);
  }

  // A compensated closed circle as one G45..G48 cycle.
  bool write_circle_cycle(pkPOLY_D& path) {
    if (!(path.flags & PATH_COMPENSATED) || !path.line || path.is_open()) return false;
    lPOLY::CIRCLE_FIT fit;
    if (!path.line->fit_circle(fit, CIRCLE_FIT_TOLERANCE)) return false;
    const bool right = path.compensation() == COMPENSATION_RIGHT;
    const int g = path.line->get_orientation() == 1 ? (right ? 46 : 48) : (right ? 47 : 45);
    const dPOINT centre{double(fit.x), double(fit.y)};
    vertex_line(centre);
    put_line(point_both(centre) + str_printf("G%d", g) + F.format_coordinate('R', fit.diameter / 2));
    vertex_line(centre);
    F.last_g = -1;
    return true;
  }

  // ---- Step and repeat ---------------------------------------------------------------------------

  void close_stack() {
    if (stack_.empty()) return;
    if (excellon()) close_excellon_stack();
    else write_repeat_offsets();
    stack_.clear();
  }

  void close_excellon_stack() {
    const bool format1 = nc_output_options.excellon_format != 0;
    for (auto level = stack_.levels.rbegin(); level != stack_.levels.rend(); ++level) {
      if (level->ny > 1) {
        put_line(format1 ? "M24" : "M01");
        put_line(str_printf("R%d", level->ny) + (format1 ? "M26" : "M02") + "X" +
                 F.format_coordinate('Y', level->step_y));
      }
      if (level->nx > 1) {
        put_line(format1 ? "M24" : "M01");
        put_line(str_printf("R%d", level->nx) + (format1 ? "M26" : "M02") + F.format_coordinate('X', level->step_x) +
                 "Y");
      }
    }
    put_line(format1 ? "M27" : "M08");
  }

  // Every copy of each level, innermost first, in serpentine order; the last closes the level.
  void write_repeat_offsets() {
    for (auto level = stack_.levels.rbegin(); level != stack_.levels.rend(); ++level) {
      const int64_t copies = int64_t{level->nx} * level->ny;
      int64_t k = 0;
      for (int32_t j = 0; j < level->ny; ++j)
        for (int32_t n = 0; n < level->nx; ++n) {
          const int32_t i = (j % 2 == 0) ? n : level->nx - 1 - n;
          const int64_t x = int64_t{i} * level->step_x, y = int64_t{j} * level->step_y;
          std::string line = F.format_output_xy(static_cast<int32_t>(x), static_cast<int32_t>(y)) + "M50";
          if (++k == copies) line += "M30";
          put_line(line);
        }
    }
  }

  int dialect_;
  const ROUT_OUTPUT_OPTIONS& options_;
  bool codes_;
  int last_tool_ = 0;
  SR_STACK stack_;
  bool tool_change_pending_ = false;
  bool stack_start_pending_ = false;
  lPOINT offset_;
};

void collect_from_list(BUCKET_HEAD* head, SR_STACK& stack, std::vector<EXPORT_PATH>& out) {
  for (EL_BUCKET* b = head->first; b; b = b->next) {
    if (SR_BLOCK* block = b->sr_block()) {
      stack.push(block->params);
      collect_from_list(block, stack, out);
      stack.pop();
    } else if (b->type == EL_GROUP && b->block) {
      collect_from_list(b->block, stack, out);
    } else if (b->type == EL_PATH) {
      for (EL_REC* r = b->first; r; r = r->next) out.push_back({stack, b, static_cast<pkPOLY_D*>(r)});
    }
  }
}

}  // namespace

double excellon_feed(double feed_rate, bool metric_output) {
  if (metric_output && !job_metric) return feed_rate * MM_PER_S_PER_IN_PER_MIN;
  if (!metric_output && job_metric) return feed_rate / MM_PER_S_PER_IN_PER_MIN;
  return feed_rate;
}

double sieb_meyer_feed(double feed_rate, bool metric_output, int format_code) {
  if (metric_output && job_metric) return feed_rate / (format_code >= 3000 ? 16.666666666666668 : 1.6666666666666667);
  // Below 3000 the feed word is in dm/min: an inch job's feed converts to that unit too, so one
  // format code always means one feed unit.
  if (metric_output) return feed_rate * (format_code >= 3000 ? 0.0254 : 0.254);
  if (job_metric) return feed_rate / MM_PER_S_PER_IN_PER_MIN;
  return feed_rate;
}

void collect_rout_paths(std::vector<EXPORT_PATH>& out, const LAYER_SET& set) {
  if (!element_type_shown(EL_PATH)) return;
  SR_STACK stack;
  for (int layer = set.first; set.next(layer);) {
    for (int db = 0; db < 2; ++db) {
      if (!element_dbs[db].is_shown()) continue;
      for (SUBLAYER* s = element_dbs[db].layers[layer].first; s; s = s->next) collect_from_list(s, stack, out);
    }
  }
}

int rout_path_tool(const EXPORT_PATH& p) { return static_cast<int>(p.path->tool); }

ROUT_OUTPUT_OPTIONS rout_output_options() {
  return {static_cast<uint8_t>(settings_block.word(SB_ROUT_OPTIONS) & ROUT_OPTION_BITS), chord_parameters};
}

void set_rout_output_options(const ROUT_OUTPUT_OPTIONS& options) {
  settings_block.word(SB_ROUT_OPTIONS) = options.options & ROUT_OPTION_BITS;
  chord_parameters = options.chords;
}

void write_rout_run(int dialect, std::vector<EXPORT_PATH>& run) {
  if (run.empty() || (dialect != NC_OUTPUT_EXCELLON && dialect != NC_OUTPUT_SIEB_MEYER)) return;
  EXPORT_PATH_LIST list(run.begin(), run.end());
  ROUT_RUN_WRITER(dialect, rout_output_options()).write(list);
}
