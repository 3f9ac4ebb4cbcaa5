// The medial axis: the primary Voronoi edges inside the region, kept where the two nearest input
// points of an axis point are far enough apart in angle and in distance, cut into straight pieces.

#include <algorithm>
#include <cmath>

#include "platform/voronoi/voronoi_kit.h"
#include "platform/voronoi/voronoi_kit_internal.h"

namespace platform {

using namespace vk;

// The arc whose chord or chord vertex a cell belongs to, or -1.
int VORONOI_KIT::IMPL::arc_of(const CELL* c) const {
  const CELL_INFO& info = cell_info[cell_index(c)];
  if (info.site >= 0) return sites[info.site].chord ? sites[info.site].element : -1;
  const JOINT& j = joints[info.joint];
  return j.interior ? sites[j.in_site].element : -1;
}

void VORONOI_KIT::IMPL::medial_axis(double angle, double distance) {
  const auto& edges = vd.edges();
  const double tolerance = VK_AXIS_TOLERANCE * scale;
  EDGE_GEOM g;
  std::vector<double> params;
  for (size_t p = 0; p < edges.size() / 2; ++p) {
    const EDGE* e = &edges[2 * p];
    if (e->is_secondary() || e->is_infinite()) continue;
    if (!edge_geometry(e, g)) continue;
    V2 mid = g.point((g.s0 + g.s1) / 2);
    int side = side_of(mid, e->cell());
    if (side == 0) side = side_of(mid, e->twin()->cell());
    if (side <= 0) continue;

    const CELL* c1 = e->cell();
    const CELL* c2 = e->twin()->cell();
    // Between two chords of one arc the edges fan out from the chord vertices to the arc's centre,
    // where the arc's own axis is: only the end at the centre stays.
    int arc = arc_of(c1);
    double least_clearance = arc >= 0 && arc == arc_of(c2) ? elements[arc].kr - 2 * (chord_tolerance * scale + 1) : 0;
    auto keep = [&](double s) {
      if (g.clearance(s) < least_clearance) return false;
      V2 x = g.point(s);
      V2 f1 = foot_on_cell_site(c1, x), f2 = foot_on_cell_site(c2, x);
      V2 d1 = f1 - x, d2 = f2 - x;
      double spoke = std::atan2(std::fabs(cross(d1, d2)), dot(d1, d2));
      return spoke >= angle - 1e-12 && norm(f1 - f2) >= distance;
    };
    auto add = [&](double sa, double sb) {
      V2 a = to_db(g.point(sa)), b = to_db(g.point(sb));
      if (a.x == b.x && a.y == b.y) return;
      axis.push_back({a.x, a.y, g.clearance(sa) / scale, b.x, b.y, g.clearance(sb) / scale});
    };

    // Stretches between the ends and the apex; a parabola further into pieces within the tolerance.
    params.clear();
    params.push_back(g.s0);
    if (g.apex_inside) params.push_back(0);
    params.push_back(g.s1);
    if (g.type == EDGE_GEOM::PARABOLA) {
      std::vector<double> fine;
      double step = std::sqrt(8 * g.a * tolerance);
      for (size_t i = 0; i + 1 < params.size(); ++i) {
        double sa = params[i], sb = params[i + 1];
        int n = std::clamp(static_cast<int>(std::ceil(std::fabs(sb - sa) / step)), 1, 256);
        for (int j = 0; j < n; ++j) fine.push_back(sa + (sb - sa) * j / n);
      }
      fine.push_back(params.back());
      params.swap(fine);
    }
    for (size_t i = 0; i + 1 < params.size(); ++i) {
      double sa = params[i], sb = params[i + 1];
      bool ka = keep(sa), kb = keep(sb);
      if (ka && kb) {
        add(sa, sb);
      } else if (ka != kb) {
        // Where the condition changes along the stretch.
        double in = ka ? sa : sb, out = ka ? sb : sa;
        for (int it = 0; it < 60; ++it) {
          double m = (in + out) / 2;
          (keep(m) ? in : out) = m;
        }
        if (ka) add(sa, in);
        else add(in, sb);
      }
    }
  }
}

}  // namespace platform
