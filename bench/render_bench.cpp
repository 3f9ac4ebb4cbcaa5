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
//   BM_DilatePlane/1..100: the rim of the selection in white: every set pixel of the element plane
//     and its eight neighbours into a second plane; the argument as for BM_BlitPlaneRGB32. Expected
//     growth: flat (every byte of the raster is read three times and written once, set or not).
// The render pass over a job of 6 layers on a 10 x 10 inch board, drawn onto a 1920 x 1080 RGB32 image:
//   BM_RenderFit/10000..1000000: N pads (round and square), N / 2 traces and N / 100 polygons, the
//     whole board in view. Expected growth: linear in N.
//   BM_RenderZoom/1..100: 100000 pads (as above) with 1, 10 or 100 % of the board's area in view.
//     Expected growth: about proportional to the part in view (buckets and copies off the view cost
//     only their box test).
//   BM_RenderSelectedInWhite/10000..1000000: the board of BM_RenderFit with every element selected,
//     shown in white with its rim. Expected growth: linear in N, plus one dilation of the raster per
//     board layer (6), which is flat.
//   BM_NextScreenful/1000..100000: N pads, half in a 0.2 inch cluster at the board's lower-left
//     corner and half at its upper-right one, at a zoom of 20 (about 400 screenfuls over the
//     board): one Next Screenful from the first cluster's screenful to the second's. Expected
//     growth: linear in N (the element boxes gathered and scanned once; one pass over the one empty
//     screenful drawn and over the cluster shown), not in the empty screenfuls between.
//   BM_RenderStepRepeatMacro/10..1000: a step-and-repeat block of N x N copies, 0.01" apart, of one
//     flash of a macro of 1000 circles (0.1" across), all in view. Expected growth: linear in the
//     copies (N^2): the macro's stamp is drawn once a pass and stamped at every copy.
// The polygon fill:
//   BM_FillZigZagRegion/10000..200000: the G36 region X{1000000 * (i % 2)}Y{10 * i} (2.4 inch
//     format, i below N) as one polygon of N vertices, its teeth 100 inches long and 0.001 inch
//     apart, filled at 300 dots per inch into a raster of its whole width, 2048 rows of it (0.3
//     teeth a row): about N (the rows' edges come and go a few at a time) plus the sort of the
//     edges, N log N.
//   BM_FillStandingZigZag/10000..200000: the same region turned a quarter, its N teeth standing
//     over the 2048 rows, so that every edge starts on the first row and crosses every row: about
//     N log N for the first row's sort and N a row after it (the new edges were inserted one by
//     one, N^2 on the first row: minutes at 200000).
// The background extents task:
//   BM_ExtentsWalk/100..100000: a whole walk over N pad buckets of one pad each, spread over 6
//     layers, a tenth of them inside step-and-repeat blocks. Expected growth: linear in N (one step
//     per bucket, a constant per level, layer and block).

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "model/commit.h"
#include "model/custom_apertures.h"
#include "model/dcode_table.h"
#include "model/element_db.h"
#include "model/layers.h"
#include "model/poly_ops.h"
#include "model/step_repeat.h"
#include "view/background_extents.h"
#include "view/blit.h"
#include "view/element_raster.h"
#include "view/ellipse.h"
#include "view/raster_planes.h"
#include "view/render_pass.h"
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

void BM_DilatePlane(benchmark::State& state) {
  prepare_full_hd();
  RASTER_PLANE rim;
  rim.set_size(bench_width, bench_height);
  rim.allocate();
  const int64_t percent = state.range(0);
  for (int32_t y = 0; y < static_cast<int32_t>(bench_height); ++y)
    if (y % 100 < percent) span_element_set(y, 0, bench_width / 2);
  for (auto _ : state) {
    element_plane.dilate_into(rim);
    benchmark::DoNotOptimize(rim.bits.get());
  }
  state.SetItemsProcessed(state.iterations() * bench_width * bench_height);
  reset_raster_planes();
}
BENCHMARK(BM_DilatePlane)->Arg(1)->Arg(10)->Arg(100);

}  // namespace

namespace {

constexpr int32_t board_side = 10000000;  // 10 inches
constexpr int bench_layers = 6;

// N pads on a grid over the board spread across the layers, N / 2 traces joining neighbours and
// N / 100 small square polygons; buckets of 16 D codes, as CAD output sorts flashes by aperture.
void build_board(int64_t pads) {
  clear_database(true, false);
  for (int d = 0; d < 16; ++d)
    set_dcode_shape(10 + d, APERTURE_SHAPE(d % 2 ? SHAPE_SQUARE : SHAPE_ROUND, 8000 + 1000 * d));
  const int64_t per_row = static_cast<int64_t>(std::sqrt(static_cast<double>(pads))) + 1;
  const int32_t pitch = static_cast<int32_t>(board_side / per_row);
  for (int64_t i = 0; i < pads; ++i) {
    const int layer = 1 + static_cast<int>(i % bench_layers);
    const int32_t x = static_cast<int32_t>((i % per_row) * pitch), y = static_cast<int32_t>((i / per_row) * pitch);
    find_or_create_bucket({0, layer, 1}, EL_PAD, dcode_index(10 + static_cast<int>((i / per_row) % 16)));
    add_pad_record(x, y);
    if (i % 2 == 0) {
      find_or_create_bucket({0, layer, 1}, EL_TRACE, dcode_index(10));
      add_trace_record(x, y, x + pitch, y + pitch / 3);
    }
    if (i % 100 == 0) {
      find_or_create_bucket({0, layer, 1}, EL_POLYGON, NO_APERTURE);
      lPOLYGROUP* group = make_polygroup(make_poly({{x, y}, {x + pitch / 2, y}, {x + pitch / 2, y + pitch / 2}}));
      add_polygon_record(group);
    }
  }
  for (int layer = 1; layer <= bench_layers; ++layer) layer_attrs[layer].colour = static_cast<int8_t>(9 + layer);
}

// The view on a part of the board: visible_percent of its area, centred.
void view_board_part(double visible_percent) {
  const double side = board_side * std::sqrt(visible_percent / 100.0);
  const double scale = bench_height / side;
  set_scales(scale, scale);
  prepare_raster(element_plane, bench_width, bench_height, 0);
  view_window.set_centre(board_side / 2, board_side / 2);
}

void render_board(benchmark::State& state) {
  RGB32_IMAGE image(bench_width, bench_height);
  render_target.attach(&image, false);
  for (auto _ : state) benchmark::DoNotOptimize(render_all_layers(true, false));
  render_target.attach(nullptr, false);
}

void BM_RenderFit(benchmark::State& state) {
  build_board(state.range(0));
  view_board_part(100);
  render_board(state);
  state.SetItemsProcessed(state.iterations() * state.range(0));
  clear_database(true, false);
  reset_raster_planes();
}
BENCHMARK(BM_RenderFit)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_RenderZoom(benchmark::State& state) {
  build_board(100000);
  view_board_part(static_cast<double>(state.range(0)));
  render_board(state);
  clear_database(true, false);
  reset_raster_planes();
}
BENCHMARK(BM_RenderZoom)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

void BM_RenderSelectedInWhite(benchmark::State& state) {
  build_board(state.range(0));
  select_all_elements(true);
  view_board_part(100);
  render_board(state);
  state.SetItemsProcessed(state.iterations() * state.range(0));
  clear_database(true, false);
  reset_raster_planes();
}
BENCHMARK(BM_RenderSelectedInWhite)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_RenderStepRepeatMacro(benchmark::State& state) {
  clear_database(true, false);
  PRIM_LIST_BUILDER builder("bench", 2);
  for (int i = 0; i < 1000; ++i) {
    PRIMITIVE circle;
    circle.type = PRIM_CIRCLE;
    circle.polarity = 1;
    circle.width = 1000;
    circle.x1 = (i % 40) * 2500, circle.y1 = (i / 40) * 4000;
    builder.append(circle);
  }
  APERTURE_SHAPE macro;
  set_custom_from_builder(builder, macro);
  set_dcode_shape(10, macro);
  const int32_t copies = static_cast<int32_t>(state.range(0));
  insert_sr_stack.push({copies, copies, 10000, 10000, next_sr_block_id()});
  find_or_create_bucket({0, 1, 1}, EL_PAD, dcode_index(10));
  add_pad_record(0, 0);
  insert_sr_stack.clear();
  const double side = copies * 10000.0 + 100000;
  set_scales(bench_height / side, bench_height / side);
  prepare_raster(element_plane, bench_width, bench_height, 0);
  view_window.set_centre(static_cast<int32_t>(side / 2), static_cast<int32_t>(side / 2));
  render_board(state);
  state.SetItemsProcessed(state.iterations() * copies * copies);
  clear_database(true, false);
  reset_raster_planes();
}
BENCHMARK(BM_RenderStepRepeatMacro)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_NextScreenful(benchmark::State& state) {
  clear_database(true, false);
  set_dcode_shape(10, APERTURE_SHAPE(SHAPE_ROUND, 8000));
  const int64_t pads = state.range(0);
  const int64_t per_row = static_cast<int64_t>(std::sqrt(static_cast<double>(pads / 2))) + 1;
  const int32_t cluster = 200000, pitch = static_cast<int32_t>(cluster / per_row);
  find_or_create_bucket({0, 1, 1}, EL_PAD, dcode_index(10));
  for (int64_t i = 0; i < pads; ++i) {
    const int32_t corner = i % 2 ? board_side - cluster : 0;
    const int64_t k = i / 2;
    add_pad_record(corner + static_cast<int32_t>((k % per_row) * pitch),
                   corner + static_cast<int32_t>((k / per_row) * pitch));
  }
  const lRECT box{0, 0, board_side, board_side};
  view_values.pixel_scale_x = view_values.pixel_scale_y = double(bench_height) / board_side;
  view_values.max_zoom = 1e6;
  prepare_raster(element_plane, bench_width, bench_height, 0);
  view_window.set_zoom(20, false);
  RGB32_IMAGE image(bench_width, bench_height);
  render_target.attach(&image, false);
  for (auto _ : state) {
    state.PauseTiming();
    page_screenful(false, box);
    state.ResumeTiming();
    benchmark::DoNotOptimize(page_screenful(true, box));
  }
  render_target.attach(nullptr, false);
  state.SetItemsProcessed(state.iterations() * pads);
  clear_database(true, false);
  reset_raster_planes();
  reset_view_transform();
}
BENCHMARK(BM_NextScreenful)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

void build_bucket_job(int64_t buckets) {
  clear_database(true, false);
  set_dcode_shape(10, APERTURE_SHAPE(SHAPE_ROUND, 8000));
  const uint32_t aperture = dcode_index(10);
  for (int64_t i = 0; i < buckets; ++i) {
    const int layer = 1 + static_cast<int>(i % bench_layers);
    const int32_t x = static_cast<int32_t>(i % 1000) * 10000, y = static_cast<int32_t>(i / 1000) * 10000;
    SUBLAYER* level = element_dbs[0].layers[layer].sublayer_for_ordinal(1);
    BUCKET_HEAD* head = level;
    if (i % 10 == 0) head = new_sr_bucket(level, {2, 2, 5000, 5000, next_sr_block_id()});
    current_element = {push_new_bucket(head, EL_PAD, aperture), nullptr};
    add_pad_record(x, y);
    current_element.bucket->box = lRECT{x, y, x, y};
  }
  element_dbs[0].update_highest();
}

// The zig-zag region of n vertices (database units of a micro-inch), lying or standing.
POLYGROUP_PTR zig_zag_region(int64_t n, bool standing) {
  std::vector<lPOINT> points{{0, 0}};
  for (int64_t i = 0; i < n; ++i) {
    const int32_t across = static_cast<int32_t>(100000000 * (i % 2)), along = static_cast<int32_t>(1000 * i);
    points.push_back(standing ? lPOINT{along, across} : lPOINT{across, along});
  }
  return POLYGROUP_PTR(new_polygroup(make_poly(points), NO_NET));
}

// Fills the region at 300 dots per inch into a raster w x 2048 pixels whose top left corner is the
// world point (x, y).
void fill_zig_zag(benchmark::State& state, bool standing) {
  const POLYGROUP_PTR region = zig_zag_region(state.range(0), standing);
  const double scale = 300.0 / 1000000;
  const uint32_t rows = 2048;
  const uint32_t width = standing ? static_cast<uint32_t>(state.range(0) * 1000 * scale) + 2 : 30002;
  set_scales(scale, scale);
  prepare_raster(element_plane, width, rows, 0);
  element_plane.clear();
  set_raster_mode(0);
  // The raster's top left pixel on the world point (0, rows / scale): the region's lower rows.
  view_window.set_centre(static_cast<int32_t>((width - 1) / 2 / scale), static_cast<int32_t>((rows - 1) / 2.0 / scale));
  for (auto _ : state) benchmark::DoNotOptimize(draw_polygon_group(*region, false));
  state.SetComplexityN(state.range(0));
  reset_raster_planes();
  reset_view_transform();
}

void BM_FillZigZagRegion(benchmark::State& state) { fill_zig_zag(state, false); }
BENCHMARK(BM_FillZigZagRegion)
    ->Arg(10000)
    ->Arg(50000)
    ->Arg(100000)
    ->Arg(200000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNLogN);

void BM_FillStandingZigZag(benchmark::State& state) { fill_zig_zag(state, true); }
BENCHMARK(BM_FillStandingZigZag)
    ->Arg(10000)
    ->Arg(50000)
    ->Arg(100000)
    ->Arg(200000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNLogN);

void BM_ExtentsWalk(benchmark::State& state) {
  build_bucket_job(state.range(0));
  EXTENTS_WALKER walker;
  for (auto _ : state) {
    walker.reset();
    while (walker.step()) {}
    benchmark::DoNotOptimize(walker.running_box());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  clear_database(true, false);
}
BENCHMARK(BM_ExtentsWalk)->RangeMultiplier(10)->Range(100, 100000);

}  // namespace

BENCHMARK_MAIN();
