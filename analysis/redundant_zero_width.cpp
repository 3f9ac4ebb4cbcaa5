#include "analysis/redundant_zero_width.h"

#include <algorithm>
#include <cmath>
#include <tuple>

#include "edit/redundant.h"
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

// A grid over the strokes of one level, cells about as large as a typical stroke, each stroke filed
// in the cells its box meets. Unlike a tree, where a stroke crossing a cell's centre lines stays high
// up and is compared by every search below it, a search here meets only the strokes near its frame.
// Strokes that would fill too many cells are kept aside and compared by every search.
class STROKE_GRID {
 public:
  explicit STROKE_GRID(const std::vector<DBP>& strokes) : strokes_(strokes), taken_out_(strokes.size(), false) {
    bounds_ = lRECT::empty();
    int64_t sides = 0;
    boxes_.reserve(strokes.size());
    for (const DBP& d : strokes) {
      const lRECT& box = boxes_.emplace_back(stroke_box(d, true));
      bounds_.add(box);
      sides += std::max<int64_t>(int64_t(box.xmax) - box.xmin, int64_t(box.ymax) - box.ymin);
    }
    const int64_t width = int64_t(bounds_.xmax) - bounds_.xmin + 1, height = int64_t(bounds_.ymax) - bounds_.ymin + 1;
    const double n = double(strokes.size());
    cell_ = std::max<int64_t>({1, sides / int64_t(strokes.size()),
                               static_cast<int64_t>(std::ceil(std::sqrt(double(width) * double(height) / (4 * n))))});
    columns_ = width / cell_ + 1;
    rows_ = height / cell_ + 1;
    cells_.resize(static_cast<size_t>(columns_ * rows_));
    for (uint32_t i = 0; i < strokes.size(); ++i) {
      const SPAN s = span(boxes_[i]);
      if ((s.x1 - s.x0 + 1) * (s.y1 - s.y0 + 1) > MAX_CELLS_PER_STROKE) {
        oversized_.push_back(i);
        continue;
      }
      for (int64_t y = s.y0; y <= s.y1; ++y)
        for (int64_t x = s.x0; x <= s.x1; ++x) cells_[static_cast<size_t>(y * columns_ + x)].push_back(i);
    }
  }

  // Whether a stroke still filed, other than stroke i, covers stroke i.
  bool covered(uint32_t i) const {
    const DBP& e = strokes_[i];
    lRECT frame = boxes_[i];
    frame.inflate(-1);
    auto try_entry = [&](uint32_t k) { return !taken_out_[k] && !boxes_[k].disjoint(frame) && covers(strokes_[k], e); };
    for (uint32_t k : oversized_)
      if (try_entry(k)) return true;
    const SPAN s = span(frame);
    for (int64_t y = s.y0; y <= s.y1; ++y)
      for (int64_t x = s.x0; x <= s.x1; ++x)
        for (uint32_t k : cells_[static_cast<size_t>(y * columns_ + x)])
          if (try_entry(k)) return true;
    return false;
  }
  void take_out(uint32_t i) { taken_out_[i] = true; }

 private:
  static constexpr int64_t MAX_CELLS_PER_STROKE = 64;
  struct SPAN {
    int64_t x0, y0, x1, y1;
  };
  SPAN span(const lRECT& box) const {
    auto column = [&](int64_t x) { return std::clamp<int64_t>((x - bounds_.xmin) / cell_, 0, columns_ - 1); };
    auto row = [&](int64_t y) { return std::clamp<int64_t>((y - bounds_.ymin) / cell_, 0, rows_ - 1); };
    return {column(box.xmin), row(box.ymin), column(box.xmax), row(box.ymax)};
  }

  const std::vector<DBP>& strokes_;
  std::vector<lRECT> boxes_;  // with the aperture
  std::vector<bool> taken_out_;
  std::vector<std::vector<uint32_t>> cells_;
  std::vector<uint32_t> oversized_;
  lRECT bounds_;
  int64_t cell_ = 1, columns_ = 1, rows_ = 1;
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
  const std::vector<DBP> work = std::move(strokes);
  strokes.clear();
  STROKE_GRID grid(work);
  for (uint32_t i = 0; i < work.size(); ++i) {
    if (!grid.covered(i)) continue;
    strokes.push_back(work[i]);
    // A deleted stroke covers nothing examined after it.
    grid.take_out(i);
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
