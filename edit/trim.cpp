#include "edit/trim.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>

#include "edit/edit_engine.h"
#include "geometry/distance.h"
#include "geometry/picker_tree.h"
#include "geometry/seg_intersect.h"
#include "geometry/segment.h"
#include "model/commit.h"
#include "model/dcode_table.h"
#include "model/el_handle.h"
#include "model/model_hooks.h"
#include "model/poly_ops.h"
#include "model/selection_filter.h"
#include "model/settings_block.h"
#include "model/undo.h"
#include "utility/messages.h"
#include "utility/str_printf.h"
#include "utility/text_units.h"

double TRIM_EDGE::length() const {
  if (arc) {
    const lSEG s = arc_segment(arc_words);
    return s.sweep_angle() * s.r;
  }
  return std::hypot(static_cast<double>(int64_t{b.x} - a.x), static_cast<double>(int64_t{b.y} - a.y));
}

namespace {

struct dXY {
  double x, y;
};

dXY as_d(const lPOINT& p) { return {static_cast<double>(p.x), static_cast<double>(p.y)}; }
double distance(dXY p, dXY q) { return std::hypot(p.x - q.x, p.y - q.y); }
double distance(const lPOINT& p, const lPOINT& q) { return distance(as_d(p), as_d(q)); }

lRECT edge_box(const TRIM_EDGE& e) {
  if (e.arc) return record_box(EL_ARC, reinterpret_cast<const EL_REC*>(e.element.record));
  lRECT r = lRECT::empty();
  r.extend(e.a.x, e.a.y);
  r.extend(e.b.x, e.b.y);
  return r;
}

bool both_done(const TRIM_EDGE& e) { return (e.flags & (TRIM_START_DONE | TRIM_END_DONE)) == 3; }
uint32_t done_bit(bool end) { return end ? TRIM_END_DONE : TRIM_START_DONE; }
const lPOINT& end_point(const TRIM_EDGE& e, bool end) { return end ? e.b : e.a; }
lPOINT& end_point(TRIM_EDGE& e, bool end) { return end ? e.b : e.a; }

// The crossing of two segments, each lengthened by its own amount at both ends; none when parallel or
// the crossing lies outside either.
std::optional<dXY> segment_crossing(dXY a1, dXY a2, double grow_a, dXY b1, dXY b2, double grow_b) {
  const double ax = a2.x - a1.x, ay = a2.y - a1.y, bx = b2.x - b1.x, by = b2.y - b1.y;
  const double la = std::hypot(ax, ay), lb = std::hypot(bx, by);
  if (la == 0 || lb == 0) return std::nullopt;
  const double den = ax * by - ay * bx;
  if (std::fabs(den) < 1e-9 * la * lb) return std::nullopt;
  const double t = ((b1.x - a1.x) * by - (b1.y - a1.y) * bx) / den;
  const double u = ((b1.x - a1.x) * ay - (b1.y - a1.y) * ax) / den;
  const double ga = grow_a / la, gb = grow_b / lb;
  if (t < -ga || t > 1 + ga || u < -gb || u > 1 + gb) return std::nullopt;
  return dXY{a1.x + t * ax, a1.y + t * ay};
}

// The crossing of the two lines through the segments; none when parallel.
std::optional<dXY> line_crossing(dXY a1, dXY a2, dXY b1, dXY b2) {
  const double ax = a2.x - a1.x, ay = a2.y - a1.y, bx = b2.x - b1.x, by = b2.y - b1.y;
  const double den = ax * by - ay * bx;
  if (std::fabs(den) < 1e-9 * std::hypot(ax, ay) * std::hypot(bx, by) || den == 0) return std::nullopt;
  const double t = ((b1.x - a1.x) * by - (b1.y - a1.y) * bx) / den;
  return dXY{a1.x + t * ax, a1.y + t * ay};
}

bool in_range(dXY p) { return std::fabs(p.x) <= COORD_LIMIT && std::fabs(p.y) <= COORD_LIMIT; }
lPOINT rounded(dXY p) {
  lPOINT out;
  out.set_rounded(p.x, p.y);
  return out;
}

int tree_depth(size_t count) {
  int depth = 1;
  for (size_t cells = 1; cells * 4 <= count && depth < 16; cells *= 4) ++depth;
  return std::max(depth, 7);
}

class TRIM {
 public:
  TRIM(std::vector<TRIM_EDGE>& edges, uint32_t connect, uint32_t clip_length, double fraction, TRIM_RESULT& result)
      : edges_(edges), connect_(connect), clip_length_(clip_length), fraction_(fraction), result_(result) {}

  void run() {
    bounds_ = lRECT::empty();
    for (const TRIM_EDGE& e : edges_) bounds_.add(edge_box(e));
    build_trees(true);
    joins_and_duplicates();
    build_trees(false);
    if (clip_length_ != 0) for_each_probe_end([this](size_t i, bool end) { clip_pair(i, end); });
    if (connect_ != 0) for_each_probe_end([this](size_t i, bool end) { connect_end(i, end); });
    if (clip_length_ != 0) {
      build_trees(false);
      for_each_probe_end([this](size_t i, bool end) { clip_one_sided(i, end); });
    }
    for (const TRIM_EDGE& e : edges_)
      if ((e.flags & TRIM_CHANGED) && e.element.record) {
        result_.changed.push_back(e);
        result_.deleted.push_back(e.element);
      }
    for (const TRIM_EDGE& e : connectors_) result_.changed.push_back(e);
    result_.added = static_cast<int>(connectors_.size());
  }

 private:
  using TREE = QUAD_TREE<uint32_t>;

  // all: every edge in the main tree; else the edges with both ends done go to the done tree and the
  // others make the probe list.
  void build_trees(bool all) {
    main_.init(bounds_, static_cast<int32_t>(edges_.size()));
    done_.init(bounds_, static_cast<int32_t>(edges_.size()));
    // Deep enough for a few edges per cell whatever the count: the usual limit of 7 levels would
    // leave thousands of edges in each leaf of a large selection.
    main_.depth = done_.depth = tree_depth(edges_.size());
    probes_.clear();
    for (uint32_t i = 0; i < edges_.size(); ++i) {
      const bool done = !all && both_done(edges_[i]);
      (done ? done_ : main_).insert_entry({i, edge_box(edges_[i])});
      if (!done) probes_.push_back(i);
    }
  }

  template <class FN>
  void query(TREE& tree, const lRECT& box, FN&& fn) {
    tree.query(
        tree.root,
        [&](TREE& t) {
          fn(t.current->item.item);
          return false;
        },
        box);
  }

  template <class FN>
  void for_each_probe_end(FN&& fn) {
    for (size_t i : probes_)
      for (const bool end : {false, true})
        if (!(edges_[i].flags & done_bit(end))) fn(i, end);
  }

  void joins_and_duplicates() {
    for (uint32_t i = 0; i < edges_.size(); ++i) {
      TRIM_EDGE& probe = edges_[i];
      bool stop = false;
      query(main_, edge_box(probe), [&](uint32_t j) {
        if (stop || edges_[j].order >= probe.order) return;
        TRIM_EDGE& other = edges_[j];
        for (const bool pe : {false, true})
          for (const bool oe : {false, true})
            if (end_point(probe, pe) == end_point(other, oe)) {
              probe.flags |= done_bit(pe);
              other.flags |= done_bit(oe);
            }
        const bool same_ends = (probe.a == other.a && probe.b == other.b) || (probe.a == other.b && probe.b == other.a);
        if (same_ends && probe.arc == other.arc) {
          probe.flags |= TRIM_START_DONE | TRIM_END_DONE;
          const bool same_arc = !probe.arc || (probe.arc_words.cx == other.arc_words.cx &&
                                               probe.arc_words.cy == other.arc_words.cy && probe.a == other.a);
          if (probe.aperture == other.aperture && same_arc) {
            result_.deleted.push_back(probe.element);
            stop = true;
          }
        }
        if (both_done(probe)) stop = true;
      });
    }
  }

  // The end of the edge nearer to the point: true for its end.
  static bool nearer_end(const TRIM_EDGE& e, dXY p) { return distance(as_d(e.b), p) < distance(as_d(e.a), p); }

  void cut(TRIM_EDGE& e, bool end, const lPOINT& at) {
    end_point(e, end) = at;
    e.flags |= TRIM_CHANGED | done_bit(end);
  }

  bool clipped_part_allowed(double part, double whole) const {
    return part <= static_cast<double>(clip_length_) && whole > 0 && part / whole <= fraction_;
  }

  void clip_pair(size_t i, bool end) {
    TRIM_EDGE& probe = edges_[i];
    if (probe.arc || (probe.flags & done_bit(end))) return;
    const dXY p = as_d(end_point(probe, end));
    double best = 1.0;
    std::optional<std::pair<uint32_t, dXY>> chosen;
    bool chosen_end = false;
    query(main_, edge_box(probe), [&](uint32_t j) {
      const TRIM_EDGE& other = edges_[j];
      if (other.order >= probe.order || other.arc || both_done(other)) return;
      const auto x = segment_crossing(as_d(probe.a), as_d(probe.b), probe.min_size / 2.0, as_d(other.a), as_d(other.b),
                                      other.min_size / 2.0);
      if (!x || !in_range(*x)) return;
      if (nearer_end(probe, *x) != end) return;
      const bool other_end = nearer_end(other, *x);
      if (other.flags & done_bit(other_end)) return;
      const double probe_part = distance(p, *x), other_part = distance(as_d(end_point(other, other_end)), *x);
      if (!clipped_part_allowed(probe_part, probe.length()) || !clipped_part_allowed(other_part, other.length()))
        return;
      const double score = probe_part / probe.length() + other_part / other.length();
      if (score >= best) return;
      best = score;
      chosen = {j, *x};
      chosen_end = other_end;
    });
    if (!chosen) return;
    const lPOINT at = rounded(chosen->second);
    cut(probe, end, at);
    cut(edges_[chosen->first], chosen_end, at);
  }

  void clip_one_sided(size_t i, bool end) {
    TRIM_EDGE& probe = edges_[i];
    if (probe.arc || (probe.flags & done_bit(end))) return;
    const dXY p = as_d(end_point(probe, end));
    double best = fraction_;
    std::optional<dXY> chosen;
    const auto judge = [&](uint32_t j) {
      const TRIM_EDGE& other = edges_[j];
      if (other.element.record == probe.element.record || other.arc) return;
      const auto x = segment_crossing(as_d(probe.a), as_d(probe.b), 0, as_d(other.a), as_d(other.b), 0);
      if (!x || nearer_end(probe, *x) != end) return;
      const double part = distance(p, *x), ratio = part / probe.length();
      if (part > static_cast<double>(clip_length_) || !(ratio > 0) || ratio > best) return;
      best = ratio;
      chosen = *x;
    };
    query(main_, edge_box(probe), judge);
    query(done_, edge_box(probe), judge);
    if (chosen) cut(probe, end, rounded(*chosen));
  }

  void connect_end(size_t i, bool end) {
    TRIM_EDGE& probe = edges_[i];
    if (probe.arc || (probe.flags & done_bit(end))) return;
    const lPOINT p = end_point(probe, end);
    lRECT box = bounds_;
    double best = std::numeric_limits<double>::infinity();
    if (connect_ != TRIM_UNLIMITED) {
      const int64_t grow = int64_t{connect_} + 1;
      box = {static_cast<int32_t>(std::max<int64_t>(p.x - grow, INT32_MIN)),
             static_cast<int32_t>(std::max<int64_t>(p.y - grow, INT32_MIN)),
             static_cast<int32_t>(std::min<int64_t>(p.x + grow, INT32_MAX)),
             static_cast<int32_t>(std::min<int64_t>(p.y + grow, INT32_MAX))};
      best = static_cast<double>(grow);
    }
    std::optional<uint32_t> chosen;
    query(main_, box, [&](uint32_t j) {
      const TRIM_EDGE& other = edges_[j];
      if (other.order >= probe.order || other.arc || both_done(other)) return;
      if (segment_crossing(as_d(probe.a), as_d(probe.b), 0, as_d(other.a), as_d(other.b), 0)) return;
      for (const bool oe : {false, true}) {
        if (other.flags & done_bit(oe)) continue;
        const double d = distance(end_point(other, oe), p);
        if (d < best) {
          best = d;
          chosen = j;
        }
      }
    });
    if (chosen) join(probe, edges_[*chosen]);
  }

  // The two closest free ends of A and B meet: at the crossing of their lines when the corner is not
  // sharper than 88 degrees, else through a new trace.
  void join(TRIM_EDGE& a, TRIM_EDGE& b) {
    double best = std::numeric_limits<double>::infinity();
    bool ae = false, be = false;
    for (const bool x : {false, true})
      for (const bool y : {false, true}) {
        if ((a.flags & done_bit(x)) || (b.flags & done_bit(y))) continue;
        const double d = distance(end_point(a, x), end_point(b, y));
        if (d < best) best = d, ae = x, be = y;
      }
    if (!std::isfinite(best)) return;
    const lPOINT a_far = end_point(a, !ae), b_far = end_point(b, !be);
    const auto x = line_crossing(as_d(a.a), as_d(a.b), as_d(b.a), as_d(b.b));
    if (x && in_range(*x)) {
      const dXY u{a_far.x - x->x, a_far.y - x->y}, v{b_far.x - x->x, b_far.y - x->y};
      const double lu = std::hypot(u.x, u.y), lv = std::hypot(v.x, v.y);
      if (lu > 0 && lv > 0) {
        const double angle = std::acos(std::clamp((u.x * v.x + u.y * v.y) / (lu * lv), -1.0, 1.0)) * 180 / M_PI;
        if (angle >= 88) {
          const lPOINT at = rounded(*x);
          cut(a, ae, at);
          cut(b, be, at);
          return;
        }
      }
    }
    TRIM_EDGE connector = a;
    connector.element.record = nullptr;
    connector.a = end_point(a, ae);
    connector.b = end_point(b, be);
    connector.flags = TRIM_START_DONE | TRIM_END_DONE;
    a.flags |= done_bit(ae);
    b.flags |= done_bit(be);
    if (!(connector.a == connector.b)) connectors_.push_back(connector);
  }

  std::vector<TRIM_EDGE>& edges_;
  uint32_t connect_, clip_length_;
  double fraction_;
  TRIM_RESULT& result_;
  lRECT bounds_;
  TREE main_, done_;
  std::vector<size_t> probes_;
  std::vector<TRIM_EDGE> connectors_;
};

// ---------------------------------------------------------------------------------------------
// Collecting and writing

struct COLLECT {
  std::vector<TRIM_EDGE>* edges;
  int layer;
  int32_t ordinal;
};

bool collect_bucket(EL_BUCKET* b, void* arg) {
  auto* c = static_cast<COLLECT*>(arg);
  if (b->type != EL_TRACE && b->type != EL_ARC) return true;
  const EXTENT ext = aperture_at(b->aperture).shape.extent(false);
  for (EL_REC* r = b->first; r; r = r->next) {
    TRIM_EDGE e;
    e.element = {b, r};
    e.order = reinterpret_cast<uintptr_t>(r);
    e.aperture = b->aperture;
    e.min_size = std::min(ext.w, ext.h);
    e.layer = c->layer;
    e.ordinal = c->ordinal;
    if (b->type == EL_TRACE) {
      const auto* t = static_cast<const TRACE_REC*>(r);
      e.a = {t->x1, t->y1}, e.b = {t->x2, t->y2};
    } else {
      const ARC_WORDS& w = static_cast<const ARC_REC*>(r)->arc;
      if ((w.quadrants & QUAD_FULL_CIRCLE) == QUAD_FULL_CIRCLE) continue;
      int32_t ends[4];
      arc_abs_ends(w, ends);
      e.a = {ends[0], ends[1]}, e.b = {ends[2], ends[3]};
      e.arc = true;
      e.arc_words = w;
    }
    c->edges->push_back(e);
  }
  return true;
}

std::vector<TRIM_EDGE> selected_edges() {
  std::vector<TRIM_EDGE> edges;
  ELEMENT_DB& db = element_dbs[1];
  for (int layer = 1; layer <= db.highest; ++layer) {
    if (!layer_is_visible(layer)) continue;
    for (SUBLAYER* s = db.layers[layer].first; s; s = s->next) {
      if (s->ordinal % 2 == 0) continue;  // clear levels
      COLLECT c{&edges, layer, s->ordinal};
      for (EL_BUCKET* b = s->first; b; b = b->next)
        if (b->is_visible()) collect_bucket(b, &c);
    }
  }
  return edges;
}

void stage_edge(const TRIM_EDGE& e) {
  EL_HANDLE h(e.arc ? EL_ARC : EL_TRACE);
  h.aperture = e.aperture;
  h.layer = e.layer;
  h.ordinal = e.ordinal;
  if (e.arc) {
    // A trimmed arc keeps its circle; its ends move along it.
    lSEG s = arc_segment(e.arc_words);
    s.x1 = e.a.x - s.cx, s.y1 = e.a.y - s.cy, s.x2 = e.b.x - s.cx, s.y2 = e.b.y - s.cy;
    set_arc_words(h.arc, s);
  } else {
    h.x1 = e.a.x, h.y1 = e.a.y, h.x2 = e.b.x, h.y2 = e.b.y;
  }
  target_database = 3;
  insert_element(h, true);
}

void report_trim(const TRIM_RESULT& r) {
  // The new traces are staged before the old ones go, so that a failure in between loses nothing.
  for (const TRIM_EDGE& e : r.changed) stage_edge(e);
  DBP_SET deleted;
  for (const DBP& d : r.deleted) deleted.add(d);
  delete_referenced_selected(deleted);
  select_all_elements(false);
  const int changed = static_cast<int>(r.changed.size()) - r.added;
  std::string text = count_found_text(changed, "trace", "changed");
  if (r.added > 0) text += ", " + count_noun_text(r.added, "trace", false) + " added";
  if (!r.changed.empty() || !r.deleted.empty()) {
    commit_new_elements(true, true, false);
    update_highest_layers(0xF);
    model_hooks::job_changed(true, false);
  }
  show_info_text(text.c_str());
}

}  // namespace

void trim_core(std::vector<TRIM_EDGE>& edges, uint32_t connect, uint32_t clip_length, double fraction,
               TRIM_RESULT& result) {
  TRIM(edges, connect, clip_length, fraction, result).run();
}

bool trim_traces(uint32_t connect, uint32_t clip_length, double fraction) {
  if (!confirm_ignore_step_repeat()) return false;
  EDIT_SCOPE scope;
  keep_staged_on_failure();
  return run_guarded([&] {
    std::vector<TRIM_EDGE> edges = selected_edges();
    TRIM_RESULT result;
    trim_core(edges, connect, clip_length, fraction, result);
    report_trim(result);
    return true;
  });
}

bool trim_picked_pair() {
  std::vector<TRIM_EDGE> edges = selected_edges();
  if (edges.size() != 2) return false;
  const TRIM_EDGE &a = edges[0], &b = edges[1];
  if (segment_crossing(as_d(a.a), as_d(a.b), 0, as_d(b.a), as_d(b.b), 0)) return trim_traces(0, TRIM_UNLIMITED, 1.0);
  const POINT_PAIR pa{a.a.x, a.a.y, a.b.x, a.b.y}, pb{b.a.x, b.a.y, b.b.x, b.b.y};
  const double gap = straight_segment_distance(pa, pb);
  return trim_traces(static_cast<uint32_t>(std::min(gap + 2, 4.0e9)), 0, 0.0);
}

namespace {

// Where the settings block keeps the values.
enum : uint16_t {
  SB_TRIM_CONNECT = 1124,
  SB_TRIM_CLIP = 1125,
  SB_TRIM_CONNECT_DISTANCE = 1432,  // f64 value, then the i32 unit
  SB_TRIM_CLIP_LENGTH = 1448,
  SB_TRIM_FRACTION = 1464,
};

uint32_t database_length(double value, int unit) {
  const int32_t v = UNIT_VALUE(value, unit).to_database_units();
  return v < 0 ? 0 : static_cast<uint32_t>(v);
}

}  // namespace

TRIM_SETTINGS trim_settings() {
  const SETTINGS_BLOCK& b = settings_block;
  TRIM_SETTINGS s;
  s.connect = b.word(SB_TRIM_CONNECT) != 0;
  s.clip = b.word(SB_TRIM_CLIP) != 0;
  s.connect_value = b.real(SB_TRIM_CONNECT_DISTANCE);
  s.connect_unit = b.word(SB_TRIM_CONNECT_DISTANCE + 8);
  s.clip_value = b.real(SB_TRIM_CLIP_LENGTH);
  s.clip_unit = b.word(SB_TRIM_CLIP_LENGTH + 8);
  s.fraction = b.real(SB_TRIM_FRACTION);
  return s;
}

void store_trim_settings(const TRIM_SETTINGS& s) {
  SETTINGS_BLOCK& b = settings_block;
  b.word(SB_TRIM_CONNECT) = s.connect ? 1 : 0;
  b.word(SB_TRIM_CLIP) = s.clip ? 1 : 0;
  b.real(SB_TRIM_CONNECT_DISTANCE) = s.connect_value;
  b.word(SB_TRIM_CONNECT_DISTANCE + 8) = s.connect_unit;
  b.real(SB_TRIM_CLIP_LENGTH) = s.clip_value;
  b.word(SB_TRIM_CLIP_LENGTH + 8) = s.clip_unit;
  b.real(SB_TRIM_FRACTION) = s.fraction;
}

bool check_trim_length_text(const std::string& text, UNIT_VALUE& out, std::string& message) {
  int checked = 0;
  if (parse_length_checked(text, checked) && checked >= 1 && checked <= COORD_LIMIT) {
    out = UNIT_VALUE(text, display_unit);
    return true;
  }
  std::string low, high;
  message = str_printf("Please enter a length from %s to %s", format_length(low, 1).c_str(),
                       format_length(high, COORD_LIMIT).c_str());
  return false;
}

bool check_percentage_text(const std::string& text, double& out, std::string& message) {
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (!text.empty() && end && *end == '\0' && v >= 0 && v <= 100) {
    out = v;
    return true;
  }
  message = "Please enter a number between 0 and 100.";
  return false;
}

bool trim_with_settings() {
  const TRIM_SETTINGS s = trim_settings();
  return trim_traces(s.connect ? database_length(s.connect_value, s.connect_unit) : 0,
                     s.clip ? database_length(s.clip_value, s.clip_unit) : 0, s.fraction);
}
