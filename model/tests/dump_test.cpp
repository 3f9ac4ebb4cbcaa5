// The canonical job listing: equal jobs print equal texts whatever order they were built in.

#include <algorithm>
#include <functional>

#include "model/nc_tools.h"
#include "model/tests/model_test_support.h"

using Dump = JobTest;

namespace {
void build(bool reversed) {
  uint32_t a = round_aperture(12, 2500), b = round_aperture(11, 1000);
  std::vector<std::function<void()>> steps = {
      [&] { add_pad(0, 2, 1, a, 10, 20); },
      [&] { add_trace(0, 2, 1, b, 0, 0, 5, 5); },
      [&] { add_pad(1, 1, 2, b, -3, 4); },
      [&] {
        current_el_handle.layer = 2;
        current_el_handle.ordinal = 1;
        target_database = 0;
        add_polygon_element(box_group(0, 0, 9, 9), nullptr);
        target_database = 2;
      },
  };
  if (reversed) std::reverse(steps.begin(), steps.end());
  for (auto& s : steps) s();
  layer_attrs[2].set_name("top.gbr");
  nc_tool_table.set({3, 50000, TOOL_PLATED});
}
}  // namespace

TEST_F(Dump, EqualJobsListEqually) {
  build(false);
  std::string forward = dump_job();
  clear_database(true, false);
  build(true);
  EXPECT_EQ(dump_job(), forward);
  EXPECT_EQ(forward,
            "UNITS inch display=inch\n"
            "LAYER 1 \"\" type=SIG state=0x01 bnum=1 colour=1\n"
            "LAYER 2 \"top.gbr\" type=SIG state=0x01 bnum=2 colour=2\n"
            "APERTURE D10 ? size=10000,0 word=0 rot=0 uses=0,0,0\n"
            "APERTURE D11 C size=1000,0 word=0 rot=0 uses=1,1,0\n"
            "APERTURE D12 C size=2500,0 word=0 rot=0 uses=1,0,0\n"
            "TOOL T3 size=50000 type=Plated paths=0\n"
            "EL db=0 layer=2 level=1 PAD D12 10 20 net=-64\n"
            "EL db=0 layer=2 level=1 POLY closed 0,0 9,0 9,9 0,9 net=-64\n"
            "EL db=0 layer=2 level=1 TRACE D11 0 0 5 5 net=-64\n"
            "EL db=1 layer=1 level=2 PAD D11 -3 4 net=-64\n");
  current_el_handle.reset();
}
