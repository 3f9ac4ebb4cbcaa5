#include "analysis/job_commands.h"

#include <string>

#include "analysis/analysis_support.h"
#include "analysis/automation.h"
#include "analysis/window_commands.h"
#include "edit/layer_alignment.h"
#include "edit/layer_contents.h"
#include "edit/layer_operations.h"
#include "formats/geometry_file.h"
#include "model/commit.h"
#include "model/element_db.h"
#include "model/job_file.h"
#include "model/job_load_save.h"
#include "model/layers.h"
#include "model/model_hooks.h"
#include "model/nc_tools.h"
#include "model/units.h"
#include "utility/exceptions.h"
#include "utility/layer_set.h"
#include "utility/layer_type_names.h"
#include "utility/messages.h"
#include "utility/numbered_messages.h"
#include "utility/str_printf.h"
#include "utility/text_units.h"
#include "view/bmp_print.h"
#include "view/overlays.h"

namespace {

// A type name of the layer type table; an unknown name is a bad argument.
uint8_t next_layer_type() {
  const int code = LayerTypeFromName(next_arg().c_str());
  if (code < 0) throw_bad_arguments();
  return static_cast<uint8_t>(code);
}

// The next field as it stands, which may be empty (an empty layer name keeps the name).
std::string next_field_or_empty() {
  std::string field;
  quote->args.next(field);
  return field;
}

bool layer_is_visible(int layer) { return layer_attrs[layer].cfg.state & LAYER_VISIBLE; }

// After layer attributes changed: redraw, and the layer bars and lists follow.
void layers_changed_redraw() {
  full_redraw = true;
  if (model_hooks::sync_layer_controls) model_hooks::sync_layer_controls(false);
  if (model_hooks::redraw_if_needed) model_hooks::redraw_if_needed();
}

// Sets or clears the state bit on every layer of the set; the number of layers that changed.
int set_layers_state_bit(const LAYER_SET& layers, uint8_t bit, bool on) {
  int changed = 0;
  layers.for_each_layer([&](int layer) {
    if (layer < 1 || layer > MAX_LAYER) return;
    if (((layer_attrs[layer].cfg.state & bit) != 0) == on) return;
    set_layer_state_bits(layer, on, bit);
    ++changed;
  });
  if (changed) layers_changed_redraw();
  return changed;
}

// The flag commands: a bool, then the layers; the polygon cache goes stale when a layer changed.
void set_layers_flag_command(uint8_t bit) {
  const bool on = next_bool();
  const LAYER_SET layers = next_layer_set(false, false);
  if (set_layers_state_bit(layers, bit, on)) layer_poly_cache_invalid = true;
}

}  // namespace

bool job_file_write_in_progress() { return job_file.out != nullptr; }

void LoadBinFile() {
  layer_poly_cache_invalid = true;
  const std::string path = next_path();
  if (!more_args()) {
    // The current job goes only once the file is known to be a job file. Each refusal has shown its
    // numbered message (the probe reports a file it cannot open, the load what stopped it).
    const int probe = probe_job_file(path);
    if (probe == 2) show_error_number(61, path.c_str());
    if (probe != 0) throw QUOTE_EXCEPTION{QUOTE_ERROR};
    clear_database(true, false);
    if (!load_job_file(path, false)) {
      // The commands after it must not measure half a board.
      clear_database(true, false);
      throw QUOTE_EXCEPTION{QUOTE_ERROR};
    }
    return;
  }
  const int board = next_layer_or_all();
  int layer = board;
  std::string name;
  int type = -1;
  if (more_args()) layer = next_layer_or_all();
  if (more_args()) name = next_field_or_empty();
  if (more_args()) type = next_layer_type();
  // All merges the file's layers where they are.
  if (!import_job_file(path, layer == 0 ? 1 : layer, 0, 0, false, false)) throw QUOTE_EXCEPTION{QUOTE_NOT_IMPORTED};
  if (layer == 0) return;
  layer_attrs[layer].cfg.bnum = static_cast<uint8_t>(board);
  if (!name.empty()) layer_attrs[layer].set_name(name.c_str());
  if (type >= 0) layer_attrs[layer].cfg.type = static_cast<uint8_t>(type);
  layers_changed_redraw();
}

void SaveBinFile() {
  static const char* const which_words[] = {"All", "Visible", "Selected", nullptr};
  static const uint8_t which_options[] = {SAVE_NETS | SAVE_KEEP_BLOCKS, SAVE_VISIBLE_ONLY, SAVE_SELECTED_ONLY};
  const std::string path = next_path();
  const int which = next_choice(which_words);
  const bool keep = next_bool();
  const LAYER_SET layers = next_layer_set(false, false);
  // A save started now would close the file being written and lose it.
  if (job_file_write_in_progress()) {
    show_error("Attempting to write %s while processing another", path.c_str());
    throw QUOTE_EXCEPTION{QUOTE_NOT_SAVED};
  }
  const auto options = static_cast<uint8_t>(which_options[which] | (keep ? SAVE_SINGLE_LAYER : 0));
  // Always the current version, unchecked: the control reads what it asked for whatever the job holds.
  if (!save_job_file(path, JOB_FILE_VERSION, options, layers, 1)) throw QUOTE_EXCEPTION{QUOTE_NOT_SAVED};
}

void ExportGeometryFile() {
  const std::string path = next_path();
  const LAYER_SET layers = next_layer_set(true, false);
  // The control's command runs quietly: no progress text of its own.
  if (!write_geometry_file(layers, path, true)) throw QTR_EXCEPTION("Export failed");
}

void DeleteData() {
  const LAYER_SET layers = next_layer_set(false, false);
  layer_poly_cache_invalid = true;
  bool every_layer = true;
  for (int layer = 1; layer <= MAX_LAYER && every_layer; ++layer) every_layer = layers.contains(layer);
  if (every_layer) clear_database(true, false);
  else delete_layers_contents(layers, true);
}

void CopyLayer() {
  const int target = next_layer();
  const int source = next_layer();
  // The layer operation flips polarity when a scratch layer lands on a paint layer holding data.
  ::copy_layer(target, source);
  layer_poly_cache_invalid = true;
}

void SetLayer() {
  const int layer = next_layer();
  const int board = next_layer_or_all();
  std::string name;
  int type = -1;
  if (more_args()) name = next_field_or_empty();
  if (more_args()) type = next_layer_type();
  layer_attrs[layer].cfg.bnum = static_cast<uint8_t>(board);
  if (!name.empty() && name != layer_attrs[layer].name) layer_attrs[layer].set_name(name.c_str());
  if (type >= 0) layer_attrs[layer].cfg.type = static_cast<uint8_t>(type);
  if (model_hooks::set_job_modified) model_hooks::set_job_modified();
  layers_changed_redraw();
}

void SetLayerType() {
  const uint8_t type = next_layer_type();
  const LAYER_SET layers = next_layer_set(false, false);
  bool changed = false;
  layers.for_each_layer([&](int layer) {
    if (layer < 1 || layer > MAX_LAYER || layer_attrs[layer].cfg.type == type) return;
    layer_attrs[layer].cfg.type = type;
    changed = true;
  });
  if (changed) layers_changed_redraw();
}

void SetLayerNegative() { set_layers_flag_command(LAYER_NEGATIVE); }

void SetLayerScratch() { set_layers_flag_command(LAYER_SCRATCH); }

void SetLayerVisibility() {
  static const char* const words[] = {"Off", "On", "Only", nullptr};
  const int choice = next_choice(words);
  const LAYER_SET layers = next_layer_set(false, false);
  if (choice == 0) {
    set_layers_state_bit(layers, LAYER_VISIBLE, false);
  } else if (choice == 1) {
    set_layers_state_bit(layers, LAYER_VISIBLE, true);
  } else {
    set_layers_state_bit(LAYER_SET([&](int l) { return !layers.contains(l) && layer_is_visible(l); }), LAYER_VISIBLE,
                         false);
    set_layers_state_bit(layers, LAYER_VISIBLE, true);
  }
}

void MoveLayers() {
  const lPOINT delta = next_point();
  if (delta.x == 0 && delta.y == 0) return;
  const LAYER_SET layers = next_layer_set(true, false);
  move_layers_by(delta.x, delta.y, layers);
  layer_poly_cache_invalid = true;
}

void AlignDrillLayer() {
  const int layer = next_layer();
  const int reference = next_layer();
  const int32_t tolerance = next_nonneg_distance();
  const lPOINT offset = auto_align_layer_to_layer(layer, reference, tolerance);
  const bool aligned = offset.x != NO_LAYER_OFFSET;
  // The layer moved: analyses must prepare it again.
  if (aligned) layer_poly_cache_invalid = true;
  add_result("%s\n", aligned ? "Yes" : "No");
}

void SetToolDiameter() {
  const int tool = next_int_in(1, 255);
  const int32_t size = next_nonneg_distance();
  if (!nc_tool_table.set_size(tool, size)) throw DEBUG_EXCEPTION(3, 0, "");
  layer_poly_cache_invalid = true;
  full_redraw = true;
}

void SetFrame() {
  const lPOINT low = next_point();
  const lPOINT high = next_point();
  const lRECT frame{low.x, low.y, high.x, high.y};
  if (!frame.is_ordered()) throw_bad_arguments();
  set_job_frame(frame);
}

void SetFrameFromData() {
  const int32_t margin = next_distance();
  // The model hands the frame it found to the view's hook, which only a window installs; catch it
  // here so that the frame is set with or without a window.
  static lRECT found;
  struct FRAME_HOOK_SCOPE {
    void (*saved)(const lRECT&) = model_hooks::set_job_frame;
    FRAME_HOOK_SCOPE() {
      model_hooks::set_job_frame = [](const lRECT& frame) { found = frame; };
    }
    ~FRAME_HOOK_SCOPE() { model_hooks::set_job_frame = saved; }
    FRAME_HOOK_SCOPE(const FRAME_HOOK_SCOPE&) = delete;
    FRAME_HOOK_SCOPE& operator=(const FRAME_HOOK_SCOPE&) = delete;
  };
  bool any = false;
  {
    FRAME_HOOK_SCOPE hook;
    any = frame_to_extents(LAYER_SET(layer_is_visible), margin, margin, true, true);
  }
  if (any) set_job_frame(found);
}

void CreateBitmapFile() {
  static const char* const colour_words[] = {"White on Black", "Black on White", "Screen colors", nullptr};
  const bool frame = next_bool();
  const int colours = next_choice(colour_words);
  const double resolution = next_double();
  if (!(resolution >= min_bmp_resolution && resolution <= max_bmp_resolution))
    throw QTR_EXCEPTION(str_printf("Bad argument: %s", "Resolution"));
  const std::string path = next_path();
  BMP_PRINT_OPTIONS options;
  options.resolution = resolution;
  options.metric = job_metric;
  options.flags = frame ? BMP_FRAME : 0;
  if (colours == 0) options.flags |= BMP_MONO_VIEW;
  if (colours == 1) options.flags |= BMP_MONO_VIEW | BMP_BLACK_ON_WHITE;
  if (!frame) ensure_view_raster();
  if (!render_to_bmp(options, path) && last_error_number == 0) throw QTR_EXCEPTION("Bitmap not written");
}
