// camtool outline: the copper of one layer, or of one board layer, as one set of positive polygon
// groups (paint and scratch levels combined, negative layers turned positive), for checks and
// conversions outside the program.

#include <charconv>
#include <ostream>

#include "geometry/layer_poly_set.h"
#include "geometry/poly_text.h"
#include "model/layer_outlines.h"
#include "tools/camtool.h"
#include "tools/job_input.h"
#include "tools/status_transcript.h"
#include "utility/layer_set.h"
#include "utility/replace_file.h"
#include "utility/str_printf.h"
#include "utility/text_units.h"

namespace camtool {

namespace {

void outline_help(std::ostream& os) {
  os << "usage: camtool outline --layer N | --board B [--area] [--out POLYFILE] JOB | FILES...\n\n"
        "Builds the copper of layer N (1..255), or of board layer B (its visible layers composed in\n"
        "ascending order, negative layers turned positive), as positive polygon groups, from a job file\n"
        "or from files imported one layer per file. Prints the number of groups and of holes;\n"
        "--area adds the copper area in square inches (square millimetres in a metric job).\n"
        "--out writes the groups to POLYFILE in the polygon text format that camtool geom reads.\n"
        "Exit status 0 on success; otherwise the system's message goes to standard error.\n";
}

struct OUTLINE_REQUEST {
  int layer = 0;
  int board = 0;
  bool area = false;
  std::string out_path;
  std::vector<std::string> inputs;
};

// A layer or board layer number, 1..255.
bool parse_layer_number(const std::string& text, int& out) {
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, out);
  return ec == std::errc() && ptr == end && out >= 1 && out <= MAX_LAYER;
}

// 0 when the arguments parse; otherwise the exit status (the help shown where it belongs).
int parse_outline_arguments(const ARGS& args, OUTLINE_REQUEST& r, std::ostream& out, std::ostream& err) {
  const size_t options = options_end(args);
  for (size_t i = 0; i < options; ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      outline_help(out);
      return -1;
    }
    if (a == "--area") {
      r.area = true;
    } else if ((a == "--layer" || a == "--board") && i + 1 < args.size()) {
      if (!parse_layer_number(args[++i], a == "--layer" ? r.layer : r.board)) {
        err << "camtool: outline: " << a << " takes a number from 1 to 255\n";
        return 2;
      }
    } else if (a == "--out" && i + 1 < args.size()) {
      r.out_path = args[++i];
    } else if (!a.empty() && a[0] == '-') {
      err << "camtool: outline: unknown option '" << a << "'\n";
      outline_help(err);
      return 2;
    } else {
      r.inputs.push_back(a);
    }
  }
  for (size_t i = options + 1; i < args.size(); ++i) r.inputs.push_back(args[i]);
  if ((r.layer == 0) == (r.board == 0) || r.inputs.empty()) {
    outline_help(err);
    return 2;
  }
  return 0;
}

struct OUTLINE_TOTALS {
  int32_t groups = 0;
  int32_t holes = 0;
  double area = 0;  // square database units
};

OUTLINE_TOTALS totals_of(const POLYGROUP_LIST& groups, bool with_area) {
  OUTLINE_TOTALS t;
  for (const lPOLYGROUP* g = groups.first; g; g = g->next) {
    if (!g->polygons) continue;
    ++t.groups;
    for (const lPOLY* hole = g->polygons->next; hole; hole = hole->next) ++t.holes;
    if (with_area) t.area += g->area();
  }
  return t;
}

bool write_outline_file(const std::string& path, const POLYGROUP_LIST& groups, std::ostream& err) {
  const std::string text = write_polygon_text(groups);
  REPLACING_FILE file;
  if (file.open(path) && file.write(text.data(), text.size()) && file.commit()) return true;
  err << "camtool: outline: cannot write '" << path << "'\n";
  return false;
}

}  // namespace

int cmd_outline(const ARGS& args, std::ostream& out, std::ostream& err) {
  OUTLINE_REQUEST request;
  if (const int status = parse_outline_arguments(args, request, out, err); status != 0) return status < 0 ? 0 : status;

  STATUS_TRANSCRIPT transcript;
  JOB_INPUT_SCOPE job;
  if (!job.open(request.inputs, transcript, "outline", err)) return 1;
  const size_t before_build = transcript.size();
  LAYER_POLY_SET set(request.layer, true);
  const bool built = request.board ? compose_board_layer(set, request.board, nullptr, nullptr, false)
                                   : prepare_from_layer(set, request.layer, true, 0);
  if (!built) {
    for (const std::string& t : transcript.messages(before_build)) err << t << "\n";
    err << "camtool: outline: the outline could not be built\n";
    return 1;
  }
  set.tree_to_list();
  const OUTLINE_TOTALS totals = totals_of(set.groups, request.area);
  out << "groups " << totals.groups << "\nholes " << totals.holes << "\n";
  if (request.area) {
    const double per_unit = job_metric ? db_units_per(UNIT_MM) : db_units_per(UNIT_INCH);
    out << str_printf("area %.6f %s\n", totals.area / (per_unit * per_unit), job_metric ? "sq mm" : "sq in");
  }
  if (!request.out_path.empty() && !write_outline_file(request.out_path, set.groups, err)) return 1;
  return 0;
}

}  // namespace camtool
