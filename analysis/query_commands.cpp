/*
 * Answers script queries about the layers, tools, colours and elements of the job, and changes
 * layer colours and the palette. A command takes its arguments one after another from the argument
 * readers, so the order of those calls is the command's syntax, and writes its answer as result
 * lines. Commands that look at elements hand a bucket callback and a state pointer to a layer or
 * database walk; a callback returning false ends that walk. Colour changes are reported through
 * the job_changed hook with a flag telling whether a redraw is needed.
 */
#include "analysis/query_commands.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "analysis/analysis_support.h"
#include "analysis/automation.h"
#include "analysis/element_text.h"
#include "edit/edit_engine.h"
#include "edit/layer_polarity.h"
#include "geometry/layer_poly_set.h"
#include "model/aperture_shapes.h"
#include "model/commit.h"
#include "model/dcode_table.h"
#include "model/element_db.h"
#include "model/element_outlines.h"
#include "model/job_file.h"
#include "model/layer_outlines.h"
#include "model/layers.h"
#include "model/model_hooks.h"
#include "model/nc_tools.h"
#include "model/routing_path.h"
#include "model/units.h"
#include "platform/ui_port.h"
#include "utility/exceptions.h"
#include "utility/files.h"
#include "utility/layer_set.h"

namespace {

constexpr int FIRST_LAYER_COLOUR = 1;
constexpr int LAST_LAYER_COLOUR = 15;
// Polygon sets prepared for the extents are simplified within this (database units).
constexpr int32_t EXTENTS_TOLERANCE = 1000;

// "All" (layer 0) is every layer that holds elements: layer 0 itself never holds any.
int records_in_bucket(const EL_BUCKET* bucket) {
  int n = 0;
  for (const EL_REC* r = bucket->first; r; r = r->next) ++n;
  return n;
}

// The larger of the aperture's two sizes; a routing path's tool size; 0 for polygons.
int32_t aperture_size(const EL_BUCKET* bucket) {
  // For a path the aperture field indexes the NC tool table, so it is range-checked here and must
  // be handled before the shape lookup further down.
  if (bucket->type == EL_PATH)
    return bucket->aperture <= 255 ? static_cast<int32_t>(nc_tool_table.size[bucket->aperture]) : 0;
  // Relies on the enum order: pads, traces and arcs must not sort after EL_ARC.
  if (bucket->type > EL_ARC) return 0;
  const EXTENT e = bucket_aperture_shape(bucket).extent(false);
  return std::max(e.w, e.h);
}

// The NC tool type of a pad bucket drawn with an NC-tool aperture, -1 for every other bucket.
int bucket_tool_kind(const EL_BUCKET* bucket) {
  if (bucket->type != EL_PAD) return -1;
  const APERTURE_SHAPE& shape = bucket_aperture_shape(bucket);
  return shape.type == SHAPE_NC_TOOL ? shape.tool_type() : -1;
}

// Counted lines written from inside a bucket walk. The walk keeps state of its own (the
// step-and-repeat stack, the repeat offset) that an exception would leave behind, so the limit
// stops the walk and is thrown once it has unwound.
struct COUNTED_WALK {
  bool limit_reached = false;

  bool write(const std::string& line) {
    try {
      // The line is passed as an argument, not as the format, so a percent sign in an element's
      // text is printed as it stands.
      add_counted_result("%s\n", line.c_str());
      return true;
    } catch (const TOO_MANY_ERRORS&) {
      limit_reached = true;
      return false;
    }
  }
  // Call this once the walk has returned. Skipping it would let a truncated list pass for a
  // complete one.
  void finish() const {
    if (limit_reached) throw TOO_MANY_ERRORS();
  }
};

// Adds one bucket to the totals: pads drawn with an NC tool when kind is 0, otherwise routing
// paths with their lengths. Elements in step-and-repeat blocks count once per instance, so 10 pads
// under an instance count of 12 add 120. It returns true even for buckets it ignores, because
// false would end the walk.
bool add_bucket_statistics(EL_BUCKET* bucket, void* arg) {
  auto& stats = *static_cast<TOOL_STATISTICS*>(arg);
  const uint32_t copies = insert_sr_stack.instance_count();
  if (stats.kind == 0) {
    if (bucket->type != EL_PAD) return true;
    const APERTURE_SHAPE& shape = bucket_aperture_shape(bucket);
    if (shape.type != SHAPE_NC_TOOL) return true;
    const int tool = shape.tool_number();
    // The tool number indexes the statistics arrays, so anything outside 1 to 255 is dropped
    // before it is used.
    if (tool < 1 || tool > 255) return true;
    stats.count[tool] += static_cast<uint32_t>(records_in_bucket(bucket)) * copies;
    return true;
  }
  if (bucket->type != EL_PATH || bucket->aperture < 1 || bucket->aperture > 255) return true;
  const uint32_t tool = bucket->aperture;
  for (EL_REC* r = bucket->first; r; r = r->next) {
    stats.count[tool] += copies;
    // The cast holds because the type check above lets only EL_PATH buckets through.
    stats.length[tool] += static_cast<pkPOLY_D*>(r)->length() * copies;
  }
  return true;
}

void write_tool_statistics(bool routing) {
  const int layer = next_layer_or_all();
  quote->set_layer(layer);
  TOOL_STATISTICS stats;
  stats.kind = routing ? 1 : 0;
  // "All" names layer 0, which holds no elements: nothing is counted.
  collect_tool_statistics(layer == 0 ? LAYER_SET(false) : LAYER_SET::single(layer), stats);
  for (int tool = 1; tool <= 255; ++tool) {
    // Tools that were not met get no line, so an empty result means nothing was counted.
    if (!stats.count[tool]) continue;
    const std::string size = format_distance(nc_tool_table.size[tool]);
    if (routing)
      add_result("T%d, %s, %u, %s, %s\n", tool, size.c_str(), stats.count[tool], nc_tool_table.type_name(tool),
                 format_distance(stats.length[tool]).c_str());
    else add_result("T%d, %s, %u, %s\n", tool, size.c_str(), stats.count[tool], nc_tool_table.type_name(tool));
  }
}

// Sets the layers' colour index; refreshes the layer controls, and redraws when a shown layer's
// colour changed.
void set_layers_colour(int index, const LAYER_SET& layers) {
  bool redraw = false;
  for (int layer = layers.first; layers.next(layer);) {
    if (layer < 1) continue;
    // The comparison has to come before set_colour, which would make the old and new index equal
    // and lose the redraw.
    if (layer_attrs[layer].colour != index && layer_visible_with_elements(layer)) redraw = true;
    layer_attrs[layer].set_colour(index);
  }
  model_hooks::job_changed(true, redraw);
}

void map_layer_to_colour_index() {
  // The index is read before the layers; a line of a colour file goes through the same two reads.
  const int index = next_int_in(FIRST_LAYER_COLOUR, LAST_LAYER_COLOUR);
  set_layers_colour(index, next_layer_set(false, false));
}

// Picks the cheapest source that gives the right box. Element boxes serve unless the layer is
// negative and apertures count, or exact extents are asked for and the polarity switches within
// the layer. Otherwise the box comes from composed polygons, where cleared areas are taken into
// account.
lRECT layer_extents(int layer, bool visible_only, bool with_aperture, bool exact) {
  const bool negative = layer_attrs[layer].cfg.state & LAYER_NEGATIVE;
  const bool from_polygons = (with_aperture && negative) || (exact && count_polarity_switches(layer) != 0);
  lRECT box = lRECT::empty();
  if (!from_polygons) {
    all_elements_bbox(box, with_aperture, visible_only, true, layer);
    return box;
  }
  // The cached polygons serve only a positive layer with all its elements. When there is no cached
  // set the box stays empty, and GetDimensions writes no line for the layer.
  if (!negative && !visible_only) {
    if (const LAYER_POLY_SET* cached = get_cached_layer_polygons(layer)) cached->get_bbox(box);
    return box;
  }
  LAYER_POLY_SET set(layer, true);
  // A preparation cancelled or refused for its size: no partial extents pass for the layer's.
  if (!prepare_from_layer(set, layer, visible_only, EXTENTS_TOLERANCE)) throw_failed_layer_build();
  set.get_bbox(box);
  return box;
}

bool report_unstrokable_bucket(EL_BUCKET* bucket, void* arg) {
  auto& walk = *static_cast<COUNTED_WALK*>(arg);
  if (bucket->type != EL_TRACE && bucket->type != EL_ARC) return true;
  // Whether an aperture can stroke is a property of the bucket, so one test settles all its
  // records.
  if (bucket_aperture_can_stroke(bucket)) return true;
  const std::string head = std::to_string(bucket->layer()) + ", " + std::to_string(bucket_dcode(bucket)) + ", ";
  for (EL_REC* r = bucket->first; r; r = r->next)
    if (!walk.write(head + element_text(DBP{bucket, r}))) return false;
  return true;
}

struct NC_WALK : COUNTED_WALK {
  int mode = 0;  // 1 report plated holes, 2 non-plated holes
};

// Gives the label a bucket is reported under, or null to leave it out. Pads without an NC tool,
// other element types and unmapped tools are labelled in every mode. A plated tool gives "PTH" in
// mode 1 but null in mode 2, and mode 0 reports neither kind of mapped hole.
const char* nc_label(int tool_kind, int mode) {
  if (tool_kind == -1) return "NotNC";
  if (tool_kind == TOOL_UNDEFINED) return "Unmapped";
  if (mode == 1 && tool_kind == TOOL_PLATED) return "PTH";
  if (mode == 2 && tool_kind == TOOL_NON_PLATED) return "NTH";
  return nullptr;
}

bool report_non_nc_bucket(EL_BUCKET* bucket, void* arg) {
  // The walk's argument must point to an NC_WALK, not merely a COUNTED_WALK, since the mode is
  // read through it.
  auto& walk = *static_cast<NC_WALK*>(arg);
  const char* label = nc_label(bucket_tool_kind(bucket), walk.mode);
  if (!label) return true;
  const std::string size = format_distance(aperture_size(bucket));
  for (EL_REC* r = bucket->first; r; r = r->next) {
    lPOINT inner;
    dbp_inner_point(DBP{bucket, r}, inner);
    if (!walk.write(std::string(label) + ", " + format_result_point(inner) + ", " + size)) return false;
  }
  return true;
}

bool write_path_stats(EL_BUCKET* bucket, void*) {
  if (bucket->type != EL_PATH) return true;
  quote->current_layer = bucket->layer();
  for (EL_REC* r = bucket->first; r; r = r->next) {
    auto* path = static_cast<pkPOLY_D*>(r);
    // The centre line keeps a closed path's vertices once, without the closing repeat.
    const int vertices = path->line ? path->line->count : 0;
    add_result("%d, %s, %d\n", quote->current_layer, format_distance(path->length()).c_str(), vertices);
  }
  return true;
}

}  // namespace

// Clears the totals first, so results do not add up over calls. The kind is left alone and must be
// set by the caller beforehand.
void collect_tool_statistics(const LAYER_SET& layers, TOOL_STATISTICS& stats) {
  std::fill(std::begin(stats.count), std::end(stats.count), 0u);
  std::fill(std::begin(stats.length), std::end(stats.length), 0.0);
  visit_layer_set(layers, false, true, true, add_bucket_statistics, &stats);
}

void GetF10LayerNames() {
  for (int layer = 1; layer <= MAX_LAYER; ++layer) {
    const LAYER_ATTR& attr = layer_attrs[layer];
    // A named layer is listed even without elements; an unnamed one only when it holds some, and
    // then as "Layer7" for layer 7.
    if (attr.name.empty() && !layer_has_elements(layer)) continue;
    // Commas would split the name into two fields for the control.
    std::string name = attr.name.empty() ? "Layer" + std::to_string(layer) : attr.name;
    std::replace(name.begin(), name.end(), ',', '_');
    add_result("%d, %s, %s, %s, %s\n", layer, name.c_str(), attr.cfg.type_name().c_str(),
               attr.cfg.state & LAYER_NEGATIVE ? "Negative" : "Positive",
               attr.cfg.state & LAYER_SCRATCH ? "Scratch" : "Paint");
  }
}

void GetLayerColors() {
  for_each_layer_result(next_layer_set(false, false),
                        [](std::string& out, int layer) { out = std::to_string(layer_attrs[layer].colour); });
}

void GetLayerVisibility() {
  for_each_layer_result(next_layer_set(false, false), [](std::string& out, int layer) {
    // The state bit alone decides, whether or not the layer holds elements.
    out = layer_attrs[layer].cfg.state & LAYER_VISIBLE ? "On" : "Off";
  });
}

void GetRGBColorPalette() {
  for (int i = FIRST_LAYER_COLOUR; i <= LAST_LAYER_COLOUR; ++i) {
    // Red sits in the lowest byte, then green, then blue: 0xFF8040 is written as 64, 128, 255.
    const uint32_t c = job_display.colours[i];
    add_result("%d, %u, %u, %u\n", i, c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
  }
}

void MapColorIndexToRGB() {
  // Each value is read in its own statement, because the evaluation order of operands within one
  // expression is not fixed and the arguments must be taken in sequence.
  const int index = next_int_in(FIRST_LAYER_COLOUR, LAST_LAYER_COLOUR);
  const uint32_t red = static_cast<uint32_t>(next_int_in(0, 255));
  const uint32_t green = static_cast<uint32_t>(next_int_in(0, 255));
  const uint32_t blue = static_cast<uint32_t>(next_int_in(0, 255));
  // Packs the bytes as GetRGBColorPalette unpacks them: 64, 128, 255 gives 64 + 32768 + 16711680 =
  // 16744512.
  const uint32_t colour = red + 256 * green + 65536 * blue;
  // Setting the colour already in place does not mark the job as changed.
  if (job_display.colours[index] == colour) return;
  job_display.colours[index] = colour;
  bool shown = false;
  for (int layer = 1; layer <= MAX_LAYER && !shown; ++layer)
    shown = layer_attrs[layer].colour == index && layer_visible_with_elements(layer);
  model_hooks::job_changed(true, shown);
}

void MapLayerToColorIndex() { map_layer_to_colour_index(); }

void MapLayerColorIndeces() {
  // A bad line leaves every layer's colour as it was, not half the file applied.
  int8_t saved[MAX_LAYER + 1];
  for (int layer = 0; layer <= MAX_LAYER; ++layer) saved[layer] = layer_attrs[layer].colour;
  try {
    for_each_file_line([] {
      map_layer_to_colour_index();
      return true;
    });
  } catch (...) {
    bool changed = false;
    for (int layer = 0; layer <= MAX_LAYER; ++layer) {
      changed |= layer_attrs[layer].colour != saved[layer];
      layer_attrs[layer].colour = saved[layer];
    }
    // Lines before the bad one have already reported their colours through the hook, so undoing
    // them must be reported too.
    if (changed) model_hooks::job_changed(true, true);
    // The error still reaches the caller after the colours are restored.
    throw;
  }
}

void GetDimensions() {
  const int layer = next_layer_or_all();
  // Any word other than "All" limits the extents to visible elements, and any word other than
  // "Centerline" below includes the apertures.
  const bool visible_only = next_arg() != "All";
  const bool with_aperture = next_arg() != "Centerline";
  const bool exact = next_bool();
  LAYER_SET layers = LAYER_SET::single(layer);
  if (layer == 0) layers = visible_only ? LAYER_SET(layer_visible_with_elements) : LAYER_SET(layer_has_elements);
  // Stays alive to the end of the function, so it covers the extents of all the layers in the
  // loop.
  const COMPUTE_SCOPE scope(layers, ANALYSIS_CANCEL_THRESHOLD);
  for (int l = layers.first; layers.next(l);) {
    if (l < 1) continue;
    const lRECT box = layer_extents(l, visible_only, with_aperture, exact);
    // A layer without elements has no extents; its empty box would read as a huge inverted one.
    if (!box.is_ordered()) continue;
    add_result("%d, %s\n", l, format_segment(box.as_pair()).c_str());
  }
}

void GetElementCounts() {
  const bool selected_flag = next_bool();
  const bool selected_only = next_bool();
  const LAYER_SET layers = next_layer_set(true, false);
  for (int layer = layers.first; layers.next(layer);) {
    if (layer < 1) continue;
    EL_COUNTS counts;
    // Selected and unselected elements live in separate databases. With 3 selected and 40
    // unselected pads the line reads Pads=43, or Pads=3 when only selected ones are asked for.
    element_dbs[SELECTED_DATABASE].layers[layer].count_by_type(counts, selected_flag);
    if (!selected_only) {
      EL_COUNTS unselected;
      element_dbs[UNSELECTED_DATABASE].layers[layer].count_by_type(unselected, selected_flag);
      counts.add(unselected);
    }
    if (!counts.total()) continue;
    add_result("L%d: Pads=%u, Straights=%u, Arcs=%u, Polygons=%u, Paths=%u\n", layer, counts.n[EL_PAD],
               counts.n[EL_TRACE], counts.n[EL_ARC], counts.n[EL_POLYGON], counts.n[EL_PATH]);
  }
}

void GetDrillInfo() { write_tool_statistics(false); }

void GetRoutInfo() { write_tool_statistics(true); }

void GetRoutPathStats() {
  const LAYER_SET layers = next_layer_set(true, false);
  visit_layer_set(layers, false, true, true, write_path_stats, nullptr);
}

void OnlyNCTools() {
  const int layer = next_layer();
  NC_WALK walk;
  if (more_args()) {
    // Only the first letter counts, in either case: "plated" gives mode 1, "Non" mode 2, anything
    // else mode 0. The unsigned char cast keeps toupper defined for characters above 127.
    const char first = static_cast<char>(std::toupper(static_cast<unsigned char>(next_arg()[0])));
    walk.mode = first == 'P' ? 1 : first == 'N' ? 2 : 0;
  }
  quote->set_layer(layer);
  visit_layer_set(LAYER_SET::single(layer), false, true, true, report_non_nc_bucket, &walk);
  walk.finish();
}

void DrawingWithUnsuportedAperture() {
  COUNTED_WALK walk;
  // The selected elements are walked only if the first walk ran to its end, so reaching the limit
  // stops both.
  if (visit_database_layers(UNSELECTED_DATABASE, false, true, report_unstrokable_bucket, &walk))
    visit_database_layers(SELECTED_DATABASE, false, true, report_unstrokable_bucket, &walk);
  walk.finish();
}

void GetUnits() { add_result("%s\n", display_unit_name()); }

void GetExeVersion() {
  std::string version;
  program_version_text(version);
  // The placeholder keeps the line at two fields when no version text is available.
  if (version.empty()) version = "?";
  add_result("%s, %s\n", version.c_str(), platform::ui_port().application_title().c_str());
}
