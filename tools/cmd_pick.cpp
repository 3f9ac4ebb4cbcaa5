// camtool pick: the status-line pick at a point, as a click with the pick tool does, repeated to
// cycle through the elements that tie for the nearest.

#include <charconv>
#include <ostream>

#include "model/element_db.h"
#include "model/model_hooks.h"
#include "model/picking.h"
#include "model/selection_filter.h"
#include "tools/arg_reader.h"
#include "tools/camtool.h"
#include "tools/job_input.h"
#include "tools/status_transcript.h"
#include "utility/messages.h"

namespace camtool {

namespace {

void pick_help(std::ostream& os) {
  os << "usage: camtool pick X,Y [--repeat N] [--layer L] JOB | FILES...\n\n"
        "Picks the element nearest to the point (X,Y in database units) through the selection filter,\n"
        "as a click with the pick tool does, and prints the status-line text of the pick. --repeat\n"
        "picks N times (1..1000) at the same point, cycling through the elements that tie. The pick\n"
        "searches every visible layer, or only layer L. The job comes from a job file or from files\n"
        "imported one layer per file. Exit status 0 when every pick found an element, 1 otherwise.\n";
}

struct PICK_REQUEST {
  lPOINT point;
  bool point_given = false;
  int repeat = 1;
  int layer = 0;  // 0: every visible layer
  std::vector<std::string> inputs;
};

template <class INT>
bool parse_whole(const char* first, const char* last, INT lo, INT hi, INT& out) {
  const auto [ptr, ec] = std::from_chars(first, last, out);
  return ec == std::errc() && ptr == last && out >= lo && out <= hi;
}

bool parse_point(const std::string& text, lPOINT& out) {
  const size_t comma = text.find(',');
  if (comma == std::string::npos) return false;
  const char* s = text.data();
  return parse_whole(s, s + comma, -COORD_LIMIT, COORD_LIMIT, out.x) &&
         parse_whole(s + comma + 1, s + text.size(), -COORD_LIMIT, COORD_LIMIT, out.y);
}

// 0 when the arguments parse, -1 after the help; what cannot be read is refused.
int parse_pick_arguments(const ARGS& args, PICK_REQUEST& r, std::ostream& out) {
  ARG_READER in(args);
  while (in.next()) {
    if (in.is_help()) {
      pick_help(out);
      return -1;
    }
    if (in.is("--repeat")) r.repeat = static_cast<int>(in.int_value(1, 1000));
    else if (in.is("--layer")) r.layer = static_cast<int>(in.int_value(1, MAX_LAYER));
    else if (in.is_option()) in.refuse("unknown option");
    else if (r.point_given) r.inputs.push_back(in.arg());
    else if (parse_point(in.arg(), r.point)) r.point_given = true;
    else in.refuse("no point X,Y in database units");
  }
  if (!r.point_given) refuse_missing("X,Y");
  if (r.inputs.empty()) refuse_missing("JOB or FILES");
  return 0;
}

// The point the pick reads as the view's cursor.
lPOINT pick_point;

// The selection filter in the job model's hooks for its lifetime, with the cursor at pick_point;
// afterwards the hooks are as they were and the filter and the pick state at their defaults.
class PICK_SCOPE {
 public:
  PICK_SCOPE()
      : bucket_passes_filter_(model_hooks::bucket_passes_filter),
        reset_selection_filter_(model_hooks::reset_selection_filter),
        set_filter_dcode_(model_hooks::set_filter_dcode),
        filter_all_layers_(model_hooks::filter_all_layers),
        filter_layer_(model_hooks::filter_layer),
        set_filter_layer_(model_hooks::set_filter_layer),
        filter_accepts_(model_hooks::filter_accepts),
        insertion_layers_(model_hooks::insertion_layers),
        cursor_position_(model_hooks::cursor_position) {
    install_selection_filter();
    model_hooks::cursor_position = [] { return pick_point; };
  }
  ~PICK_SCOPE() {
    model_hooks::bucket_passes_filter = bucket_passes_filter_;
    model_hooks::reset_selection_filter = reset_selection_filter_;
    model_hooks::set_filter_dcode = set_filter_dcode_;
    model_hooks::filter_all_layers = filter_all_layers_;
    model_hooks::filter_layer = filter_layer_;
    model_hooks::set_filter_layer = set_filter_layer_;
    model_hooks::filter_accepts = filter_accepts_;
    model_hooks::insertion_layers = insertion_layers_;
    model_hooks::cursor_position = cursor_position_;
    selection_filter.restore_defaults();
    pick_state = PICK_STATE{};
    active_element.reset();
  }
  PICK_SCOPE(const PICK_SCOPE&) = delete;
  PICK_SCOPE& operator=(const PICK_SCOPE&) = delete;

 private:
  decltype(model_hooks::bucket_passes_filter) bucket_passes_filter_;
  decltype(model_hooks::reset_selection_filter) reset_selection_filter_;
  decltype(model_hooks::set_filter_dcode) set_filter_dcode_;
  decltype(model_hooks::filter_all_layers) filter_all_layers_;
  decltype(model_hooks::filter_layer) filter_layer_;
  decltype(model_hooks::set_filter_layer) set_filter_layer_;
  decltype(model_hooks::filter_accepts) filter_accepts_;
  decltype(model_hooks::insertion_layers) insertion_layers_;
  decltype(model_hooks::cursor_position) cursor_position_;
};

}  // namespace

int cmd_pick(const ARGS& args, std::ostream& out, std::ostream& err) {
  PICK_REQUEST request;
  if (parse_pick_arguments(args, request, out) < 0) return 0;

  STATUS_TRANSCRIPT transcript;
  // The filter is in the hooks before the job opens, as in the program.
  PICK_SCOPE pick;
  JOB_INPUT_SCOPE job;
  if (!job.open(request.inputs, transcript, "pick", err)) return 1;
  selection_filter.set_layer(request.layer ? request.layer : 1, false);
  selection_filter.set_all_layers(request.layer == 0);
  pick_point = request.point;
  bool all_found = true;
  for (int i = 0; i < request.repeat; ++i) {
    all_found &= pick_with_filter(false);
    out << status_line_text << "\n";
  }
  return all_found ? 0 : 1;
}

}  // namespace camtool
