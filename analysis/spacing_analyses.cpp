/*
 * Searches one layer's polygon groups for narrow gaps, with cheap box tests first and outline
 * distances only for the pairs that survive them. Both searches start by building INDEXED_GROUPS,
 * which gives each usable group a place and answers box queries in those places; a pair is taken
 * once, from its lower place. The closest points come back through the global distance_best_pair,
 * so they are read straight after the distance call that set them.
 */
#include "analysis/spacing_analyses.h"

#include <algorithm>
#include <tuple>
#include <unordered_map>

#include "analysis/analysis_support.h"
#include "geometry/distance.h"
#include "geometry/outline_distance.h"
#include "geometry/segment.h"
#include "geometry/segment_hits.h"
#include "model/layer_outlines.h"
#include "utility/exceptions.h"
#include "utility/progress.h"

namespace {

// Works in 64 bits and stops at the 32-bit ends, so a box near the edge does not wrap round: xmax
// 2147483000 grown by 5000 becomes 2147483647.
lRECT grown(const lRECT& b, int64_t d) {
  auto clamp = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
  return {clamp(b.xmin - d), clamp(b.ymin - d), clamp(b.xmax + d), clamp(b.ymax + d)};
}

uint32_t box_gap(const lRECT& a, const lRECT& b) { return static_cast<uint32_t>(std::max(0, a.distance_to_rect(b))); }

// Does the group meet the segment anywhere but at the segment's two ends?
bool crosses_inside(const pkPOLY& group, const POINT_PAIR& s) {
  HIT_LIST hits;
  collect_hits(group, lSEG::line(s.x1, s.y1, s.x2, s.y2), hits);
  for (auto* n = hits.head; n; n = n->next) {
    const lPOINT p{n->item.x, n->item.y};
    if (p != s.p1() && p != s.p2()) return true;
  }
  return false;
}

}  // namespace

INDEXED_GROUPS::INDEXED_GROUPS(LAYER_POLY_SET& set) {
  // The list order is taken before the tree takes the groups over.
  std::unordered_map<const lPOLYGROUP*, uint32_t> list_place;
  // With a tree already built there is no list order to take, so the lookups below all miss and
  // the order of the tree walk serves instead.
  if (!set.root)
    for (const lPOLYGROUP* g = set.groups.first; g; g = g->next)
      list_place.emplace(g, static_cast<uint32_t>(list_place.size()));
  set.build_tree();
  std::vector<std::pair<uint32_t, PG_ENTRY*>> ordered;
  uint32_t walk_place = 0;
  pg_node::for_each(set.root, [&](PG_ENTRY& e) {
    const auto it = list_place.find(e.item.group);
    ordered.emplace_back(it != list_place.end() ? it->second : walk_place, &e);
    ++walk_place;
  });
  std::stable_sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto& [place, entry] : ordered) {
    // A skipped group uses up no place: places are positions in entries_, and the box index shares
    // them because it is built in the same order.
    entry->item.prepare(true);
    if (entry->item.is_empty() || !entry->item.outer) continue;
    entry->box = *entry->item.outer_box();
    entries_.push_back(entry);
  }
  std::vector<lRECT> boxes;
  boxes.reserve(entries_.size());
  for (const PG_ENTRY* e : entries_) boxes.push_back(e->box);
  index_ = STATIC_BOX_INDEX(std::move(boxes));
}

void INDEXED_GROUPS::query(const lRECT& box, std::vector<uint32_t>& out) {
  out.clear();
  index_.query(box, out);
  std::sort(out.begin(), out.end());
}

void for_each_spacing_gap(LAYER_POLY_SET& set, int32_t report_limit, const BLANKED_TEST& blanked,
                          const std::function<void(const SPACING_GAP&)>& report) {
  INDEXED_GROUPS groups(set);
  const uint32_t limit = static_cast<uint32_t>(std::max(0, report_limit));
  std::vector<uint32_t> near, crossing;
  std::vector<SPACING_GAP> gaps;
  for (uint32_t g = 0; g < groups.size(); ++g) {
    poll_user_cancel();
    gaps.clear();
    groups.query(grown(groups.box(g), int64_t{report_limit} + 1), near);
    for (uint32_t h : near) {
      // Skips the group itself and pairs already seen from the other side. Boxes this far apart
      // cannot hold outlines closer than the limit, so no outline distance is needed.
      if (h <= g || box_gap(groups.box(g), groups.box(h)) >= limit) continue;
      // Measured from the group whose box comes first: where the gap is as narrow in two places,
      // the place found does not hang on the order the layer's groups are listed in.
      const lRECT &bg = groups.box(g), &bh = groups.box(h);
      const bool from_h = std::tie(bh.ymin, bh.xmin, bh.ymax, bh.xmax) < std::tie(bg.ymin, bg.xmin, bg.ymax, bg.xmax);
      const uint32_t d =
          from_h ? distance_to(groups.group(h), groups.group(g)) : distance_to(groups.group(g), groups.group(h));
      POINT_PAIR pair = distance_best_pair;
      if (from_h) pair = {pair.x2, pair.y2, pair.x1, pair.y1};  // still from g to h
      // A gap of exactly the limit passes: with 4998, a distance of 4997 is kept and 4998 is not.
      if (d < limit) gaps.push_back({g, h, d, pair});
    }
    for (const SPACING_GAP& gap : gaps) {
      lRECT box;
      box.set_normalized(lRECT::from_pair(gap.segment));
      if (blanked && blanked(box)) continue;
      bool bridged = false;
      // Groups that touch give a segment of no length, which nothing can cross inside.
      if (gap.segment.p1() != gap.segment.p2()) {
        groups.query(box, crossing);
        for (uint32_t k : crossing)
          if (k != gap.first && k != gap.second && crosses_inside(groups.group(k), gap.segment)) {
            bridged = true;
            break;
          }
      }
      if (!bridged) report(gap);
    }
  }
}

void get_drawn_layer_polygons(LAYER_POLY_SET& set) {
  if (!prepare_from_layer(set, set.layer, false, 0)) {
    set.clear(true);
    throw USER_CANCEL_EXCEPTION();
  }
  // Moves to this set only after a full preparation; a stopped one leaves the pointer as it was.
  last_layer_poly_set = &set;
}

SPACING_GAP closest_groups(LAYER_POLY_SET& set) {
  INDEXED_GROUPS groups(set);
  SPACING_GAP best;
  std::vector<uint32_t> near;
  std::vector<std::pair<uint32_t, uint32_t>> candidates;  // {box gap, place}
  for (uint32_t g = 0; g + 1 < groups.size() && best.distance != 0; ++g) {
    poll_user_cancel();
    // Before the first distance is known the whole plane is searched; after that a box farther off
    // than the best cannot improve on it.
    const lRECT query = best.distance == NO_DISTANCE ? lRECT{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}
                                                     : grown(groups.box(g), best.distance);
    groups.query(query, near);
    candidates.clear();
    for (uint32_t h : near)
      if (h > g) candidates.emplace_back(box_gap(groups.box(g), groups.box(h)), h);
    // Nearest boxes first: the best drops fast and the rest are cut off by their box gap.
    std::sort(candidates.begin(), candidates.end());
    for (const auto& [gap, h] : candidates) {
      // A gap equal to the best can still win a tie while the best is this group's own.
      if (gap > best.distance || (gap == best.distance && best.first != g)) break;
      const uint32_t d = distance_to(groups.group(g), groups.group(h));
      const bool better =
          d < best.distance || (d == best.distance && std::tie(g, h) < std::tie(best.first, best.second));
      if (better) best = {g, h, d, distance_best_pair};
      // Candidates with box gap 0 come in rising place, so the first pair found at distance 0 is
      // also the first in list order and the search can end.
      if (d == 0) break;
    }
  }
  return best;
}
