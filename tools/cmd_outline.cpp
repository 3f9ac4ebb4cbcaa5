// camtool outline: the copper of one layer, or of one board layer, as one set of positive polygon
// groups (paint and scratch levels combined, negative layers turned positive), for checks and
// conversions outside the program.

#include <ostream>

#include "geometry/boolean_engine.h"
#include "geometry/layer_poly_set.h"
#include "geometry/poly_text.h"
#include "model/layer_outlines.h"
#include "tools/arg_reader.h"
#include "tools/camtool.h"
#include "tools/job_input.h"
#include "tools/status_transcript.h"
#include "utility/layer_set.h"
#include "utility/numbered_messages.h"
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

// 0 stands for "not given" in layer and board, which works because both options start at 1. After
// parsing exactly one of them is set, and inputs is not empty.
struct OUTLINE_REQUEST {
  int layer = 0;
  int board = 0;
  bool area = false;
  std::string out_path;
  std::vector<std::string> inputs;
};

// 0 when the arguments parse, -1 after the help; what cannot be read is refused.
int parse_outline_arguments(const ARGS& args, OUTLINE_REQUEST& r, std::ostream& out) {
  ARG_READER in(args);
  while (in.next()) {
    if (in.is_help()) {
      outline_help(out);
      return -1;
    }
    if (in.is("--area")) r.area = true;
    else if (in.is("--layer")) r.layer = static_cast<int>(in.int_value(1, MAX_LAYER));
    else if (in.is("--board")) r.board = static_cast<int>(in.int_value(1, MAX_LAYER));
    else if (in.is("--out")) r.out_path = in.value();
    else if (in.is_option()) in.refuse("unknown option");
    else r.inputs.push_back(in.arg());
  }
  // Giving both has to be refused here, since cmd_outline would otherwise follow the board and
  // ignore the layer without a word.
  if (r.layer != 0 && r.board != 0) refuse_argument("--board", "--layer and --board exclude each other");
  if (r.layer == 0 && r.board == 0) refuse_missing("--layer N or --board B");
  if (r.inputs.empty()) refuse_missing("JOB or FILES");
  return 0;
}

struct OUTLINE_TOTALS {
  int32_t groups = 0;
  int32_t holes = 0;
  double area = 0;  // square database units
};

// The first polygon of a group is its outline and the ones chained after it are its holes, so a
// group of three polygons adds one group and two holes.
OUTLINE_TOTALS totals_of(const POLYGROUP_LIST& groups, bool with_area) {
  OUTLINE_TOTALS t;
  for (const lPOLYGROUP* g = groups.first; g; g = g->next) {
    // A group without polygons is not counted, and the test also guards the read of its first
    // polygon below.
    if (!g->polygons) continue;
    ++t.groups;
    for (const lPOLY* hole = g->polygons->next; hole; hole = hole->next) ++t.holes;
    // The sum stays in square database units; the caller converts it once at the end.
    if (with_area) t.area += g->area();
  }
  return t;
}

// The whole text is built before the file is opened. Opening, writing and committing run in that
// order and stop at the first failure, which raises the write error that the caller then prints
// from its transcript.
bool write_outline_file(const std::string& path, const POLYGROUP_LIST& groups) {
  const std::string text = write_polygon_text(groups);
  REPLACING_FILE file;
  if (file.open(path) && file.write(text.data(), text.size()) && file.commit()) return true;
  file_write_error(path.c_str());
  return false;
}

}  // namespace

int cmd_outline(const ARGS& args, std::ostream& out, std::ostream& err) {
  OUTLINE_REQUEST request;
  if (parse_outline_arguments(args, request, out) < 0) return 0;

  STATUS_TRANSCRIPT transcript;
  JOB_INPUT_SCOPE job;
  if (!job.open(request.inputs, transcript, "outline", err)) return 1;
  // From here the transcript holds only what the build says, so a failure does not repeat the
  // messages of opening the job.
  const size_t before_build = transcript.size();
  LAYER_POLY_SET set(request.layer, true);
  // The count runs on across operations, so only its change during this build tells whether the
  // boolean engine gave up.
  const uint64_t give_ups = boolean_give_ups();
  // A board number selects the composed board layer. In that case request.layer is 0, and the set
  // above was made with 0 as its layer.
  const bool built = request.board ? compose_board_layer(set, request.board, nullptr, nullptr, false)
                                   : prepare_from_layer(set, request.layer, true, 0);
  // A build can return true although the engine gave up on the way. Its outline would be
  // incomplete, so it is refused before any totals are printed. A build that returns false is left
  // to the next test, which prints its own messages.
  if (built && boolean_give_ups() != give_ups) {
    err << "Error 42: " << format_message_text(true, 42, BOOLEAN_GAVE_UP_TEXT) << "\n";
    return 1;
  }
  if (!built) {
    for (const std::string& t : transcript.messages(before_build)) err << t << "\n";
    err << "camtool: outline: the outline could not be built\n";
    return 1;
  }
  // This must come before the totals and the file, as both walk the linked list in set.groups.
  set.tree_to_list();
  const OUTLINE_TOTALS totals = totals_of(set.groups, request.area);
  out << "groups " << totals.groups << "\nholes " << totals.holes << "\n";
  if (request.area) {
    // The factor is a length, so the area is divided by its square. If an inch held 1000 units,
    // 2000000 square units would print as 2.000000 sq in.
    const double per_unit = job_metric ? db_units_per(UNIT_MM) : db_units_per(UNIT_INCH);
    out << str_printf("area %.6f %s\n", totals.area / (per_unit * per_unit), job_metric ? "sq mm" : "sq in");
  }
  const size_t before_write = transcript.size();
  // The totals are already printed by now, so a failed write leaves them on out and is shown only
  // by err and the exit status.
  if (!request.out_path.empty() && !write_outline_file(request.out_path, set.groups))
    return transcript.report_failure(err, "outline: the file was not written", before_write);
  return 0;
}

}  // namespace camtool
