// The netlist comparison.
// BM_NetCompare/1000..100000: n pads on each side (top and bottom of a square grid, two pads per net), every
// NUT net mapping onto one REF net. Expected growth N log N: the NUT pads are sorted by net once and
// each meets only the REF pads of the tree nodes its box reaches.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>

#include "analysis/net_compare.h"
#include "analysis/netlist_extraction.h"
#include "model/aperture_shapes.h"
#include "model/dcode_table.h"
#include "model/element_db.h"
#include "model/job_file.h"
#include "model/layers.h"
#include "model/nets.h"

namespace {

constexpr int FIRST_REF = 5;
constexpr int32_t PITCH = 10000;

void add_side(int first_layer, int64_t pads, int32_t first_net) {
  for (int side = 0; side < 2; ++side) {
    EL_BUCKET* bucket = find_or_create_bucket({0, first_layer + side, 1}, EL_PAD, dcode_index(10));
    const int64_t columns = std::max<int64_t>(1, static_cast<int64_t>(std::sqrt(static_cast<double>(pads / 2))));
    for (int64_t k = 0; k < pads / 2; ++k) {
      add_pad_record(static_cast<int32_t>(k % columns) * PITCH, static_cast<int32_t>(k / columns) * PITCH);
      static_cast<PAD_REC*>(bucket->first)->net = net_word_of(first_net + static_cast<int32_t>(k));
    }
  }
}

void BM_NetCompare(benchmark::State& state) {
  const int64_t pads = state.range(0);
  set_dcode_shape(10, APERTURE_SHAPE(SHAPE_ROUND, 6000));
  layer_attrs[1].cfg = {LAYER_VISIBLE, 1, LAYER_TYPE_CPU};
  layer_attrs[2].cfg = {LAYER_VISIBLE, 2, LAYER_TYPE_CPL};
  layer_attrs[FIRST_REF].cfg = {LAYER_VISIBLE, 1, LAYER_TYPE_CPU};
  layer_attrs[FIRST_REF + 1].cfg = {LAYER_VISIBLE, 2, LAYER_TYPE_CPL};
  add_side(1, pads, 200);
  add_side(FIRST_REF, pads, 1);
  last_job_import = {FIRST_REF, "ref"};
  LAYER_SET ref_boards(false, -1);
  ref_boards.set(1, true);
  ref_boards.set(2, true);
  for (auto _ : state) {
    NETCMP_RESULT result;
    compare_netlists(result, ref_boards);
    if (result.errors != 0 || result.nut_nets != pads / 2) state.SkipWithError("the boards did not match");
  }
  state.SetComplexityN(pads);
  clear_database(true, false);
  reset_all_layers();
  last_job_import = {};
}

}  // namespace

BENCHMARK(BM_NetCompare)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNLogN);

BENCHMARK_MAIN();
