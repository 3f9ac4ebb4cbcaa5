// camtool import --kind netinfo|netlist|components: the IPC-D-356 net information onto a job's
// copper, a netlist as reference layers, and a component list, as the menu commands and the ODB++
// import do.

#include <ostream>
#include <string>
#include <vector>

#include "formats/component_list.h"
#include "formats/ipc_netinfo.h"
#include "formats/netlist_import.h"
#include "model/dump.h"
#include "model/element_db.h"
#include "model/job_file.h"
#include "model/job_load_save.h"
#include "model/layer_types.h"
#include "model/layers.h"
#include "tools/arg_reader.h"
#include "tools/camtool.h"
#include "tools/job_input.h"
#include "tools/status_transcript.h"
#include "utility/layer_set.h"
#include "utility/numbered_messages.h"

namespace camtool {

namespace {

void nets_help(std::ostream& os) {
  os << "usage: camtool import --kind netinfo FILE JOB [--save JOB] [--dump]\n"
        "       camtool import --kind netlist FILE [--first-layer N] [--add-feature] [--rename-nc]\n"
        "                      [--save JOB] [--dump]\n"
        "       camtool import --kind components FILE JOB [--save JOB] [--dump]\n\n"
        "  netinfo     writes the nets, components and pins of an IPC-D-356 file onto the pads, traces\n"
        "              and drill hits of the job (job file, or a data file imported) whose outline\n"
        "              holds a feature point, as File > Import > Net Info does: access layer k goes to\n"
        "              the lowest SIG, CPU, CPL or PAD layer of board layer number k\n"
        "  netlist     imports an IPC-D-356 file into a new job as reference layers for the netlist\n"
        "              comparison, one layer per access layer, as File > Import > Netlist does\n"
        "    --first-layer N  the first layer filled (default: the first layer of an import)\n"
        "    --add-feature    a through record with a hole also adds its feature pad\n"
        "    --rename-nc      N/C nets become N/C-1, N/C-2, ...\n"
        "  components  reads a component list (components.dat) onto the job: pins mark the copper\n"
        "              of the CPU (top) and CPL (bottom) layers, components go to new layers\n"
        "  --dump      print the job's canonical listing afterwards\n"
        "  --save JOB  save the job to a job file\n";
}

// The defaults double as "not given". first_layer can stay 0 for that because the parser takes
// only 1 to MAX_LAYER, and an empty save_path means no job file is written.
struct NETS_ARGS {
  std::string kind;
  std::vector<std::string> files;
  std::string save_path;
  bool dump = false;
  int first_layer = 0;
  uint8_t netlist_flags = 0;
};

// What cannot be read, or does not belong to the kind, is refused.
void parse_nets_args(const ARGS& args, NETS_ARGS& a) {
  ARG_READER in(args);
  while (in.next()) {
    if (in.is("--kind")) a.kind = in.value();
    else if (in.is("--dump")) a.dump = true;
    else if (in.is("--save")) a.save_path = in.value();
    else if (in.is("--first-layer")) a.first_layer = static_cast<int>(in.int_value(1, MAX_LAYER));
    else if (in.is("--add-feature")) a.netlist_flags |= NETLIST_ADD_FEATURE;
    else if (in.is("--rename-nc")) a.netlist_flags |= NETLIST_RENAME_NC;
    else if (in.is_option()) in.refuse("unknown option");
    else a.files.push_back(in.arg());
  }
  // A netlist needs only the file to import, because it goes into an empty job. The other kinds
  // need the import file in files[0] and the job it lands on in files[1].
  const size_t wanted = a.kind == "netlist" ? 1 : 2;
  // The argument named is the first surplus one: for a netlist given A and B, wanted is 1 and
  // files[1], B, is refused.
  if (a.files.size() > wanted)
    refuse_argument(a.files[wanted], "import --kind " + a.kind + " takes " + (wanted == 1 ? "FILE" : "FILE JOB"));
  // Names just what is still lacking: with netinfo, no file gives "FILE JOB" and one file gives
  // "JOB"; with netlist it can only be "FILE".
  if (a.files.size() < wanted)
    refuse_missing(a.files.empty() && wanted == 1 ? "FILE" : a.files.empty() ? "FILE JOB" : "JOB");
  // When --first-layer and a flag option are both given with another kind, only --first-layer is
  // named.
  if (a.kind != "netlist" && (a.first_layer != 0 || a.netlist_flags != 0))
    refuse_argument(a.first_layer != 0 ? "--first-layer" : "--add-feature/--rename-nc", "it goes with --kind netlist");
}

// Sorts the job's layers by type before the import: copper[0] collects the CPU layers and
// copper[1] the CPL layers, and the reader relies on that order. A set stays empty when the job
// has no layer of its type. The highest used layer is taken before any component is added.
bool import_components_onto_job(const std::string& path) {
  LAYER_SET copper[2] = {LAYER_SET(false), LAYER_SET(false)};
  for (int layer = 1; layer <= MAX_LAYER; ++layer) {
    if (layer_attrs[layer].cfg.type == LAYER_TYPE_CPU) copper[0].set(layer, true);
    if (layer_attrs[layer].cfg.type == LAYER_TYPE_CPL) copper[1].set(layer, true);
  }
  return import_component_list(path, copper, highest_used_layer());
}

}  // namespace

// cmd_import_nets treats whatever is neither netinfo nor netlist as components, so a kind added
// here needs its own branch there and its file count in parse_nets_args.
bool is_net_import_kind(const std::string& kind) {
  return kind == "netinfo" || kind == "netlist" || kind == "components";
}

int cmd_import_nets(const ARGS& args, std::ostream& out, std::ostream& err) {
  // Help is looked for before parsing, at any position, because parse_nets_args has no case for it
  // and would refuse it as an unknown option.
  for (const std::string& a : args)
    if (a == "--help" || a == "-h") {
      nets_help(out);
      return 0;
    }
  NETS_ARGS a;
  parse_nets_args(args, a);
  // The transcript starts before the job is opened, so that it can also report a failed open.
  STATUS_TRANSCRIPT transcript;
  JOB_INPUT_SCOPE job;
  // The netlist goes into a new job, which lives for this command only.
  struct NEW_JOB_AFTER {
    // Runs on every way out, a failed open included. Being declared after job, it is destroyed
    // first, so the database is emptied before the job scope ends.
    ~NEW_JOB_AFTER() { clear_database(true, false); }
  } new_job_after;
  if (a.kind == "netlist") clear_database(true, false);
  else if (!job.open({a.files[1]}, transcript, "import", err)) return 1;
  // Marks where the import's own messages begin, so that texts from opening the job are not
  // printed again below.
  const size_t before = transcript.size();
  last_error_number = 0;
  bool ok;
  if (a.kind == "netinfo") {
    // A result of zero still counts as success; only a negative one is a failure.
    ok = import_net_info(a.files[0]) >= 0;
  } else if (a.kind == "netlist") {
    // 0 means the option was not given, and the default first layer is asked for only then.
    const int first = a.first_layer ? a.first_layer : netlist_first_layer(1);
    int added = 0;
    ok = import_reference_netlist(a.files[0], first, a.netlist_flags, &added);
    if (ok) out << added << (added == 1 ? " element" : " elements") << " imported\n";
  } else {
    ok = import_components_onto_job(a.files[0]);
    if (!ok) err << "camtool: import: the component list could not be read\n";
  }
  const std::vector<std::string> shown = transcript.messages(before);
  // After a success the last message is taken as the result and goes to out, while those before it
  // go to err. With three messages, the first two go to err and the third to out. After a failure
  // all of them go to err.
  for (size_t i = 0; i < shown.size(); ++i) (ok && i + 1 == shown.size() ? out : err) << shown[i] << "\n";
  // A failed import is never saved. The save overwrites ok, so a job that could not be written
  // also ends with exit status 1.
  if (ok && !a.save_path.empty()) {
    const size_t saved_from = transcript.size();
    ok = save_job_file(a.save_path, -JOB_FILE_VERSION, SAVE_NETS | SAVE_KEEP_BLOCKS, LAYER_SET(true), 1);
    for (const std::string& t : transcript.messages(saved_from)) err << t << "\n";
  }
  // The listing does not depend on ok: it is printed after a failed import or save too, and shows
  // the job as it then stands.
  if (a.dump) out << dump_job();
  return ok ? 0 : 1;
}

}  // namespace camtool
