#include "analysis/netlist_commands.h"

#include <algorithm>
#include <bitset>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "analysis/automation.h"
#include "analysis/net_compare.h"
#include "analysis/netlist_extraction.h"
#include "analysis/trellick_library.h"
#include "edit/layer_contents.h"
#include "model/commit.h"
#include "model/dcode_table.h"
#include "model/element_db.h"
#include "model/job_file.h"
#include "model/job_load_save.h"
#include "model/layer_types.h"
#include "model/layers.h"
#include "model/model_hooks.h"
#include "model/nc_tools.h"
#include "model/nets.h"
#include "model/routing_path.h"
#include "netlist_engine/options.h"
#include "platform/cancel_port.h"
#include "utility/busy_scope.h"
#include "utility/exceptions.h"
#include "utility/layer_set.h"
#include "utility/messages.h"
#include "utility/numbered_messages.h"
#include "utility/process_state.h"
#include "utility/str_printf.h"
#include "utility/text_units.h"

namespace {

enum : int {
  STATUS_OK = 0,
  STATUS_NOT_WRITTEN = 1,
  STATUS_NOT_IMPORTED = 2,
  STATUS_ERROR_SHOWN = 5,
  STATUS_IMPOSSIBLE = 8,
};

bool is_mask_type(int type) { return type == LAYER_TYPE_MSU || type == LAYER_TYPE_MSL; }

// The engine keeps no board layer of a paste layer: its flashes sit on the outer copper of their side.
bool is_paste_type(int type) { return type == LAYER_TYPE_SPU || type == LAYER_TYPE_SPL; }

// Layers that never lend their board number to a board layer of the run.
bool numbered_apart(int type) { return is_mask_type(type) || is_paste_type(type); }

// The other types the engine reads: vias join board layers, silkscreens and paste layers add their
// records. Hiding them would cost nets and test records that the engine would otherwise give.
bool is_engine_auxiliary_type(int type) {
  switch (type) {
    case LAYER_TYPE_VIA:
    case LAYER_TYPE_VID:
    case LAYER_TYPE_BLI:
    case LAYER_TYPE_BUR:
    case LAYER_TYPE_SKU:
    case LAYER_TYPE_SKL:
    case LAYER_TYPE_SPU:
    case LAYER_TYPE_SPL: return true;
    default: return false;
  }
}

// Visibility and board numbers of every layer, put back when the command ends.
class LAYER_CFG_SNAPSHOT {
 public:
  LAYER_CFG_SNAPSHOT() : saved_(std::make_unique<LAYER_CFG[]>(255)) { save_layer_cfgs(saved_.get()); }
  ~LAYER_CFG_SNAPSHOT() { restore_layer_cfgs(saved_.get()); }
  LAYER_CFG_SNAPSHOT(const LAYER_CFG_SNAPSHOT&) = delete;
  LAYER_CFG_SNAPSHOT& operator=(const LAYER_CFG_SNAPSHOT&) = delete;

 private:
  std::unique_ptr<LAYER_CFG[]> saved_;
};

// The reference a comparison with errors leaves in the job for review: its layers with the names
// and types the import gave them. Filled by NetCompare when it leaves the layers; it stands while
// those layers keep their names and types. A new job ends it, and so does an import into its layers;
// an import elsewhere (a job merged above it) does not. Its layers are the reference's, never the
// design's own.
struct LEFT_REFERENCE {
  int first = 0, last = 0;
  std::vector<std::pair<std::string, uint8_t>> layers;  // name and type, from first on
};
LEFT_REFERENCE left_reference;

void forget_left_reference() { left_reference = {}; }

void leave_reference(int first, int last) {
  left_reference = {first, last, {}};
  for (int layer = first; layer <= last; ++layer)
    left_reference.layers.emplace_back(layer_attrs[layer].name, layer_attrs[layer].cfg.type);
}

const bool left_reference_registered = register_process_state(
    "netlist comparison reference", [] { return left_reference.first == 0 && left_reference.layers.empty(); },
    forget_left_reference);
const bool left_reference_cleared_with_job = (register_clear_callback(forget_left_reference), true);

bool left_reference_stands() {
  if (left_reference.first < 1) return false;
  for (size_t i = 0; i < left_reference.layers.size(); ++i) {
    const LAYER_ATTR& attr = layer_attrs[left_reference.first + static_cast<int>(i)];
    if (attr.name != left_reference.layers[i].first || attr.cfg.type != left_reference.layers[i].second) return false;
  }
  return true;
}

// A job saved with a reference left in it keeps only where the reference begins (the job-import
// record, read back from the file without a title): from there up the layers are the reference's, as
// the comparison itself takes them. A comparison imports its reference one empty layer above the
// design; a job merged straight above the design's layers is the design's own.
bool in_saved_reference(int layer) {
  const int first = last_job_import.first_layer;
  return left_reference.first == 0 && last_job_import.title.empty() && first > 2 && layer >= first &&
         !layer_has_elements(first - 1);
}

bool in_left_reference(int layer) {
  if (in_saved_reference(layer)) return true;
  return layer >= left_reference.first && layer <= left_reference.last && left_reference_stands();
}

// A layer takes part in an extraction when it is visible, holds elements, is of a netlist, mask or
// other type the engine reads, and is not the reference a comparison left.
bool takes_part(int layer) {
  const int type = layer_attrs[layer].cfg.type;
  return layer_visible_with_elements(layer) &&
         (is_netlist_layer(layer) || is_mask_type(type) || is_engine_auxiliary_type(type)) && !in_left_reference(layer);
}

bool is_copper_type(int layer) { return is_outer_signal_layer(layer) || is_plane_layer(layer); }

// Copper, drill and via layers: their elements are the nets.
bool joins_nets(int layer) { return is_netlist_layer(layer) || is_drill_layer(layer); }

// Exactly the layers that take part visible; the mask layers become board layers of their own above
// the highest board layer of the set, in layer order, and so does a paste layer on the number of a
// copper or silkscreen layer, whose data the board layer would take in. Empty layers carry default
// board numbers up to 255 and count for nothing; such a number never wraps onto another layer's,
// where the engine would let a mask stand in for that copper and leave its elements without nets.
void prepare_extraction_layers() {
  const LAYER_SET set(takes_part);
  std::bitset<MAX_LAYER + 1> taken, composed;
  int highest = 0;
  for (int layer = 1; layer <= MAX_LAYER; ++layer) {
    set_layer_state_bits(layer, set.contains(layer), LAYER_VISIBLE);
    if (!set.contains(layer)) continue;
    const LAYER_CFG& cfg = layer_attrs[layer].cfg;
    highest = std::max<int>(highest, cfg.bnum);
    if (numbered_apart(cfg.type)) continue;
    taken.set(cfg.bnum);
    if (is_copper_type(layer) || is_silk_layer(layer)) composed.set(cfg.bnum);
  }
  std::vector<int> renumbered;
  for (int layer = set.first; set.next(layer);) {
    if (layer < 1) continue;
    const LAYER_CFG& cfg = layer_attrs[layer].cfg;
    if (is_mask_type(cfg.type) || (is_paste_type(cfg.type) && composed.test(cfg.bnum))) renumbered.push_back(layer);
    else if (is_paste_type(cfg.type)) taken.set(cfg.bnum);
  }
  int number = highest;
  for (int layer : renumbered) {
    // Fewer layers than numbers: a free one is always found.
    do number = number % MAX_LAYER + 1;
    while (taken.test(static_cast<size_t>(number)));
    taken.set(static_cast<size_t>(number));
    layer_attrs[layer].cfg.bnum = static_cast<uint8_t>(number);
  }
}

// Every visible layer of a board number is composed into that board layer's copper, so a silkscreen
// on a copper layer's number would join the nets its data touches (mask and paste layers have numbers
// of their own by now). False when one does (the first pair is named).
bool check_shared_board_numbers() {
  for (int layer = 1; layer <= MAX_LAYER; ++layer) {
    if (!layer_visible_with_elements(layer) || is_copper_type(layer) || is_drill_layer(layer) ||
        is_pad_or_through_layer(layer))
      continue;
    const uint8_t number = layer_attrs[layer].cfg.bnum;
    if (number == 0) continue;
    for (int copper = 1; copper <= MAX_LAYER; ++copper) {
      if (!layer_visible_with_elements(copper) || !is_copper_type(copper) || layer_attrs[copper].cfg.bnum != number)
        continue;
      show_error_number(197, layer, LayerTypeName(layer_attrs[layer].cfg.type).c_str(), static_cast<int>(number),
                        copper, LayerTypeName(layer_attrs[copper].cfg.type).c_str());
      return false;
    }
  }
  return true;
}

// With the board layers combined the engine stacks the copper by board number and takes the lowest
// board layer for the top side and the highest for the bottom: the newest layer (the highest layer
// number) of each must be of type CPU and CPL. A stack it would refuse is refused here, by number and
// in the engine's words, before the run. Options the engine would reject are left for it to tell.
bool check_outer_copper_types(const std::string& macro) {
  TLK_PARAM_BLOCK block{};
  std::string base;
  if (!macro.empty() &&
      (!parse_macro_string(macro.c_str(), block, UNIT_LIMITS::for_units(job_metric ? 1 : 0), base).accepted ||
       (block.options & TLK_OPT_INDIVIDUAL_LAYERS)))
    return true;
  int lowest = -1, highest = -1, lowest_type = 0, highest_type = 0;
  for (int layer = 1; layer <= MAX_LAYER; ++layer) {
    if (!layer_visible_with_elements(layer) || !is_copper_type(layer)) continue;
    const int number = layer_attrs[layer].cfg.bnum, type = layer_attrs[layer].cfg.type;
    // Layers come in ascending order: the last one of a board number is its newest.
    if (lowest < 0 || number <= lowest) {
      lowest = number;
      lowest_type = type;
    }
    if (number >= highest) {
      highest = number;
      highest_type = type;
    }
  }
  if (lowest < 0) return true;
  if (lowest_type != LAYER_TYPE_CPU) {
    show_error_number(
        42,
        str_printf("The lowest numbered conductive board layer\n(board layer number %d)\nis NOT of type CPU.", lowest)
            .c_str());
    return false;
  }
  if (highest != lowest && highest_type != LAYER_TYPE_CPL) {
    show_error_number(
        42,
        str_printf("The highest numbered conductive board layer\n(board layer number %d)\nis NOT of type CPL.", highest)
            .c_str());
    return false;
  }
  return true;
}

// The engine's run; false after a failure it or the driver showed.
bool run_extraction(const TRELLICK_API& api, const NETLIST_EXTRACTION& request, const uint8_t* job_board_numbers,
                    const platform::CANCEL_WATCH& cancel, std::string& engine_message) {
  return run_reporting_failures([&] {
    NETLIST_EXTRACTOR extractor(api, 0);
    extractor.set_job_board_numbers(job_board_numbers);
    if (!request.title.empty()) extractor.set_title(request.title);
    if (!request.macro.empty()) extractor.set_macro(request.macro);
    const bool ok = request.export_files ? extractor.extract_and_export(true) == TLK_OK
                                         : extractor.extract(true, request.mask_midpoints);
    // The nets are set, but shorts between planes make them suspect: the caller must tell the user.
    engine_message = extractor.message_out();
    // A cancel the engine took itself ends its run with a result code and no word: told here (one
    // taken on this side comes as the exception, told where it is caught).
    if (!ok && cancel.seen) show_aborted_once();
    return ok;
  });
}

void list_midpoints(NETLIST_COMMAND_RESULT& result, std::string (*point_text)(int32_t x, int32_t y)) {
  for (int layer = 1; layer <= MAX_LAYER; ++layer) {
    const int type = layer_attrs[layer].cfg.type;
    if (type != LAYER_TYPE_CPU && type != LAYER_TYPE_CPL) continue;
    for (int db = UNSELECTED_DATABASE; db <= SELECTED_DATABASE; ++db)
      for (SUBLAYER* s = element_dbs[db].layers[layer].first; s; s = s->next)
        for (EL_BUCKET* b = s->first; b; b = b->next) {
          if (b->type != EL_PAD) continue;
          for (EL_REC* r = b->first; r; r = r->next) {
            const auto* pad = static_cast<const PAD_REC*>(r);
            if (net_of_word(pad->net) != NET_NONE && (pad->net & NET_FLAG_END_POINT))
              result.lines.push_back(str_printf("%d, %s\n", layer, point_text(pad->x, pad->y).c_str()));
          }
        }
  }
}

int highest_layer() {
  return std::max(element_dbs[UNSELECTED_DATABASE].highest, element_dbs[SELECTED_DATABASE].highest);
}

// Whether the layers from earlier_first hold a copy of the reference just imported into first..last
// that an earlier comparison left in the job: layer for layer the same names and types, some
// elements, an empty layer below it as the comparison leaves one, and nothing of the job's own
// between that copy and the new one.
bool holds_earlier_copy(int earlier_first, int first, int last) {
  const int count = last - first + 1;
  if (earlier_first <= 2 || earlier_first + count >= first || layer_has_elements(earlier_first - 1)) return false;
  bool any_elements = false;
  for (int i = 0; i < count; ++i) {
    const LAYER_ATTR& earlier = layer_attrs[earlier_first + i];
    const LAYER_ATTR& now = layer_attrs[first + i];
    if (earlier.name != now.name || earlier.cfg.type != now.cfg.type) return false;
    any_elements = any_elements || layer_has_elements(earlier_first + i);
  }
  for (int layer = earlier_first + count; layer < first; ++layer)
    if (layer_has_elements(layer)) return false;
  return any_elements;
}

}  // namespace

void remove_net_information() {
  clear_net_numbers(LAYER_SET([](int layer) { return layer_has_elements(layer); }));
}

NETLIST_COMMAND_RESULT extract_netlist_command(const TRELLICK_API& api, const NETLIST_EXTRACTION& request) {
  NETLIST_COMMAND_RESULT result;
  BUSY_SCOPE busy(2);
  struct DRILL_LAYER_RESET {
    ~DRILL_LAYER_RESET() { netlist_drill_layer = 0; }
  } drill_layer_reset;
  // The drill layers checked are those of the layers that take part, and no others.
  if (!check_single_drill_layer(LAYER_SET(takes_part))) {
    result.status = STATUS_ERROR_SHOWN;
    return result;
  }
  LAYER_CFG_SNAPSHOT snapshot;
  // The run numbers mask and paste layers apart; its reports name the numbers the job gave them.
  uint8_t job_board_numbers[MAX_LAYER + 1] = {};
  for (int layer = 1; layer <= MAX_LAYER; ++layer) job_board_numbers[layer] = layer_attrs[layer].cfg.bnum;
  prepare_extraction_layers();
  if (!check_shared_board_numbers() || !check_outer_copper_types(request.macro)) {
    result.status = STATUS_ERROR_SHOWN;
    return result;
  }
  // The engine reads the layers' own lists: what lies in blocks on copper or drill layers is left out.
  warn_of_elements_in_blocks(LAYER_SET([](int layer) { return takes_part(layer) && joins_nets(layer); }));
  platform::CANCEL_WATCH cancel;
  const bool extracted = run_extraction(api, request, job_board_numbers, cancel, result.engine_message);
  // The run rewrites net words even when it fails part way.
  model_hooks::set_job_modified();
  if (!extracted) {
    result.status = STATUS_ERROR_SHOWN;
    // A cancel was told as "Aborted" where it was taken; the engine's cancel result is silent.
    if (!cancel.seen) result.error = request.export_files ? "Netlist export failed" : "Netlist extraction failed";
    return result;
  }
  if (!request.save_path.empty() && !save_job_file(request.save_path, JOB_FILE_VERSION, SAVE_NETS | SAVE_KEEP_BLOCKS,
                                                   LAYER_SET([](int layer) { return is_netlist_layer(layer); }), 1)) {
    result.status = STATUS_NOT_WRITTEN;
    return result;
  }
  if (request.mask_midpoints && request.point_text) list_midpoints(result, request.point_text);
  return result;
}

NETLIST_COMMAND_RESULT net_compare_command(const std::string& reference_path) {
  NETLIST_COMMAND_RESULT result;
  // An earlier comparison's reference: the one left in this session, else where the last job import
  // began, as a job saved with a reference keeps it.
  const bool left_stands = left_reference_stands();
  const int earlier_first = left_stands ? left_reference.first : last_job_import.first_layer;
  int first = highest_layer() + 2;
  if (first > MAX_LAYER || !import_job_file(reference_path, first, 0, 0, false, false)) {
    result.status = STATUS_NOT_IMPORTED;
    return result;
  }
  int last = std::max(first, highest_layer());
  if (holds_earlier_copy(earlier_first, first, last)) {
    // The reference an earlier comparison left for review is no part of the job's own nets: the
    // new copy takes its place, so that comparing again gives what the first comparison gave.
    const int count = last - first + 1;
    delete_layers_contents(LAYER_SET::from_range({earlier_first, earlier_first + count - 1}), false);
    delete_layers_contents(LAYER_SET::from_range({first, last}), false);
    first = earlier_first;
    if (!import_job_file(reference_path, first, 0, 0, false, false)) {
      result.status = STATUS_NOT_IMPORTED;
      return result;
    }
    last = std::max(first, highest_layer());
  } else if (left_stands) {
    // The reference left for review is no part of the job's nets: with the job's own layers above it
    // the new copy cannot take its place, so it goes, and the new one is compared where it is.
    delete_layers_contents(LAYER_SET::from_range({left_reference.first, left_reference.last}), false);
  }
  const LAYER_SET ref = LAYER_SET::from_range({first, last});
  NETCMP_RESULT outcome;
  compare_netlists(outcome, board_number_set(ref));
  if (outcome.nut_nets < 0) {
    result.status = STATUS_IMPOSSIBLE;
    return result;
  }
  if (!netcmp_errors) {
    result.lines.push_back("0 errors");
    delete_layers_contents(ref, false);
    forget_left_reference();
    return result;
  }
  leave_reference(first, last);
  const std::unique_ptr<NETCMP_ERRORS> errors = std::move(netcmp_errors);
  std::string ref_text;
  result.lines.push_back(str_printf("%d errors", static_cast<int>(errors->errors.size())));
  result.lines.push_back("REF: " + ref.text(ref_text));
  for (size_t i = 0; i < errors->errors.size(); ++i) {
    const ERROR_DESC& error = errors->errors[i];
    if (error.kind == NCMP_NO_MATCH) {
      // Nothing to compare is no clean match: the command fails with the reason.
      std::string text = NETS_NOT_MATCHED_TEXT;
      std::replace(text.begin(), text.end(), '\n', ' ');
      result.lines.push_back(text);
      result.status = STATUS_IMPOSSIBLE;
      continue;
    }
    std::string line = str_printf("%d, %s", static_cast<int>(i), error.kind == NCMP_SHORT ? "Short" : "Open");
    for (int32_t net : error.nets) line += str_printf(", %d", net_of_word(net));
    result.lines.push_back(line);
  }
  return result;
}

namespace {

std::string result_point_text(int32_t x, int32_t y) { return format_result_point(lPOINT{x, y}); }

// The texts of the result, the failure text as the command's error, the status as its end.
void finish_command(const NETLIST_COMMAND_RESULT& result, const char* separator) {
  for (size_t i = 0; i < result.lines.size(); ++i) add_result("%s%s", i == 0 ? "" : separator, result.lines[i].c_str());
  if (!result.error.empty()) throw QTR_EXCEPTION(result.error);
  if (result.status != STATUS_OK) throw QUOTE_EXCEPTION{result.status};
}

}  // namespace

void ExtractNetlist() {
  NETLIST_EXTRACTION request;
  request.mask_midpoints = next_bool();
  if (more_args()) request.save_path = next_path();
  request.point_text = result_point_text;
  std::string error;
  const std::unique_ptr<TRELLICK_LIBRARY> library = TRELLICK_LIBRARY::open(trellick_library_path(), error);
  if (!library) throw QTR_EXCEPTION(error);
  const NETLIST_COMMAND_RESULT result = extract_netlist_command(library->api(), request);
  if (!result.engine_message.empty()) show_message("%s", result.engine_message.c_str());
  finish_command(result, "");
}

void NetCompare() { finish_command(net_compare_command(next_path()), "; "); }

void RemoveNetInformation() { remove_net_information(); }
