// The D-code table's grid filled from the job's apertures.
// BM_DcodeTableFill/100..10000: empty the grid and add one row per D code (the row texts of the
//   aperture, the model's row insert), as every refresh of the table does; linear in the D codes.
// BM_DcodeTableSort/100..10000: the grid sorted by column 3 (lengths and lettered references
//   mixed), as a click on its header does; N log N.
#include <benchmark/benchmark.h>

#include <QApplication>

#include "dialogs/dcode_grid.h"
#include "model/dcode_table.h"

namespace {

void define_dcodes(int64_t n) {
  clear_apertures();
  for (int32_t k = 0; k < n; ++k) {
    APERTURE_SHAPE shape(k % 3 == 0 ? SHAPE_RECT : k % 3 == 1 ? SHAPE_ROUND : SHAPE_NC_TOOL, 1000 + (k * 37) % 5000);
    shape.second_size = k % 3 == 2 ? 1 + k % 200 : 500 + k % 700;
    set_dcode_shape(10 + k, shape);
    if (k % 2) apertures[dcode_index(10 + k)].pad_count = static_cast<uint32_t>(k);
  }
}

void BM_DcodeTableFill(benchmark::State& state) {
  define_dcodes(state.range(0));
  QWidget parent;
  DC_GRID grid(&parent);
  for (auto _ : state) {
    grid.reset_content();
    grid.fill_all();
    benchmark::DoNotOptimize(grid.last_row());
  }
  state.SetComplexityN(state.range(0));
  clear_apertures();
}
BENCHMARK(BM_DcodeTableFill)->RangeMultiplier(10)->Range(100, 10000)->Complexity(benchmark::oN);

void BM_DcodeTableSort(benchmark::State& state) {
  define_dcodes(state.range(0));
  QWidget parent;
  DC_GRID grid(&parent);
  grid.fill_all();
  bool descending = false;
  for (auto _ : state) {
    grid.model()->sort(3, descending ? Qt::DescendingOrder : Qt::AscendingOrder);
    descending = !descending;
  }
  state.SetComplexityN(state.range(0));
  clear_apertures();
}
BENCHMARK(BM_DcodeTableSort)->RangeMultiplier(10)->Range(100, 10000)->Complexity(benchmark::oNLogN);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
