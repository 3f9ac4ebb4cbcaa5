#include "tools/cmd_edit_trim.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

#include "edit/chains.h"
#include "edit/clip.h"
#include "edit/edit_engine.h"
#include "edit/rotate_mirror.h"
#include "edit/trim.h"
#include "model/commit.h"
#include "model/el_handle.h"
#include "model/element_outlines.h"
#include "model/model_hooks.h"
#include "model/picking.h"
#include "model/selection_filter.h"
#include "tools/arg_reader.h"
#include "utility/exceptions.h"
#include "utility/messages.h"

namespace camtool {

namespace {

// "A,B[,C,D]" into count integers.
bool parse_ints(const std::string& text, int32_t* out, int count) {
  std::string_view rest = text;
  for (int i = 0; i < count; ++i) {
    const size_t comma = i + 1 < count ? rest.find(',') : rest.size();
    if (comma == std::string_view::npos) return false;
    const std::string_view field = rest.substr(0, comma);
    const auto [ptr, ec] = std::from_chars(field.data(), field.data() + field.size(), out[i]);
    if (ec != std::errc() || ptr != field.data() + field.size()) return false;
    rest = comma < rest.size() ? rest.substr(comma + 1) : std::string_view();
  }
  return rest.empty();
}

bool parse_real(const std::string& text, double& out) {
  char* end = nullptr;
  out = std::strtod(text.c_str(), &end);
  return !text.empty() && end && *end == '\0' && std::isfinite(out);
}

// The crosshair of the picks while one operation runs.
lPOINT crosshair;
class CROSSHAIR_SCOPE {
 public:
  explicit CROSSHAIR_SCOPE(const lPOINT& p) : saved_(model_hooks::cursor_position) {
    crosshair = p;
    model_hooks::cursor_position = [] { return crosshair; };
  }
  ~CROSSHAIR_SCOPE() { model_hooks::cursor_position = saved_; }
  CROSSHAIR_SCOPE(const CROSSHAIR_SCOPE&) = delete;
  CROSSHAIR_SCOPE& operator=(const CROSSHAIR_SCOPE&) = delete;

 private:
  decltype(model_hooks::cursor_position) saved_;
};

// The pad at the cursor, shaved along the line from the near point to the cursor.
int run_shave(const lPOINT& near_point, const lPOINT& cursor) {
  CROSSHAIR_SCOPE at(cursor);
  EL_HANDLE pad;
  if (!pick_element_at(pad, PICK_BOTH, false, false, NO_DISTANCE_LIMIT) || pad.type != EL_PAD) {
    set_status_text("Could not pick a pad");
    return 1;
  }
  POLYGROUP_PTR outline;
  outline_of_handle(outline, pad);
  if (!outline) {
    set_status_text("Could not pick a pad");
    return 1;
  }
  POLYGROUP_LIST list;
  list.first = outline.release();
  if (!shave_pad(list, pad.layer, near_point, cursor)) {
    set_status_text("Point must be inside pad");
    return 1;
  }
  set_status_text("Done");
  return 0;
}

// Select > Connected at the point.
int run_connected(const lPOINT& at_point) {
  CROSSHAIR_SCOPE at(at_point);
  return select_connected_at_crosshair() >= 0 ? 0 : 1;
}

}  // namespace

int geometry_edit_operand_count(const std::string& op) {
  if (op == "rotate" || op == "mirror" || op == "shave" || op == "chain") return 2;
  if (op == "connected" || op == "clip" || op == "clip-replace" || op == "break") return 1;
  if (op == "trim") return 3;
  if (op == "clip-poly") return 5;
  if (op == "trim-pair") return 0;
  return EDIT_OP_NOT_MINE;
}

void geometry_edit_help(std::ostream& os) {
  os << "  rotate X,Y DEG        turn the selection about X,Y counter-clockwise\n"
        "  mirror x|y X,Y        mirror the selection about X,Y (x: x coordinates negated)\n"
        "  shave NX,NY CX,CY     shave the pad at CX,CY along the line from NX,NY\n"
        "  chain X,Y plain|branching   add the chain starting at X,Y to the selection\n"
        "  connected X,Y         select what touches the element at X,Y\n"
        "  clip X1,Y1,X2,Y2      break traces and clip polygons at the window; clip-replace puts a\n"
        "                        pad in place of the inside parts\n"
        "  break X,Y             break the straight trace at X,Y there\n"
        "  clip-poly SOURCE POLYGON OUTPUT MARGIN SIDE   copy layer SOURCE into layer OUTPUT cut\n"
        "                        along the first polygon of layer POLYGON shrunk by MARGIN; the parts\n"
        "                        on SIDE (1 inside, 0 outside) unselected, the others selected\n"
        "  trim CONNECT CLIP PERCENT   trim the selected traces: connect gaps up to CONNECT, clip\n"
        "                        overhangs up to CLIP (each 1 to 1000000000, 0: that pass is off) and\n"
        "                        PERCENT (0 to 100) of a trace\n"
        "  trim-pair             the Trim Traces tool on the two selected traces\n";
}

int run_geometry_edit(const std::string& op, const std::vector<std::string>& args) {
  int32_t v[4];
  double angle = 0;
  const auto point = [&](size_t k, int32_t* out) {
    if (!parse_ints(args[k], out, 2)) refuse_argument(args[k], "X,Y in database units");
  };
  if (op == "rotate") {
    point(0, v);
    if (!parse_real(args[1], angle)) refuse_argument(args[1], "an angle in degrees");
    return rotate_selection(v[0], v[1], angle) >= 0 ? 0 : 1;
  }
  if (op == "mirror") {
    if (args[0] != "x" && args[0] != "y") refuse_argument(args[0], "x or y");
    point(1, v);
    return mirror_selection({v[0], v[1]}, args[0] == "x") >= 0 ? 0 : 1;
  }
  if (op == "shave") {
    point(0, v);
    point(1, v + 2);
    return run_shave({v[0], v[1]}, {v[2], v[3]});
  }
  if (op == "chain") {
    point(0, v);
    if (args[1] != "plain" && args[1] != "branching") refuse_argument(args[1], "plain or branching");
    return select_chain_at({v[0], v[1]}, false, args[1] == "branching") >= 0 ? 0 : 1;
  }
  if (op == "connected") {
    point(0, v);
    return run_connected({v[0], v[1]});
  }
  if (op == "clip" || op == "clip-replace") {
    if (!parse_ints(args[0], v, 4)) refuse_argument(args[0], "X1,Y1,X2,Y2 in database units");
    lRECT window{v[0], v[1], v[2], v[3]};
    window.normalize();
    return clip_to_window(true, window, op == "clip-replace") >= 0 ? 0 : 1;
  }
  if (op == "clip-poly") {
    for (size_t k = 0; k < 4; ++k)
      if (!parse_ints(args[k], v + k, 1) || (k == 3 && v[3] < 0))
        refuse_argument(args[k], k == 3 ? "a margin of 0 or more" : "a layer number");
    if (args[4] != "0" && args[4] != "1") refuse_argument(args[4], "1 inside or 0 outside");
    try {
      clip_to_polygon(args[4] == "1" ? 1 : 0, v[3], v[1], v[0], v[2]);
    } catch (const QTR_EXCEPTION& e) {
      report_exception(e);
      return 1;
    }
    return 0;
  }
  if (op == "trim") {
    double percent = 0;
    for (size_t k = 0; k < 2; ++k)
      if (!parse_ints(args[k], v + k, 1)) refuse_argument(args[k], "a length in database units");
    if (!parse_real(args[2], percent)) refuse_argument(args[2], "a percentage");
    // The values the Trim Selected Traces dialog takes, refused as it refuses them.
    if (!check_trim_values(v[0], v[1], percent / 100)) return 1;
    return trim_traces(static_cast<uint32_t>(v[0]), static_cast<uint32_t>(v[1]), percent / 100) ? 0 : 1;
  }
  if (op == "trim-pair") return trim_picked_pair() ? 0 : 1;
  if (op == "break") {
    point(0, v);
    CROSSHAIR_SCOPE at({v[0], v[1]});
    return break_trace_at_point(true) ? 0 : 1;
  }
  return EDIT_OP_NOT_MINE;
}

}  // namespace camtool
