// camtool geometry: the geometry listing that the automation interface asks for, of chosen layers
// of a job, in the job's display unit.

#include <ostream>

#include "formats/geometry_file.h"
#include "model/layers.h"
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
  const size_t options = options_end(args);
  for (size_t i = 0; i < options; ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      geometry_help(out);
      return 0;
    }
    if ((a == "--layers" || a == "--out") && i + 1 < args.size()) {
      (a == "--layers" ? layers : path) = args[++i];
    } else if (!a.empty() && a[0] == '-') {
      err << "camtool: geometry: unknown option '" << a << "'\n";
      geometry_help(err);
      return 2;
    } else {
      inputs.push_back(a);
    }
  }
  for (size_t i = options + 1; i < args.size(); ++i) inputs.push_back(args[i]);
  if (layers.empty() || path.empty() || inputs.empty()) {
    geometry_help(err);
    return 2;
  }
  LAYER_SET set;
  layer_set_from_text(set, layers.c_str());
  if (!set.any()) {
    err << "camtool: geometry: no layers in '" << layers << "'\n";
    return 2;
  }
  STATUS_TRANSCRIPT transcript;
  JOB_INPUT_SCOPE job;
  if (!job.open(inputs, transcript, "geometry", err)) return 1;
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
