// The raster renderer's hot paths.
// The renderer's base, on a 1920 x 1080 raster in mode 0:
//   BM_BlitPlaneRGB32/1..100: one element plane drawn (a byte fill per used row) and copied onto an RGB32 image with
//   SRCPAINT; the
//     argument is the percentage of rows holding a span over the full width (the rest empty, as in
//     a sparse board). Expected growth: linear in the used rows, near-constant for the empty bytes.
//   BM_Line/16..4096: one line of that many pixels at 1..89 degrees (shallow lines as run slices,
//     steep ones pixel by pixel). Expected growth: linear in the length.
//   BM_Ellipse/4..1024: a filled circle of that radius in pixels, centred. Expected growth: linear in
//     the radius (one span per row, each a byte fill) up to the raster height, flat beyond it.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>

#include "view/blit.h"
#include "view/ellipse.h"
#include "view/raster_planes.h"
#include "view/render_target.h"
#include "view/span_back_end.h"
#include "view/transform.h"

namespace {

constexpr uint32_t bench_width = 1920, bench_height = 1080;

void prepare_full_hd() {
  prepare_raster(element_plane, bench_width, bench_height, 0);
  element_plane.clear();
  set_raster_mode(0);
}

void BM_BlitPlaneRGB32(benchmark::State& state) {
  prepare_full_hd();
  RGB32_IMAGE image(bench_width, bench_height);
  const int64_t percent = state.range(0);
  for (auto _ : state) {
    for (int32_t y = 0; y < static_cast<int32_t>(bench_height); ++y)
      if (y % 100 < percent) span_element_set(y, 0, bench_width - 1);
    benchmark::DoNotOptimize(blit_plane(element_plane, &image, ROP_SRCPAINT, 0, 0, 0x00C0FF));
  }
  state.SetItemsProcessed(state.iterations() * bench_width * bench_height);
  reset_raster_planes();
}
BENCHMARK(BM_BlitPlaneRGB32)->Arg(1)->Arg(10)->Arg(100);

void BM_Line(benchmark::State& state) {
  prepare_full_hd();
  const int32_t length = static_cast<int32_t>(state.range(0));
  int angle = 1;
  for (auto _ : state) {
    const double a = angle * M_PI / 180;
    const int32_t dx = static_cast<int32_t>(std::lround(length * std::cos(a) * 0.45));
    const int32_t dy = static_cast<int32_t>(std::lround(length * std::sin(a) * 0.25));
    draw_line(960 - dx, 540 - dy, 960 + dx, 540 + dy);
    angle = angle % 89 + 1;
  }
  state.SetItemsProcessed(state.iterations() * length);
  reset_raster_planes();
}
BENCHMARK(BM_Line)->RangeMultiplier(4)->Range(16, 4096);

void BM_Ellipse(benchmark::State& state) {
  prepare_full_hd();
  const int32_t r = static_cast<int32_t>(state.range(0));
  set_ellipse({2 * r, 2 * r, r, r});
  for (auto _ : state) draw_ellipse(960, 540, ELLIPSE_WHOLE);
  state.SetItemsProcessed(state.iterations() * std::min<int64_t>(2 * r + 1, bench_height));
  reset_raster_planes();
}
BENCHMARK(BM_Ellipse)->RangeMultiplier(4)->Range(4, 1024);

}  // namespace

BENCHMARK_MAIN();
