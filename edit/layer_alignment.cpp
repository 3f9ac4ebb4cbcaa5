/*
 * Moves whole layers into line: by a displacement, by box centres, by guide elements or by
 * matching flashes. The aligners fill a table with one offset per layer, in which NO_LAYER_OFFSET
 * in x or a zero offset means that the layer stays, and offsets_in_range must accept it before
 * anything moves. The layers are then shifted one by one, and apply_layer_moves, which moves
 * nothing itself, reports the result and records one undo step for reverse_layer_moves. The
 * displacement passes through the global move_delta, which center_offset also sets.
 */
#include "edit/layer_alignment.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <new>
#include <tuple>

#include "edit/edit_engine.h"
#include "model/aperture_shapes.h"
#include "model/commit.h"
#include "model/dcode_table.h"
#include "model/el_handle.h"
#include "model/element_db.h"
#include "model/job_file.h"
#include "model/layers.h"
#include "model/model_hooks.h"
#include "model/routing_path.h"
#include "model/selection_filter.h"
#include "model/undo.h"
#include "utility/layer_set.h"
#include "utility/messages.h"
#include "utility/numbered_messages.h"
#include "utility/process_state.h"
#include "utility/str_printf.h"
#include "utility/text_units.h"

// The last displacement entered or found: move_layers_by_displacement and auto_align_drill_layers
// set it. It outlives a single operation, so it is registered below with a test for its initial
// value and a reset.
lPOINT layer_displacement;

namespace {

// The variable exists so that the registration runs during static initialisation.
const bool displacement_registered = register_process_state(
    "layer displacement", [] { return layer_displacement.x == 0 && layer_displacement.y == 0; },
    [] { layer_displacement = {}; });

// Only x carries the marker, so an entry must be tested here before its y is used.
bool is_offset(const lPOINT& p) { return p.x != NO_LAYER_OFFSET && (p.x != 0 || p.y != 0); }

std::string point_text(const lPOINT& p) {
  std::string text;
  format_xy(text, p.x, p.y, " ", false);
  return text;
}

// The box of a layer's elements in both tables, clear ones included.
lRECT layer_box(int layer, bool with_aperture, bool visible_only) {
  // Starts as the empty box, so a layer without elements yields one that is not ordered; callers
  // test is_ordered before they use its corners.
  lRECT box = lRECT::empty();
  for (int db = 0; db < 2; ++db) {
    lRECT one;
    element_dbs[db].layers[layer].bbox(one, with_aperture, visible_only, true);
    box.add(one);
  }
  return box;
}

// The coordinates of the layer's elements in both tables, moved by the offset, stay within range.
bool layer_move_in_range(int layer, const lPOINT& offset) {
  const lRECT box = layer_box(layer, false, false);
  // An empty layer has no coordinate that could leave the range, so any offset passes.
  if (!box.is_ordered()) return true;
  const auto in_range = [](int64_t v) { return v >= -COORD_LIMIT && v <= COORD_LIMIT; };
  // The sums are made in 64 bits because a corner plus an offset may exceed 32 bits before the
  // test can refuse it.
  return in_range(int64_t{box.xmin} + offset.x) && in_range(int64_t{box.xmax} + offset.x) &&
         in_range(int64_t{box.ymin} + offset.y) && in_range(int64_t{box.ymax} + offset.y);
}

bool offsets_in_range(const LAYER_OFFSETS& offsets) {
  // The whole table is checked before the first layer moves, so one layer that would leave the
  // range refuses the operation for all of them.
  for (int layer = 1; layer < LAYER_OFFSET_COUNT; ++layer)
    if (is_offset(offsets[layer]) && !layer_move_in_range(layer, offsets[layer])) {
      show_error_number(60, str_printf("%d", COORD_LIMIT).c_str());
      return false;
    }
  return true;
}

// Moves one layer in both tables; true when an element moved.
bool move_one_layer(int layer, const lPOINT& offset) {
  // move_layer takes its displacement from the global, not from an argument. The former value is
  // put back after the call, since move_delta also serves move_layers_by_delta as input.
  const lPOINT saved = move_delta;
  move_delta = offset;
  const uint32_t moved = move_layer(layer);
  move_delta = saved;
  return moved != 0;
}

// Undo: every layer of the payload moves by its (already negated) entry.
bool reverse_layer_moves(int, const void* payload) {
  const auto* words = static_cast<const uint8_t*>(payload);
  for (int layer = 1; layer < LAYER_OFFSET_COUNT; ++layer) {
    int32_t d[2];
    // The payload is a plain byte array with eight bytes per layer, x then y, indexed by layer
    // number; memcpy reads it without relying on its alignment. Layer 3, for example, starts at
    // byte 24.
    std::memcpy(d, words + 8 * layer, 8);
    if (d[0] == NO_LAYER_OFFSET || (d[0] == 0 && d[1] == 0)) continue;
    move_one_layer(layer, {d[0], d[1]});
  }
  return true;
}

}  // namespace

bool apply_layer_moves(int count, const LAYER_OFFSETS& offsets, const lPOINT* common_delta) {
  // count must be the number of real offsets in the table, because the layers have already moved
  // by the time this is called. Exactly one moved layer gets its number and offset in the message;
  // other counts get the summary line.
  if (count != 1) {
    if (common_delta) show_count_status(count, "layer", ("moved by (" + point_text(*common_delta) + ")").c_str());
    else show_count_status(count, "layer", "moved");
    // Nothing moved, so neither a redraw nor an undo step is made.
    if (count == 0) return false;
  } else {
    int layer = LAYER_OFFSET_COUNT - 1;
    while (layer >= 1 && !is_offset(offsets[layer])) --layer;
    if (layer < 1) {
      show_info_text("Nothing moved");
      return false;
    }
    show_info_text(str_printf("Layer %d moved by (%s)", layer, point_text(offsets[layer]).c_str()).c_str());
  }
  full_redraw = true;
  uint8_t payload[8 * LAYER_OFFSET_COUNT];
  for (int layer = 0; layer < LAYER_OFFSET_COUNT; ++layer) {
    // Layers that did not move are marked so, and undo counts only the moved ones.
    const lPOINT entry = is_offset(offsets[layer]) ? offsets[layer] : lPOINT{NO_LAYER_OFFSET, NO_LAYER_OFFSET};
    const int32_t d[2] = {entry.x, entry.y};
    std::memcpy(payload + 8 * layer, d, 8);
  }
  // The reverse handler is put in place before the record is made, so the recorded step can be
  // undone even if this is the first layer move of the process.
  install_layer_alignment_hooks();
  {
    // The scope closes the undo group before job_changed is called, so listeners run after the
    // step is complete.
    UNDO_GROUP_SCOPE undo;
    undo_record_change(0, payload);
  }
  model_hooks::job_changed(false, true);
  return true;
}

namespace {

// Moves the layers of the table and reports; when memory runs out before the move is recorded, the
// layers go back, so that a move is either whole and undoable or not made.
bool move_and_apply(const LAYER_OFFSETS& offsets, const lPOINT* common_delta, LAYER_OFFSETS& moved) {
  // moved starts with no entries and gets one only after its layer has really shifted. The handler
  // below relies on this to take back just those layers, and apply_layer_moves to record just
  // those.
  for (lPOINT& entry : moved) entry = {NO_LAYER_OFFSET, NO_LAYER_OFFSET};
  int count = 0;
  try {
    for (int layer = 1; layer < LAYER_OFFSET_COUNT; ++layer)
      if (is_offset(offsets[layer]) && move_one_layer(layer, offsets[layer])) {
        moved[layer] = offsets[layer];
        ++count;
      }
    return apply_layer_moves(count, moved, common_delta);
  } catch (const std::bad_alloc&) {
    // Each layer entered in moved goes back by the negated offset: one that went by (50, -20)
    // returns by (-50, 20).
    for (int layer = 1; layer < LAYER_OFFSET_COUNT; ++layer)
      if (is_offset(moved[layer])) move_one_layer(layer, {-moved[layer].x, -moved[layer].y});
    report_database_exception();
    return false;
  }
}

}  // namespace

bool move_layers(const LAYER_OFFSETS& offsets) {
  if (!offsets_in_range(offsets)) return false;
  LAYER_OFFSETS moved;
  return move_and_apply(offsets, nullptr, moved);
}

bool move_layers_by(int32_t dx, int32_t dy, const LAYER_SET& layers) {
  LAYER_OFFSETS offsets;
  for (lPOINT& entry : offsets) entry = {NO_LAYER_OFFSET, NO_LAYER_OFFSET};
  const lPOINT delta{dx, dy};
  // A zero displacement leaves the table without offsets; the call still reaches move_and_apply,
  // which reports that no layer moved and returns false.
  if (dx != 0 || dy != 0) {
    for (int layer = layers.first; layers.next(layer);)
      if (layer_has_elements(layer)) offsets[layer] = delta;
    if (!offsets_in_range(offsets)) return false;
  }
  LAYER_OFFSETS moved;
  return move_and_apply(offsets, &delta, moved);
}

bool move_layers_by_displacement(int32_t dx, int32_t dy, const LAYER_SET& layers) {
  if (dx == 0 && dy == 0) {
    show_error_number(86);
    return false;
  }
  // Stored before the move is tried, so the displacement is kept as the preset even when the range
  // check refuses the move.
  layer_displacement = {dx, dy};
  return move_layers_by(dx, dy, layers);
}

bool move_layers_by_delta(const LAYER_SET& layers) { return move_layers_by(move_delta.x, move_delta.y, layers); }

bool move_layer_range_by_delta(int first_layer, int last_layer) {
  LAYER_SET layers([&](int layer) { return layer >= first_layer && layer <= last_layer && layer_is_visible(layer); });
  return move_layers_by_delta(layers);
}

bool center_offset(const lRECT& a, const lRECT& b) {
  // The sum is made in 64 bits because two large coordinates may overflow 32. The result is the
  // way from b's centre to a's: with a spanning 0 to 100 and b 10 to 30 in x, it is 50 - 20 = 30.
  const auto mid = [](int32_t lo, int32_t hi) { return static_cast<int32_t>((int64_t{lo} + hi) / 2); };
  // move_delta is overwritten even when the result is zero, so a value set earlier does not
  // survive this call.
  move_delta = {mid(a.xmin, a.xmax) - mid(b.xmin, b.xmax), mid(a.ymin, a.ymax) - mid(b.ymin, b.ymax)};
  return move_delta.x != 0 || move_delta.y != 0;
}

namespace {

lPOINT box_centre(const lRECT& r) {
  return {static_cast<int32_t>((int64_t{r.xmin} + r.xmax) / 2), static_cast<int32_t>((int64_t{r.ymin} + r.ymax) / 2)};
}

lPOINT difference(const lPOINT& a, const lPOINT& b) { return {a.x - b.x, a.y - b.y}; }

bool same_box(const lRECT& a, const lRECT& b) {
  return a.xmin == b.xmin && a.ymin == b.ymin && a.xmax == b.xmax && a.ymax == b.ymax;
}

lRECT visible_layer_box(int layer, bool with_aperture) { return layer_box(layer, with_aperture, true); }

// Every point the visitor gives for the records of a layer's visible buckets, both tables, each copy
// of a step-and-repeat block counted at its place.
struct POINT_WALK {
  // accept is asked once per bucket and visit runs for each of its records. The offset must be
  // added to the record's coordinates, which are the stored ones and not those of the copy.
  std::function<bool(const EL_BUCKET*)> accept;
  std::function<void(const EL_BUCKET*, const EL_REC*, const lPOINT& offset)> visit;
};

bool walk_points_of_bucket(EL_BUCKET* b, void* arg) {
  auto& walk = *static_cast<POINT_WALK*>(arg);
  // Containers, hidden buckets and buckets the visitor declines are passed over. The result is
  // true in these cases as well, so that the walk goes on to the next bucket.
  if (b->type > EL_PATH || !b->is_visible() || !walk.accept(b)) return true;
  for (const EL_REC* r = b->first; r; r = r->next) walk.visit(b, r, {repeat_offset.x, repeat_offset.y});
  return true;
}

void walk_layer_points(int layer, POINT_WALK& walk) {
  for (int db = 0; db < 2; ++db)
    for (SUBLAYER* s = element_dbs[db].layers[layer].first; s; s = s->next)
      walk_bucket_list(s, true, true, 3, walk_points_of_bucket, &walk);
}

lPOINT shifted(int32_t x, int32_t y, const lPOINT& offset) { return {x + offset.x, y + offset.y}; }

// Guide corners: 0 upper right, 1 lower right, 2 upper left, 3 lower left.
lPOINT box_corner(const lRECT& box, int corner) {
  const bool right = corner == ALIGN_CORNER_UPPER_RIGHT || corner == ALIGN_CORNER_LOWER_RIGHT;
  const bool upper = corner == ALIGN_CORNER_UPPER_RIGHT || corner == ALIGN_CORNER_UPPER_LEFT;
  return {right ? box.xmax : box.xmin, upper ? box.ymax : box.ymin};
}

uint64_t rounded_distance(const lPOINT& a, const lPOINT& b) {
  const double dx = static_cast<double>(a.x) - b.x, dy = static_cast<double>(a.y) - b.y;
  return static_cast<uint64_t>(std::llround(std::sqrt(dx * dx + dy * dy)));
}

// The pad (mode 0) or trace or arc end (mode 1) of the layer closest to its box corner.
bool corner_guide_point(int layer, int guide_mode, int corner, lPOINT& out) {
  const lRECT box = layer_box(layer, false, true);
  if (!box.is_ordered()) return false;
  // The corner belongs to the box of the visible elements without their apertures, so it is
  // measured on coordinates, as the candidates are.
  const lPOINT guide = box_corner(box, corner);
  bool found = false;
  uint64_t best = 0;
  const auto consider = [&](const lPOINT& p) {
    const uint64_t d = rounded_distance(p, guide);
    // The first candidate is taken whatever its distance; later ones must be strictly closer, so
    // the first of equals stays. For a corner at (100, 100), the point (90, 95) at rounded
    // distance 11 beats (100, 0) at 100.
    if (!found || d < best) found = true, best = d, out = p;
  };
  POINT_WALK walk;
  walk.accept = [guide_mode](const EL_BUCKET* b) {
    return guide_mode == ALIGN_GUIDE_PAD ? b->type == EL_PAD : b->type == EL_TRACE || b->type == EL_ARC;
  };
  walk.visit = [&](const EL_BUCKET* b, const EL_REC* r, const lPOINT& o) {
    if (b->type == EL_PAD) {
      const auto* pad = static_cast<const PAD_REC*>(r);
      consider(shifted(pad->x, pad->y, o));
    } else if (b->type == EL_TRACE) {
      const auto* t = static_cast<const TRACE_REC*>(r);
      consider(shifted(t->x1, t->y1, o));
      consider(shifted(t->x2, t->y2, o));
    } else {
      const ARC_WORDS& a = static_cast<const ARC_REC*>(r)->arc;
      // An arc record stores its ends relative to its centre, so the centre is added before the
      // copy's offset.
      consider(shifted(a.cx + a.x1, a.cy + a.y1, o));
      consider(shifted(a.cx + a.x2, a.cy + a.y2, o));
    }
  };
  walk_layer_points(layer, walk);
  return found;
}

// The anchor of the one selected element of each layer; false (error 179) for a second one.
bool selected_guide_points(const std::vector<int>& layers, LAYER_OFFSETS& points) {
  for (int layer : layers) {
    // The callback is a plain function pointer and cannot capture, so the counter and the point
    // travel through the void argument.
    struct SEEN {
      int layer;
      int count = 0;
      lPOINT point;
    } seen{layer};
    for (SUBLAYER* s = element_dbs[SELECTED_DATABASE].layers[layer].first; s; s = s->next)
      walk_bucket_list(
          s, false, true, 0,
          [](EL_BUCKET* b, void* arg) {
            auto& seen = *static_cast<SEEN*>(arg);
            for (EL_REC* r = b->first; b->type <= EL_PATH && r; r = r->next)
              if (seen.count++ == 0) dbp_anchor_point({b, r}, seen.point);
            return true;
          },
          &seen);
    if (seen.count > 1) {
      show_error_number(179, layer);
      return false;
    }
    // A layer with nothing selected keeps its empty entry, and align_visible_layers then leaves it
    // where it is.
    if (seen.count == 1) points[layer] = seen.point;
  }
  return true;
}

// The point the others are brought to: one shared by two or more layers, else the current layer's,
// else the lowest layer's.
lPOINT alignment_target(const LAYER_OFFSETS& points) {
  std::vector<lPOINT> sorted;
  for (int layer = 1; layer < LAYER_OFFSET_COUNT; ++layer)
    if (points[layer].x != NO_LAYER_OFFSET) sorted.push_back(points[layer]);
  // Sorting brings equal points together, so each shared point becomes one run whose length is the
  // number of layers on it.
  std::sort(sorted.begin(), sorted.end(),
            [](const lPOINT& a, const lPOINT& b) { return std::tie(a.x, a.y) < std::tie(b.x, b.y); });
  size_t best_start = 0, best_length = 0;
  for (size_t i = 0; i < sorted.size();) {
    size_t j = i + 1;
    while (j < sorted.size() && sorted[j] == sorted[i]) ++j;
    // The strict comparison keeps the earlier run on a tie. For (0, 0), (10, 10), (10, 10) the run
    // of two wins and the layers go to (10, 10), while the layers already there stay.
    if (j - i > best_length) best_start = i, best_length = j - i;
    i = j;
  }
  if (best_length >= 2) return sorted[best_start];
  const int current = selection_filter.layer;
  if (current >= 1 && current <= MAX_LAYER && points[current].x != NO_LAYER_OFFSET) return points[current];
  for (int layer = 1; layer < LAYER_OFFSET_COUNT; ++layer)
    if (points[layer].x != NO_LAYER_OFFSET) return points[layer];
  return {};
}

// The element's guide point: a flash's position, a trace's or routing path's start, an arc's centre,
// a polygon's centre.
lPOINT element_guide_point(const EL_BUCKET* b, const EL_REC* r, const lPOINT& offset) {
  switch (b->type) {
    case EL_PAD: {
      const auto* pad = static_cast<const PAD_REC*>(r);
      return shifted(pad->x, pad->y, offset);
    }
    case EL_TRACE: {
      const auto* t = static_cast<const TRACE_REC*>(r);
      return shifted(t->x1, t->y1, offset);
    }
    case EL_ARC: {
      const ARC_WORDS& a = static_cast<const ARC_REC*>(r)->arc;
      return shifted(a.cx, a.cy, offset);
    }
    case EL_POLYGON: {
      const lPOINT c = box_centre(record_box(EL_POLYGON, r));
      return shifted(c.x, c.y, offset);
    }
    default: {
      const lPOLY* line = static_cast<const pkPOLY_D*>(r)->line;
      if (!line || line->count < 1) return offset;
      // A path's points are stored as flat coordinate pairs, so the first two values are the
      // start.
      return shifted(line->points[0], line->points[1], offset);
    }
  }
}

bool apertures_match(uint32_t a, uint32_t b, int match_mode) {
  if (match_mode == ALIGN_MATCH_DCODE) return a == b;
  // The modes below index the aperture table, so both codes are checked first. The D-code
  // comparison above needs no check because it does not read the table.
  if (a >= APERTURE_COUNT + 1 || b >= APERTURE_COUNT + 1) return false;
  const APERTURE_SHAPE& x = apertures[a].shape;
  const APERTURE_SHAPE& y = apertures[b].shape;
  if (match_mode == ALIGN_MATCH_SHAPE) return x.type == y.type;
  return shapes_equal(x, y, 0.01);
}

const char* const SELECT_ONE_GUIDE_TEXT =
    "For this operation you need to select one element ONLY,\nthe guide element. Layers will be moved so that the "
    "closest\nelements that match (on the active layers) end up aligned\nto this guide.\n\n";

// Mode 3: every other visible layer's matching element closest to the selected guide is brought onto it.
bool align_to_selected_guide(int match_mode) {
  const uint32_t selected = element_dbs[SELECTED_DATABASE].count_layer_set(LAYER_SET(true), 2);
  if (selected != 1) {
    show_error("%s%s", SELECT_ONE_GUIDE_TEXT,
               selected > 1 ? "More than one element is currently selected.\n"
                            : "Currently there are no elements selected.\n");
    return false;
  }
  struct GUIDE {
    const EL_BUCKET* bucket = nullptr;
    const EL_REC* record = nullptr;
  } guide;
  for (int layer = 1; layer <= element_dbs[SELECTED_DATABASE].highest && !guide.bucket; ++layer)
    for (SUBLAYER* s = element_dbs[SELECTED_DATABASE].layers[layer].first; s && !guide.bucket; s = s->next)
      walk_bucket_list(
          s, false, true, 0,
          [](EL_BUCKET* b, void* arg) {
            auto& g = *static_cast<GUIDE*>(arg);
            // Keeps the first record met. The count above has established that one element is
            // selected, so there is nothing to choose between.
            if (b->first && !g.bucket) g.bucket = b, g.record = b->first;
            return true;
          },
          &guide);
  // A selected block or group is refused because it has no guide point of its own.
  if (!guide.bucket || guide.bucket->type > EL_PATH) {
    show_error_number(20);
    return false;
  }
  const lPOINT guide_point = element_guide_point(guide.bucket, guide.record, {});
  const int guide_layer = guide.bucket->layer();
  // Pads, traces and arcs must match in aperture too, by the chosen mode; polygons and paths match
  // on element type alone.
  const bool with_aperture = guide.bucket->type <= EL_ARC;
  LAYER_OFFSETS offsets;
  offsets.fill({NO_LAYER_OFFSET, NO_LAYER_OFFSET});
  for (int layer = 1; layer <= MAX_LAYER; ++layer) {
    // The guide's own layer is left out, so the guide itself never moves and stays the fixed
    // target.
    if (layer == guide_layer || !layer_visible_with_elements(layer)) continue;
    bool found = false;
    uint64_t best = 0;
    lPOINT best_point{};
    POINT_WALK walk;
    walk.accept = [&](const EL_BUCKET* b) {
      return b->type == guide.bucket->type &&
             (!with_aperture || apertures_match(guide.bucket->aperture, b->aperture, match_mode));
    };
    walk.visit = [&](const EL_BUCKET* b, const EL_REC* r, const lPOINT& o) {
      const lPOINT p = element_guide_point(b, r, o);
      const uint64_t d = rounded_distance(p, guide_point);
      if (!found || d < best) found = true, best = d, best_point = p;
    };
    walk_layer_points(layer, walk);
    // A layer without a matching element gets no offset and stays in place.
    if (found) offsets[layer] = difference(guide_point, best_point);
  }
  return move_layers(offsets);
}

// Nearest-point queries over a point set sorted by x.
class SORTED_POINTS {
 public:
  explicit SORTED_POINTS(std::vector<lPOINT> points) : points_(std::move(points)) {}
  double nearest_distance(const lPOINT& q) const {
    double best = std::numeric_limits<double>::infinity();
    // Starts at the first point with x not below q.x and scans outwards both ways. A scan can stop
    // once the difference in x alone exceeds the best distance: with a best of 5, a point 6 away
    // in x cannot be nearer. This holds only for points in ascending x; an empty set gives
    // infinity.
    const auto start =
        std::lower_bound(points_.begin(), points_.end(), q, [](const lPOINT& a, const lPOINT& b) { return a.x < b.x; });
    for (auto it = start; it != points_.end() && static_cast<double>(it->x) - q.x <= best; ++it)
      best = std::min(best, std::hypot(static_cast<double>(it->x) - q.x, static_cast<double>(it->y) - q.y));
    for (auto it = start; it != points_.begin();) {
      --it;
      if (static_cast<double>(q.x) - it->x > best) break;
      best = std::min(best, std::hypot(static_cast<double>(it->x) - q.x, static_cast<double>(it->y) - q.y));
    }
    return best;
  }

 private:
  std::vector<lPOINT> points_;
};

// Puts the points in the order SORTED_POINTS and find_alignment_offset need. Stacked flashes
// collapse to one, so the sizes compared there count distinct places.
void sort_unique(std::vector<lPOINT>& points) {
  std::sort(points.begin(), points.end(),
            [](const lPOINT& a, const lPOINT& b) { return std::tie(a.x, a.y) < std::tie(b.x, b.y); });
  points.erase(std::unique(points.begin(), points.end()), points.end());
}

std::vector<lPOINT> flash_points(int layer, bool (*accept)(const EL_BUCKET*)) {
  std::vector<lPOINT> points;
  POINT_WALK walk;
  walk.accept = [accept](const EL_BUCKET* b) { return b->type == EL_PAD && accept(b); };
  walk.visit = [&](const EL_BUCKET*, const EL_REC* r, const lPOINT& o) {
    const auto* pad = static_cast<const PAD_REC*>(r);
    points.push_back(shifted(pad->x, pad->y, o));
  };
  walk_layer_points(layer, walk);
  return points;
}

bool is_plated_tool_bucket(const EL_BUCKET* b) {
  return b->aperture < APERTURE_COUNT + 1 && apertures[b->aperture].shape.is_plated_tool();
}
bool is_dark_bucket(const EL_BUCKET* b) { return !b->is_clear(); }

std::string layer_label_text(int layer) { return str_printf("%d (%s)", layer, layer_name(layer).c_str()); }

}  // namespace

bool center_layers_in_frame(int first_layer, int last_layer, bool together) {
  const lPOINT frame_centre = box_centre(job_display.frame);
  LAYER_OFFSETS offsets{};
  if (!together) {
    for (int layer = std::max(first_layer, 1); layer <= std::min(last_layer, MAX_LAYER); ++layer) {
      if (!layer_visible_with_elements(layer)) continue;
      const lRECT box = visible_layer_box(layer, true);
      // A box shrunk to a single point is passed over along with an empty one.
      if (!box.is_ordered() || (box.xmin == box.xmax && box.ymin == box.ymax)) continue;
      offsets[layer] = difference(frame_centre, box_centre(box));
    }
    if (!offsets_in_range(offsets)) return false;
    int count = 0;
    for (int layer = 1; layer < LAYER_OFFSET_COUNT; ++layer) {
      if (!is_offset(offsets[layer])) continue;
      if (move_one_layer(layer, offsets[layer])) ++count;
      else offsets[layer] = {};
    }
    return apply_layer_moves(count, offsets, nullptr);
  }
  lRECT all = lRECT::empty();
  for (int layer = std::min(last_layer, MAX_LAYER); layer >= std::max(first_layer, 1); --layer)
    if (layer_is_visible(layer) && !(layer_attrs[layer].cfg.state & LAYER_SCRATCH))
      all.add(visible_layer_box(layer, true));
  if (!all.is_ordered()) return false;
  // One displacement serves all layers, so their positions relative to each other are kept. A
  // frame centred on (500, 500) and a common box from (0, 0) to (200, 200) give (400, 400).
  const lPOINT delta = difference(frame_centre, box_centre(all));
  if (delta.x == 0 && delta.y == 0) return false;
  return move_layers_by(delta.x, delta.y,
                        LAYER_SET([&](int l) { return l >= first_layer && l <= last_layer && layer_is_visible(l); }));
}

bool center_current_layer_on_others() {
  const int current = selection_filter.layer;
  const lRECT own = visible_layer_box(current, true);
  if (!own.is_ordered()) {
    show_error_number(103, current);
    return false;
  }
  lRECT others = lRECT::empty();
  for (int layer = 1; layer <= MAX_LAYER; ++layer)
    if (layer != current && layer_visible_with_elements(layer)) others.add(visible_layer_box(layer, true));
  if (!others.is_ordered()) {
    show_error_number(104);
    return false;
  }
  // center_offset leaves its result in move_delta, and move_layers_by_delta reads it from there,
  // so nothing may change that global in between.
  if (center_offset(others, own)) return move_layers_by_delta(LAYER_SET::single(current));
  // Equal centres do not imply equal boxes: 0 to 100 and 20 to 80 share the centre 50, which is
  // why the message tells the two cases apart.
  show_info_text(same_box(own, others) ? "Current layer is already centered"
                                       : "Current layer is already centered (but boundaries are different)");
  return false;
}

bool align_visible_layers(int guide_mode, int corner, int match_mode) {
  std::vector<int> layers;
  for (int layer = 1; layer <= MAX_LAYER; ++layer)
    if (layer_visible_with_elements(layer)) layers.push_back(layer);
  if (layers.size() < 2) {
    show_info_text("At least 2 layers need to be visible");
    return false;
  }
  // This mode looks for its own guide and matches, so it does not need the one point per layer
  // that the code below collects.
  if (guide_mode == ALIGN_GUIDE_CLOSEST) return align_to_selected_guide(match_mode);
  LAYER_OFFSETS points;
  points.fill({NO_LAYER_OFFSET, NO_LAYER_OFFSET});
  if (guide_mode == ALIGN_GUIDE_SELECTED) {
    if (!selected_guide_points(layers, points)) return false;
  } else {
    for (int layer : layers) {
      lPOINT p;
      if (corner_guide_point(layer, guide_mode, corner, p)) points[layer] = p;
    }
  }
  int found = 0;
  for (int layer : layers) found += points[layer].x != NO_LAYER_OFFSET;
  // One point is not enough, since there would be no second layer to bring to it.
  if (found < 2) {
    const char* noun = guide_mode == ALIGN_GUIDE_PAD ? "pad" : guide_mode == ALIGN_GUIDE_TRACE ? "trace" : "element";
    show_error("Could not find reference elements.\nThis operation needs one reference %s per layer.", noun);
    return false;
  }
  const lPOINT target = alignment_target(points);
  LAYER_OFFSETS offsets{};
  // A layer already on the target gets a zero offset, which counts as no move. With the target at
  // (0, 0), a layer whose point is (10, 5) moves by (-10, -5).
  for (int layer : layers)
    if (points[layer].x != NO_LAYER_OFFSET) offsets[layer] = difference(target, points[layer]);
  return move_layers(offsets);
}

lPOINT auto_align_layer(int layer, int reference_layer, double tolerance, std::string& message) {
  message.clear();
  const lPOINT none{NO_LAYER_OFFSET, NO_LAYER_OFFSET};
  // Only flashes of plated tools are used from the layer to be aligned, but any dark flash of the
  // reference layer may match them. Nothing is moved here; the caller applies the offset.
  std::vector<lPOINT> a = flash_points(layer, is_plated_tool_bucket);
  if (a.empty()) {
    message = "There are no pads to match";
    return none;
  }
  std::vector<lPOINT> b = flash_points(reference_layer, is_dark_bucket);
  sort_unique(a);
  sort_unique(b);
  return find_alignment_offset(a, b, tolerance, message);
}

lPOINT find_alignment_offset(const std::vector<lPOINT>& a, const std::vector<lPOINT>& b, double tolerance,
                             std::string& message) {
  const lPOINT none{NO_LAYER_OFFSET, NO_LAYER_OFFSET};
  message.clear();
  // Returns with an empty message, the case reason_line covers. Both lists must come sorted by x
  // and then y, without duplicates, as auto_align_layer prepares them.
  if (a.empty() || b.size() < a.size()) return none;
  const SORTED_POINTS reference(b);
  lRECT a_box = lRECT::empty(), b_box = lRECT::empty();
  for (const lPOINT& p : a) a_box.extend(p.x, p.y);
  for (const lPOINT& p : b) b_box.extend(p.x, p.y);
  const int64_t grow = std::llround(3 * tolerance);
  // A cheap test ahead of the point search: the shifted box of a must fit into the box of b,
  // widened by three tolerances on each side.
  const auto inside_grown = [&](const lPOINT& d) {
    return int64_t{a_box.xmin} + d.x >= b_box.xmin - grow && int64_t{a_box.xmax} + d.x <= b_box.xmax + grow &&
           int64_t{a_box.ymin} + d.y >= b_box.ymin - grow && int64_t{a_box.ymax} + d.y <= b_box.ymax + grow;
  };
  for (size_t i = 0; i + a.size() <= b.size(); ++i) {
    // Each candidate puts a[0] exactly on b[i], and the remaining points must then lie within the
    // tolerance of some reference point. With a (0, 0), (100, 0), b (10, 0), (110, 1) and
    // tolerance 2, the offset (10, 0) leaves the second point 1 away and passes.
    const lPOINT d = difference(b[i], a[0]);
    if (!inside_grown(d)) continue;
    bool passes = true;
    for (size_t j = 1; j < a.size() && passes; ++j) {
      const double off = reference.nearest_distance({a[j].x + d.x, a[j].y + d.y});
      if (off > tolerance) {
        std::string at, by;
        format_xy(at, a[j].x, a[j].y, " ", false);
        format_length(by, static_cast<int>(std::lround(off)));
        message = str_printf("Closest match at %s is off by %s", at.c_str(), by.c_str());
        passes = false;
      }
    }
    // The first candidate that passes is returned, without looking for a closer fit. The message
    // may still hold text from a failed one, so callers must judge by the offset.
    if (passes) return d;
  }
  return none;
}

namespace {

// The reason as a sentence of its own line; none when no candidate was tried (no stray ".").
std::string reason_line(const std::string& reason) { return reason.empty() ? std::string() : reason + ".\n"; }

}  // namespace

lPOINT auto_align_layer_to_layer(int layer, int reference_layer, double tolerance) {
  std::string reason;
  const lPOINT offset = auto_align_layer(layer, reference_layer, tolerance, reason);
  // The marker means that no offset was found; a zero offset is a success and means that the
  // layers already agree.
  if (offset.x == NO_LAYER_OFFSET) {
    show_error("Cannot automatically align layer %d to layer %d.\n%sPlease use one of the manual methods.", layer,
               reference_layer, reason_line(reason).c_str());
  } else if (offset.x != 0 || offset.y != 0) {
    LAYER_OFFSETS offsets{};
    offsets[layer] = offset;
    move_layers(offsets);
  } else {
    show_info_text(str_printf("Layer %d is already aligned with layer %d", layer, reference_layer).c_str());
  }
  return offset;
}

bool auto_align_drill_layers(double tolerance, std::string& results) {
  results.clear();
  std::vector<int> drills, components;
  for (int layer = 1; layer <= MAX_LAYER; ++layer) {
    if (!layer_visible_with_elements(layer)) continue;
    if (is_plated_drill_layer(layer)) drills.push_back(layer);
    else if (is_component_layer(layer)) components.push_back(layer);
  }
  if (drills.empty()) {
    show_error_text("There are no visible plated drill layers");
    return false;
  }
  if (components.empty()) {
    show_error_text("There are no visible component layers (CPU or CPL)");
    return false;
  }
  int reference = components[0];
  // The choice is between the first two component layers: the second is taken only if it has more
  // dark flashes, so a tie keeps the first.
  if (components.size() > 1 &&
      flash_points(components[1], is_dark_bucket).size() > flash_points(components[0], is_dark_bucket).size())
    reference = components[1];
  LAYER_OFFSETS offsets;
  offsets.fill({NO_LAYER_OFFSET, NO_LAYER_OFFSET});
  lPOINT last{};
  bool any_found = false;
  for (int layer : drills) {
    std::string reason;
    const lPOINT offset = auto_align_layer(layer, reference, tolerance, reason);
    const std::string name = layer_label_text(layer);
    if (!results.empty()) results += "\n";
    if (offset.x == NO_LAYER_OFFSET) {
      results += str_printf("Cannot automatically align layer %s to layer %d.\n%s", name.c_str(), reference,
                            reason_line(reason).c_str());
      // A layer that fails is reported and passed over, and the remaining drill layers are still
      // tried.
      continue;
    }
    any_found = true;
    // Zero offsets count here too, so the preset ends as the result of the last drill layer that
    // could be matched.
    last = offset;
    if (offset.x != 0 || offset.y != 0) {
      std::string by;
      format_xy(by, offset.x, offset.y, " ", false);
      results += str_printf("Layer %s moved by %s", name.c_str(), by.c_str());
      offsets[layer] = offset;
    } else {
      results += str_printf("Layer %s is already aligned with layer %d", name.c_str(), reference);
    }
  }
  // Without an offset found the preset keeps the displacement it had.
  if (any_found) layer_displacement = last;
  // All drill layers move together as one undo step. If each was already aligned or failed,
  // nothing moves and the result is false.
  return move_layers(offsets);
}

// Slot 0 corresponds to the kind 0 that apply_layer_moves records; the two must stay equal.
// Repeated calls just store the same handler again.
void install_layer_alignment_hooks() { undo_hooks::reverse_change[0] = reverse_layer_moves; }
