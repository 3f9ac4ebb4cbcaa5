// The main view's overlays, drawn in XOR over a 1920 x 1080 RGB32 image:
//   BM_XorGrid/10..160: the screen grid drawn and erased once, the argument being the distance of the
//     marks in pixels (10 is the densest a fixed grid draws: about 20,000 marks; 160: about 80).
//     Expected growth: linear in the mark count, i.e. in 1 / distance^2.
//   BM_BlankoutOutline/100..1000: the merged outline of that many blankout areas, each overlapping its
//     neighbours in a row of a 32-wide grid, built afresh. Expected growth: about n log n.
//   BM_BlankoutHatch/1000: the hatch of 1000 areas XORed over the image and removed again (outline
//     cached). Expected growth: linear in the covered pixels.

#include <benchmark/benchmark.h>

#include <cstdint>

#include "geometry/polygon_group.h"
#include "model/job_file.h"
#include "view/blankouts.h"
#include "view/overlays.h"
#include "view/render_target.h"
#include "view/span_back_end.h"
#include "view/transform.h"

namespace {

constexpr int32_t bench_width = 1920, bench_height = 1080;

void BM_XorGrid(benchmark::State& state) {
  const int32_t distance = static_cast<int32_t>(state.range(0));
  RGB32_IMAGE image(bench_width, bench_height);
  set_screen_size(bench_width - 1, bench_height - 1);
  set_scales(1.0, 1.0);
  view_window.set_centre(bench_width / 2, -bench_height / 2);
  view_window.zoom = 1e6;  // far from too dense: the marks are distance pixels apart
  render_target.attach(&image, false);
  set_raster_mode(4);
  set_grid_options(GRID_DISPLAYED);
  job_display.grid_step = {distance, distance};
  update_screen_grid();
  for (auto _ : state) {
    draw_screen_grid(false);
    draw_screen_grid(false);
    benchmark::DoNotOptimize(image.pixels.data());
  }
  const int64_t marks = int64_t{bench_width / distance + 1} * (bench_height / distance + 1);
  state.counters["marks"] = static_cast<double>(marks);
  state.SetItemsProcessed(state.iterations() * marks * 2);
  reset_overlays();
  reset_render_target();
  reset_view_transform();
  job_display = JOB_DISPLAY_STATE{};
}
BENCHMARK(BM_XorGrid)->Arg(10)->Arg(20)->Arg(40)->Arg(80)->Arg(160);

// Areas of 40 x 30 units on a 32-wide grid of 30 x 25 steps: each overlaps its right and upper neighbour.
void add_bench_blankouts(int64_t n) {
  for (int64_t i = 0; i < n; ++i) {
    const int32_t x = static_cast<int32_t>(i % 32) * 30, y = static_cast<int32_t>(i / 32) * 25;
    add_blankout_area({x, -y - 30, x + 40, -y});
  }
}

void BM_BlankoutOutline(benchmark::State& state) {
  add_bench_blankouts(state.range(0));
  for (auto _ : state) {
    drop_blankout_outline();
    benchmark::DoNotOptimize(build_blankout_outline().first);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  remove_all_blankouts();
}
BENCHMARK(BM_BlankoutOutline)->Arg(100)->Arg(300)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_BlankoutHatch(benchmark::State& state) {
  RGB32_IMAGE image(bench_width, bench_height);
  set_screen_size(bench_width - 1, bench_height - 1);
  set_scales(1.0, 1.0);
  view_window.set_centre(bench_width / 2, -bench_height / 2);
  render_target.attach(&image, false);
  add_bench_blankouts(state.range(0));
  build_blankout_outline();
  for (auto _ : state) {
    draw_blankouts();
    draw_blankouts();
    benchmark::DoNotOptimize(image.pixels.data());
  }
  remove_all_blankouts();
  reset_render_target();
  reset_view_transform();
}
BENCHMARK(BM_BlankoutHatch)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
