#include "analysis/redundant_zero_width.h"

#include <algorithm>
#include <tuple>

#include "edit/redundant.h"
#include "geometry/picker_tree.h"
#include "model/aperture_shapes.h"
#include "model/dcode_table.h"
#include "model/poly_ops.h"

namespace {

bool is_zero_width(const EL_BUCKET& bucket) {
  const EXTENT e = aperture_at(bucket.aperture).shape.extent(true);
  return std::max(e.w, e.h) <= 1;
}

lPOINT pad_position(const DBP& d) {
  const auto* p = static_cast<const PAD_REC*>(d.record);
  return {p->x, p->y};
}

// Whether the point lies on the segment: between the perpendiculars at its ends and less than 2
// units from its line.
bool segment_touches_point(const TRACE_REC& s, int64_t px, int64_t py) {
  const int64_t dx = int64_t(s.x2) - s.x1, dy = int64_t(s.y2) - s.y1;
  const int64_t qx = px - s.x1, qy = py - s.y1;
  const double length2 = double(dx) * dx + double(dy) * dy;
  if (length2 == 0) return double(qx) * qx + double(qy) * qy < 4;
  const double along = double(qx) * dx + double(qy) * dy;
  if (along < 0 || along > length2) return false;
  const double across = double(qx) * dy - double(qy) * dx;
  return across * across < 4 * length2;
}

// Whether the entry C covers E (both zero-width strokes of one kind).
bool covers(const DBP& c, const DBP& e) {
  if (c.record == e.record) return false;
  if (e.bucket->type == EL_TRACE) {
    const auto& ct = *static_cast<const TRACE_REC*>(c.record);
    const auto& et = *static_cast<const TRACE_REC*>(e.record);
    return segment_touches_point(ct, et.x1, et.y1) && segment_touches_point(ct, et.x2, et.y2);
  }
  const ARC_WORDS& ca = static_cast<const ARC_REC*>(c.record)->arc;
  const ARC_WORDS& ea = static_cast<const ARC_REC*>(e.record)->arc;
  if (ca.cx != ea.cx || ca.cy != ea.cy || ca.radius != ea.radius) return false;
  const lSEG sweep = arc_segment(ca);
  return sweep.direction_in_sweep(ea.x1, ea.y1) && sweep.direction_in_sweep(ea.x2, ea.y2);
}

lRECT stroke_box(const DBP& d, bool with_aperture) {
  lRECT box = record_box(d.bucket->type, static_cast<const EL_REC*>(d.record));
  if (with_aperture) box.inflate(1);
  return box;
}

// Takes E's own entry out of the tree, so that E no longer covers the strokes examined after it.
class TAKE_OUT_ENTRY : public ELEMENT_PICKER_FRAME<DBP> {
 public:
  explicit TAKE_OUT_ENTRY(const DBP& element) : element_(element) { frame = stroke_box(element, true); }
  bool pick(DBP& item) override { return item.record == element_.record; }

 private:
  DBP element_;
};

void install_hook(SUBLAYER* level, std::vector<DBP>& out) { find_redundant_zero_width(level, out); }

}  // namespace

void collect_zero_width(const SUBLAYER* level, uint8_t type, std::vector<DBP>& out) {
  for (EL_BUCKET* b = level->first; b; b = b->next) {
    if (b->type != type || !b->passes_filter() || !is_zero_width(*b)) continue;
    for (EL_REC* r = b->first; r; r = r->next) out.push_back({b, r});
  }
}

void keep_one_pad_per_position(std::vector<DBP>& pads) {
  // Stable, so the pad met first in the level is the one that stays.
  std::stable_sort(pads.begin(), pads.end(), [](const DBP& a, const DBP& b) {
    const lPOINT pa = pad_position(a), pb = pad_position(b);
    return std::tie(pa.x, pa.y) < std::tie(pb.x, pb.y);
  });
  std::vector<DBP> repeats;
  for (size_t i = 1; i < pads.size(); ++i)
    if (pad_position(pads[i]) == pad_position(pads[i - 1])) repeats.push_back(pads[i]);
  pads = std::move(repeats);
}

void keep_uncovered_strokes(std::vector<DBP>& strokes) {
  if (strokes.size() < 2) {
    strokes.clear();
    return;
  }
  lRECT bounds = lRECT::empty();
  for (const DBP& d : strokes) bounds.add(stroke_box(d, true));
  QUAD_TREE<DBP> tree;
  tree.init(bounds, static_cast<int32_t>(strokes.size()));
  for (const DBP& d : strokes) tree.insert_entry(BBNODE<DBP>{d, stroke_box(d, true)});
  const std::vector<DBP> work = std::move(strokes);
  strokes.clear();
  for (const DBP& e : work) {
    const bool covered = tree.query(
        tree.root, [&](QUAD_TREE<DBP>& t) { return covers(t.current->item.item, e); }, stroke_box(e, false));
    if (!covered) continue;
    strokes.push_back(e);
    TAKE_OUT_ENTRY take_out(e);
    tree.remove_picked_in_frame(tree.root, take_out);
  }
}

void find_redundant_zero_width(SUBLAYER* level, std::vector<DBP>& out) {
  for (uint8_t type : {EL_PAD, EL_TRACE, EL_ARC}) {
    std::vector<DBP> found;
    collect_zero_width(level, type, found);
    if (type == EL_PAD) keep_one_pad_per_position(found);
    else keep_uncovered_strokes(found);
    out.insert(out.end(), found.begin(), found.end());
  }
}

void install_zero_width_redundancy() { redundant_hooks::zero_width_covered = install_hook; }
