// libFuzzer target of the contact test that gives an element the net of the copper region it meets:
// each input is read as two groups of outlines (a region with holes, an element's outline), any
// shape at all, self-crossing and degenerate ones included, and the test must end without fault.
//
// Input: for each group a byte with the number of outlines (1 to 3), then for each outline a byte
// with its vertex count (3 to 34) and that many pairs of little-endian 16-bit coordinates, scaled by
// 100 database units.

#include <cstdint>
#include <memory>
#include <vector>

#include "analysis/net_regions.h"
#include "geometry/polygon_group.h"
#include "model/poly_ops.h"

namespace {

struct READER {
  const uint8_t* data;
  size_t size;
  bool byte(uint8_t& out) {
    if (size < 1) return false;
    out = *data++, --size;
    return true;
  }
  bool coordinate(int32_t& out) {
    if (size < 2) return false;
    out = int32_t(int16_t(uint16_t(data[0] | data[1] << 8))) * 100;
    data += 2, size -= 2;
    return true;
  }
};

lPOLYGROUP* read_group(READER& in) {
  uint8_t outlines = 0;
  if (!in.byte(outlines)) return nullptr;
  std::unique_ptr<lPOLYGROUP> group;
  for (int k = 0; k < 1 + outlines % 3; ++k) {
    uint8_t count = 0;
    if (!in.byte(count)) return nullptr;
    std::vector<lPOINT> points(3 + count % 32);
    for (lPOINT& p : points)
      if (!in.coordinate(p.x) || !in.coordinate(p.y)) return nullptr;
    lPOLY* outline = make_poly(points);
    if (!group) group = std::make_unique<lPOLYGROUP>(outline);
    else group->add_hole(outline);
  }
  return group.release();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  READER in{data, size};
  lPOLYGROUP* a = read_group(in);
  if (!a) return 0;
  lPOLYGROUP* b = read_group(in);
  if (!b) {
    delete a;
    return 0;
  }
  pkPOLY region(a), outline(b);
  (void)outlines_touch(region, outline);
  (void)outlines_touch(outline, region);
  return 0;
}
