#pragma once
// The fill rule of a plot's polygon: FP fills its sub-polygons together by the even-odd rule (FP0)
// or the non-zero winding rule (FP1), across sub-polygons that cross or nest and outlines that cross
// themselves. The outlines are settled into the region they fill, given as outlines that neither cross
// nor touch each other, so that whoever fills them fills an outline inside an odd number of others
// as a hole.

#include <string>
#include <vector>

#include "platform/converter/hpgl_plot.h"

namespace hpgl {

// The steps a fill may take (an edge tested against another, or an edge crossed by a band of the
// sweep): outlines that cross themselves at many points make as many bands, each crossed by every
// edge at its height, so a few kilobytes of plot could otherwise ask for hours and gigabytes.
constexpr double MAX_FILL_STEPS = 10e6;

// Thrown by the two below when the fill would take more steps than that; text says what was met.
struct FILL_TOO_COMPLEX {
  std::string text;
};

// The region the outlines fill by the rule, as outer outlines and holes. A single outline that does
// not cross itself comes back as it is.
std::vector<OUTLINE> settle_fill_rule(const std::vector<OUTLINE>& outlines, bool nonzero);

// The region the outlines fill by the rule as strips with no holes that do not overlap (they meet
// along their horizontal sides): for an output that cannot cut a hole without clearing what was
// drawn under it.
std::vector<OUTLINE> fill_rule_strips(const std::vector<OUTLINE>& outlines, bool nonzero);

}  // namespace hpgl
