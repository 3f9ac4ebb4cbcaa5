// camtool geom: geometry operations on polygon text files (the format of geometry/poly_text.h).

#include <charconv>
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <sstream>

#include "geometry/affine.h"
#include "geometry/boolean_engine.h"
#include "geometry/intersection_tests.h"
#include "geometry/layer_poly_set.h"
#include "geometry/merge_groups.h"
#include "geometry/offset.h"
#include "geometry/poly_text.h"
#include "geometry/polygon_group.h"
#include "geometry/scanline_fill.h"
#include "geometry/transform.h"
#include "tools/arg_reader.h"
#include "tools/camtool.h"
#include "utility/numbered_messages.h"

namespace camtool {

namespace {

// Runs one geometry operation on polygon groups read from text files and prints the result as
// polygon text, as report lines for info or as spans for fill. cmd_geom finds the operation's row
// in GEOM_OPERATIONS, parse_geom_arguments checks the options against that row and fills a
// GEOM_REQUEST, load reads the first file into it, and the row's handler does the rest. Handlers
// that change geometry finish in print_groups, which refuses results outside the coordinate range.
// The callbacks for fill and transform take no context argument, so their handlers pass it through
// the file-level fill_out and file_xfm.
constexpr std::streamoff MAX_FILE_BYTES = 256LL << 20;

void geom_help(std::ostream& os) {
  os << "usage: camtool geom info FILE\n"
        "       camtool geom rotate --angle DEGREES FILE\n"
        "       camtool geom transform --xfm \"MX, MY, ROTATION, DX, DY\" FILE\n"
        "       camtool geom simplify [--mode M] [--normaliser N] FILE\n"
        "       camtool geom fill [--pitch N] [--clip X1,Y1,X2,Y2] FILE\n"
        "       camtool geom union|intersect|difference A B\n"
        "       camtool geom offset --d D [--sharp] FILE\n"
        "       camtool geom merge [--bands] FILE\n\n"
        "FILE holds polygon groups in the polygon text format (lines: group [net N], outline [open],\n"
        "hole, P x y, A cx cy r cw|ccw x y). info prints per outline the vertex count after\n"
        "simplification, the area, the orientation and the box; the other operations print the\n"
        "result in the same format. Each operation prints its own --help.\n";
}

constexpr const char* INFO_HELP =
    "usage: camtool geom info FILE\n\n"
    "Prints one line per group (outlines and net area) and one per outline: its vertex count\n"
    "after simplification, its area, its orientation (ccw, cw or open) and its box.\n";
constexpr const char* ROTATE_HELP =
    "usage: camtool geom rotate --angle DEGREES FILE\n\n"
    "Rotates every group about the origin, counter-clockwise for positive angles, keeping the\n"
    "arcs of one circle whole, and prints the result.\n";
constexpr const char* TRANSFORM_HELP =
    "usage: camtool geom transform --xfm \"MX, MY, ROTATION, DX, DY\" FILE\n\n"
    "Applies a quarter-turn transform: mirror x and y (1 on, 0 off), a rotation of 0, 90, 180\n"
    "or 270 degrees, then the offset; prints the result.\n";
constexpr const char* SIMPLIFY_HELP =
    "usage: camtool geom simplify [--mode M] [--normaliser N] FILE\n\n"
    "Runs the outline normaliser on every outline (mode bits: 2 protect pinch points,\n"
    "4 repeat until stable; normaliser bits: 1 remove spikes, 2 coarse tolerance; defaults\n"
    "4 and 3) and prints the result.\n";
constexpr const char* FILL_HELP =
    "usage: camtool geom fill [--pitch N] [--clip X1,Y1,X2,Y2] FILE\n\n"
    "Fills every group row by row (even-odd, each row sampled at its centre) every N rows\n"
    "(default 1) inside the clip rectangle (default: everything) and prints \"group K\" and then\n"
    "one line \"Y X1 X2\" per span.\n";
constexpr const char* MERGE_HELP =
    "usage: camtool geom merge [--bands] FILE\n\n"
    "Unites the overlapping groups of the file and prints the merged groups. Long lists are\n"
    "merged by horizontal bands; --bands takes that way for any list.\n";
constexpr const char* BOOLEAN_HELP =
    "usage: camtool geom union|intersect|difference A B\n\n"
    "Combines the groups of file A with those of file B (overlapping groups within each file are\n"
    "united first) and prints the result groups.\n";
constexpr const char* OFFSET_HELP =
    "usage: camtool geom offset --d D [--sharp] FILE\n\n"
    "Grows every group by half of D on every side (shrinks it for a negative D), with round\n"
    "corners, or mitred ones with --sharp, and prints the result groups.\n";

// Consumes both inputs: the result is moved into out, and the caller must not expect a or b to
// keep its groups. Any op other than "difference" and "union" is taken as intersect.
void run_boolean(const std::string& op, POLYGROUP_LIST& a, POLYGROUP_LIST& b, POLYGROUP_LIST& out) {
  GEOMETRY_SESSION session(nullptr, false);
  if (op == "difference") {
    subtract_polygroup_lists(a, b, false);
    out.take(a);
    return;
  }
  if (op == "union") {
    out.take(a);
    out.prepend_list(b.first);
    // prepend_list has linked b's groups into out, so b has to let go of them; otherwise two lists
    // would hold the same groups.
    b.first = nullptr;
    unite_overlapping_groups(out);
    return;
  }
  unite_overlapping_groups(a);
  unite_overlapping_groups(b);
  intersect_polygroup_lists(a, b, true);
  out.take(a);
}

// Where print_span writes. It is set only while run_fill works and is null otherwise, so
// print_span must not be called outside that time.
std::ostream* fill_out = nullptr;
bool print_span(int32_t y, int32_t x1, int32_t x2) {
  *fill_out << y << " " << x1 << " " << x2 << "\n";
  return false;
}

// The first three fields end at a comma and the fourth runs to the end of the line, so a surplus
// field is caught: "0,0,10,20,5" leaves "20,5" as the fourth, strtol stops at its comma and the
// text is refused. out is written only when all four numbers are good.
bool parse_clip(const std::string& s, lRECT& out) {
  long v[4];
  std::istringstream in(s);
  std::string part;
  for (int k = 0; k < 4; ++k) {
    char* end = nullptr;
    if (!std::getline(in, part, k < 3 ? ',' : '\n')) return false;
    v[k] = std::strtol(part.c_str(), &end, 10);
    if (part.empty() || *end || v[k] < -COORD_LIMIT || v[k] > COORD_LIMIT) return false;
  }
  out = {int32_t(v[0]), int32_t(v[1]), int32_t(v[2]), int32_t(v[3])};
  out.normalize();
  return true;
}

// to_chars without a precision gives the shortest text that reads back as the same double,
// whatever the locale: 0.1 prints as "0.1". It writes no terminating zero, so the string's end
// comes from r.ptr.
std::string number(double v) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

bool load(const std::string& path, POLYGROUP_LIST& groups, std::ostream& err) {
  // Binary mode keeps the size found by seeking equal to the number of bytes read; text mode may
  // translate line ends on some platforms.
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    err << "camtool: cannot open '" << path << "'\n";
    return false;
  }
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  // tellg gives -1 when it fails. Testing for that here keeps a negative size from becoming a huge
  // size_t in the allocation below. The upper limit is 268,435,456 bytes.
  if (size < 0 || size > MAX_FILE_BYTES) {
    err << "camtool: '" << path << "' is too large\n";
    return false;
  }
  in.seekg(0);
  std::string text(static_cast<size_t>(size), '\0');
  in.read(text.data(), size);
  std::string error;
  if (!read_polygon_text(text, groups, error)) {
    err << "camtool: " << path << ": " << error << "\n";
    return false;
  }
  return true;
}

// The whole text must be a number: "12x" fails because strtol stops at the x. out is written even
// when the result is false, so callers must test the result before using it. A number too big for
// long comes back as the nearest limit of long and is refused by any narrower range.
bool parse_int(const std::string& s, long lo, long hi, long& out) {
  char* end = nullptr;
  out = std::strtol(s.c_str(), &end, 10);
  return !s.empty() && *end == 0 && out >= lo && out <= hi;
}

int info(const POLYGROUP_LIST& groups, std::ostream& out) {
  int n = 0;
  for (const lPOLYGROUP* g = groups.first; g; g = g->next) {
    ++n;
    out << "group " << n << ": outlines " << list_length(g->polygons) << " area " << number(g->area()) << "\n";
    for (const lPOLY* p = g->polygons; p; p = p->next) {
      // simplify changes the outline, so it works on a copy and the caller's groups stay as read.
      // The outline lines therefore describe simplified copies, while the group line above gives
      // the count and area of the groups as loaded.
      lPOLY s(*p);
      s.simplify(4, 3);
      const bool open = s.flags & POLY_OPEN;
      // The order of the tests matters: an open outline is reported as open even if it is also
      // degenerate, and the orientation is asked only of a closed outline with something to it.
      const char* orientation = open ? "open" : (s.is_degenerate() ? "none" : (s.get_orientation() ? "cw" : "ccw"));
      out << "  " << (p == g->polygons ? "outline" : "hole") << ": vertices " << s.count << " area "
          << number(std::fabs(s.signed_area())) << " orientation " << orientation << " box " << s.box.xmin << " "
          << s.box.ymin << " " << s.box.xmax << " " << s.box.ymax << "\n";
    }
  }
  return 0;
}

QuarterTurnXform file_xfm;
void apply_file_xfm(dPOINT* p) { file_xfm.apply(*p, p->x, p->y); }

// The options an operation accepts.
enum GEOM_OPTION : uint32_t {
  // Each option is one bit, so a table row can hold its accepted and required options as masks and
  // the parser can test them against the given ones.
  OPT_BANDS = 1u << 0,
  OPT_ANGLE = 1u << 1,
  OPT_XFM = 1u << 2,
  OPT_MODE = 1u << 3,
  OPT_NORMALISER = 1u << 4,
  OPT_PITCH = 1u << 5,
  OPT_CLIP = 1u << 6,
  OPT_DISTANCE = 1u << 7,
  OPT_SHARP = 1u << 8,
  // Stands for a second bare file name, not for a dashed option; giving it a bit lets the same
  // masks say which operations take two files.
  OPT_SECOND_FILE = 1u << 9,
};

// One geom command line, parsed, with the groups of its first file.
struct GEOM_REQUEST {
  std::string op, file, second, angle, xfm;
  // These are the values used when an option is absent. The help texts state the defaults of mode,
  // normaliser and pitch, so both have to change together.
  long mode = 4, normaliser = 3, pitch = 1, distance = 0;
  bool sharp = false, bands = false;
  // Needed because a default can also be a legal value: distance 0 may mean "--d 0" or no --d, and
  // only this mask tells them apart.
  uint32_t given = 0;  // GEOM_OPTION bits seen on the command line
  // The full int32 range, so that without --clip nothing is cut off.
  lRECT clip{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
  POLYGROUP_LIST groups;
};

// Every word the reader checks against the coordinate range: vertices, arc centres and radii.
bool within_coordinate_range(const POLYGROUP_LIST& groups) {
  const auto in_range = [](int32_t v) { return v >= -COORD_LIMIT && v <= COORD_LIMIT; };
  for (const lPOLYGROUP* g = groups.first; g; g = g->next)
    for (const lPOLY* p = g->polygons; p; p = p->next)
      for (int32_t i = 0; i < p->used;) {
        // The array mixes vertices of two words with arc entries of ARC_ENTRY_WORDS words that
        // start with NO_POINT. The step has to match the entry, or the middle of an arc would be
        // read as a vertex.
        const int32_t* e = p->points + i;
        if (*e == NO_POINT) {
          if (!in_range(e[1]) || !in_range(e[2]) || !in_range(e[3]) || !in_range(e[5]) || !in_range(e[6])) return false;
          i += ARC_ENTRY_WORDS;
        } else {
          if (!in_range(e[0]) || !in_range(e[1])) return false;
          i += 2;
        }
      }
  return true;
}

// A result beyond the coordinate range is refused as the editing operations refuse one: nothing is
// written that the reader would refuse.
int print_groups(POLYGROUP_LIST& groups, std::ostream& out, std::ostream& err) {
  // Done before the range check, so whatever is dropped as degenerate can neither cause a refusal
  // nor be printed.
  groups.remove_degenerate();
  if (!within_coordinate_range(groups)) {
    err << "Error 60: " << format_message_text(true, 60, std::to_string(COORD_LIMIT).c_str()) << "\n";
    return 1;
  }
  out << write_polygon_text(groups);
  return 0;
}

int run_info(GEOM_REQUEST& r, std::ostream& out, std::ostream&) { return info(r.groups, out); }

int run_rotate(GEOM_REQUEST& r, std::ostream& out, std::ostream& err) {
  // The text needs no checking here: parse_geom_arguments has already refused anything that is not
  // a finite number.
  const double degrees = std::strtod(r.angle.c_str(), nullptr);
  for (lPOLYGROUP* g = r.groups.first; g; g = g->next) {
    g->rotate_by_angle(degrees);
    // Points are stored as whole numbers, so rounding after a turn can collapse a very thin
    // outline.
    g->remove_degenerate();
  }
  return print_groups(r.groups, out, err);
}

int run_transform(GEOM_REQUEST& r, std::ostream& out, std::ostream& err) {
  // Starts from a fresh transform, so nothing from an earlier call in the same process carries
  // over.
  file_xfm = QuarterTurnXform{};
  file_xfm.parse(r.xfm);
  // One mirror reverses the direction of every outline, while none or both keep it, as two mirrors
  // equal a half turn. So the low bits 0 and 3 pass true to apply_transform, and 1 and 2 pass
  // false.
  const uint32_t mirrors = file_xfm.flags & 3;
  {
    // apply_transform gets its point function through this scope; the braces end it before the
    // result is printed.
    XFORM_SCOPE scope(apply_file_xfm);
    for (lPOLYGROUP* g = r.groups.first; g; g = g->next) g->apply_transform(mirrors == 0 || mirrors == 3);
  }
  return print_groups(r.groups, out, err);
}

int run_simplify(GEOM_REQUEST& r, std::ostream& out, std::ostream& err) {
  for (lPOLYGROUP* g = r.groups.first; g; g = g->next)
    for (lPOLY* p = g->polygons; p; p = p->next) {
      // Clears the mark of an earlier simplification, so that the requested mode and normaliser
      // bits act on this outline too.
      p->flags &= ~POLY_SIMPLIFIED;
      p->simplify(static_cast<uint8_t>(r.mode), static_cast<uint32_t>(r.normaliser));
    }
  return print_groups(r.groups, out, err);
}

int run_fill(GEOM_REQUEST& r, std::ostream& out, std::ostream&) {
  fill_out = &out;
  // The pitch and callback set here outlast the call, which is why they are put back to 1 and null
  // after the loop; otherwise a later fill could reach print_span with no stream set.
  SetFillParams(static_cast<int32_t>(r.pitch), print_span);
  int n = 0;
  for (const lPOLYGROUP* g = r.groups.first; g; g = g->next) {
    // Printed before the spans, so a group that yields none still shows its heading and the
    // numbering stays in step with the groups.
    out << "group " << ++n << "\n";
    FillPolygonStrokes(*g, r.clip);
  }
  SetFillParams(1, nullptr);
  fill_out = nullptr;
  return 0;
}

// The groups, unless a run of the booleans gave up on the way (give_ups: the count before): then
// the result is not exact and nothing is printed.
int print_exact_groups(POLYGROUP_LIST& groups, uint64_t give_ups, std::ostream& out, std::ostream& err) {
  // The counter is not reset here, so only a change counts: 3 before and 3 after prints the
  // groups, 3 before and 4 after ends with status 1.
  if (boolean_give_ups() != give_ups) {
    err << "Error 42: " << format_message_text(true, 42, BOOLEAN_GAVE_UP_TEXT) << "\n";
    return 1;
  }
  return print_groups(groups, out, err);
}

// The operations on areas take a group whose rings cross (a bow-tie) as the region it encloses, made
// well formed as the readers of layers make their polygons: as it is, a lobe turning the other way
// was taken for a hole.
void take_as_areas(POLYGROUP_LIST& groups) {
  // Groups without crossing rings are left exactly as they were read.
  if (!any_self_intersecting(groups, true)) return;
  GEOMETRY_SESSION session(nullptr, false);
  groups.make_well_formed(true, true, false);
}

int run_merge(GEOM_REQUEST& r, std::ostream& out, std::ostream& err) {
  take_as_areas(r.groups);
  const uint64_t give_ups = boolean_give_ups();
  {
    GEOMETRY_SESSION session(nullptr, false);
    // --bands forces the band method; without it merge_polygon_groups does the work.
    if (r.bands) merge_by_bands(r.groups);
    else merge_polygon_groups(r.groups, true);
  }
  return print_exact_groups(r.groups, give_ups, out, err);
}

int run_offset(GEOM_REQUEST& r, std::ostream& out, std::ostream& err) {
  take_as_areas(r.groups);
  const uint64_t give_ups = boolean_give_ups();
  try {
    // The cast cannot lose anything, as the parser holds the distance within COORD_LIMIT. The
    // value is the total growth: 10 moves each side out by 5. Trouble can show in two ways, as an
    // exception caught below or as a changed give-up count checked at the end.
    r.groups.offset(static_cast<int32_t>(r.distance), r.sharp, nullptr, false);
  } catch (const OFFSET_FAILURE& e) {
    // Nothing is printed for an offset that is not whole.
    err << "Error 42: " << format_message_text(true, 42, e.text.c_str()) << "\n";
    return 1;
  }
  return print_exact_groups(r.groups, give_ups, out, err);
}

int run_boolean_files(GEOM_REQUEST& r, std::ostream& out, std::ostream& err) {
  POLYGROUP_LIST other, result;
  // cmd_geom loads only the first file; the second is read here because only these operations have
  // one. load has already told its error when it fails.
  if (!load(r.second, other, err)) return 1;
  take_as_areas(r.groups);
  take_as_areas(other);
  const uint64_t give_ups = boolean_give_ups();
  // Moves the outcome into result, which is therefore the list to print, not r.groups.
  run_boolean(r.op, r.groups, other, result);
  return print_exact_groups(result, give_ups, out, err);
}

using GEOM_HANDLER = int (*)(GEOM_REQUEST& request, std::ostream& out, std::ostream& err);

struct GEOM_OPERATION {
  const char* name;
  const char* help;
  // Must include every bit of required; an option that is required but not accepted would be
  // refused when given and missed when left out.
  uint32_t accepted;  // GEOM_OPTION bits
  uint32_t required;  // of those, the ones that must be given
  GEOM_HANDLER run;
};

// Adding an operation means adding a row here. The three booleans share one handler, which tells
// them apart by the name in request.op.
constexpr GEOM_OPERATION GEOM_OPERATIONS[] = {
    {"info", INFO_HELP, 0, 0, run_info},
    {"rotate", ROTATE_HELP, OPT_ANGLE, OPT_ANGLE, run_rotate},
    {"transform", TRANSFORM_HELP, OPT_XFM, OPT_XFM, run_transform},
    {"simplify", SIMPLIFY_HELP, OPT_MODE | OPT_NORMALISER, 0, run_simplify},
    {"fill", FILL_HELP, OPT_PITCH | OPT_CLIP, 0, run_fill},
    {"merge", MERGE_HELP, OPT_BANDS, 0, run_merge},
    {"union", BOOLEAN_HELP, OPT_SECOND_FILE, OPT_SECOND_FILE, run_boolean_files},
    {"intersect", BOOLEAN_HELP, OPT_SECOND_FILE, OPT_SECOND_FILE, run_boolean_files},
    {"difference", BOOLEAN_HELP, OPT_SECOND_FILE, OPT_SECOND_FILE, run_boolean_files},
    {"offset", OFFSET_HELP, OPT_DISTANCE | OPT_SHARP, OPT_DISTANCE, run_offset},
};

// Names must match exactly. The pointer leads into the constant table, so it stays valid after the
// call; null means there is no such operation.
const GEOM_OPERATION* find_operation(const std::string& name) {
  for (const GEOM_OPERATION& op : GEOM_OPERATIONS)
    if (name == op.name) return &op;
  return nullptr;
}

// "MX, MY, ROTATION, DX, DY" as the transform takes it, each field a whole number.
bool valid_xfm(const std::string& text) {
  std::istringstream in(text);
  std::string field;
  long v[5];
  int n = 0;
  while (std::getline(in, field, ',')) {
    const size_t from = field.find_first_not_of(' '), to = field.find_last_not_of(' ');
    // Testing n before v[n++] keeps a sixth field from being written past the array. A field that
    // is empty or all blanks is refused too.
    if (n == 5 || from == std::string::npos) return false;
    const std::string number = field.substr(from, to - from + 1);
    if (!parse_int(number, -COORD_LIMIT, COORD_LIMIT, v[n++])) return false;
  }
  // "0, 1, 90, 100, -50" passes, while "0, 1, 45, 0, 0" reads as five numbers but fails on the
  // rotation.
  return n == 5 && (v[0] == 0 || v[0] == 1) && (v[1] == 0 || v[1] == 1) &&
         (v[2] == 0 || v[2] == 90 || v[2] == 180 || v[2] == 270);
}

// Reads the arguments after the operation's name; what cannot be read is refused with the
// operation's own usage. False after the help.
bool parse_geom_arguments(const ARGS& args, const GEOM_OPERATION& op, GEOM_REQUEST& r, std::ostream& out) {
  // Starts at index 1, past the operation's name.
  ARG_READER in(args, 1);
  const auto refuse = [&](const std::string& why) { refuse_argument(in.current(), why, op.help); };
  while (in.next()) {
    // Matches an option by name, refuses it if this operation does not take it, and records its
    // bit. So "rotate --pitch 2" is told that --pitch is not an option of rotate, while a name no
    // branch knows falls through to "unknown option". The value, if there is one, is read by the
    // branch itself.
    auto takes = [&](const char* name, GEOM_OPTION option) {
      if (!in.is(name)) return false;
      if (!(op.accepted & option)) refuse(std::string("not an option of ") + op.name);
      r.given |= option;
      return true;
    };
    if (in.is_help()) {
      out << op.help;
      return false;
    } else if (takes("--bands", OPT_BANDS)) {
      r.bands = true;
    } else if (takes("--angle", OPT_ANGLE)) {
      r.angle = in.value();
      char* end = nullptr;
      const double degrees = std::strtod(r.angle.c_str(), &end);
      // strtod also accepts "inf" and "nan" and turns 1e999 into infinity, hence the isfinite
      // test.
      if (r.angle.empty() || *end || !std::isfinite(degrees)) refuse("a number of degrees");
    } else if (takes("--xfm", OPT_XFM)) {
      r.xfm = in.value();
      if (!valid_xfm(r.xfm)) refuse("MX and MY 0 or 1, ROTATION 0, 90, 180 or 270, DX and DY whole numbers");
    } else if (takes("--mode", OPT_MODE)) {
      if (!parse_int(in.value(), 0, 255, r.mode)) refuse("0 to 255");
    } else if (takes("--normaliser", OPT_NORMALISER)) {
      if (!parse_int(in.value(), 0, 3, r.normaliser)) refuse("0 to 3");
    } else if (takes("--pitch", OPT_PITCH)) {
      if (!parse_int(in.value(), 1, COORD_LIMIT, r.pitch)) refuse("1 to " + std::to_string(COORD_LIMIT));
    } else if (takes("--clip", OPT_CLIP)) {
      if (!parse_clip(in.value(), r.clip)) refuse("X1,Y1,X2,Y2");
    } else if (takes("--d", OPT_DISTANCE)) {
      if (!parse_int(in.value(), -COORD_LIMIT, COORD_LIMIT, r.distance))
        refuse("a whole number of units within +-" + std::to_string(COORD_LIMIT));
    } else if (takes("--sharp", OPT_SHARP)) {
      r.sharp = true;
    } else if (in.is_option()) {
      refuse("unknown option");
    } else if (r.file.empty()) {
      // The first bare word is the first file. A second is taken only by operations that accept
      // one, and any further word is refused.
      r.file = in.arg();
    } else if (r.second.empty() && (op.accepted & OPT_SECOND_FILE)) {
      r.second = in.arg();
      r.given |= OPT_SECOND_FILE;
    } else {
      refuse(std::string(op.name) + (op.accepted & OPT_SECOND_FILE ? " takes two files" : " takes one file"));
    }
  }
  // Only options listed here are checked for being missing, so a new required option needs an
  // entry as well as its bit in the table.
  static const std::pair<GEOM_OPTION, const char*> values[] = {
      {OPT_ANGLE, "--angle DEGREES"}, {OPT_XFM, "--xfm \"MX, MY, ROTATION, DX, DY\""}, {OPT_DISTANCE, "--d D"}};
  for (const auto& [option, text] : values)
    if ((op.required & option) && !(r.given & option)) throw ARGUMENT_REFUSAL{std::string("missing ") + text, op.help};
  // Comes after the options, so a command lacking both is told of the missing option first.
  if (r.file.empty() || ((op.required & OPT_SECOND_FILE) && !(r.given & OPT_SECOND_FILE)))
    throw ARGUMENT_REFUSAL{op.accepted & OPT_SECOND_FILE ? "missing A B" : "missing FILE", op.help};
  return true;
}

}  // namespace

int cmd_geom(const ARGS& args, std::ostream& out, std::ostream& err) {
  // Only a leading --help prints the general usage; after an operation's name the parser prints
  // that operation's own.
  if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
    geom_help(out);
    return 0;
  }
  if (args.empty()) refuse_missing("the operation");
  const GEOM_OPERATION* op = find_operation(args[0]);
  // The lines below dereference op, so they rely on refuse_argument not returning.
  if (!op) refuse_argument(args[0], "no geom operation");
  GEOM_REQUEST request;
  request.op = op->name;
  // False comes only after the help was printed, so the command ends with status 0 without opening
  // a file.
  if (!parse_geom_arguments(args, *op, request, out)) return 0;
  if (!load(request.file, request.groups, err)) return 1;
  return op->run(request, out, err);
}

}  // namespace camtool
