// The main view's overlays, drawn in XOR over a 1920 x 1080 RGB32 image:
//   BM_XorGrid/10..160: the screen grid drawn and erased once, the argument being the distance of the
//     marks in pixels (10 is the densest a fixed grid draws: about 20,000 marks; 160: about 80).
//     Expected growth: linear in the mark count, i.e. in 1 / distance^2.

#include <benchmark/benchmark.h>

#include <cstdint>

#include "model/job_file.h"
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

}  // namespace

BENCHMARK_MAIN();
