// camtool netlist extract: the nets of a job's copper, through the ExtractNetlist command's own road,
// in the Batch messages mode. camtool netlist export: the same extraction followed by the netlist
// files its options ask for. camtool netlist
// compare: the job's nets against a reference job file, as the NetCompare command compares them.

#include <cctype>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>

#include "analysis/netlist_commands.h"
#include "analysis/netlist_extraction.h"
#include "analysis/trellick_library.h"
#include "formats/report_file.h"
#include "model/dump.h"
#include "model/element_db.h"
#include "model/job_file.h"
#include "model/job_load_save.h"
#include "netlist_engine/macro_keys.h"
#include "tools/arg_reader.h"
#include "tools/camtool.h"
#include "tools/job_input.h"
#include "tools/status_transcript.h"
#include "utility/layer_set.h"
#include "utility/numbered_messages.h"
#include "utility/tokenizer.h"

namespace camtool {

namespace {

void netlist_help(std::ostream& os) {
  os << "usage: camtool netlist extract JOB [--macro TEXT] [--base PATH] [--save JOB] [--dump]\n"
        "       camtool netlist export JOB --macro TEXT [--base PATH]\n"
        "       camtool netlist compare JOB REF.bin [--report FILE]\n\n"
        "Extracts the nets of the job file JOB: every element's net word is set from the copper it\n"
        "lies on, joined through plated holes and vias. --macro gives the extraction options as\n"
        "\"Key=Value, ...\" in place of the command's own; --base names the path (without extension)\n"
        "the reports are written to, else the job's path without extension. --save writes the job\n"
        "with its nets; --dump prints the canonical listing (net= shows each net word).\n"
        "export extracts the same way and writes the netlist files the macro's options select\n"
        "(Format2=True: PATH.f02, Format4=True: PATH.f04, IPC356A=True: PATH.ipc).\n"
        "With Combine=False the test records go to one file per board layer (PATH.d01, ...) and\n"
        "PATH.d00; NetCount=True with combined layers writes the Net Count Report PATH.rep.\n"
        "compare imports the job file REF.bin above the layers of JOB (whose nets an extraction set) and\n"
        "compares the nets pad by pad: it prints \"0 errors\", or the number of errors, the reference's\n"
        "layers and one line \"i, Short|Open, nets\" per error; --report appends the mapping of the nets\n"
        "and the errors to FILE. Exit status 1 when the comparison could not run or matched no net.\n"
        "Exit status 0 on success, 1 when the extraction or export failed (its messages are printed),\n"
        "2 for bad arguments, 3 when extract or export found possible short circuits (the message is\n"
        "printed, the Short Circuit Report PATH.sct lists them; --save and --dump still run).\n";
}

// An empty string means the option was not given. When compare and export_files are both false,
// the operation is extract.
struct NETLIST_REQUEST {
  std::string job, macro, base, save_path, reference, report;
  bool compare = false;
  bool dump = false;
  bool export_files = false;
};

// The engine passes over a key it does not know and reads any Boolean value that is not true as
// false, as the hosted control relies on; a string typed here is checked first, so that a misspelt
// key or a value such as "Maybe" is refused rather than silently doing nothing or the opposite.
void check_macro(const std::string& macro) {
  // Every refusal below quotes the whole option as typed, since the faulty item is only a part of
  // it.
  const std::string argument = "--macro " + macro;
  FIELD_TOKENIZER items(", ", macro);
  std::string item, name, value;
  // Each next() takes one item off the front of items.text, so the loop ends once the text is used
  // up.
  while (!items.text.empty()) {
    items.next(item);
    // An empty item is passed over here; otherwise it would be refused as an unknown key.
    if (item.empty()) continue;
    field_key(name, item);
    // The index serves twice: a negative one means the key is unknown, and any other is the key's
    // row in MACRO_KEY_TABLE.
    const int key = macro_key_index(name);
    if (key < 0) refuse_argument(argument, "\"" + name + "\" is no extraction option");
    field_value(value, item);
    // Only the first letter decides, in either case. The cast to unsigned char is needed because
    // toupper is undefined for negative char values. An empty value becomes '\0', which matches
    // none of the letters.
    const char first = value.empty() ? '\0' : static_cast<char>(std::toupper(static_cast<unsigned char>(value[0])));
    // For a Boolean key "no" gives N and passes, while "Maybe" gives M and is refused, as is a
    // missing value. Values of other keys are not checked here.
    if (MACRO_KEY_TABLE[key].value == MACRO_BOOLEAN && first != 'T' && first != 'Y' && first != 'F' && first != 'N')
      refuse_argument(argument, std::string(MACRO_KEY_TABLE[key].name) + " takes True or False");
  }
}

// 0 when parsed, -1 after the help; what cannot be read is refused.
int parse_netlist_arguments(const ARGS& args, NETLIST_REQUEST& r, std::ostream& out) {
  // Help has to be caught here as well as in the loop, because the first argument is otherwise
  // taken as the operation.
  if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
    netlist_help(out);
    return -1;
  }
  if (args.empty()) refuse_missing("extract, export or compare");
  if (args[0] != "extract" && args[0] != "export" && args[0] != "compare")
    refuse_argument(args[0], "the operation is extract, export or compare");
  r.export_files = args[0] == "export";
  r.compare = args[0] == "compare";
  // Reading starts at index 1, past the operation.
  ARG_READER in(args, 1);
  while (in.next()) {
    if (in.is_help()) {
      netlist_help(out);
      return -1;
    }
    // Options are tried before positional arguments. The first positional one is the job, a second
    // is accepted only as the reference of compare, and one more is refused.
    if (in.is("--dump")) r.dump = true;
    else if (in.is("--macro")) r.macro = in.value();
    else if (in.is("--base")) r.base = in.value();
    else if (in.is("--save")) r.save_path = in.value();
    else if (in.is("--report")) r.report = in.value();
    else if (in.is_option()) in.refuse("unknown option");
    else if (r.job.empty()) r.job = in.arg();
    else if (r.compare && r.reference.empty()) r.reference = in.arg();
    else in.refuse(r.compare ? "compare takes JOB and REF.bin" : "one job file only");
  }
  if (r.job.empty()) refuse_missing("JOB");
  // Without a macro there is nothing to check, and extract then runs with the command's own
  // options.
  if (!r.macro.empty()) check_macro(r.macro);
  // Export writes what the macro selects, so it makes no sense without one; saving and dumping
  // belong to extract alone.
  if (r.export_files) {
    if (r.macro.empty()) refuse_missing("--macro TEXT (export writes the files its options select)");
    if (r.dump) refuse_argument("--dump", "not with export");
    if (!r.save_path.empty()) refuse_argument("--save " + r.save_path, "not with export");
  }
  if (r.compare) {
    if (r.reference.empty()) refuse_missing("REF.bin");
    // The order of this table decides which option is named when several are given: --macro comes
    // before --base, for example.
    const std::pair<bool, const char*> extraction_options[] = {{!r.macro.empty(), "--macro"},
                                                               {!r.base.empty(), "--base"},
                                                               {!r.save_path.empty(), "--save"},
                                                               {r.dump, "--dump"}};
    for (const auto& [given, option] : extraction_options)
      if (given) refuse_argument(option, "not with compare");
  } else if (!r.report.empty()) {
    refuse_argument("--report " + r.report, "only with compare");
  }
  return 0;
}

// A dot counts only when it comes after the last slash, so that a dot in a folder name is not
// taken for an extension: "jobs.v2/board.bin" becomes "jobs.v2/board", while "jobs.v2/board" stays
// whole.
std::string without_extension(const std::string& path) {
  const size_t dot = path.find_last_of('.');
  const size_t slash = path.find_last_of('/');
  return dot != std::string::npos && (slash == std::string::npos || dot > slash) ? path.substr(0, dot) : path;
}

int compare_with_reference(const NETLIST_REQUEST& request, STATUS_TRANSCRIPT& transcript, std::ostream& out,
                           std::ostream& err) {
  const size_t shown = transcript.size();
  // The report is opened before the comparison runs, so a path that cannot be written ends the
  // command without comparing.
  if (!request.report.empty() && !open_report("Netlist comparison", true, request.report.c_str()))
    return transcript.report_failure(err, "netlist: the report file could not be opened", shown);
  const NETLIST_COMMAND_RESULT result = net_compare_command(request.reference);
  // The report is closed before the status is looked at, so it does not stay open after a failed
  // comparison.
  if (!request.report.empty()) {
    std::string closing;
    close_report(closing, nullptr);
  }
  // The result lines go to out whatever the status; only the messages change stream with it.
  for (const std::string& line : result.lines) out << line << "\n";
  for (const std::string& text : transcript.messages(shown)) (result.status == 0 ? out : err) << text << "\n";
  if (result.status == 0) return 0;
  err << "camtool: netlist: the comparison ended with status " << result.status << "\n";
  return 1;
}

}  // namespace

// Parses the request, opens the job and checks the report folder. Compare then leaves on its own
// path; extract and export share the rest: library, extraction, save and dump. Each step that
// fails returns 1, so the later ones can rely on the earlier ones.
int cmd_netlist(const ARGS& args, std::ostream& out, std::ostream& err) {
  NETLIST_REQUEST request;
  if (parse_netlist_arguments(args, request, out) < 0) return 0;
  STATUS_TRANSCRIPT transcript;
  JOB_INPUT_SCOPE job;
  if (!job.open({request.job}, transcript, "netlist", err)) return 1;
  // The reports are written beside the base name, at the end of the run: a folder that is not there
  // fails before the run rather than after it.
  if (const std::filesystem::path folder = std::filesystem::path(request.base).parent_path(); !folder.empty()) {
    // A base without a folder part, such as "board", skips this check. The error_code form makes a
    // folder that cannot be examined count as absent instead of throwing.
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) {
      // The message is raised while the transcript is recording, so that report_failure can print
      // it.
      show_error_number(189, folder.string().c_str());
      return transcript.report_failure(err, "netlist: the folder of --base is not there");
    }
  }
  // Compare leaves before the library is opened, so it also works where the library cannot be
  // loaded.
  if (request.compare) return compare_with_reference(request, transcript, out, err);
  const size_t shown = transcript.size();
  std::string error;
  // The pointer must outlive the extraction, which works through library->api(). A null result
  // comes with its reason in error.
  const std::unique_ptr<TRELLICK_LIBRARY> library = TRELLICK_LIBRARY::open(trellick_library_path(), error);
  if (!library) {
    err << "camtool: netlist: " << error << "\n";
    return 1;
  }
  // The road of the ExtractNetlist command, with this run's file names and options.
  NETLIST_EXTRACTION extraction;
  // A given base is used as it is, with no extension removed: "out/a.v2" stays whole, while a job
  // "jobs/a.bin" without --base gives "jobs/a".
  extraction.title = request.base.empty() ? without_extension(request.job) : request.base;
  extraction.macro = request.macro;
  extraction.export_files = request.export_files;
  const NETLIST_COMMAND_RESULT result = extract_netlist_command(library->api(), extraction);
  const bool ok = result.status == 0;
  // A message from the engine is what marks possible shorts. It is printed even when the
  // extraction fails, but the failure then decides the exit status, 1 and not 3.
  const bool shorts_found = !result.engine_message.empty();
  if (shorts_found) err << result.engine_message << "\n";
  for (const std::string& text : transcript.messages(shown)) (ok ? out : err) << text << "\n";
  if (!ok) {
    err << (request.export_files ? "camtool: netlist: Netlist export failed\n"
                                 : "camtool: netlist: Netlist extraction failed\n");
    return 1;
  }
  // A new mark, so that a failed save reports its own messages and not those of the extraction
  // already printed above.
  const size_t before_save = transcript.size();
  // Possible shorts do not prevent saving. A failed save returns before the dump and takes the
  // place of exit status 3.
  if (!request.save_path.empty() &&
      !save_job_file(request.save_path, -JOB_FILE_VERSION, SAVE_NETS | SAVE_KEEP_BLOCKS, LAYER_SET(true), 1))
    return transcript.report_failure(err, "netlist: the job could not be saved", before_save);
  if (request.dump) out << dump_job();
  return shorts_found ? 3 : 0;
}

}  // namespace camtool
