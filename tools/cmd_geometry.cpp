// camtool geometry: the geometry listing that the automation interface asks for, of chosen layers
// of a job, in the job's display unit.

#include <ostream>

#include "formats/geometry_file.h"
#include "model/layers.h"
#include "tools/arg_reader.h"
#include "tools/camtool.h"
#include "tools/job_input.h"
#include "tools/status_transcript.h"

namespace camtool {

namespace {

void geometry_help(std::ostream& os) {
  os << "usage: camtool geometry --layers SET --out PATH JOB | FILES...\n\n"
        "Writes the elements of the visible layers of SET (such as 1-3,5 or All) that hold elements into\n"
        "the geometry file PATH: one line per pad, trace or arc, and for polygons and routing paths a head\n"
        "line, one line per outline segment and an end line, in the job's display unit. PATH is replaced\n"
        "only when the whole file was written. JOB is opened as File > Open does; FILES are imported one\n"
        "layer per file. Exit status 0 on success; otherwise the system's message goes to standard error.\n";
}

}  // namespace

int cmd_geometry(const ARGS& args, std::ostream& out, std::ostream& err) {
  std::string layers, path;
  std::vector<std::string> inputs;
  ARG_READER in(args);
  while (in.next()) {
    if (in.is_help()) {
      geometry_help(out);
      return 0;
    }
    if (in.is("--layers")) {
      const std::string& text = in.value();
      layers = layer_set_argument(in.current(), text);
    } else if (in.is("--out")) {
      path = in.value();
    } else if (in.is_option()) {
      in.refuse("unknown option");
    } else {
      inputs.push_back(in.arg());
    }
  }
  if (layers.empty()) refuse_missing("--layers SET");
  if (path.empty()) refuse_missing("--out PATH");
  if (inputs.empty()) refuse_missing("JOB or FILES");
  STATUS_TRANSCRIPT transcript;
  JOB_INPUT_SCOPE job;
  if (!job.open(inputs, transcript, "geometry", err)) return 1;
  // An "All" piece of the list stands for the layers up to the highest the job uses.
  LAYER_SET set;
  if (!layer_set_from_text(set, layers.c_str()) || !set.any()) refuse_argument_error("--layers " + layers, 93);
  const size_t before = transcript.size();
  if (!write_geometry_file(set, path, true)) {
    for (const std::string& t : transcript.messages(before)) err << t << "\n";
    err << "camtool: geometry: the file was not written\n";
    return 1;
  }
  out << "Geometry file written: \"" << path << "\"\n";
  return 0;
}

}  // namespace camtool
