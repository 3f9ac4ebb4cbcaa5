#include "analysis/element_commands.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <memory>

#include "analysis/analysis_support.h"
#include "analysis/automation.h"
#include "analysis/element_records.h"
#include "analysis/element_text.h"
#include "edit/edit_engine.h"
#include "edit/redundant.h"
#include "geometry/point.h"
#include "model/aperture_shapes.h"
#include "model/commit.h"
#include "model/dcode_table.h"
#include "model/el_handle.h"
#include "model/element_db.h"
#include "model/layers.h"
#include "model/model_hooks.h"
#include "model/nc_tools.h"
#include "model/poly_ops.h"
#include "model/selection_filter.h"
#include "utility/exceptions.h"
#include "utility/messages.h"
#include "utility/process_state.h"
#include "utility/progress.h"
#include "utility/str_printf.h"
#include "utility/text_units.h"
#include "utility/tokenizer.h"
#include "view/marker_text.h"
#include "view/transform.h"

std::unique_ptr<REVIEW_LIST> review_list;

namespace {

const bool registered_review_list = register_process_state(
    "automation review list", [] { return !review_list; }, [] { review_list.reset(); });

constexpr int32_t DCODE_HINT = 1000;

// ---- Inserting -------------------------------------------------------------------------------------

// The apertures and NC tools a command makes for the elements it stages. Unless kept, they go again
// with the staged elements, so that a failed or cancelled command leaves the job's tables as they were.
class MADE_APERTURES_SCOPE {
 public:
  MADE_APERTURES_SCOPE() : tools_(nc_tool_table), shaped_count_(search_shaped_count) {}
  ~MADE_APERTURES_SCOPE() {
    if (kept_) return;
    drop_staging();
    for (auto it = made_.rbegin(); it != made_.rend(); ++it) remove_aperture(&apertures[*it]);
    nc_tool_table = tools_;
    search_shaped_count = shaped_count_;
  }
  MADE_APERTURES_SCOPE(const MADE_APERTURES_SCOPE&) = delete;
  MADE_APERTURES_SCOPE& operator=(const MADE_APERTURES_SCOPE&) = delete;

  // The aperture that find_aperture found or made.
  template <class FIND>
  uint32_t aperture(FIND find_aperture) {
    const uint32_t shaped_before = search_shaped_count;
    const uint32_t index = find_aperture();
    if (index != NO_APERTURE && search_shaped_count != shaped_before) made_.push_back(index);
    return index;
  }
  void keep() { kept_ = true; }

 private:
  NC_TOOL_TABLE tools_;
  uint32_t shaped_count_;
  std::vector<uint32_t> made_;
  bool kept_ = false;
};
MADE_APERTURES_SCOPE* made_apertures = nullptr;

// The aperture index of a round aperture of that diameter, found or made; NO_APERTURE when the table
// is full.
uint32_t round_aperture_index(int32_t diameter) {
  const int32_t dcode = dcode_for_round(diameter, DCODE_HINT);
  return dcode > 0 ? dcode_index(dcode) : NO_APERTURE;
}

// The aperture of a drill hole of that size and tool type, found or made.
uint32_t hole_aperture_index(int32_t size, int tool_type) {
  // Tool 0: the shape takes the first unused tool of the table.
  NC_TOOL tool;
  tool.tool = 0;
  tool.size = size;
  tool.type = static_cast<uint32_t>(tool_type);
  APERTURE_SHAPE shape;
  tool.to_shape(shape);
  uint32_t index = NO_APERTURE;
  return find_dcode_for_shape(&index, shape, 5, DCODE_HINT, true) ? index : NO_APERTURE;
}

// An arc from start to end about the centre, clockwise; false when the ends do not lie on one circle
// about the centre (within a thousandth of the radius, at least 10 units).
bool arc_from_points(const lPOINT& start, const lPOINT& end, const lPOINT& centre, ARC_WORDS& out) {
  const double r1 = std::hypot(double(start.x) - centre.x, double(start.y) - centre.y);
  const double r2 = std::hypot(double(end.x) - centre.x, double(end.y) - centre.y);
  if (r1 < 1 || r2 < 1 || std::fabs(r1 - r2) > std::max(10.0, r1 / 1000)) return false;
  out = arc_words_from(start, end, centre, false);
  return out.radius > 0;
}

// Lines read by the running file command; Escape is looked for every CANCEL_POLL_LINES lines, as the
// desktop's poll pumps the window's events.
uint32_t file_lines_read = 0;
constexpr uint32_t CANCEL_POLL_LINES = 256;

void poll_cancel_per_lines() {
  if (++file_lines_read % CANCEL_POLL_LINES == 0) check_user_cancel();
}

// Reads one element from the line held in the args; false when the line cannot be inserted. Every
// field is read before an aperture is looked for, so a bad line makes none.
bool insert_element_line() {
  poll_cancel_per_lines();
  static const char* const kinds[] = {"Pad", "Hole", "Straight", "Arc", "Polygon", "Path", nullptr};
  enum { PAD = 1, HOLE, STRAIGHT, ARC };
  const int kind = keyword_number(next_arg().c_str(), kinds);
  if (kind < PAD || kind > ARC) return false;
  const bool selected = next_bool();
  const int32_t size = next_nonneg_distance();
  EL_HANDLE handle;
  int tool_type = TOOL_UNDEFINED;
  switch (kind) {
    case PAD:
    case HOLE: {
      if (kind == HOLE) {
        tool_type = tool_type_from_name(next_arg().c_str());
        if (tool_type < TOOL_PLATED || tool_type >= TOOL_UNDEFINED) return false;
      }
      handle.type = EL_PAD;
      lPOINT p;
      if (!next_xy_point(p)) return false;
      handle.x1 = p.x, handle.y1 = p.y;
      break;
    }
    case STRAIGHT: {
      handle.type = EL_TRACE;
      lPOINT a, b;
      if (!next_xy_point(a) || !next_xy_point(b) || a == b) return false;
      handle.x1 = a.x, handle.y1 = a.y, handle.x2 = b.x, handle.y2 = b.y;
      break;
    }
    case ARC: {
      handle.type = EL_ARC;
      lPOINT start, end, centre;
      if (!next_xy_point(start) || !next_xy_point(end) || !next_xy_point(centre)) return false;
      if (!arc_from_points(start, end, centre, handle.arc)) return false;
      break;
    }
    default: return false;
  }
  const LAYER_SET layers = next_layer_set(false, false);
  if (layers.first_layer() < 1) return false;
  handle.aperture = made_apertures->aperture(
      [&] { return kind == HOLE ? hole_aperture_index(size, tool_type) : round_aperture_index(size); });
  if (handle.aperture == NO_APERTURE) return false;
  // Staging 3 commits into the selected database, staging 2 into the unselected one.
  const int8_t staging = selected ? 3 : 2;
  int inserted = 0;
  for (int layer = layers.first; layers.next(layer);) {
    if (layer < 1) continue;
    handle.layer = layer;
    handle.ordinal = -1;
    handle.choose_sublayer(0);
    target_database = staging;
    insert_element(handle, true);
    ++inserted;
  }
  target_database = 2;
  return inserted > 0;
}

void refresh_after_insert(bool inserted) {
  if (inserted) model_hooks::job_changed(true, true);
}

// The layers "All" stands for in commands that draw on layers: every layer that holds elements.
LAYER_SET layers_or_all(int layer) {
  if (layer != 0) return LAYER_SET::single(layer);
  return LAYER_SET([](int l) { return l >= 1 && layer_has_elements(l); });
}

// ---- Holes -----------------------------------------------------------------------------------------

// The NC tool of an aperture; tool -1 when it is not a drill tool.
NC_TOOL tool_of_aperture(uint32_t aperture) {
  if (aperture == NO_APERTURE || aperture > APERTURE_COUNT) return {-1, -1, TOOL_UNDEFINED};
  const APERTURE_SHAPE& shape = apertures[aperture].shape;
  if (shape.type != SHAPE_NC_TOOL) return {-1, -1, TOOL_UNDEFINED};
  return NC_TOOL::from_shape(shape);
}

// The top-level holes of a layer's unselected elements that the test accepts (the commands deselect
// everything first). Holes inside a step-and-repeat block stay: one of its repeats cannot go
// without the others.
template <class TEST>
std::vector<DBP> layer_holes(int layer, TEST test) {
  std::vector<DBP> holes;
  for (const DBP& ref : layer_records(0, layer, EL_PAD)) {
    const NC_TOOL tool = tool_of_aperture(ref.bucket->aperture);
    if (tool.tool != -1 && test(tool, *static_cast<const PAD_REC*>(ref.record))) holes.push_back(ref);
  }
  return holes;
}

bool by_x_then_y(const lPOINT& a, const lPOINT& b) { return a.x != b.x ? a.x < b.x : a.y < b.y; }

// The layer holes are moved to by the running TransferHoles walk.
int transfer_target_layer = 0;

int move_to_target_layer() {
  current_el_handle.layer = transfer_target_layer;
  current_el_handle.ordinal = -1;
  return EDIT_REFILE;
}

// The engine's guard reports a cancel or an error of its walk and returns; the command must not then
// answer success: a cancel answers 7, an error already shown 5.
void throw_if_walk_failed() {
  if (edit_status() < 0) throw USER_CANCEL_EXCEPTION();
  if (edit_status() > 0) throw QTR_EXCEPTION();
}

// ---- Selected elements -----------------------------------------------------------------------------

// Empties every layer of the selected database, highest first; the number of elements deleted.
uint32_t delete_selected_database() {
  ELEMENT_DB& selected = element_dbs[1];
  uint32_t deleted = 0;
  for (int layer = MAX_LAYER; layer >= 1; --layer)
    if (selected.layers[layer].first) deleted += selected.layers[layer].delete_all(true);
  update_highest_layers(3);
  return deleted;
}

bool selected_database_holds_elements() {
  for (int layer = 1; layer <= MAX_LAYER; ++layer)
    if (element_dbs[1].layers[layer].first) return true;
  return false;
}

// ---- Markers ---------------------------------------------------------------------------------------

bool marker_in_range(const MARKER& marker) {
  const POINT_PAIR e = marker.ends();
  return e.p1().is_in_range() && e.p2().is_in_range();
}

// Reads the review list file: the title line, then one marker per line.
std::unique_ptr<REVIEW_LIST> read_review_list(const std::string& path) {
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!file) throw QTR_EXCEPTION(str_printf("Can't open file '%s'", path.c_str()));
  auto list = std::make_unique<REVIEW_LIST>();
  std::string line;
  if (!read_whole_nonblank_line(file.get(), list->title)) return list;
  while (read_whole_nonblank_line(file.get(), line)) {
    FIELD_TOKENIZER fields(", ", line);
    MARKER marker;
    if (!parse_marker(marker, fields, quote->unit_scale) || !marker_in_range(marker))
      throw QTR_EXCEPTION(str_printf("Problem in ShowErrors file:\n%s", line.c_str()));
    list->markers.push_back(std::move(marker));
  }
  return list;
}

void show_review_list(const REVIEW_LIST& list) {
  lRECT box = lRECT::empty();
  for (const MARKER& m : list.markers) {
    const POINT_PAIR e = m.ends();
    box.extend(e.x1, e.y1);
    box.extend(e.x2, e.y2);
  }
  if (!box.is_ordered()) {
    review_list.reset();
    return;
  }
  if (box.xmin != box.xmax || box.ymin != box.ymax) view_window.zoom_to_fraction(box, 0.8, 30);
  marker_set = std::make_unique<MARKER_SET>();
  marker_set->markers = list.markers;
  // An open markers window keeps its mode and would keep the words of the list before.
  marker_set->title = list.title;
  marker_set->noun = "error";
  set_navigation_mode(NAV_MARKERS, list.title.c_str(), "error");
}

}  // namespace

void InsertElements() {
  file_lines_read = 0;
  MADE_APERTURES_SCOPE made;
  made_apertures = &made;
  struct FORGET {
    ~FORGET() { made_apertures = nullptr; }
  } forget;
  for_each_file_line(insert_element_line);
  made.keep();
  refresh_after_insert(commit_command_elements("inserted"));
}

void InsertFrameSizedContour() {
  const LAYER_SET layers = layers_or_all(next_layer_or_all());
  const int32_t width = next_nonneg_distance();
  lRECT frame;
  if (!view_hooks::job_frame(frame) || !frame.is_ordered()) throw QTR_EXCEPTION("No job frame");
  uint32_t aperture = NO_APERTURE;
  if (width > 0) aperture = round_aperture_index(width);
  else if (polygon_dcode(DCODE_HINT, 1, 0)) aperture = polygon_aperture_cache[0];
  if (aperture == NO_APERTURE) throw QTR_EXCEPTION("Can't set D Code");
  const lPOINT corners[] = {{frame.xmin, frame.ymin},
                            {frame.xmax, frame.ymin},
                            {frame.xmax, frame.ymax},
                            {frame.xmin, frame.ymax},
                            {frame.xmin, frame.ymin}};
  EL_HANDLE trace(EL_TRACE);
  trace.aperture = aperture;
  target_database = 2;
  for (int layer = layers.first; layers.next(layer);) {
    trace.layer = layer;
    trace.ordinal = -1;
    for (size_t i = 1; i < std::size(corners); ++i) {
      trace.x1 = corners[i - 1].x, trace.y1 = corners[i - 1].y;
      trace.x2 = corners[i].x, trace.y2 = corners[i].y;
      insert_element(trace, true);
    }
  }
  refresh_after_insert(commit_command_elements("inserted"));
}

void DeleteHoles() {
  layer_poly_cache_invalid = true;
  const int32_t size = next_nonneg_distance();
  const int layer = next_layer();
  std::vector<lPOINT> positions;
  file_lines_read = 0;
  for_each_file_line([&] {
    poll_cancel_per_lines();
    lPOINT p;
    if (!next_xy_point(p)) return false;
    positions.push_back(p);
    return true;
  });
  std::sort(positions.begin(), positions.end(), by_x_then_y);
  select_all_elements(false);
  SELECTION_FILTER_OPEN_SCOPE open_filter;
  const std::vector<DBP> doomed = layer_holes(layer, [&](const NC_TOOL& tool, const PAD_REC& pad) {
    return tool.size == size &&
           std::binary_search(positions.begin(), positions.end(), lPOINT{pad.x, pad.y}, by_x_then_y);
  });
  const uint32_t deleted = apply_to_records(doomed, LAYER_SET::single(layer), EDIT_DELETE, 2);
  if (deleted != 0) model_hooks::job_changed(true, true);
  if (!doomed.empty()) throw_if_walk_failed();
}

void DeleteSelected() {
  if (delete_selected_on_visible_layers() == 0) return;
  layer_poly_cache_invalid = true;
  model_hooks::job_changed(true, true);
}

void TransferHoles() {
  const std::string word = next_arg();
  const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(word[0])));
  if (letter != 'P' && letter != 'N') throw_bad_arguments();
  const uint32_t tool_type = letter == 'P' ? TOOL_PLATED : TOOL_NON_PLATED;
  const int from = next_layer();
  const int to = next_layer();
  select_all_elements(false);
  SELECTION_FILTER_OPEN_SCOPE open_filter;
  const std::vector<DBP> holes =
      layer_holes(from, [&](const NC_TOOL& tool, const PAD_REC&) { return tool.type == tool_type; });
  if (holes.empty() || from == to) return;
  std::vector<DBP> sorted = holes;
  std::sort(sorted.begin(), sorted.end(), [](const DBP& a, const DBP& b) { return a.record < b.record; });
  static const std::vector<DBP>* listed = nullptr;
  listed = &sorted;
  transfer_target_layer = to;
  const EDIT_VISITOR pad_only = [] {
    const bool is_listed = std::binary_search(listed->begin(), listed->end(), current_element,
                                              [](const DBP& a, const DBP& b) { return a.record < b.record; });
    return is_listed ? move_to_target_layer() : static_cast<int>(EDIT_KEEP);
  };
  const EDIT_VISITOR table[5] = {pad_only, nullptr, nullptr, nullptr, nullptr};
  const bool walked = run_on_layer_set(false, table, 0, 2, LAYER_SET::single(from));
  listed = nullptr;
  transfer_target_layer = 0;
  if (!walked) {
    finish_operation(false, nullptr, nullptr, false);
    throw_if_walk_failed();
  }
  // The engine's finish also removes the buckets the move emptied.
  if (finish_operation(true, "element", "transferred", false) > 0) {
    layer_poly_cache_invalid = true;
    model_hooks::job_changed(true, true);
  }
}

void RemoveRedundantElements() {
  const LAYER_SET layers = next_layer_set(true, false);
  COMPUTE_SCOPE computing(layers, ANALYSIS_CANCEL_THRESHOLD);
  SELECTION_FILTER_OPEN_SCOPE open_filter;
  if (remove_redundant_elements(REDUNDANT_COVERED, layers, false) < 0) {
    throw_if_walk_failed();
    throw USER_CANCEL_EXCEPTION();
  }
  // The search deselected everything and selected what it found redundant: the selected table holds
  // exactly that.
  for (int layer = 1; layer <= MAX_LAYER; ++layer)
    for (SUBLAYER* level = element_dbs[1].layers[layer].first; level; level = level->next)
      for (EL_BUCKET* bucket = level->first; bucket; bucket = bucket->next)
        if (bucket->type <= EL_PATH)
          for (EL_REC* record = bucket->first; record; record = record->next)
            add_result("%d, %s\n", layer, element_text({bucket, record}).c_str());
  if (selected_database_holds_elements()) {
    layer_poly_cache_invalid = true;
    delete_selected_database();
    model_hooks::job_changed(true, true);
  }
  clear_layer_poly_cache();
}

void ShowErrors() {
  review_list.reset();
  if (!next_bool()) return;
  review_list = read_review_list(next_path());
  set_status_text(review_list->title.c_str());
  show_review_list(*review_list);
  marker_keep_zoom = false;
}

bool display_review_list() {
  if (!review_list || review_list->markers.empty()) return false;
  show_review_list(*review_list);
  return true;
}

void ShowNextError() {
  MARKER marker;
  if (!parse_marker(marker, quote->args, quote->unit_scale) || !marker_in_range(marker))
    throw DEBUG_EXCEPTION(5, 0, "");
  selection_filter.set_all_layers(false);
  selection_filter.set_layer(marker.layer, true);
  set_status_text(marker.note.c_str());
  go_to_marker(marker, !marker_keep_zoom);
}
