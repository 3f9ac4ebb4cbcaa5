#include "formats/converter_markers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "formats/aperture_defs.h"
#include "formats/gerber_reader.h"
#include "formats/import_commands.h"
#include "formats/import_options.h"
#include "formats/reader_sink.h"
#include "model/commit.h"
#include "model/custom_apertures.h"
#include "model/dcode_table.h"
#include "model/element_db.h"
#include "model/job_elements.h"
#include "model/nets.h"
#include "model/step_repeat.h"
#include "model/text_block.h"
#include "model/transcode.h"
#include "model/units.h"
#include "model/walks.h"
#include "platform/converter/converter_verbosity.h"
#include "platform/converter/dpf_to_gerber.h"
#include "utility/base64.h"
#include "utility/exceptions.h"
#include "utility/messages.h"
#include "utility/numbered_messages.h"
#include "utility/paths.h"
#include "utility/process_state.h"
#include "utility/repeat_bounds.h"
#include "utility/str_printf.h"
#include "utility/temp_files.h"
#include "utility/tokenizer.h"

namespace {

// A DPF text's size field is the cell height times this.
constexpr double DPF_TEXT_SIZE_FACTOR = 0.8421;
// A text block finished without glyphs and without a height is stroked this high.
constexpr int32_t DEFAULT_TEXT_HEIGHT = 100000;
// A DPF 'T' record's size is the cell height times this.
constexpr double DPF_T_SIZE_FACTOR = 1.02;
// An ODB++ text's stroke width is its stroke factor times this many mils.
constexpr double ODB_STROKE_MILS = 12;
// Text widths and heights above this are refused.
constexpr double MAX_TEXT_WIDTH = 1e9;
constexpr double LARGEST_COORDINATE = 2147483647.0;

// A DPF block under construction: its step-and-repeat id (the insertion goes into blocks of that id
// until its end) and the steps placed so far, in the file's units.
struct OPEN_BLOCK {
  int32_t id = 0;
  std::vector<std::pair<int64_t, int64_t>> steps;
};

struct MARKER_STATE {
  std::vector<QuarterTurnXform> pushed;   // the transforms saved by XFM_PUSH
  std::vector<OPEN_BLOCK> blocks;         // DPF blocks, innermost last
  TEXT_BLOCK* text = nullptr;             // the DPF text block open between VS: and VE
  BUCKET_HEAD* outer_sublayer = nullptr;  // the insertion target before the text block opened
};
MARKER_STATE markers;

const bool registered = register_reset_state("converter markers", reset_converter_markers);

[[noreturn]] void end_odb_file() {
  show_error_number(14);
  throw QTR_EXCEPTION();
}

[[noreturn]] void end_dpf_file(const std::string& line) {
  show_error_number(15, line.c_str());
  throw QTR_EXCEPTION();
}

std::string payload_of(const std::string& comment) {
  size_t start = comment.find_first_not_of(" \t");
  if (start == std::string::npos) return {};
  const char* p = marker_payload(comment.c_str() + start);
  return p ? std::string(p) : std::string();
}

// ---- ODB++ --------------------------------------------------------------------------------------

// The mirror and quarter turns of a transform as the images of the two unit vectors.
std::pair<lPOINT, lPOINT> linear_images(const QuarterTurnXform& t) {
  QuarterTurnXform linear = t;
  linear.dx = linear.dy = 0;
  lPOINT a, b;
  linear.apply(a, 1, 0);
  linear.apply(b, 0, 1);
  return {a, b};
}

// The child's placement composed with the current transform: child first, then current. False when
// the placement lies beyond the coordinate range.
bool composed_placement(const QuarterTurnXform& current, int mirror_x, int mirror_y, int degrees, double offset_x,
                        double offset_y, QuarterTurnXform& out) {
  QuarterTurnXform child;
  child.set_mirror(mirror_x > 0, mirror_y > 0);
  child.set_rotation(degrees == 90 || degrees == 180 || degrees == 270 ? degrees : 0);
  const auto [ca, cb] = linear_images(child);
  lPOINT want_a, want_b;
  QuarterTurnXform current_linear = current;
  current_linear.dx = current_linear.dy = 0;
  current_linear.apply(want_a, ca.x, ca.y);
  current_linear.apply(want_b, cb.x, cb.y);
  out = current;
  for (uint32_t flags = 0; flags < 4; ++flags)
    for (uint32_t rotation = 0; rotation < 4; ++rotation) {
      out.flags = (current.flags & ~3u) | flags;
      out.rotation = rotation;
      const auto [a, b] = linear_images(out);
      if (a == want_a && b == want_b) goto found;
    }
found:
  const double scaled_x = offset_x * current.kx, scaled_y = offset_y * current.ky;
  if (!(std::fabs(scaled_x) <= COORD_LIMIT && std::fabs(scaled_y) <= COORD_LIMIT)) return false;
  lPOINT scaled, moved;
  scaled.set_rounded(scaled_x, scaled_y);
  current_linear.apply(moved, scaled.x, scaled.y);
  const int64_t dx = int64_t{current.dx} + moved.x, dy = int64_t{current.dy} + moved.y;
  if (std::llabs(dx) > COORD_LIMIT || std::llabs(dy) > COORD_LIMIT) return false;
  out.dx = static_cast<int32_t>(dx);
  out.dy = static_cast<int32_t>(dy);
  return true;
}

void push_transform(const std::string& fields_text) {
  FIELD_TOKENIZER fields(",", fields_text);
  const int mirror_x = fields.next_int(), mirror_y = fields.next_int(), degrees = fields.next_int();
  // Read wide: the far copies of a large panel lie more than 2^31 file units (nm) away.
  const double offset_x = fields.next_double(), offset_y = fields.next_double();
  QuarterTurnXform placed;
  if (!composed_placement(input_transform, mirror_x, mirror_y, degrees, offset_x, offset_y, placed)) end_odb_file();
  markers.pushed.push_back(input_transform);
  input_transform = placed;
}

// ---- DPF ---------------------------------------------------------------------------------------------

// Hands the groups of the list over in batches whose members do not overlap one another (their
// boxes, to be safe), larger groups first: a group joins a batch only when it overlaps neither a group of
// the batch nor an earlier group left for a later one, so overlapping groups keep their order.
void batch_non_overlapping_groups(const lPOLYGROUP* first,
                                  const std::function<void(const std::vector<const lPOLYGROUP*>&)>& take_batch) {
  std::vector<const lPOLYGROUP*> waiting;
  for (const lPOLYGROUP* g = first; g; g = g->next)
    if (g->polygons) waiting.push_back(g);
  // Larger first: a group lying in another's hole comes after it, whatever order they were queued in.
  auto box_area = [](const lPOLYGROUP* g) {
    const lRECT& b = g->polygons->box;
    return (static_cast<int64_t>(b.xmax) - b.xmin) * (static_cast<int64_t>(b.ymax) - b.ymin);
  };
  std::stable_sort(waiting.begin(), waiting.end(),
                   [&](const lPOLYGROUP* a, const lPOLYGROUP* b) { return box_area(a) > box_area(b); });
  auto overlaps = [](const lPOLYGROUP* a, const std::vector<const lPOLYGROUP*>& others) {
    const lRECT& box = a->polygons->box;
    return std::any_of(others.begin(), others.end(), [&](const lPOLYGROUP* o) {
      const lRECT& other = o->polygons->box;
      return box.xmin <= other.xmax && other.xmin <= box.xmax && box.ymin <= other.ymax && other.ymin <= box.ymax;
    });
  };
  while (!waiting.empty()) {
    std::vector<const lPOLYGROUP*> batch, later;
    for (const lPOLYGROUP* g : waiting) (overlaps(g, batch) || overlaps(g, later) ? later : batch).push_back(g);
    take_batch(batch);
    waiting.swap(later);
  }
}

// One outline as a nested-contour primitive, running as an outer outline does.
PRIMITIVE contour_primitive(const lPOLY& outline) {
  PRIMITIVE p;
  p.type = PRIM_CONTOURS;
  p.contours = new lPOLYGROUP(outline);
  p.contours->set_orientation(true);
  return p;
}

// The queued outlines as the custom aperture "<COMPLEX>" of the D code, about the origin they were
// queued at: batch by batch, every group's outline painted, then every hole scratched, so that a
// group lying in another's hole is painted after that hole.
void define_complex_aperture(int32_t dcode, const std::string& line) {
  POLYGROUP_LIST groups;
  take_grouped_polygons(groups.first);
  if (!groups.first || dcode < 10 || dcode > 9999) end_dpf_file(line);
  PRIM_LIST_BUILDER builder("<COMPLEX>", 2);
  batch_non_overlapping_groups(groups.first, [&](const std::vector<const lPOLYGROUP*>& batch) {
    for (const lPOLYGROUP* g : batch) builder.append(contour_primitive(*g->polygons), 1);
    for (const lPOLYGROUP* g : batch)
      for (const lPOLY* hole = g->polygons->next; hole; hole = hole->next) builder.append(contour_primitive(*hole), 0);
  });
  APERTURE_SHAPE shape;
  if (!set_custom_from_builder(builder, shape)) end_dpf_file(line);
  current_aperture.dcode = dcode;
  if (!define_current_aperture(shape, true)) throw QTR_EXCEPTION();
}

// ---- Blocks --------------------------------------------------------------------------------------

// The elements read from here on go into a new step-and-repeat block (inside the open ones); its
// repeats are known at its end.
void start_block(const std::string& line) {
  if (markers.text || markers.blocks.size() >= static_cast<size_t>(MAX_REPEAT_NESTING)) end_dpf_file(line);
  flush_current_dcode();
  flush_grouped_polygons();
  SR_PARAMS level;
  level.id = next_sr_block_id();
  insert_sr_stack.push(level);
  markers.blocks.push_back({level.id, {}});
  current_element = {};
}

void place_block(const std::string& payload, const std::string& line) {
  if (markers.blocks.empty() || payload.size() < 6 || payload[5] != 'X') end_dpf_file(line);
  const char* p = payload.c_str() + 6;
  const char* end = payload.c_str() + payload.size();
  int64_t x = 0, y = 0;
  auto read_x = std::from_chars(p, end, x);
  if (read_x.ec != std::errc() || read_x.ptr == end || *read_x.ptr != 'Y') end_dpf_file(line);
  auto read_y = std::from_chars(read_x.ptr + 1, end, y);
  if (read_y.ec != std::errc() || read_y.ptr != end) end_dpf_file(line);
  std::vector<std::pair<int64_t, int64_t>>& steps = markers.blocks.back().steps;
  if (static_cast<int64_t>(steps.size()) >= MAX_REPEAT_COPIES) end_dpf_file(line);
  steps.emplace_back(x, y);
}

// Every step-and-repeat bucket of the id in the list, looking into the blocks still open around it
// (the only places it can be).
void collect_sr_buckets(BUCKET_HEAD* head, int32_t id, std::vector<EL_BUCKET*>& out) {
  for (EL_BUCKET* b = head->first; b; b = b->next) {
    SR_BLOCK* block = b->sr_block();
    if (!block) continue;
    if (block->params.id == id) out.push_back(b);
    else if (std::any_of(markers.blocks.begin(), markers.blocks.end(),
                         [&](const OPEN_BLOCK& open) { return open.id == block->params.id; }))
      collect_sr_buckets(block, id, out);
  }
}

std::vector<EL_BUCKET*> sr_buckets_of(int32_t id) {
  std::vector<EL_BUCKET*> out;
  if (import_layer_current < 1 || import_layer_current > MAX_LAYER) return out;
  for (ELEMENT_DB& db : element_dbs)
    for (SUBLAYER* s = db.layers[import_layer_current].first; s; s = s->next) collect_sr_buckets(s, id, out);
  return out;
}

struct MOVE_DELTA_SCOPE {
  lPOINT saved = move_delta;
  explicit MOVE_DELTA_SCOPE(lPOINT delta) { move_delta = delta; }
  ~MOVE_DELTA_SCOPE() { move_delta = saved; }
};

// The block's steps become its repeats: its contents move to the first step and the block repeats
// them over the grid. Steps off a grid cannot be a step-and-repeat block; a block never placed
// leaves nothing.
void finish_block(const std::string& line) {
  // A text block opened inside the block would be moved with it while its glyphs still come.
  if (markers.blocks.empty() || markers.text) end_dpf_file(line);
  flush_current_dcode();
  flush_grouped_polygons();
  const OPEN_BLOCK block = std::move(markers.blocks.back());
  markers.blocks.pop_back();
  insert_sr_stack.pop();
  current_element = {};
  const std::vector<EL_BUCKET*> buckets = sr_buckets_of(block.id);
  if (block.steps.empty()) {
    for (EL_BUCKET* b : buckets) unlink_and_delete_bucket(b);
    return;
  }
  DPF_STEP_GRID grid;
  if (!dpf_step_grid(block.steps, 0, grid) || grid.nx * grid.ny > MAX_REPEAT_COPIES) end_dpf_file(line);
  const double x = std::nearbyint(grid.x * input_transform.kx), y = std::nearbyint(grid.y * input_transform.ky);
  const double step_x = std::nearbyint(grid.step_x * input_transform.kx);
  const double step_y = std::nearbyint(grid.step_y * input_transform.ky);
  // Every repeat within the coordinate range.
  for (const double v :
       {x, y, x + step_x * static_cast<double>(grid.nx - 1), y + step_y * static_cast<double>(grid.ny - 1)})
    if (!(std::fabs(v) <= LARGEST_COORDINATE)) end_dpf_file(line);
  const MOVE_DELTA_SCOPE to_first_step({static_cast<int32_t>(x), static_cast<int32_t>(y)});
  for (EL_BUCKET* b : buckets) {
    // Counted again with the repeats: the elements were counted once as they came.
    update_bucket_usage(b, true);
    SR_PARAMS& params = b->sr_block()->params;
    params.nx = static_cast<int32_t>(grid.nx);
    params.ny = static_cast<int32_t>(grid.ny);
    params.step_x = static_cast<int32_t>(step_x);
    params.step_y = static_cast<int32_t>(step_y);
    move_bucket_list(b->sr_block());
    update_bucket_usage(b, false);
  }
}

void block_record(const std::string& payload, const std::string& line) {
  switch (payload.size() > 3 ? payload[3] : 0) {
    case 'S': return start_block(line);
    case 'F': return place_block(payload, line);
    case 'E': return finish_block(line);
    default: end_dpf_file(line);
  }
}

// ---- Texts -------------------------------------------------------------------------------------

// A new text group with the description on the import layer, with the sink's current D code as its
// aperture; null when the layer refuses it.
TEXT_BLOCK* open_text_group(const TEXT_SPEC& spec) {
  const APERTURE* aperture = aperture_by_dcode(sink_dcode);
  current_el_handle.aperture = aperture ? aperture->index() : NO_APERTURE;
  if (!ImportStart(EL_GROUP, import_polarity)) return nullptr;
  EL_BUCKET* group = current_element.bucket;
  if (group->block) group = push_new_bucket(group->owner, EL_GROUP, current_el_handle.aperture);
  auto block = std::make_unique<TEXT_BLOCK>();
  block->spec = spec;
  block->owner = group;
  group->block = block.get();
  return block.release();
}

// The D code of a round aperture of the width becomes the sink's current one: an aperture of that
// shape when the table has one, else a new D code. False when none can be had.
bool select_round_dcode(int32_t width) {
  const APERTURE_SHAPE round(SHAPE_ROUND, width);
  DCODE_ITER it;
  while (it.next()) {
    const APERTURE_SHAPE& s = it.record->shape;
    if (s.type == SHAPE_ROUND && s.first_size == width && s.second_size == 0) {
      select_sink_dcode(it.record->dcode);
      return true;
    }
  }
  const int32_t dcode = next_free_dcode(10);
  if (!is_valid_dcode(dcode)) return false;
  current_aperture = {dcode, NO_APERTURE};
  if (!define_current_aperture(round, true)) return false;
  select_sink_dcode(dcode);
  return true;
}

// A text stroked with a round aperture of the stroke width into a new text group; false when the
// aperture, the group or the stroking fails.
bool stroke_text_record(const TEXT_SPEC& spec, int32_t stroke_width) {
  flush_grouped_polygons();
  if (!select_round_dcode(stroke_width)) return false;
  flush_current_dcode();
  TEXT_BLOCK* text = open_text_group(spec);
  current_element = {};
  if (!text) return false;
  const bool stroked = text->stroke();
  if (text->owner) text->owner->recompute_bbox();
  return stroked;
}

// The origin of a text record through the input transform; false outside the coordinate range.
bool text_origin(TEXT_SPEC& spec, double x, double y) {
  dPOINT placed;
  input_transform.apply_scaled(placed, x, y);
  if (!(std::fabs(placed.x) <= LARGEST_COORDINATE && std::fabs(placed.y) <= LARGEST_COORDINATE)) return false;
  spec.origin_x = static_cast<int32_t>(std::nearbyint(placed.x));
  spec.origin_y = static_cast<int32_t>(std::nearbyint(placed.y));
  return true;
}

// An ODB++ text: x, y, character width and height, stroke factor, angle, mirror flag, Base64 text.
bool odb_text_record(const std::string& fields_text) {
  FIELD_TOKENIZER fields(", ", fields_text);
  const double x = fields.next_double(), y = fields.next_double();
  const double width = std::nearbyint(fields.next_double() * input_transform.kx);
  const double height = std::nearbyint(fields.next_double() * input_transform.kx);
  const double stroke_factor = fields.next_double();
  TEXT_SPEC spec;
  spec.angle = fields.next_double();
  spec.mirrored = fields.next_bool();
  fields.next(spec.text);
  if (!base64_decode_in_place(spec.text) || spec.text.empty() || !text_origin(spec, x, y)) return false;
  if (!(width >= 0 && width <= MAX_TEXT_WIDTH && std::fabs(height) <= MAX_TEXT_WIDTH)) return false;
  spec.width = static_cast<uint32_t>(width);
  spec.height = static_cast<int32_t>(height);
  spec.set_font_name("ODB Standard");
  const double stroke_width = std::nearbyint(stroke_factor * ODB_STROKE_MILS * units_per_mil);
  if (!(stroke_width >= 0 && stroke_width <= MAX_TEXT_WIDTH)) return false;
  return stroke_text_record(spec, static_cast<int32_t>(stroke_width));
}

// A DPF text: Base64 text, x, y, size, angle, mirror flag ('X' mirrors).
void dpf_text_record(const std::string& fields_text, const std::string& line) {
  FIELD_TOKENIZER fields(",", fields_text);
  TEXT_SPEC spec;
  fields.next(spec.text);
  if (!base64_decode_in_place(spec.text)) end_dpf_file(line);
  const double x = fields.next_double(), y = fields.next_double();
  const double height = std::nearbyint(fields.next_double() / DPF_T_SIZE_FACTOR * input_transform.kx);
  spec.angle = fields.next_double();
  std::string flag;
  fields.next(flag);
  spec.mirrored = !flag.empty() && flag[0] == 'X';
  if (!text_origin(spec, x, y) || !(std::fabs(height) <= MAX_TEXT_WIDTH)) end_dpf_file(line);
  spec.height = static_cast<int32_t>(height);
  spec.set_font_name("DMPL");
  // A stroke of an eleventh of the height, to the nearest thousand units, halves away from zero.
  const int32_t eleventh = spec.height / 11;
  const int32_t stroke_width = static_cast<int32_t>(std::round(eleventh / 1000.0)) * 1000;
  if (!stroke_text_record(spec, stroke_width)) throw QTR_EXCEPTION();
}

void start_text_block(const std::string& fields_text, const std::string& line) {
  flush_current_dcode();
  flush_grouped_polygons();
  if (markers.text) end_dpf_file(line);
  FIELD_TOKENIZER fields(",", fields_text);
  const int x = fields.next_int(), y = fields.next_int(), size = fields.next_int(), width = fields.next_int();
  std::string font, flag;
  fields.next(font);
  const double angle = fields.next_double();
  fields.next(flag);
  const int spacing_x = fields.next_int(), spacing_y = fields.next_int();
  if (!base64_decode_in_place(font)) end_dpf_file(line);
  TEXT_SPEC spec;
  lPOINT origin;
  input_transform.apply_scaled(origin, x, y);
  spec.origin_x = origin.x;
  spec.origin_y = origin.y;
  const double height = std::nearbyint(size / DPF_TEXT_SIZE_FACTOR * input_transform.kx);
  if (!(std::fabs(height) <= 1e9)) end_dpf_file(line);
  spec.height = static_cast<int32_t>(height);
  // The character width the text was written with; 0 strokes it at the default width.
  const double scaled_width = std::nearbyint(width * std::fabs(input_transform.kx));
  if (!(width >= 0 && scaled_width <= MAX_TEXT_WIDTH)) end_dpf_file(line);
  spec.width = static_cast<uint32_t>(scaled_width);
  const double sx = std::nearbyint(spacing_x * input_transform.kx), sy = std::nearbyint(spacing_y * input_transform.kx);
  // Spacings as a job holds them, none below 0.
  if (!(sx >= 0 && sx <= MAX_TEXT_WIDTH && sy >= 0 && sy <= MAX_TEXT_WIDTH)) end_dpf_file(line);
  spec.spacing_x = static_cast<int32_t>(sx), spec.spacing_y = static_cast<int32_t>(sy);
  spec.angle = angle;
  spec.mirrored = !flag.empty() && flag[0] == 'X';
  spec.set_font_name(font);

  markers.text = open_text_group(spec);
  if (!markers.text) end_dpf_file(line);
  markers.outer_sublayer = override_sublayer;
  override_sublayer = markers.text;
  current_element = {};
}

void finish_text_block() {
  flush_current_dcode();
  flush_grouped_polygons();
  TEXT_BLOCK* t = std::exchange(markers.text, nullptr);
  if (!t) return;
  override_sublayer = markers.outer_sublayer;
  current_element = {};
  if (!t->first) {
    if (t->spec.height == 0) t->spec.height = DEFAULT_TEXT_HEIGHT;
    if (!t->spec.text.empty() && !t->stroke()) throw QTR_EXCEPTION();
  } else if (t->spec.height == 0) {
    lRECT box = lRECT::empty();
    for (const EL_BUCKET* b = t->first; b; b = b->next) {
      box.xmin = std::min(box.xmin, b->box.xmin);
      box.ymin = std::min(box.ymin, b->box.ymin);
      box.xmax = std::max(box.xmax, b->box.xmax);
      box.ymax = std::max(box.ymax, b->box.ymax);
    }
    if (box.xmax >= box.xmin) t->spec.height = std::min(box.xmax - box.xmin, box.ymax - box.ymin);
  }
  if (t->owner) t->owner->recompute_bbox();
}

void text_block_record(const std::string& payload, const std::string& line) {
  if (payload.compare(1, 2, "S:") == 0) return start_text_block(payload.substr(3), line);
  if (payload.size() > 1 && payload[1] == 'S') return;
  if (payload.compare(1, 2, "T:") == 0) {
    if (!markers.text) end_dpf_file(line);
    std::string text = payload.substr(3);
    if (!base64_decode_in_place(text)) end_dpf_file(line);
    markers.text->spec.text = text;
    return;
  }
  if (payload.size() > 1 && payload[1] == 'E') return finish_text_block();
  end_dpf_file(line);
}

}  // namespace

void set_converter_verbosity() {
  const int mode = messages_mode;
  SetVerbosity(mode == -1 || mode == 0 ? 1 : mode == 2 ? 2 : 0);
}

void odb_marker_handler(const std::string& comment) {
  const std::string payload = payload_of(comment);
  if (payload.empty()) return;
  if (payload[0] == 'S') {
    flush_grouped_polygons();
  } else if (payload[0] == 'T') {
    if (!odb_text_record(payload.size() > 5 ? payload.substr(5) : std::string())) end_odb_file();
  } else if (payload.rfind("XFM_PUSH", 0) == 0) {
    push_transform(payload.size() > 9 ? payload.substr(9) : std::string());
  } else if (payload[0] == 'X') {
    if (markers.pushed.empty()) end_odb_file();
    input_transform = markers.pushed.back();
    markers.pushed.pop_back();
  } else {
    end_odb_file();
  }
}

void dpf_marker_handler(const std::string& comment) {
  const size_t start = comment.find_first_not_of(" \t");
  if (start != std::string::npos && comment.compare(start, 8, "Netname=") == 0) {
    set_pending_net_by_name(comment.substr(start + 8));
    return;
  }
  const std::string payload = payload_of(comment);
  if (payload.empty()) return;
  switch (payload[0]) {
    case 'A': define_complex_aperture(payload.size() > 4 ? std::atoi(payload.c_str() + 4) : 0, comment); return;
    case 'B': block_record(payload, comment); return;
    case 'C': flush_grouped_polygons(); return;
    case 'N':
      // "NF" and the flag bits of the net just named.
      if (payload.size() > 2 && payload[1] == 'F') {
        const int flags = std::atoi(payload.c_str() + 2);
        if (flags > 0 && flags <= NET_WORD_FLAGS) {
          set_pending_net_flags(flags);
          return;
        }
      }
      end_dpf_file(comment);
    case 'T': dpf_text_record(payload.size() > 5 ? payload.substr(5) : std::string(), comment); return;
    case 'V': text_block_record(payload, comment); return;
    default: end_dpf_file(comment);
  }
}

namespace {

// Why the converter refused the file, by number: a line it could not read is a syntax error at that
// line of the DPF file (the position goes with the recorded error). Where no box is shown, the error
// is only recorded: the import's end says it once, with the file and the line.
void report_dpf_refusal(const std::string& path, const DPF_CONVERSION& request) {
  const DATA_POSITION saved = data_position;
  if (request.error_line != 0) data_position = {path, static_cast<uint32_t>(request.error_line)};
  // Blocks whose copies would not fit are refused as running out of memory would end them.
  const int number = request.too_large ? 43 : request.error_line != 0 ? 45 : 142;
  const std::string text = request.error_line != 0 ? request.error_text : "DPF: " + request.error_text;
  if (messages_mode >= MESSAGES_INTERACTIVE) {
    show_error_number(number, text.c_str());
  } else {
    last_error_number = number;
    record_error(number, str_printf("Error %d:\n", number) + format_message_text(true, number, text.c_str()));
  }
  data_position = saved;
}

}  // namespace

bool import_dpf() {
  comment_hooks::converter_comment = dpf_marker_handler;
  struct CLEAR_HANDLER {
    ~CLEAR_HANDLER() { comment_hooks::converter_comment = nullptr; }
  } clear_handler;
  std::string path;
  make_absolute_path(path, current_import_file.path.c_str(), nullptr);
  // A progress text: the import's end says how it went (the count of files, or the error).
  show_progress("Reading DPF file '%s'", path.c_str());
  set_converter_verbosity();
  DPF_CONVERSION request;
  request.input_path = path;
  if (!DPFToExtendedGerber(request)) {
    report_dpf_refusal(path, request);
    return false;
  }
  current_import_file = IMPORT_FILE();
  current_import_file.path = request.output_path;
  current_import_file.kind = IMPORT_DPF;
  current_import_file.display_name = path;
  current_import_file.converter = true;
  // Only the folder the conversion made is removed, never the temporary folder itself.
  const std::string folder = std::filesystem::path(request.output_path).parent_path().string();
  struct REMOVE_FOLDER {
    const std::string& folder;
    ~REMOVE_FOLDER() {
      if (!folder.empty() && in_temp_folder(folder.c_str())) delete_temp_folder(folder.c_str());
    }
  } remove_folder{folder};
  const bool loaded = load_converter_gerber();
  // The file's net names are noted for the run; none of them may name the next file's elements.
  if (net_info_seen()) import_run.nets_seen = true;
  reset_pending_net();
  return loaded;
}

void reset_converter_markers() {
  markers.pushed.clear();
  // The reader empties its step-and-repeat stack at every file's end; the open blocks go with it.
  if (markers.text) override_sublayer = markers.outer_sublayer;
  markers = MARKER_STATE();
}
