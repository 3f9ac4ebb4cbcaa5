// camtool edit: one edit command on a job, as the desktop program runs it from its menu, in the Batch
// messages mode: select, edit, optionally undo, then save or list the job.

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <utility>
#include <vector>

#include "edit/arcs_to_chords.h"
#include "edit/copy_move.h"
#include "edit/edit_dialog_values.h"
#include "edit/edit_engine.h"
#include "edit/edit_tool.h"
#include "edit/layer_polarity.h"
#include "edit/optimize.h"
#include "edit/step_repeat.h"
#include "edit/swell_scale.h"
#include "edit/trace_edit.h"
#include "formats/routing_path_commands.h"
#include "model/commit.h"
#include "model/dump.h"
#include "model/element_db.h"
#include "model/job_file.h"
#include "model/job_load_save.h"
#include "model/layers.h"
#include "model/model_hooks.h"
#include "model/picking.h"
#include "model/selection_filter.h"
#include "model/step_repeat.h"
#include "model/undo.h"
#include "tools/arg_reader.h"
#include "tools/camtool.h"
#include "tools/cmd_edit_trim.h"
#include "tools/job_input.h"
#include "tools/status_transcript.h"
#include "utility/hooks.h"
#include "utility/layer_set.h"
#include "utility/messages.h"
#include "utility/numbered_messages.h"
#include "utility/str_printf.h"

namespace camtool {

namespace {

void edit_help(std::ostream& os) {
  os << "usage: camtool edit OP [ARGS] JOB [--select SPEC] [--save OUT] [--undo] [--dump]\n"
        "                     [--outside] [--transcode-all] [--avoid-rounded-corners] [--arc-chamfer]\n\n"
        "Runs one edit command on the job file JOB in the Batch messages mode and prints its status\n"
        "line. Every coordinate, distance, size and tolerance of OP's ARGS and of --select is a whole\n"
        "number of database units (an inch job has 1000000 to the inch, a metric job 100000 to the\n"
        "millimetre, as the job's units say); only recent TEXT is in the job's display unit. Angles\n"
        "are in degrees, factors and percentages plain numbers. OP and its ARGS:\n"
        "  move DX,DY            move the selection\n"
        "  copy DX,DY            copy the selection (the copies unselected)\n"
        "  replicate LAYER       copy the selected layers onto LAYER, LAYER+1, ...\n"
        "  transfer LAYER        move the selected layers onto LAYER, LAYER+1, ...\n"
        "  center                centre the selection in the job frame\n"
        "  align MODE X,Y        align to the element at X,Y (0 top, 1 v-centre, 2 bottom,\n"
        "                        3 left, 4 h-centre, 5 right)\n"
        "  stretch DX,DY X1,Y1,X2,Y2   move what the window holds, stretch what crosses it\n"
        "  chords STEP           selected arcs to chords; STEP angle:DEG, length:L or bounded:DEG,L\n"
        "  quadrants             break the selected arcs into quadrant arcs\n"
        "  to-paths              selected polygons and trace chains to routing paths (shorter than\n"
        "                        3000 units: left as they are)\n"
        "  paths-to-traces       selected routing paths to traces with their tools' apertures (paths\n"
        "                        drawn displaced convert along their centre lines)\n"
        "  convert-arcs quadrants|STEP   the same for every active arc in the job frame\n"
        "  swell AMOUNT RANGE    grow (shrink when negative) the selection; shared D codes get new\n"
        "                        ones from RANGE (\"200-250\"); with --transcode-all every swelled D code\n"
        "                        does, with --avoid-rounded-corners polygons keep sharp corners\n"
        "  scale FX,FY FROM RANGE|keep   scale the selection about FROM (center, origin or X,Y);\n"
        "                        with a RANGE the D codes scale too\n"
        "  convert-negative SET  the negative layers of SET (\"1-3,5\") to positive ones\n"
        "  compact               remove the empty layers below the highest used one (no undo)\n"
        "  separate LAYER        one layer per polarity run of LAYER; separate-all: every layer\n"
        "  combine LAYER         combine the run of LAYER into one layer; combine-all: every run\n"
        "  expose LAYER          a dark rectangle under LAYER's clear bottom level\n"
        "  raise                 raise the selection above the other levels of its layers\n"
        "  tool CODE X,Y...      the edit tool's operation CODE clicked at each point, as one undo step\n"
        "                        (23 drag, 24 insert, 25 remove chamfer; 26:R chamfer of radius R, 1 to\n"
        "                        1000000000);\n"
        "                        with --arc-chamfer chamfers are inserted as arcs (Arc Chamfer Mode)\n"
        "  optimize              fewer polarity switches in the selection (no undo)\n"
        "  sr-new NX,NY DX,DY steps|edges|centres blocks|copies   the selection as an NX by NY\n"
        "                        array; DX,DY are steps, or gaps between image edges or centre lines\n"
        "  sr-change NX,NY DX,DY new parameters of the selected step-and-repeat blocks\n"
        "  one-up selected|all   take the repeats of the blocks away\n"
        "  ungroup selected|all  replace the blocks by plain copies\n"
        "  recent TEXT           repeat the selection as a Recent entry reads (\"3 X 2, 0.5, 0.25\"\n"
        "                        in the display unit)\n";
  // The polygon, geometry and whole-layer OPs print their own help lines here, inside the OP list
  // and before the options. Their operand counts and runs are asked for in the same way, in
  // operand_count and run_operation.
  edit_poly_help(os);
  geometry_edit_help(os);
  os << layer_edit_help;
  os << "--select SPEC selects first: all, none, blocks, layers:SET (\"1-3,5\"), window:X1,Y1,X2,Y2, dcode:N or\n"
        "pick:X,Y; without it the job's own selection is edited. --undo then undoes the command.\n"
        "--board L=N gives layer L the board layer number N (0 to 255) first; it may be repeated.\n"
        "--negative L makes layer L negative first; it may be repeated.\n"
        "--outside: windows and the job frame take what lies outside them, as with the selection bar's\n"
        "Inside button off (--select window:, clip, convert-arcs).\n"
        "--save writes the job file OUT; --dump prints the canonical listing.\n"
        "Exit status 0 on success, 1 when the command failed (its message is printed), 2 for bad\n"
        "arguments.\n";
}

template <class INT>
bool parse_whole(std::string_view text, INT& out) {
  // from_chars takes no leading blank or '+' and reports a value too big for INT as an error. The
  // ptr test refuses anything left over, so "12x" and "1.5" fail. In those two cases out has
  // already been written (12 and 1), so callers must not use it after false.
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && ptr == text.data() + text.size();
}

// "A,B[,C,D]" into count integers.
bool parse_list(const std::string& text, int32_t* out, int count) {
  std::string_view rest = text;
  for (int i = 0; i < count; ++i) {
    // The last number takes all the text that is left instead of looking for a comma, which is how
    // a surplus number is caught: "1,2,3" with count 2 reads 1, then tries "2,3" as one number and
    // fails. A missing number fails at the comma search.
    const size_t comma = i + 1 < count ? rest.find(',') : rest.size();
    if (comma == std::string_view::npos || !parse_whole(rest.substr(0, comma), out[i])) return false;
    // Steps over the comma. For "5," with count 2 this leaves an empty text, which parse_whole
    // refuses in the next round.
    rest = comma < rest.size() ? rest.substr(comma + 1) : std::string_view();
  }
  return rest.empty();
}

// An operand that must be count integers "A,B[,C,D]"; refused otherwise.
void read_list(const std::string& text, int32_t* out, int count) {
  if (!parse_list(text, out, count))
    refuse_argument(text, count == 1 ? "a whole number" : std::to_string(count) + " whole numbers joined by commas");
}

// An operand that must be a whole number from lo to hi; refused otherwise.
int32_t read_whole(const std::string& text, int32_t lo, int32_t hi) {
  int32_t v = 0;
  if (!parse_whole(std::string_view(text), v) || v < lo || v > hi)
    refuse_argument(text, "a whole number from " + std::to_string(lo) + " to " + std::to_string(hi));
  return v;
}

// The command line as parsed, before a job is opened. op_args holds the operands between OP and
// JOB, as many as operand_count gives, so run_operation can index them without checking the size
// again.
struct EDIT_REQUEST {
  std::string op;
  std::vector<std::string> op_args;
  std::string job, select, save_path;
  std::vector<std::pair<int, int>> board_numbers;  // layer, board layer number
  std::vector<int> negative_layers;
  bool undo = false, dump = false;
  bool transcode_all = false, avoid_rounded_corners = false;  // the Swell dialog's check boxes
  bool outside = false;                                       // the selection bar's Inside button off
  bool arc_chamfer = false;                                   // Insert > Arc Chamfer Mode
};

// "L=N": a layer and its board layer number.
bool parse_board_number(const std::string& text, std::pair<int, int>& out) {
  const size_t equals = text.find('=');
  if (equals == std::string::npos) return false;
  const std::string_view view = text;
  // "3=12" gives layer 3 and board number 12. The limits matter to cmd_edit, which uses the first
  // number as an index into layer_attrs and stores the second in a uint8_t.
  return parse_whole(view.substr(0, equals), out.first) && parse_whole(view.substr(equals + 1), out.second) &&
         out.first >= 1 && out.first <= MAX_LAYER && out.second >= 0 && out.second <= 255;
}

// The number of operands OP takes before JOB, negative when no module knows it. The other modules
// are asked for their own OPs, the polygon module last, so its -1 becomes the answer for an
// unknown word. An OP added here needs a branch in run_operation as well: what gets past the tests
// there is run as stretch.
int operand_count(const std::string& op) {
  if (const int n = geometry_edit_operand_count(op); n != EDIT_OP_NOT_MINE) return n;
  if (op == "center") return 0;
  if (op == "move" || op == "copy" || op == "replicate" || op == "transfer") return 1;
  if (op == "quadrants" || op == "to-paths" || op == "paths-to-traces") return 0;
  if (op == "compact" || op == "separate-all" || op == "combine-all" || op == "raise" || op == "optimize") return 0;
  if (op == "one-up" || op == "ungroup" || op == "recent") return 1;
  if (op == "sr-change") return 2;
  if (op == "sr-new") return 4;
  if (op == "separate" || op == "combine" || op == "expose" || op == "convert-negative") return 1;
  if (op == "chords" || op == "convert-arcs") return 1;
  if (op == "swell") return 2;
  if (op == "scale") return 3;
  if (op == "align" || op == "stretch") return 2;
  if (const int n = layer_edit_operand_count(op); n >= 0) return n;
  return edit_poly_operand_count(op);
}

// 0 when parsed, -1 after the help; what cannot be read is refused.
int parse_edit_arguments(const ARGS& args, EDIT_REQUEST& r, std::ostream& out) {
  // Operands are collected first and divided into OP, ARGS and JOB after the loop, so options may
  // stand before, between or after them.
  std::vector<std::string> positional;
  ARG_READER in(args);
  while (in.next()) {
    if (in.is_help()) {
      edit_help(out);
      return -1;
    }
    if (in.is("--undo")) {
      r.undo = true;
    } else if (in.is("--dump")) {
      r.dump = true;
    } else if (in.is("--save")) {
      r.save_path = in.value();
    } else if (in.is("--select")) {
      r.select = in.value();
    } else if (in.is("--board")) {
      std::pair<int, int> board;
      if (!parse_board_number(in.value(), board)) in.refuse("L=N, a layer 1 to 255 and a board layer 0 to 255");
      r.board_numbers.push_back(board);
    } else if (in.is("--arc-chamfer")) {
      r.arc_chamfer = true;
    } else if (in.is("--outside")) {
      r.outside = true;
    } else if (in.is("--transcode-all")) {
      r.transcode_all = true;
    } else if (in.is("--avoid-rounded-corners")) {
      r.avoid_rounded_corners = true;
    } else if (in.is("--negative")) {
      r.negative_layers.push_back(static_cast<int>(in.int_value(1, MAX_LAYER)));
    } else if (in.is_option()) {
      in.refuse("unknown option");
    } else {
      positional.push_back(in.arg());
    }
  }
  if (positional.empty()) refuse_missing("OP and JOB");
  r.op = positional.front();
  // tool takes as many points as are given, so its count comes from the command line, with at
  // least a code and one point. "tool 23 0,0 500,0 JOB" has five positionals and n is 3; "tool 23
  // JOB" has three, n stays 2 and the size test below refuses it.
  const int n = r.op == "tool" ? std::max(2, static_cast<int>(positional.size()) - 2) : operand_count(r.op);
  if (n < 0) refuse_argument(r.op, "no edit operation");
  // Names the argument standing where JOB belongs: for "move 1,2 a b", n is 1 and positional[2],
  // "a", is reported.
  if (static_cast<int>(positional.size()) > n + 2) refuse_argument(positional[n + 1], "one argument too many");
  if (static_cast<int>(positional.size()) < n + 2)
    refuse_missing(positional.size() == 1 ? "JOB"
                                          : "arguments: " + r.op + " takes " + std::to_string(n) + " before JOB");
  if (r.arc_chamfer && r.op != "tool") refuse_argument("--arc-chamfer", "an option of tool only");
  if ((r.transcode_all || r.avoid_rounded_corners) && r.op != "swell")
    refuse_argument(r.transcode_all ? "--transcode-all" : "--avoid-rounded-corners", "an option of swell only");
  // The tests above leave exactly n + 2 positionals, at least two, so this range is valid and is
  // empty for an OP without operands.
  r.op_args.assign(positional.begin() + 1, positional.end() - 1);
  r.job = positional.back();
  return 0;
}

// The engine and the selection filter in the hooks for one command; the hooks, the filter and the
// edit state are as they were afterwards.
class EDIT_COMMAND_SCOPE {
 public:
  // The hooks are copied in the initializer list because the body replaces them; a copy made after
  // the install calls would keep the replacements. A further hook that is to be put back needs a
  // member, an initializer here and a line in the destructor.
  EDIT_COMMAND_SCOPE()
      : flush_(hooks::flush_edit_counts),
        reset_(hooks::reset_edit_counters),
        walk_(hooks::run_on_all_layers_with_predicate),
        count_(model_hooks::count_edited_element),
        commit_(model_hooks::commit_pending_with_undo),
        staged_(model_hooks::run_edit_on_staged),
        bucket_passes_(model_hooks::bucket_passes_filter),
        reset_filter_(model_hooks::reset_selection_filter),
        set_dcode_(model_hooks::set_filter_dcode),
        all_layers_(model_hooks::filter_all_layers),
        layer_(model_hooks::filter_layer),
        set_layer_(model_hooks::set_filter_layer),
        accepts_(model_hooks::filter_accepts),
        insertion_(model_hooks::insertion_layers),
        cursor_(model_hooks::cursor_position),
        frame_inside_(model_hooks::frame_selects_inside),
        scale_dcodes_(scale_dcodes_too()) {
    install_selection_filter();
    install_edit_engine();
    // Reads cursor_point when the hook is called, not when it is installed, so align, scale and
    // the tool clicks move the cursor by assigning to it just before they run.
    model_hooks::cursor_position = [] { return cursor_point; };
  }
  ~EDIT_COMMAND_SCOPE() {
    hooks::flush_edit_counts = flush_;
    hooks::reset_edit_counters = reset_;
    hooks::run_on_all_layers_with_predicate = walk_;
    model_hooks::count_edited_element = count_;
    model_hooks::commit_pending_with_undo = commit_;
    model_hooks::run_edit_on_staged = staged_;
    model_hooks::bucket_passes_filter = bucket_passes_;
    model_hooks::reset_selection_filter = reset_filter_;
    model_hooks::set_filter_dcode = set_dcode_;
    model_hooks::filter_all_layers = all_layers_;
    model_hooks::filter_layer = layer_;
    model_hooks::set_filter_layer = set_layer_;
    model_hooks::filter_accepts = accepts_;
    model_hooks::insertion_layers = insertion_;
    model_hooks::cursor_position = cursor_;
    // Undoes the replacement cmd_edit makes for --outside. That replacement has to come after this
    // object is built, or the saved value would be the wrong one.
    model_hooks::frame_selects_inside = frame_inside_;
    // From here on the state is set back to defaults instead of to saved values; the scale D-code
    // choice is the exception, since it was read in the constructor.
    selection_filter.restore_defaults();
    pick_state = PICK_STATE{};
    active_element.reset();
    undo_clear();
    move_delta = {};
    alignment_mode = 0;
    chord_parameters = {};
    swell_scale_settings = {};
    // The command's D-code choice is its own, not the user's kept preference.
    set_scale_dcodes_too(scale_dcodes_);
    step_repeat_defaults = {};
    arc_chamfer_mode = false;
    chamfer_radius = 0;
    recent_step_repeats.clear();
  }
  // A copy would put the hooks back a second time, at a moment when another scope may have
  // installed its own.
  EDIT_COMMAND_SCOPE(const EDIT_COMMAND_SCOPE&) = delete;
  EDIT_COMMAND_SCOPE& operator=(const EDIT_COMMAND_SCOPE&) = delete;

  // Static because the hook's lambda captures nothing and so has no object to read it from.
  static lPOINT cursor_point;

 private:
  // decltype gives each member the type its hook is declared with, so the members follow a change
  // of a hook's signature.
  decltype(hooks::flush_edit_counts) flush_;
  decltype(hooks::reset_edit_counters) reset_;
  decltype(hooks::run_on_all_layers_with_predicate) walk_;
  decltype(model_hooks::count_edited_element) count_;
  decltype(model_hooks::commit_pending_with_undo) commit_;
  decltype(model_hooks::run_edit_on_staged) staged_;
  decltype(model_hooks::bucket_passes_filter) bucket_passes_;
  decltype(model_hooks::reset_selection_filter) reset_filter_;
  decltype(model_hooks::set_filter_dcode) set_dcode_;
  decltype(model_hooks::filter_all_layers) all_layers_;
  decltype(model_hooks::filter_layer) layer_;
  decltype(model_hooks::set_filter_layer) set_layer_;
  decltype(model_hooks::filter_accepts) accepts_;
  decltype(model_hooks::insertion_layers) insertion_;
  decltype(model_hooks::cursor_position) cursor_;
  decltype(model_hooks::frame_selects_inside) frame_inside_;
  bool scale_dcodes_;
};
lPOINT EDIT_COMMAND_SCOPE::cursor_point;

// Every step-and-repeat block on a visible layer becomes selected (the selection commands pick the
// elements inside blocks, never a block itself).
void select_blocks() {
  // Deselects first, so that the selection ends up holding the blocks and nothing else.
  select_all_elements(false);
  for (int layer = 1; layer <= element_dbs[0].highest; ++layer) {
    LAYER_DATA& entry = element_dbs[0].layers[layer];
    if (!entry.has_sublayers() || !layer_is_visible(layer)) continue;
    for (SUBLAYER* s = entry.first; s; s = s->next) {
      // link is the address of the pointer that leads to the current bucket, either the sublayer's
      // first or the previous bucket's next. A bucket at the head is therefore unlinked in the
      // same way as one in the middle. After a removal link stays where it is, since *link is
      // already the following bucket.
      for (EL_BUCKET** link = &s->first; *link;) {
        EL_BUCKET* b = *link;
        if (b->type != EL_SR_BLOCK) {
          link = &b->next;
          continue;
        }
        *link = b->next;
        // The block goes to the sublayer with the same ordinal on the same layer of
        // element_dbs[1], so it keeps its level in the layer while it is selected.
        SUBLAYER* target = element_dbs[1].layers[layer].sublayer_for_ordinal(s->ordinal);
        // owner has to change together with the list, or the block would still name the sublayer
        // it has left.
        b->owner = target;
        // Each block goes in at the head, so blocks met in the order A, B, C stand as C, B, A in
        // the target.
        b->next = target->first;
        target->first = b;
      }
    }
    // Waits until the layer has been walked, because the loop above still follows s->next from a
    // sublayer it may just have emptied.
    entry.remove_empty_sublayers();
  }
  // Blocks have moved between the two databases and empty sublayers are gone, so the highest
  // layers are brought up to date once, after the whole walk.
  update_highest_layers(0x3);
}

// Selects as the selection commands do; a SPEC that does not read is refused.
void apply_selection(const std::string& spec) {
  // The full option text, so that a refusal shows what was typed, for example "--select
  // window:1,2".
  const std::string argument = "--select " + spec;
  const LAYER_SET every_layer(true);
  // Opens the filter to all layers first, so that a narrower layer choice does not limit what SPEC
  // asks for.
  selection_filter.set_all_layers(true);
  // The ", void()" makes the returned expression void whatever the call gives back, so the case is
  // dealt with and left in one statement.
  if (spec == "all") return select_passing_elements(0, every_layer, nullptr, false, true), void();
  if (spec == "none") return select_all_elements(false), void();
  if (spec == "blocks") return select_blocks();
  // Without a colon kind is the whole SPEC and value is empty. A bare "window" then fails in
  // parse_list, and an unknown word reaches the last branch, which lists the accepted forms.
  const size_t colon = spec.find(':');
  const std::string kind = spec.substr(0, colon), value = colon == std::string::npos ? "" : spec.substr(colon + 1);
  if (kind == "layers") {
    select_passing_elements(0, LAYER_SET::from_text(layer_set_argument(argument, value).c_str()), nullptr, false, true);
  } else if (kind == "window") {
    int32_t w[4];
    if (!parse_list(value, w, 4)) refuse_argument(argument, "window:X1,Y1,X2,Y2 in database units");
    lRECT frame{w[0], w[1], w[2], w[3]};
    // Lets the two corners be given in either order.
    frame.normalize();
    select_passing_elements(0, every_layer, &frame, false, true);
  } else if (kind == "dcode") {
    int32_t d = 0;
    if (!parse_whole(value, d)) refuse_argument(argument, "dcode:N");
    // The reason for a failure is left in status_line_text, which becomes the text of the refusal.
    if (!select_current_dcode(d)) refuse_argument(argument, status_line_text);
    // The D codes are switched off just for the selection below and on again right after it, so
    // the rest of the command does not work with a narrowed filter.
    selection_filter.set_all_dcodes(false);
    select_passing_elements(0, every_layer, nullptr, false, true);
    selection_filter.set_all_dcodes(true);
  } else if (kind == "pick") {
    int32_t p[2];
    if (!parse_list(value, p, 2)) refuse_argument(argument, "pick:X,Y in database units");
    select_at_point(0, {p[0], p[1]}, false);
  } else {
    refuse_argument(argument, "all, none, blocks, layers:SET, window:X1,Y1,X2,Y2, dcode:N or pick:X,Y");
  }
}

}  // namespace

// Writes into out as it reads, so on false out may hold a part of the text; run_operation refuses
// the operand then. The method is set from the word before the colon, together with the values
// that method uses.
bool parse_chord_step(const std::string& text, CHORD_PARAMETERS& out) {
  const size_t colon = text.find(':');
  if (colon == std::string::npos) return false;
  const std::string kind = text.substr(0, colon), value = text.substr(colon + 1);
  char* end = nullptr;
  if (kind == "length") {
    out.method = CHORD_BY_LENGTH;
    // A length is a whole number of units from 1 to COORD_LIMIT, so "length:0" and "length:2.5"
    // are refused.
    return parse_whole(value, out.length) && out.length >= 1 && out.length <= COORD_LIMIT;
  }
  // Read for angle and bounded alike. In "bounded:5,2000" strtod takes 5 and stops at the comma,
  // and the 2000 after it is read as the length. In "angle:5,2000" the same comma is leftover text
  // and the step is refused.
  out.angle = std::strtod(value.c_str(), &end);
  if (kind == "angle") {
    out.method = CHORD_BY_ANGLE;
    return end && *end == '\0' && valid_chord_angle(out.angle);
  }
  // An unknown word gets this method too, but the test of kind below then returns false.
  out.method = CHORD_BOUNDED_ANGLE;
  return kind == "bounded" && end && *end == ',' && valid_chord_angle(out.angle) && parse_whole(end + 1, out.length) &&
         out.length >= 1 && out.length <= COORD_LIMIT;
}

namespace {

// "FIRST-LAST" or "All" into the range of new D codes, refused with the dialogs' message.
void read_dcode_range(const std::string& text, DC_RANGE& out) {
  std::string message;
  if (!check_dcode_range_text(text, out, message)) refuse_argument(text, message);
}

// swell_selection and scale_selection are handed just the D-code range; the amount, the factors
// and the scaling point are put in swell_scale_settings first. Each operand is checked before the
// edit starts, so one that is refused leaves the job as it was.
int run_swell_or_scale(const EDIT_REQUEST& r) {
  SWELL_SCALE_SETTINGS& s = swell_scale_settings;
  if (r.op == "swell") {
    s.swell_amount = read_whole(r.op_args[0], -COORD_LIMIT, COORD_LIMIT);
    read_dcode_range(r.op_args[1], s.range);
    // The check boxes are the user's kept preferences; the command's choice is its own.
    struct SWELL_OPTIONS_SCOPE {
      // Both preferences are read when kept is declared, so that must stay above the two setters.
      // They are put back when the branch is left, after swell_selection has used the command's
      // choice.
      bool transcode_all = swell_transcode_all(), avoid_rounded = swell_avoid_rounded_corners();
      ~SWELL_OPTIONS_SCOPE() {
        set_swell_transcode_all(transcode_all);
        set_swell_avoid_rounded_corners(avoid_rounded);
      }
    } kept;
    set_swell_transcode_all(r.transcode_all);
    set_swell_avoid_rounded_corners(r.avoid_rounded_corners);
    return swell_selection(s.range.first, s.range.last) ? 0 : 1;
  }
  char* end = nullptr;
  s.factor_x = std::strtod(r.op_args[0].c_str(), &end);
  // For "2,0.5" the first strtod stops at the comma and the second reads 0.5 up to the terminator.
  // For "2,0.5x" end is left on the 'x' and the operand is refused below.
  if (end && *end == ',') s.factor_y = std::strtod(end + 1, &end);
  // The dialog's check: each factor greater than 0.
  if (!end || *end != '\0' || !valid_scale_factor(s.factor_x) || !valid_scale_factor(s.factor_y))
    refuse_argument(r.op_args[0], "FX,FY, two factors greater than 0");
  int32_t p[2];
  if (r.op_args[1] == "center") s.scale_location = 0;
  else if (r.op_args[1] == "origin") s.scale_location = 2;
  else if (parse_list(r.op_args[1], p, 2)) {
    // The point itself does not go into the settings: it is set as the cursor position, which the
    // hook of EDIT_COMMAND_SCOPE hands out.
    s.scale_location = 1;
    EDIT_COMMAND_SCOPE::cursor_point = {p[0], p[1]};
  } else refuse_argument(r.op_args[1], "center, origin or X,Y");
  // Any word but "keep" counts as a range, so a misspelt one is refused by read_dcode_range.
  set_scale_dcodes_too(r.op_args[2] != "keep");
  if (scale_dcodes_too()) read_dcode_range(r.op_args[2], s.range);
  return scale_selection(s.range.first, s.range.last) ? 0 : 1;
}

// The edit tool armed with the code and clicked at each point, all in one undo step; the tool is
// at rest afterwards. 0 when something was inserted.
int run_tool_clicks(const std::vector<std::string>& args) {
  int32_t code = 0;
  // Chamfer of Radius takes its radius after the code ("26:R").
  const size_t colon = args[0].find(':');
  // Without a colon substr takes the whole text, so "23" is read as code 23. "26:500" gives code
  // 26 here and radius 500 below.
  const bool code_read = parse_whole(std::string_view(args[0]).substr(0, colon), code);
  const bool insertion = code >= TOOL_PAD && code <= TOOL_ARC_CENTRE_CHORD;
  const bool stretch = code == TOOL_STRETCH || code == TOOL_STRETCH_ORTHOGONAL;
  const bool trace_edit = code >= TOOL_DRAG_CHAMFER && code <= TOOL_DRAG_TRACE;
  // 64 bits wide, so that a radius such as 3000000000 can still be read and gets the radius
  // question's own message, not the one for an unreadable operand.
  int64_t radius = 0;
  if (!code_read || (!insertion && !stretch && !trace_edit) ||
      (colon != std::string::npos &&
       (code != TOOL_CHAMFER_OF_RADIUS || !parse_whole(std::string_view(args[0]).substr(colon + 1), radius))))
    refuse_argument(args[0], "an insertion, stretch or trace edit code of the edit tool (26:R for a radius)");
  // The radius the Radius question takes, refused as it refuses it.
  if (colon != std::string::npos) {
    // Must come before the cast below, which would wrap a negative or very large radius into
    // another value.
    if (!check_chamfer_radius(radius)) return 1;
    chamfer_radius = static_cast<uint32_t>(radius);
  }
  // All points are read before the first click, so a bad last point is refused while the job is
  // still unchanged.
  std::vector<lPOINT> points;
  for (size_t i = 1; i < args.size(); ++i) {
    int32_t xy[2];
    read_list(args[i], xy, 2);
    points.push_back({xy[0], xy[1]});
  }
  {
    // The inner braces end the group before undo_available is asked below.
    UNDO_GROUP_SCOPE one_step;
    for (const lPOINT& p : points) {
      // click gets the code alone, so the point has to be in place as the cursor position before
      // the call.
      EDIT_COMMAND_SCOPE::cursor_point = p;
      edit_tool.click(code);
    }
  }
  // Taken before reset, which puts the tool at rest and loses the state. Idle and armed mean that
  // no operation was left halfway.
  const bool unfinished = edit_tool.state != TOOL_IDLE && edit_tool.state != TOOL_ARMED;
  edit_tool.reset();
  // Success is judged by whether an undo step exists. This relies on cmd_edit clearing the undo
  // memory after the selection and before the operation.
  if (undo_available()) return 0;
  // The points ended before the operation did anything: a drag waits for the point it drags to.
  if (unfinished)
    show_error_number_with_reason(19, str_printf("The edit tool's operation %d needs another point after %zu",
                                                 static_cast<int>(code), points.size()));
  return 1;
}

int run_step_repeat(const EDIT_REQUEST& r) {
  const std::string& op = r.op;
  if (op == "one-up" || op == "ungroup") {
    if (r.op_args[0] != "selected" && r.op_args[0] != "all") refuse_argument(r.op_args[0], "selected or all");
    // These calls take a block id; 0 stands for all the blocks and -1 for the selected ones.
    const int32_t id = r.op_args[0] == "all" ? 0 : -1;
    if (op == "ungroup") return ungroup_step_repeat(id) ? 0 : 1;
    return one_up(id), 0;
  }
  if (op == "recent") {
    // The text is added as the newest Recent entry, with the unit its distances are in, because
    // repeat_recent takes a menu id and the first id means the front of the list.
    recent_step_repeats.push_front({r.op_args[0], display_unit});
    const size_t before = recent_step_repeats.size();
    repeat_recent(ID_RECENT_STEP_REPEAT_FIRST);
    // An entry that could not be repeated is taken off the list, so a shorter list means failure.
    // before is counted after the push: with one entry it is 1, and a removal leaves 0.
    return recent_step_repeats.size() < before ? 0 : 1;
  }
  int32_t counts[2], distances[2];
  read_list(r.op_args[0], counts, 2);
  read_list(r.op_args[1], distances, 2);
  if (op == "sr-change")
    return change_step_repeat(counts[0], counts[1], distances[0], distances[1], next_sr_block_id(), -1) ? 0 : 1;
  const std::string& mode = r.op_args[2];
  // The three words stand for the radio buttons of the distance choice; -1 marks a word that is
  // none of them.
  const int radio = mode == "steps"     ? SR_DISTANCE_STEPS
                    : mode == "edges"   ? SR_DISTANCE_EDGES
                    : mode == "centres" ? SR_DISTANCE_CENTRES
                                        : -1;
  if (radio < 0) refuse_argument(mode, "steps, edges or centres");
  if (r.op_args[3] != "blocks" && r.op_args[3] != "copies") refuse_argument(r.op_args[3], "blocks or copies");
  return step_and_repeat_selection({counts[0], counts[1], distances[0], distances[1]}, radio,
                                   r.op_args[3] == "copies") >= 0
             ? 0
             : 1;
}

// Runs the operation; 0 done, 1 failed (its message shown). Operands that do not read are refused.
int run_operation(const EDIT_REQUEST& r) {
  const std::string& op = r.op;
  int32_t v[4];
  // The modules are asked in turn and each has its own answer for an OP it does not know, so the
  // three results are tested differently. For an unknown OP they must leave the job alone, since
  // the search then goes on.
  if (const int status = run_layer_edit(op, r.op_args); status != LAYER_EDIT_NOT_MINE) return status;
  if (op == "tool") return run_tool_clicks(r.op_args);
  if (const int status = run_edit_poly_operation(op, r.op_args); status >= 0) return status;
  if (const int status = run_geometry_edit(op, r.op_args); status != EDIT_OP_NOT_MINE) return status;
  if (op == "swell" || op == "scale") return run_swell_or_scale(r);
  // This command and the others tested with ">= 0" report failure by a negative number. Zero
  // counts as done.
  if (op == "compact") return compact_command() >= 0 ? 0 : 1;
  if (op == "optimize") return optimize_selection_command() >= 0 ? 0 : 1;
  if (op == "sr-new" || op == "sr-change" || op == "one-up" || op == "ungroup" || op == "recent")
    return run_step_repeat(r);
  if (op == "separate-all") return separate_all_command() ? 0 : 1;
  if (op == "combine-all") return combine_all_command() ? 0 : 1;
  if (op == "raise") return raise_to_top_command(), 0;
  if (op == "convert-negative") {
    // The operand is passed as its own label too, so a refusal names the text as typed.
    const LAYER_SET layers = LAYER_SET::from_text(layer_set_argument(r.op_args[0], r.op_args[0]).c_str());
    return convert_negative_to_positive(layers) ? 0 : 1;
  }
  if (op == "separate" || op == "combine" || op == "expose") {
    v[0] = read_whole(r.op_args[0], 1, MAX_LAYER);
    if (op == "expose") return expose_scratch_command(v[0]) ? 0 : 1;
    return (op == "separate" ? separate_layer_command(v[0]) : combine_layer_command(v[0])) >= 0 ? 0 : 1;
  }
  if (op == "quadrants") return arcs_selection_command(ID_ARCS_TO_QUADRANTS_SELECTION) >= 0 ? 0 : 1;
  if (op == "to-paths") {
    std::string message;
    return convert_selection_to_paths(message) >= 0 ? 0 : 1;
  }
  if (op == "paths-to-traces") return convert_paths_to_traces_command() >= 0 ? 0 : 1;
  // Has to be tested before the chord step, because "quadrants" has no colon and parse_chord_step
  // would refuse it.
  if (op == "convert-arcs" && r.op_args[0] == "quadrants")
    return convert_active_arcs_command(ID_CONVERT_ACTIVE_ARCS_QUADRANTS) ? 0 : 1;
  if (op == "chords" || op == "convert-arcs") {
    // The step goes straight into the shared chord_parameters; the two commands below are given a
    // command id and no step.
    if (!parse_chord_step(r.op_args[0], chord_parameters))
      refuse_argument(r.op_args[0], "angle:DEG, length:L or bounded:DEG,L");
    if (op == "chords") return arcs_selection_command(ID_ARCS_TO_CHORDS_SELECTION) >= 0 ? 0 : 1;
    return convert_active_arcs_command(ID_CONVERT_ACTIVE_ARCS_CHORDS) ? 0 : 1;
  }
  if (op == "move" || op == "copy") {
    read_list(r.op_args[0], v, 2);
    // copy_selection takes no distance, so the shift must be in move_delta before the call. The 0
    // passed is the layer argument, which replicate and transfer fill with LAYER.
    move_delta = {v[0], v[1]};
    return copy_selection(op == "move" ? COPY_MODE_MOVE : COPY_MODE_COPY, 0) >= 0 ? 0 : 1;
  }
  if (op == "replicate" || op == "transfer") {
    read_list(r.op_args[0], v, 1);
    return copy_selection(op == "replicate" ? COPY_MODE_REPLICATE : COPY_MODE_TRANSFER, v[0]) >= 0 ? 0 : 1;
  }
  if (op == "center") return copy_selection(COPY_MODE_CENTRE, 0) >= 0 ? 0 : 1;
  if (op == "align") {
    v[0] = read_whole(r.op_args[0], 0, 5);
    // The mode stays in v[0] and the point goes behind it: "align 3 500,200" leaves 3, 500 and 200
    // in v.
    read_list(r.op_args[1], v + 1, 2);
    alignment_mode = static_cast<int8_t>(v[0]);
    EDIT_COMMAND_SCOPE::cursor_point = {v[1], v[2]};
    return align_selection_to_pick() ? 0 : 1;
  }
  // stretch
  read_list(r.op_args[0], v, 2);
  // The shift is copied out here because the window's four numbers are read into the same array
  // next.
  move_delta = {v[0], v[1]};
  read_list(r.op_args[1], v, 4);
  lRECT window{v[0], v[1], v[2], v[3]};
  // The window's corners may be given in either order, as with --select window.
  window.normalize();
  return stretch_in_window(window) ? 0 : 1;
}

}  // namespace

// Runs in a fixed order: parse, open the job, prepare its layers, select, edit, undo, save, list.
// Since the undo comes before the save, --undo with --save writes the job as it is after the undo.
int cmd_edit(const ARGS& args, std::ostream& out, std::ostream& err) {
  EDIT_REQUEST request;
  if (parse_edit_arguments(args, request, out) < 0) return 0;

  STATUS_TRANSCRIPT transcript;
  // Built before the job and so destroyed after it: the job is closed while this command's hooks
  // are still installed. The transcript outlives both.
  EDIT_COMMAND_SCOPE scope;
  JOB_INPUT_SCOPE job;
  if (!job.open({request.job}, transcript, "edit", err)) return 1;
  // The layer changes wait until the job is open, because they are made on the opened job's
  // layers. They come before the selection and the edit, so that both work with the changed
  // layers.
  for (const auto& [layer, board] : request.board_numbers) layer_attrs[layer].cfg.bnum = static_cast<uint8_t>(board);
  for (const int layer : request.negative_layers) layer_attrs[layer].cfg.state |= LAYER_NEGATIVE;
  // Set after scope has saved the hook and before the selection, since a window selection asks it
  // as well.
  if (request.outside) model_hooks::frame_selects_inside = [] { return false; };
  arc_chamfer_mode = request.arc_chamfer;
  if (!request.select.empty()) apply_selection(request.select);
  // Drops what the set-up and the selection may have recorded, so that an undo step found later
  // belongs to the operation. Both run_tool_clicks and --undo depend on this.
  undo_clear();
  // Marks where the operation's messages begin, so that those from opening and selecting are not
  // printed as its answer.
  const size_t shown = transcript.size();
  int status = run_operation(request);
  const std::vector<std::string> messages = transcript.messages(shown);
  // The same messages go to out after a success and to err after a failure, so out carries no
  // error text from the operation.
  for (const std::string& text : messages) (status == 0 ? out : err) << text << "\n";
  // A failure is never silent, even one whose operation found no words for it.
  if (status != 0 && messages.empty()) err << "camtool: edit: " << request.op << " changed nothing\n";
  if (request.undo) {
    // Asked whatever the status is. After an operation that keeps no undo, such as compact, the
    // last branch prints its line and leaves the status alone.
    if (undo_available()) {
      undo_last();
      out << status_line_text << "\n";
    } else if (undo_memory.exceeded) {
      // The job changed but its undo was lost (it outgrew the undo limit): a failure, never a success.
      err << "camtool: edit: " << UNDO_LIMIT_EXCEEDED_TEXT << "\n";
      // Also keeps the save below from running, since that needs status 0.
      status = 1;
    } else {
      out << "Nothing to undo\n";
    }
  }
  // A failed command (the engine put back what it had changed) saves nothing: the file asked for
  // would otherwise look like the command's result.
  if (status == 0 && !request.save_path.empty() &&
      !save_job_file(request.save_path, -JOB_FILE_VERSION, SAVE_NETS | SAVE_KEEP_BLOCKS, LAYER_SET(true), 1)) {
    err << "camtool: edit: " << status_line_text << "\n";
    return 1;
  }
  // Reached after a failed operation too, where it lists the job as it was left. After a failed
  // save the function has already returned, so there is no listing.
  if (request.dump) out << dump_job();
  return status;
}

}  // namespace camtool
