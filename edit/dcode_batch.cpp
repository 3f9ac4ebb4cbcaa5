#include "edit/dcode_batch.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <set>
#include <utility>

#include "edit/edit_engine.h"
#include "geometry/transform.h"
#include "model/commit.h"
#include "model/custom_apertures.h"
#include "model/layers.h"
#include "model/model_hooks.h"
#include "model/selection_filter.h"
#include "model/stroke_text.h"
#include "model/text_block.h"
#include "model/transcode.h"
#include "model/undo.h"
#include "model/units.h"
#include "model/walks.h"
#include "utility/exceptions.h"
#include "utility/messages.h"
#include "utility/numbered_messages.h"
#include "utility/str_printf.h"
#include "utility/text_units.h"

DCODE_BATCH_VALUES dcode_batch_values;
void (*dcode_table_refresh_hook)(bool all_rows) = nullptr;

namespace {

void refresh_dcode_table(bool all_rows) {
  if (dcode_table_refresh_hook) dcode_table_refresh_hook(all_rows);
}

[[noreturn]] __attribute__((format(printf, 1, 2))) void refuse(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = str_vprintf(format, args);
  va_end(args);
  throw QTR_EXCEPTION(std::move(text));
}

// ---- Per-D-code operations ----

bool rotate_operation(APERTURE_SHAPE& shape, int32_t dcode, const void* arg) {
  const double degrees = *static_cast<const double*>(arg);
  XFORM_SCOPE keep;
  if (set_rotation_transform(degrees) != ROT_OTHER) return shape.rotate_quarter();
  // An angle off the quarter turns can only be drawn by primitives; a result that happens to be a
  // standard shape again is kept as one.
  if (!convert_to_custom_aperture(shape)) refuse("D%d: Cannot rotate shape", dcode);
  if (!shape.rotate_quarter()) refuse("D%d: Cannot rotate shape", dcode);
  recognize_standard_aperture(shape);
  return true;
}

struct SWELL_ARG {
  bool grow;
  int32_t amount;
};

bool swell_operation(APERTURE_SHAPE& shape, int32_t dcode, const void* arg) {
  const auto& s = *static_cast<const SWELL_ARG*>(arg);
  if (!swell_aperture(shape, s.grow, s.amount, s.amount, false))
    refuse(s.grow ? "D%d: Cannot grow shape or its primitives" : "D%d: Cannot swell shape or its primitives", dcode);
  return true;
}

bool scale_operation(APERTURE_SHAPE& shape, int32_t dcode, const void* arg) {
  if (!shape.scale(*static_cast<const double*>(arg), false)) refuse("D%d: Cannot scale shape", dcode);
  return true;
}

bool round_operation(APERTURE_SHAPE& shape, int32_t dcode, const void* arg) {
  const int result = shape.round_to_grid(*static_cast<const int32_t*>(arg));
  if (result == 0) refuse("D%d: Cannot round shape", dcode);
  return result > 0;
}

bool remove_holes_operation(APERTURE_SHAPE& shape, int32_t, const void*) { return remove_shape_holes(shape); }

bool swell_target_operation(APERTURE_SHAPE& shape, int32_t dcode, const void* arg) {
  const SWELL_ARG s{false, *static_cast<const int32_t*>(arg)};
  return swell_operation(shape, dcode, &s);
}

std::vector<int32_t> used_dcodes_of(const std::vector<int32_t>& dcodes) {
  std::vector<int32_t> out;
  for (int32_t d : dcodes) {
    const APERTURE* rec = aperture_by_dcode(d);
    if (rec && rec->used()) out.push_back(d);
  }
  return out;
}

std::string range_text(const DC_RANGE& range) {
  return range.first == range.last ? str_printf("%d", range.first) : str_printf("%d-%d", range.first, range.last);
}

// The log's counts as its summary words them, also when no report could be opened.
std::string transcode_counts_text() {
  std::string text;
  if (transcode_counts.dcodes) text = count_noun_text(transcode_counts.dcodes, "D Code", true);
  if (transcode_counts.tools) {
    if (!text.empty()) text += ", ";
    text += count_noun_text(transcode_counts.tools, "Tool", text.empty());
  }
  return (text.empty() ? std::string("Nothing") : text) + " transcoded";
}

// ---- Retargeting elements ----

uint32_t retarget_index = NO_APERTURE;
uint32_t retarget_source = NO_APERTURE;

bool bucket_of_source(const EL_BUCKET* bucket) { return bucket->aperture == retarget_source; }

int retarget_record() {
  undo_record_current(1);
  current_el_handle.aperture = retarget_index;
  return EDIT_REFILE;
}

// Restricts the walks to the elements inside (mode 1) or outside (mode 2) the job frame while it lives.
class FRAME_SIDE_SCOPE {
 public:
  explicit FRAME_SIDE_SCOPE(uint8_t frame_mode) : saved_(engine_state.inside) {
    if (frame_mode) engine_state.inside = frame_mode == 1 ? 1 : 0;
  }
  ~FRAME_SIDE_SCOPE() { engine_state.inside = saved_; }
  FRAME_SIDE_SCOPE(const FRAME_SIDE_SCOPE&) = delete;
  FRAME_SIDE_SCOPE& operator=(const FRAME_SIDE_SCOPE&) = delete;

 private:
  uint8_t saved_;
};

// Moves every element of the D code to the target aperture (with use_window only those on the frame
// side the engine asks for); the count moved, -1 when the walk failed.
int64_t retarget_dcode(int32_t source_dcode, uint32_t target_index, bool use_window = false) {
  retarget_index = target_index;
  retarget_source = dcode_index(source_dcode);
  const EDIT_VISITOR table[5] = {retarget_record, retarget_record, retarget_record, nullptr, nullptr};
  const bool walked = run_on_all_layers_with_predicate(use_window, table, bucket_of_source, source_dcode);
  retarget_index = retarget_source = NO_APERTURE;
  return walked ? static_cast<int64_t>(engine_state.processed_count) : -1;
}

// The apertures the selection transcode met: the first one, or -2 once a second one was seen.
int64_t single_source_index = -1;

void note_source_aperture(uint32_t index) {
  if (single_source_index == -1) single_source_index = index;
  else if (single_source_index != static_cast<int64_t>(index)) single_source_index = -2;
}

// A text group with an aperture keeps its place and its text: it takes the target aperture and is
// stroked again. False (left alone) for a plain group, a group without an aperture and a font that
// does not load.
bool retarget_text_group(EL_BUCKET* group) {
  TEXT_BLOCK* text = group->text_block();
  const uint32_t source = group->aperture;
  if (source >= NO_APERTURE || !text || !text_block_is_text(text) || !text->spec.load_font()) return false;
  uint32_t other = retarget_index;
  restroke_text_group(group, [group, &other] { std::swap(group->aperture, other); });
  note_source_aperture(source);
  return true;
}

// Pads, traces and arcs record by record, texts whole; polygons, routing paths, plain groups and
// (as warning 36 told) step-and-repeat blocks stay as they are.
int retarget_selected_bucket(void*) {
  EL_BUCKET* bucket = engine_state.cursor_bucket;
  const uint8_t type = bucket->type;
  if (type == EL_GROUP) {
    retarget_text_group(bucket);
    return BUCKET_SKIP;
  }
  return type == EL_PAD || type == EL_TRACE || type == EL_ARC ? BUCKET_WALK_RECORDS : BUCKET_SKIP;
}

int retarget_selected_record(void*) {
  note_source_aperture(current_el_handle.aperture);
  return retarget_record();
}

// With one source aperture an undefined target takes its shape; another shape only needs a redraw.
void adopt_source_shape(uint32_t target_index) {
  if (single_source_index < 0) return;
  const APERTURE_SHAPE& source = aperture_at(static_cast<uint32_t>(single_source_index)).shape;
  APERTURE& target = aperture_at(target_index);
  if (target.shape.type == SHAPE_UNDEFINED) target.set_shape(source);
  else if (!shapes_equal(target.shape, source, 0)) full_redraw = true;
}

int32_t find_transcode_target(int32_t& candidate, const DC_RANGE& range, const std::set<int32_t>& taken) {
  for (; candidate <= range.last; ++candidate)
    if (dcode_is_free(candidate) && !taken.count(candidate)) return candidate;
  return 0;
}

void transcode_sources(const std::vector<int32_t>& sources, const DC_RANGE& range, int32_t swell) {
  std::set<int32_t> targets;
  int32_t candidate = range.first;
  try {
    for (int32_t source : sources) {
      const int32_t target = find_transcode_target(candidate, range, targets);
      if (!target) refuse("Cannot transcode D%d", source);
      uint32_t target_index = NO_APERTURE;
      if (!check_dcode(target_index, target)) return;
      const uint8_t frame_mode = dcode_batch_values.frame_mode;
      FRAME_SIDE_SCOPE frame_side(frame_mode);
      const int64_t moved = retarget_dcode(source, target_index, frame_mode != 0);
      if (moved < 0) return;
      if (moved == 0) {
        remove_aperture_if_unused(target_index);
        continue;
      }
      APERTURE& target_record = aperture_at(target_index);
      target_record.set_shape(aperture_by_dcode(source)->shape);
      if (swell) modify_aperture_guarded(target_record, swell_target_operation, &swell);
      targets.insert(target);
      transcode_log(0, source, target);
      ++candidate;
    }
  } catch (const QTR_EXCEPTION& e) {
    show_error_number(42, e.text.c_str());
  }
}

// "10-12, 15": the D codes (in order) as ranges.
std::string dcodes_text(std::vector<int32_t> dcodes) {
  std::sort(dcodes.begin(), dcodes.end());
  std::string out;
  for (size_t i = 0; i < dcodes.size();) {
    size_t j = i;
    while (j + 1 < dcodes.size() && dcodes[j + 1] == dcodes[j] + 1) ++j;
    if (!out.empty()) out += ", ";
    out += j == i ? str_printf("%d", dcodes[i]) : str_printf("%d-%d", dcodes[i], dcodes[j]);
    i = j + 1;
  }
  return out;
}

struct LAYERS_OF_DCODES {
  std::set<uint32_t> apertures;
  LAYER_SET layers;
};

bool note_bucket_layer(EL_BUCKET* bucket, void* arg) {
  auto& s = *static_cast<LAYERS_OF_DCODES*>(arg);
  const uint8_t type = bucket->type;
  if ((type == EL_PAD || type == EL_TRACE || type == EL_ARC || type == EL_GROUP) && s.apertures.count(bucket->aperture))
    s.layers.set(bucket->layer(), true);
  return true;
}

}  // namespace

std::string show_dcode_layers(const std::vector<int32_t>& selected) {
  LAYERS_OF_DCODES s;
  for (int32_t d : selected)
    if (const uint32_t index = dcode_index(d); index != NO_APERTURE) s.apertures.insert(index);
  visit_both_databases(false, true, note_bucket_layer, &s);
  const std::string used = !s.layers.any() ? "NOT used in the loaded data" : layer_set_text(s.layers, true);
  const std::string text = "D " + dcodes_text(selected) + ":\n" + used;
  show_message("%s", text.c_str());
  return text;
}

bool dcode_is_free(int32_t dcode) {
  const APERTURE* rec = aperture_by_dcode(dcode);
  return !rec || !rec->used();
}

bool modify_aperture_guarded(APERTURE& record, DCODE_OPERATION operation, const void* arg) {
  APERTURE_SHAPE copy;
  copy.assign(record.shape, true, record.dcode);
  if (!operation(copy, record.dcode, arg)) return false;
  record.set_shape(copy);
  return true;
}

int apply_to_dcodes(DCODE_OPERATION operation, const void* arg, const std::vector<int32_t>& dcodes) {
  int count = 0;
  try {
    for (int32_t d : dcodes) {
      APERTURE* rec = aperture_by_dcode(d);
      if (rec && modify_aperture_guarded(*rec, operation, arg)) ++count;
    }
  } catch (const QTR_EXCEPTION& e) {
    show_error_number(42, e.text.c_str());
  }
  return count;
}

bool remove_shape_holes(APERTURE_SHAPE& shape) {
  if (!(shape.flags() & SF_HOLE) || shape.inner_size() == 0) return false;
  shape.second_size = 0;
  shape.simplify();
  return true;
}

int modify_selected_dcodes(int op, const std::vector<int32_t>& selected, double rotation_degrees) {
  clear_all_aperture_flags();
  if (op == DCODE_OP_TRANSCODE)
    return transcode_to_range(selected, dcode_batch_values.transcode_range, dcode_batch_values.swell_amount);
  if (op == DCODE_OP_ROUND_FINE) return round_selected(selected, 1000);
  if (op == DCODE_OP_ROUND_COARSE) return round_selected(selected, job_metric ? 10000 : 100);

  const char* verb = "changed";
  int count = 0;
  switch (op) {
    case DCODE_OP_ROTATE:
      verb = "rotated";
      count = apply_to_dcodes(rotate_operation, &rotation_degrees, selected);
      break;
    case DCODE_OP_SWELL:
    case DCODE_OP_GROW: {
      if (dcode_batch_values.swell_amount == 0) {
        show_error_number(19);
        return -1;
      }
      verb = "swelled";
      const SWELL_ARG arg{op == DCODE_OP_GROW, dcode_batch_values.swell_amount};
      count = apply_to_dcodes(swell_operation, &arg, selected);
      break;
    }
    case DCODE_OP_SCALE_DIM:
    case DCODE_OP_SCALE_AREA: {
      if (dcode_batch_values.scale_factor == 1.0) {
        show_error_number(19);
        return -1;
      }
      verb = "scaled";
      const double factor =
          op == DCODE_OP_SCALE_AREA ? std::sqrt(dcode_batch_values.scale_factor) : dcode_batch_values.scale_factor;
      count = apply_to_dcodes(scale_operation, &factor, selected);
      break;
    }
    case DCODE_OP_REMOVE_HOLES: count = apply_to_dcodes(remove_holes_operation, nullptr, selected); break;
    default: return -1;
  }
  show_message("%s", count_found_text(count, "D Code", verb).c_str());
  if (count) {
    refresh_dcode_table(false);
    full_redraw = true;
  }
  return count;
}

int round_selected(const std::vector<int32_t>& selected, int32_t grid) {
  const int count = apply_to_dcodes(round_operation, &grid, selected);
  if (count) {
    refresh_dcode_table(false);
    full_redraw = true;
    model_hooks::set_job_modified();
  }
  show_message("%s", count_found_text(count, "D Code", "rounded").c_str());
  return count;
}

int transcode_to_range(const std::vector<int32_t>& selected, const DC_RANGE& range, int32_t swell) {
  const std::vector<int32_t> sources = used_dcodes_of(selected);
  if (sources.empty()) {
    show_message("%s", "There is nothing to transcode");
    return -1;
  }
  // Every source needs its own free target before anything moves.
  int needed = static_cast<int>(sources.size());
  for (int32_t d = range.first; d <= range.last && needed > 0; ++d)
    if (dcode_is_free(d)) --needed;
  if (needed > 0) {
    show_error_number(41, range_text(range).c_str(), static_cast<int>(sources.size()));
    return -1;
  }

  transcode_begin("F5 Modify");
  {
    EDIT_SCOPE scope;
    transcode_sources(sources, range, swell);
    // What moved before a failure stays moved.
    commit_new_elements_quiet(true, false);
  }
  const std::string counts_text = transcode_counts_text();
  std::string message;
  const int count = transcode_summary(true, message);
  show_message("%s", message.empty() ? counts_text.c_str() : message.c_str());
  refresh_dcode_table(true);
  full_redraw = true;
  return count;
}

bool move_elements_to_aperture(uint32_t from_index, uint32_t to_index) {
  const int32_t from_dcode = aperture_at(from_index).dcode;
  transcode_log(0, from_dcode, aperture_at(to_index).dcode);
  if (retarget_dcode(from_dcode, to_index) < 0) return false;
  commit_new_elements_quiet(true, false);
  return true;
}

int merge_similar_shapes(int32_t tolerance, uint8_t kinds) {
  show_working();
  clear_all_aperture_flags();
  transcode_begin("Unique shapes");
  int merged = 0;
  bool failed = false;
  {
    EDIT_SCOPE scope;
    // Every element of a duplicate moves, whatever the filter admits ("Only" the current layer, which
    // the window starts with, a net): the walks cover every visible layer with the filter open.
    SELECTION_FILTER_OPEN_SCOPE open_filter;
    set_shown_layer_range();
    // Records in D-code order; the table does not change shape while elements move.
    std::vector<APERTURE*> order;
    for (DCODE_ITER it; it.next();) order.push_back(it.record);
    // A duplicate whose elements could not all move (a hidden layer keeps some) stays in the scan and
    // is met again: each D code counts once.
    std::vector<bool> counted(order.size(), false);
    const auto count_once = [&](size_t k) {
      if (!counted[k]) counted[k] = true, ++merged;
    };
    for (size_t i = 0; i < order.size() && !failed; ++i) {
      APERTURE& a = *order[i];
      if (a.shape.type == SHAPE_BLANKED) continue;
      const bool is_tool = a.shape.type == SHAPE_NC_TOOL;
      if (!(kinds & (is_tool ? 2 : 1))) continue;
      APERTURE_SHAPE reference(a.shape);
      if (is_tool) {
        // Tools compare by size and type, not by their number.
        reference.set_explicit_tool_type(reference.effective_tool_type());
        reference.second_size = 0;
      }
      const EXTENT extent = reference.extent(true);
      const int32_t size = std::max(extent.w, extent.h);
      const double relative = size ? tolerance * 100.0 / size : 0.0;
      for (size_t j = i + 1; j < order.size() && !(a.flags & APF_MERGED_AWAY); ++j) {
        APERTURE& b = *order[j];
        if (b.flags & APF_MERGED_AWAY) continue;
        if (!shapes_equal(reference, b.shape, relative)) continue;
        if (!a.used()) {
          count_once(i);
          a.flags |= APF_MERGED_AWAY;
          break;
        }
        count_once(j);
        if (b.used() && !move_elements_to_aperture(b.index(), a.index())) {
          failed = true;
          break;
        }
        if (!b.used()) b.flags |= APF_MERGED_AWAY;
      }
    }
  }
  // Removed apertures would leave undo steps pointing at nothing.
  undo_clear();
  remove_apertures_by_flags(APF_MERGED_AWAY, APF_MERGED_AWAY);
  refresh_dcode_table(true);
  std::string ignored;
  transcode_summary(true, ignored);
  show_count_status(merged, "D Code", "merged");
  full_redraw = true;
  return failed ? -1 : merged;
}

void blank_dcodes_lists(std::vector<int32_t>& visible, std::vector<int32_t>& blanked) {
  visible.clear();
  blanked.clear();
  for (DCODE_ITER it; it.next();)
    if (it.record->used()) (it.record->shape.type == SHAPE_BLANKED ? blanked : visible).push_back(it.record->dcode);
}

int blank_dcodes(const std::vector<int32_t>& visible, const std::vector<int32_t>& blanked) {
  int changed = 0;
  const auto set_blanked = [&changed](int32_t dcode, bool blank) {
    APERTURE* rec = aperture_by_dcode(dcode);
    if (!rec || (rec->shape.type == SHAPE_BLANKED) == blank) return;
    rec->shape.toggle_blank();
    ++changed;
  };
  for (int32_t d : visible) set_blanked(d, false);
  for (int32_t d : blanked) set_blanked(d, true);
  show_message("%d D Codes changed", changed);
  if (changed) {
    full_redraw = true;
    refresh_dcode_table(true);
  }
  return changed;
}

int transcode_selection(int32_t target_dcode) {
  uint32_t target_index = NO_APERTURE;
  if (!check_dcode(target_index, target_dcode)) return -1;
  // A missing target is defined before anything is asked (by the dialog, or just above), so even a
  // transcode refused at the step-and-repeat question, or one that finds nothing to change, has added
  // a D code to the table, and a save must not pass over it. An unmapped unused target cannot be told
  // from one the job already had, and taking it away could strand an undo step: it is kept, and the
  // job marked changed.
  const APERTURE& target = aperture_at(target_index);
  const bool target_may_be_new = !target.used() && target.shape.type == SHAPE_UNDEFINED;
  if (!confirm_ignore_step_repeat()) {
    if (target_may_be_new) model_hooks::set_job_modified();
    return -1;
  }
  int changed = 0;
  {
    EDIT_SCOPE scope;
    single_source_index = -1;
    retarget_index = target_index;
    const bool walked = run_on_selection(retarget_selected_bucket, retarget_selected_record, nullptr);
    retarget_index = NO_APERTURE;
    if (walked) {
      changed = static_cast<int>(engine_state.processed_count);
      adopt_source_shape(target_index);
      commit_new_elements_quiet(true, false);
    }
    single_source_index = -1;
  }
  const std::string verb = str_printf("transcoded to D%d", target_dcode);
  show_count_status(changed, "element", verb.c_str());
  if (changed) model_hooks::job_changed(false, true);
  else if (target_may_be_new) model_hooks::set_job_modified();
  return changed;
}
