// Element rasterisers on a 1920 x 1080 raster at about 10 pixels per millimetre.
//
// BM_Stamps/1000..100000: N flashes of a thermal-like custom aperture (dark and clear primitives,
//   about 60 pixels across): the stamp is drawn once, each flash ORs it in. Linear in N.
// BM_RoundFlashes/1000..100000: N round pads of about 16 pixels. Linear in N.
// BM_RoundTraces/1000..100000: N diagonal round traces of about 40 x 8 pixels. Linear in N.
// BM_Arcs/1000..100000: N arcs of radius 20 pixels with a round pen of 3 pixels, their sweeps from
//   a quarter to nearly a whole turn, each starting at another angle. Linear in N.
// BM_ArcRadius/4..1024: one three-quarter arc with a pen of 4 pixels, its radius N pixels. Linear in N
//   (the rows it covers).
// BM_PolygonFill/16..4096: one polygon of N vertices (a star) covering most of the raster. Expected
//   linear in N plus the raster's rows; above about 1000 vertices the scan-line fill's edge handling
//   grows faster (six times from 1024 to 4096 vertices when measured).

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "model/aperture_shapes.h"
#include "model/custom_apertures.h"
#include "model/el_handle.h"
#include "model/element_db.h"
#include "model/poly_ops.h"
#include "view/element_raster.h"
#include "view/raster_planes.h"
#include "view/span_back_end.h"
#include "view/transform.h"

namespace {

constexpr int32_t raster_w = 1920, raster_h = 1080;
constexpr double scale = 0.01;  // pixels per database unit

void prepare() {
  set_scales(scale, scale);
  prepare_raster(element_plane, raster_w, raster_h, 0);
  view_window.set_centre(0, 0);
  element_plane.allocate();
  element_plane.clear();
  set_raster_mode(0);
  render_target.render_flags = 0;
}

// Flash positions spread over the raster in a fixed pseudo-random order.
lPOINT position(int64_t k) {
  const uint64_t h = static_cast<uint64_t>(k) * 0x9E3779B97F4A7C15ull;
  return {static_cast<int32_t>((h >> 20) % (raster_w * 100)) - raster_w * 50,
          static_cast<int32_t>((h >> 42) % (raster_h * 100)) - raster_h * 50};
}

APERTURE_SHAPE thermal_like() {
  PRIM_LIST_BUILDER builder("bench", 2);
  PRIMITIVE outer;
  outer.type = PRIM_CIRCLE;
  outer.width = 6000;
  builder.append(outer);
  PRIMITIVE inner = outer;
  inner.polarity = 0;
  inner.width = 4000;
  builder.append(inner);
  for (int k = 0; k < 2; ++k) {
    PRIMITIVE gap;
    gap.polarity = 0;
    gap.type = PRIM_RECT;
    gap.width = k ? 800 : 7000;
    gap.height = k ? 7000 : 800;
    builder.append(gap);
  }
  APERTURE_SHAPE shape;
  set_custom_from_builder(builder, shape);
  return shape;
}

void flash_many(benchmark::State& state, const APERTURE_SHAPE& shape) {
  prepare();
  set_current_aperture(shape);
  for (auto _ : state) {
    choose_pad_routine();
    for (int64_t k = 0; k < state.range(0); ++k) {
      const lPOINT p = position(k);
      current_el_handle.x1 = p.x;
      current_el_handle.y1 = p.y;
      draw_flash();
    }
    benchmark::DoNotOptimize(element_plane.bits.get());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  reset_raster_planes();
}

void BM_Stamps(benchmark::State& state) { flash_many(state, thermal_like()); }
BENCHMARK(BM_Stamps)->RangeMultiplier(10)->Range(1000, 100000);

void BM_RoundFlashes(benchmark::State& state) { flash_many(state, APERTURE_SHAPE(SHAPE_ROUND, 1600)); }
BENCHMARK(BM_RoundFlashes)->RangeMultiplier(10)->Range(1000, 100000);

void BM_RoundTraces(benchmark::State& state) {
  prepare();
  set_current_aperture(APERTURE_SHAPE(SHAPE_ROUND, 800));
  choose_element_routine(EL_TRACE);
  for (auto _ : state) {
    for (int64_t k = 0; k < state.range(0); ++k) {
      const lPOINT p = position(k);
      draw_trace(p.x, p.y, p.x + 3500, p.y + 2000);
    }
    benchmark::DoNotOptimize(element_plane.bits.get());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  reset_raster_planes();
}
BENCHMARK(BM_RoundTraces)->RangeMultiplier(10)->Range(1000, 100000);

// An arc of the radius (database units) about p, from the start angle clockwise through the sweep.
ARC_WORDS arc_about(const lPOINT& p, double radius, double start, double sweep) {
  const auto at = [&](double a) {
    return lPOINT{p.x + static_cast<int32_t>(std::lround(radius * std::cos(a))),
                  p.y + static_cast<int32_t>(std::lround(radius * std::sin(a)))};
  };
  return arc_words_from(at(start), at(start - sweep), p, false);
}

void BM_Arcs(benchmark::State& state) {
  prepare();
  set_current_aperture(APERTURE_SHAPE(SHAPE_ROUND, 300));
  choose_element_routine(EL_ARC);
  std::vector<ARC_WORDS> arcs;
  for (int64_t k = 0; k < state.range(0); ++k)
    arcs.push_back(
        arc_about(position(k), 2000, 0.7 * static_cast<double>(k), M_PI / 2 + 0.3 * static_cast<double>(k % 15)));
  for (auto _ : state) {
    for (const ARC_WORDS& arc : arcs) {
      current_el_handle.arc = arc;
      draw_arc_element();
    }
    benchmark::DoNotOptimize(element_plane.bits.get());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  reset_raster_planes();
}
BENCHMARK(BM_Arcs)->RangeMultiplier(10)->Range(1000, 100000);

void BM_ArcRadius(benchmark::State& state) {
  prepare();
  set_current_aperture(APERTURE_SHAPE(SHAPE_ROUND, 400));
  choose_element_routine(EL_ARC);
  current_el_handle.arc = arc_about({0, 0}, static_cast<double>(state.range(0)) / scale, 1.0, 1.5 * M_PI);
  for (auto _ : state) {
    draw_arc_element();
    benchmark::DoNotOptimize(element_plane.bits.get());
  }
  state.SetItemsProcessed(state.iterations());
  reset_raster_planes();
}
BENCHMARK(BM_ArcRadius)->RangeMultiplier(4)->Range(4, 1024);

void BM_PolygonFill(benchmark::State& state) {
  prepare();
  std::vector<lPOINT> star;
  const int64_t n = state.range(0);
  for (int64_t k = 0; k < n; ++k) {
    const double a = 2 * M_PI * static_cast<double>(k) / static_cast<double>(n);
    const double r = (k % 2 ? 40000.0 : 52000.0);
    star.push_back({static_cast<int32_t>(r * std::cos(a)), static_cast<int32_t>(r * std::sin(a))});
  }
  const POLYGROUP_PTR group(new_polygroup(make_poly(star), NO_NET));
  for (auto _ : state) {
    draw_polygon_group(*group, false);
    benchmark::DoNotOptimize(element_plane.bits.get());
  }
  state.SetItemsProcessed(state.iterations() * n);
  reset_raster_planes();
}
BENCHMARK(BM_PolygonFill)->RangeMultiplier(4)->Range(16, 4096);

}  // namespace

BENCHMARK_MAIN();
