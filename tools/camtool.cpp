/*
 * Runs one subcommand of the command line and turns its outcome into an exit code. The first word
 * is looked up in a table, and the matching function gets the words after it. While it runs,
 * messages are in batch mode and three hooks point at the editing, analysis and view code; scope
 * objects put the earlier hooks back on return or when an exception unwinds. A refused argument
 * gives 2 and exhausted memory gives 1; otherwise the subcommand's own result is passed on.
 */
#include "tools/camtool.h"

#include <new>
#include <ostream>

#include "analysis/redundant_zero_width.h"
#include "edit/contours_to_polygons.h"
#include "edit/redundant.h"
#include "formats/reader_sink.h"
#include "model/model_hooks.h"
#include "tools/arg_reader.h"
#include "utility/exceptions.h"
#include "utility/messages.h"
#include "utility/numbered_messages.h"
#include "view/transform_tools.h"

namespace camtool {

namespace {

// One row of the table. The synopsis has to begin with the subcommand's name, because the usage
// texts put no name before it.
struct SUBCOMMAND {
  const char* name;
  int (*run)(const ARGS&, std::ostream&, std::ostream&);
  const char* synopsis;
};

// The order here is the order of the usage listing. Further lines of a synopsis bring their own
// seven blanks, the width of "usage: ", so they line up when a refusal prints them.
const SUBCOMMAND subcommands[] = {
    {"message", cmd_message, "message error|warning N [ARG...] | message --table error|warning"},
    {"geom", cmd_geom,
     "geom info|rotate|transform|simplify|fill|offset|merge [OPTIONS] FILE\n"
     "       geom union|intersect|difference A B"},
    {"export", cmd_export,
     "export --layers SET --format extended|basic|mda|dpf|hpgl|excellon|wessel|sieb-meyer\n"
     "       --out PATH|--per-layer [OPTIONS] [JOB | FILES...]"},
    {"import", cmd_import, "import FILE|FOLDER|ZIP... | E.env [--kind K [OPTIONS]] [--save JOB] [--dump]"},
    {"load", cmd_load, "load JOB [--save JOB] [--dump]"},
    {"outline", cmd_outline, "outline --layer N | --board B [--area] [--out POLYFILE] JOB | FILES..."},
    {"pick", cmd_pick, "pick X,Y [--repeat N] [--layer L] JOB | FILES..."},
    {"report", cmd_report, "report --out PATH JOB"},
    {"env", cmd_env, "env --save E.env [--version N] JOB"},
    {"geometry", cmd_geometry, "geometry --layers SET --out PATH JOB | FILES..."},
    {"render", cmd_render,
     "render [--dpi N] [--window X,Y,W,H] [--layers SET] [--board-layer B] [--mono] --out FILE.png JOB | FILES...\n"
     "       render --format bmp --frame [--dpi N] [--black-on-white] [--by-board-layer BASE] JOB | FILES..."},
    {"edit", cmd_edit, "edit OP [ARGS] JOB [--select SPEC] [--save OUT] [--undo] [--dump]"},
    {"netlist", cmd_netlist, "netlist extract|export|compare JOB ... (see netlist --help)"},
    {"run", cmd_run, "run [--job JOB | FILES...] [--original JOB] SCRIPT"},
    {"drc", cmd_drc, "drc JOB --layers SET [--histogram] [--errors FILE] | drc --ini DIR/k4170drc.ini"},
};

void usage(std::ostream& os) {
  os << "usage: camtool SUBCOMMAND [ARGS...]\n\nSubcommands:\n";
  for (const auto& s : subcommands) os << "  " << s.synopsis << "\n";
  os << "\nEach subcommand prints its own --help. An argument \"--\" ends the options: what follows\n"
        "are files, also names that start with '-'.\n";
}

}  // namespace

// Only the first "--" counts: for "a -- b --" the result is 1. Without one the result is the
// count, so a test for an index below it holds for every argument.
size_t options_end(const ARGS& args) {
  for (size_t i = 0; i < args.size(); ++i)
    if (args[i] == "--") return i;
  return args.size();
}

int run(const ARGS& args, std::ostream& out, std::ostream& err) {
  // Help that was asked for goes to out with 0; an empty command line is an error, so the same
  // text goes to err with 2. Past this point args[0] exists.
  if (args.empty() || args[0] == "--help" || args[0] == "-h") {
    usage(args.empty() ? err : out);
    return args.empty() ? 2 : 0;
  }
  for (const auto& s : subcommands) {
    if (args[0] == s.name) {
      // camtool answers every question with its default, as a command-line run must never wait.
      MESSAGES_MODE_SCOPE batch(MESSAGES_BATCH);
      // The readers rebuild outline strokes into polygons with the editing library's contour builder.
      struct CONTOUR_HOOK_SCOPE {
        // The member initializer runs before the constructor body, so saved holds the earlier hook
        // and not the one about to be installed. The two scopes below depend on the same order.
        decltype(sink_hooks::store_layer_contours) saved = sink_hooks::store_layer_contours;
        CONTOUR_HOOK_SCOPE() { sink_hooks::store_layer_contours = store_layer_contours; }
        ~CONTOUR_HOOK_SCOPE() { sink_hooks::store_layer_contours = saved; }
      } contour_hook;
      // The redundant-element cleanup lists the zero-width duplicates too.
      struct ZERO_WIDTH_HOOK_SCOPE {
        decltype(redundant_hooks::zero_width_covered) saved = redundant_hooks::zero_width_covered;
        ZERO_WIDTH_HOOK_SCOPE() { install_zero_width_redundancy(); }
        ~ZERO_WIDTH_HOOK_SCOPE() { redundant_hooks::zero_width_covered = saved; }
      } zero_width_hook;
      // A units switch converts the view's own lengths (window centre, crosshair, markers, blank-out
      // areas) as it does in the window program.
      struct VIEW_UNITS_HOOK_SCOPE {
        decltype(model_hooks::rescale_view_values) saved = model_hooks::rescale_view_values;
        VIEW_UNITS_HOOK_SCOPE() { model_hooks::rescale_view_values = rescale_view_values; }
        ~VIEW_UNITS_HOOK_SCOPE() { model_hooks::rescale_view_values = saved; }
      } view_units_hook;
      // The try block lies inside the scopes above, so the handlers still run in batch mode with
      // the hooks in place; these are undone, last one first, when the branch is left.
      try {
        // The subcommand gets its own copy without the name, so its indexes, and the place of
        // "--", count from the word after the name. A name alone gives an empty list.
        return s.run(ARGS(args.begin() + 1, args.end()), out, err);
      } catch (const ARGUMENT_REFUSAL& refusal) {
        err << "camtool " << s.name << ": " << refusal.text << "\n";
        // A usage that came with the refusal is printed as it stands, so it must bring its own
        // "usage:" heading and final line break.
        if (refusal.usage.empty()) err << "usage: camtool " << s.synopsis << "\n";
        else err << refusal.usage;
        err << "(camtool " << s.name << " --help tells more)\n";
        return 2;
      } catch (const std::bad_alloc& e) {
        // Memory ran out where the command has no guard of its own: the job went with the unwinding,
        // and the answer is the numbered message, never an abort. Work refused for its size says the
        // bound it met.
        const auto* bound = dynamic_cast<const WORK_BOUND_EXCEPTION*>(&e);
        // The pointer form of dynamic_cast gives null for a plain bad_alloc instead of throwing,
        // and that null selects error 43.
        if (bound) err << "Error 42: " << format_message_text(true, 42, bound->text.c_str()) << "\n";
        else err << "Error 43: " << format_message_text(true, 43) << "\n";
        err << "camtool: " << s.name << ": the command was not completed\n";
        return 1;
      }
    }
  }
  // Reached only when no name matched, since the branch for a match returns or throws; no hook has
  // been touched by then.
  err << "camtool: unknown subcommand '" << args[0] << "'\n";
  usage(err);
  return 2;
}

}  // namespace camtool
