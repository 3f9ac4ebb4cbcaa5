// The rout side of the NC reader: rout moves (linear and circular), tool down and up, and the routed
// canned cycles become routing paths of the current import layer; a plunge without a cut is a hole.
//
// A contour is the run of connected cutting moves between the tool going down and coming up. The
// tool is up during a rapid move, so a rapid (or any jump of the position between two moves) ends
// the contour that was open: a cut is never invented between two contours.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "formats/import_commands.h"
#include "formats/nc_reader.h"
#include "formats/nc_reader_state.h"
#include "formats/reader_sink.h"
#include "geometry/arc.h"
#include "geometry/segment.h"
#include "model/el_handle.h"
#include "model/element_db.h"
#include "model/job_elements.h"
#include "model/nc_tools.h"
#include "model/routing_path.h"
#include "model/routing_path_walk.h"
#include "model/transcode.h"
#include "utility/numbered_messages.h"
#include "utility/paths.h"
#include "utility/str_printf.h"
#include "utility/text_units.h"

namespace nc {

namespace {

// Circles of a larger radius get an arc lead (Excellon G32, G33); also the lead's offsets.
constexpr int32_t CIRCLE_LEAD_SIZE = 100000;

struct PATH_DELETER {
  void operator()(pkPOLY_D* p) const { delete p; }
};
using OWNED_PATH = std::unique_ptr<pkPOLY_D, PATH_DELETER>;

struct ROUT_MOVE {
  lPOINT start, end;
  bool due = false;
};

struct ROUT_CONTOUR {
  bool open = false;
  std::vector<lSEG> segments;  // in cutting order; zero-length moves are not kept
  lPOINT first, last;
  uint8_t compensation = 0;  // in effect during the last move
  // The point a rapid move left the tool at: a retract right after it drills there.
  bool plunge_due = false;
  lPOINT plunge_point;
  ROUT_MOVE move;  // the move of the current Excellon block, made at the block's end
};

ROUT_CONTOUR contour;

// Per tool of the file, the job's rout tool that cuts its paths when the job's tool of that number
// has another size (0: the tool itself). Kept apart from the current tool, so that the file's own
// tool of the replacement's number is not mistaken for it.
int rout_tool_of[256] = {};

// The tools whose paths took the job's size because the file gave none (no tool table): told at the
// end of the file.
bool size_from_job[256] = {};

// An odd number of axis flips turns every arc and cutter side the other way.
bool frame_mirrors() {
  const uint8_t m = reader.patterns[reader.nesting].mirror;
  return (((m & MIRROR_X) != 0) + ((m & MIRROR_Y) != 0) + ((m & MIRROR_SWAP) != 0)) % 2 == 1;
}

uint8_t frame_compensation(uint8_t compensation) {
  if (compensation == 0 || !frame_mirrors()) return compensation;
  return compensation == 1 ? 2 : 1;
}

bool frame_counter_clockwise(bool ccw) { return ccw != frame_mirrors(); }

void open_contour_at(const lPOINT& p) {
  contour.open = true;
  contour.segments.clear();
  contour.first = contour.last = p;
  contour.compensation = frame_compensation(reader.compensation);
  contour.plunge_due = false;
}

// The arc of a circular move from start to end, or a line when no arc can be made.
lSEG circular_move(const lPOINT& start, const lPOINT& end) {
  const bool ccw = frame_counter_clockwise((reader.interpolation & 2) != 0);
  const lSEG line = lSEG::line(start.x, start.y, end.x, end.y);
  const bool sieb_meyer = reader.format.dialect == 2;
  const lPOINT ij = mirrored(reader.centre_offset, reader.patterns[reader.nesting].mirror);
  dPOINT centre;
  if (reader.ij_given && sieb_meyer && reader.format_number >= 3000) {
    centre = {double(start.x) + ij.x, double(start.y) + ij.y};
  } else {
    double r = 0;
    bool clockwise_side = !ccw;
    if (!reader.ij_given) {
      r = std::fabs(double(reader.radius));
      if (reader.radius < 0) clockwise_side = !clockwise_side;
    } else {
      r = std::hypot(double(ij.x), double(ij.y));
    }
    if (std::nearbyint(r) == 0) {
      // A zero radius is no arc: the move and the ones after it are straight.
      reader.interpolation &= static_cast<uint8_t>(~1u);
      return line;
    }
    // Excellon I, J give the centre's offset from the start: it says which of the two centres is
    // meant, so that an arc of more than half a turn keeps its long way round.
    const lPOINT given_centre(double(start.x) + ij.x, double(start.y) + ij.y);
    const lPOINT* reference = reader.ij_given && !sieb_meyer ? &given_centre : nullptr;
    arc_centre_from_chord(centre, start, end, r, reference, clockwise_side);
  }
  lSEG arc;
  arc.fit_arc(std::nearbyint(centre.x), std::nearbyint(centre.y), start, end, ccw);
  if (arc.r == NO_POINT || arc.r <= 0) return line;
  return arc;
}

void add_move(const lPOINT& start, const lPOINT& end) {
  if (!contour.open || contour.last != start) {
    // The tool went up between the last cut and this one.
    if (contour.open) finish_rout_contour();
    open_contour_at(start);
  }
  contour.compensation = frame_compensation(reader.compensation);
  if (end == start) return;
  const bool circular = (reader.interpolation & 1) != 0;
  contour.segments.push_back(circular ? circular_move(start, end) : lSEG::line(start.x, start.y, end.x, end.y));
  contour.last = end;
}

// The tool of the next path or plunge: the current one, or the next after none (the M00 increment).
bool rout_tool_ready() {
  if (!reader.tool_aperture) select_tool(reader.tool_number + 1);
  return reader.tool_aperture != nullptr && reader.tool_number >= 1 && reader.tool_number <= 255;
}

// The job's tool that cuts the current file tool's paths: the tool itself, or a rout tool of the
// file's size when the job's tool of that number has another size. Paths are made with it, so that
// their outlines and leads are those of the tool that cuts them.
int job_rout_tool() {
  const int tool = reader.tool_number;
  const NC_TOOL_ENTRY& entry = reader.tools[tool];
  if (rout_tool_of[tool] == 0 && !nc_tool_table.matches({tool, entry.size, entry.type})) {
    NC_TOOL rout;
    const int32_t size = entry.size > 0 ? entry.size : static_cast<int32_t>(nc_tool_table.size[tool]);
    NC_TOOL::for_rout(rout, tool, size, false);
    transcode_log(1, tool, rout.tool);
    rout_tool_of[tool] = rout.tool;
  }
  if (rout_tool_of[tool] == 0 && entry.size <= 0) size_from_job[tool] = true;
  return rout_tool_of[tool] ? rout_tool_of[tool] : tool;
}

void plunge_hole(const lPOINT& p) {
  if (rout_tool_ready()) add_hole(p);
}

lPOINT travel_start(const lSEG& s) { return travel_ends(s).p1(); }
lPOINT travel_end(const lSEG& s) { return travel_ends(s).p2(); }

// A contour cut as a lead-in, a closed outline from the lead's end round to it, a run on over the
// start of the outline and a lead-out (as CAM systems and our own rout output cut a path with a
// lead): the index of the outline's last segment, or 0 for any other shape.
size_t closed_loop_end(const std::vector<lSEG>& segments) {
  const size_t n = segments.size();
  if (n < 4) return 0;
  const lPOINT entry = travel_end(segments[0]);
  size_t loop_end = 0;
  for (size_t k = 2; k + 1 < n && loop_end == 0; ++k)
    if (travel_end(segments[k]) == entry) loop_end = k;
  if (loop_end == 0) return 0;
  // The run-on retraces the outline's first segments; only its last may stop part way.
  for (size_t j = loop_end + 1; j + 1 < n; ++j) {
    const size_t again = j - loop_end;
    if (again > loop_end) return 0;
    const lSEG& run = segments[j];
    const lSEG& cut = segments[again];
    if (travel_start(run) != travel_start(cut) || run.is_arc() != cut.is_arc()) return 0;
    if (j + 2 < n && travel_end(run) != travel_end(cut)) return 0;
  }
  return loop_end;
}

lSEG moved_by(lSEG s, const lPOINT& d) {
  if (s.is_arc()) {
    s.cx += d.x;
    s.cy += d.y;
  } else {
    s.x1 += d.x, s.y1 += d.y, s.x2 += d.x, s.y2 += d.y;
  }
  return s;
}

// The unit direction of travel of a move at its start or at its end (the x axis for none).
dPOINT travel_direction(const lSEG& s, bool at_end) {
  const POINT_PAIR ends = travel_ends(s);
  double dx = double(ends.x2) - ends.x1, dy = double(ends.y2) - ends.y1;
  if (s.is_arc()) {
    lSEG t = s;
    t.denormalize();
    const lPOINT p = at_end ? ends.p2() : ends.p1();
    const double rx = double(p.x) - t.cx, ry = double(p.y) - t.cy;
    dx = t.is_ccw() ? -ry : ry;
    dy = t.is_ccw() ? rx : -rx;
  }
  const double length = std::hypot(dx, dy);
  return length > 0 ? dPOINT{dx / length, dy / length} : dPOINT{1, 0};
}

// Where the tool runs beside a centre-line point of a compensated path: half the tool across the
// direction of travel there, to the path's side (a controller sets the tool beside the first move
// after a lead-in and beside the last move before a lead-out, so a corner takes that move's side).
lPOINT beside_centre_line(const pkPOLY_D& path, const dPOINT& direction, int32_t tool_size) {
  const int side = path.compensation();
  if (side == COMPENSATION_NONE) return {};
  const double d = (side == COMPENSATION_LEFT ? 1 : -1) * double(tool_size / 2);
  return {static_cast<int32_t>(std::lround(-direction.y * d)), static_cast<int32_t>(std::lround(direction.x * d))};
}

// The closed path of a contour with leads; null when the outline makes no path. The leads of a
// centre-line rout meet the line: they move beside it onto the cut outline, where the record keeps them.
pkPOLY_D* path_with_leads(int tool, uint8_t compensation, size_t loop_end) {
  const std::vector<lSEG>& s = contour.segments;
  const std::vector<lSEG> loop(s.begin() + 1, s.begin() + static_cast<std::ptrdiff_t>(loop_end) + 1);
  OWNED_PATH path(path_from_chain(loop, static_cast<uint32_t>(tool), compensation, true));
  if (!path) return nullptr;
  path->outline();  // an outline that cannot be made switches compensation off
  const int32_t tool_size = path->tool_size();
  const lSEG& in = s.front();
  const lSEG& out = s.back();
  const lPOINT in_shift = beside_centre_line(*path, travel_direction(s[1], false), tool_size);
  const lPOINT out_shift = beside_centre_line(*path, travel_direction(s[s.size() - 2], true), tool_size);
  path->set_leads_from_segments(moved_by(in, in_shift), moved_by(out, out_shift));
  return path.release();
}

// The path along the contour: closed with its leads, closed when it ends where it began, else
// open; an out-and-back cut that encloses nothing stays open.
pkPOLY_D* path_from_contour(int tool, uint8_t compensation) {
  pkPOLY_D* path = nullptr;
  if (const size_t loop_end = closed_loop_end(contour.segments)) path = path_with_leads(tool, compensation, loop_end);
  if (!path && contour.first == contour.last) {
    path = path_from_chain(contour.segments, static_cast<uint32_t>(tool), compensation, true);
    if (path) {
      // The cut enters where the tool went down, also when smoothing took that vertex out of the line.
      path->outline();
      const lPOINT beside = contour.first + beside_centre_line(*path, travel_direction(contour.segments.front(), false),
                                                               path->tool_size());
      path->set_start_point(beside.x, beside.y);
    }
  }
  if (!path) path = path_from_chain(contour.segments, static_cast<uint32_t>(tool), compensation, false);
  return path;
}

// The path's circle or box as made by a canned cycle, with the cycle's cutter side.
OWNED_PATH canned_cycle_path(lPOLY& outline, int compensation, bool counter_clockwise) {
  if (!rout_tool_ready()) return nullptr;
  outline.set_orientation(!frame_counter_clockwise(counter_clockwise));
  return OWNED_PATH(path_from_polygon(outline, static_cast<uint32_t>(job_rout_tool()),
                                      frame_compensation(static_cast<uint8_t>(compensation))));
}

int32_t top_middle_x(const lRECT& box) { return static_cast<int32_t>((int64_t{box.xmin} + box.xmax) / 2); }

// A rout that asks for cutter compensation is cut beside its line or not read: its outline, when it
// cannot be made, switched compensation off and would leave the tool on the line.
void require_compensation(pkPOLY_D& path, int requested) {
  if (requested == COMPENSATION_NONE) return;
  path.outline();
  if (path.compensation() != COMPENSATION_NONE) return;
  const std::string why = compensation_refusal(path, requested);
  std::string size, at;
  format_length(size, path.tool_size());
  const lPOINT start = path.line && path.line->used > 0 ? path.line->vertex_point(0) : lPOINT{};
  format_xy(at, start.x, start.y, ", ", true);
  const std::string& file =
      current_import_file.display_name.empty() ? current_import_file.path : current_import_file.display_name;
  show_error_number(
      42, str_printf("The cutter-compensated outline of the rout from %s with tool T%u (%s %s) cannot "
                     "be made: %s\nFile '%s', line %d",
                     at.c_str(), path.tool, size.c_str(), display_unit_names[display_unit],
                     why.empty() ? "nothing remains of its offset" : why.c_str(), file.c_str(), reader.line_number)
              .c_str());
  abort_file();
}

}  // namespace

// ---- Contours ------------------------------------------------------------------------------------

void discard_rout_contour() {
  contour = ROUT_CONTOUR();
  std::fill(std::begin(rout_tool_of), std::end(rout_tool_of), 0);
}

void warn_tools_without_size(bool tell) {
  std::string tools;
  for (int t = 1; t <= 255; ++t) {
    if (!size_from_job[t]) continue;
    std::string size;
    tools += str_printf("%sT%d %s", tools.empty() ? "" : ", ", t,
                        format_length(size, static_cast<int>(nc_tool_table.size[t])).c_str());
  }
  std::fill(std::begin(size_from_job), std::end(size_from_job), false);
  if (!tell || tools.empty()) return;
  last_message_code = 10000;
  confirm_warning(WARN_INFO, true,
                  "'%s' gives no size for the tools of its routing paths: they take the job's sizes (%s)",
                  file_name_part(current_import_file.display_name.empty() ? current_import_file.path.c_str()
                                                                          : current_import_file.display_name.c_str()),
                  tools.c_str());
}

void begin_rout_contour() {
  flush_rout_move();
  if (contour.open) finish_rout_contour();
  open_contour_at(reader.position);
}

void rapid_to(const lPOINT* p) {
  flush_rout_move();
  if (contour.open) finish_rout_contour();
  if (p) reader.position = *p;
  contour.plunge_due = true;
  contour.plunge_point = reader.position;
}

void record_rout_move(const lPOINT& end) {
  if (!contour.move.due) contour.move.start = reader.position;
  contour.move.end = end;
  contour.move.due = true;
  reader.position = end;
}

void flush_rout_move() {
  if (!contour.move.due) return;
  contour.move.due = false;
  if (reader.rout_mode) add_move(contour.move.start, contour.move.end);
}

void rout_move_to(const lPOINT& p) {
  const lPOINT start = reader.position;
  reader.position = p;
  add_move(start, p);
}

void finish_rout_contour() {
  flush_rout_move();
  if (!contour.open) return;
  contour.open = false;
  const uint8_t compensation = contour.compensation;
  if (!rout_tool_ready()) return;
  OWNED_PATH path(contour.segments.empty() ? nullptr : path_from_contour(job_rout_tool(), compensation));
  contour.segments.clear();
  if (path) require_compensation(*path, compensation);
  if (path) add_rout_path(path.release());
  else plunge_hole(contour.first);  // the tool went down and up at one point
}

void retract_rout_tool() {
  flush_rout_move();
  if (contour.open) {
    finish_rout_contour();
  } else if (contour.plunge_due) {
    plunge_hole(contour.plunge_point);
  }
  contour.plunge_due = false;
}

// ---- Canned cycles -------------------------------------------------------------------------------

void routed_circle(const lPOINT& centre, int g) {
  if (contour.open) finish_rout_contour();
  reader.position = centre;
  const int64_t radius = std::llabs(int64_t{reader.radius});
  if (radius <= 0) return;
  const bool excellon = g == 32 || g == 33;
  const bool counter_clockwise = g == 33 || g == 45 || g == 47;
  const int compensation = (g == 32 || g == 46 || g == 47) ? COMPENSATION_RIGHT : COMPENSATION_LEFT;
  // The circle must lie within the range whole, as a point must.
  checked_point(centre.x + (centre.x < 0 ? -radius : radius), centre.y);
  checked_point(centre.x, centre.y + (centre.y < 0 ? -radius : radius));
  lPOLY circle(centre.x, centre.y, static_cast<int32_t>(2 * radius));
  OWNED_PATH path = canned_cycle_path(circle, compensation, counter_clockwise);
  if (!path) return;
  require_compensation(*path, frame_compensation(static_cast<uint8_t>(compensation)));
  const int32_t tool_size = path->tool_size();
  if (excellon && radius > CIRCLE_LEAD_SIZE && tool_size > 0) {
    // An arc lead from inside the cut, ending at the top of the circle; the cut runs on over half
    // the circle so that the lead-out leaves opposite the entry.
    const lRECT box = path->bbox(false);
    const lPOINT top{top_middle_x(box), box.ymax};
    const int32_t side = path->compensation() == COMPENSATION_RIGHT ? -CIRCLE_LEAD_SIZE : CIRCLE_LEAD_SIZE;
    const lPOINT outer{top.x + side, top.y - CIRCLE_LEAD_SIZE};
    path->set_lead(LEAD_ARC, path->length() / (2.0 * tool_size), top, outer);
  }
  add_rout_path(path.release());
}

void routed_rectangle(const lPOINT& centre, int g) {
  if (contour.open) finish_rout_contour();
  reader.position = centre;
  const lPOINT size = reader.ij_given ? reader.centre_offset : lPOINT(reader.radius, reader.radius);
  const int64_t width = std::llabs(int64_t{size.x}), height = std::llabs(int64_t{size.y});
  if (width == 0 || height == 0) return;
  const int64_t x1 = centre.x - (width + 1) / 2, y1 = centre.y - (height + 1) / 2;
  const lPOINT low = checked_point(x1, y1), high = checked_point(x1 + width, y1 + height);
  lPOLY box(lRECT{low.x, low.y, high.x, high.y});
  const bool counter_clockwise = g == 49;
  const int compensation = counter_clockwise ? COMPENSATION_LEFT : COMPENSATION_RIGHT;
  OWNED_PATH path = canned_cycle_path(box, compensation, counter_clockwise);
  if (!path) return;
  require_compensation(*path, frame_compensation(static_cast<uint8_t>(compensation)));
  // A straight lead down from the middle of the top edge, inside the pocket.
  const lRECT bounds = path->bbox(false);
  const lPOINT top{top_middle_x(bounds), bounds.ymax};
  const int32_t half_height = static_cast<int32_t>((height + 1) / 2);
  const lPOINT outer{top.x, top.y - (half_height / 2 + path->tool_size() / 4)};
  path->set_lead(LEAD_STRAIGHT, 0, top, outer);
  add_rout_path(path.release());
}

// ---- Paths into the layer ------------------------------------------------------------------------

void add_rout_path(pkPOLY_D* made) {
  OWNED_PATH path(made);
  // A path whose arcs sweep past the range is refused as a point there is: the job could not keep it.
  dPOINT past;
  if (path->line && !outline_fits_job(*path->line, &past))
    checked_point(static_cast<int64_t>(past.x), static_cast<int64_t>(past.y));
  path->extra = static_cast<uint32_t>(++import_run.rout_path_number);
  // The path was made with this tool: its outline, made already, stays (a large one takes seconds).
  const auto tool = static_cast<uint32_t>(job_rout_tool());
  if (path->tool != tool) {
    path->tool = tool;
    path->drop_outline();
  }
  path->update_entry_point();
  current_el_handle.aperture = path->tool;
  if (!ImportStart(EL_PATH, import_polarity)) abort_file();
  add_path_record(path.release());
  reader.new_bucket_due = true;
  flush_current_dcode();
}

}  // namespace nc

namespace {

int32_t highest_path_number(const BUCKET_HEAD* head) {
  int32_t highest = 0;
  for (const EL_BUCKET* b = head->first; b; b = b->next) {
    if (b->block) highest = std::max(highest, highest_path_number(b->block));
    if (b->type != EL_PATH) continue;
    for (const EL_REC* r = b->first; r; r = r->next)
      highest = std::max(highest, static_cast<int32_t>(static_cast<const pkPOLY_D*>(r)->extra & 0x7FFFFFFF));
  }
  return highest;
}

}  // namespace

void compute_rout_path_number_base() {
  bool any_tool = false;
  for (int t = 1; t <= 255 && !any_tool; ++t) any_tool = nc_tool_table.type[t] != TOOL_UNDEFINED;
  if (!any_tool) {
    import_run.rout_path_number = 0;
    return;
  }
  int32_t highest = 0;
  for (int k = 0; k < 2; ++k)
    for (int l = 1; l <= MAX_LAYER; ++l)
      for (const SUBLAYER* s = element_dbs[k].layers[l].first; s; s = s->next)
        highest = std::max(highest, highest_path_number(s));
  // The next file's paths start at the next ten: 1..13 are followed by 21.
  import_run.rout_path_number = (highest + 9) / 10 * 10;
}
