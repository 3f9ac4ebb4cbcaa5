// The edit engine's walks over selected pads in 10 buckets (one per D code) on one layer.
// BM_RunOnSelection/1000..100000: one editing walk whose visitor re-files every pad with its
//   aperture changed, the merge back and the undo step's records; linear in the element count.
// BM_MoveSelection/1000..100000: Move By Displacement of the whole selection, then Undo; linear, no
//   record copied beyond the undo step's own copies.
// BM_Swell/N/V (N 100..1000 polygons of V 16..256 vertices, regular V-gons): Swell by 100 units of
//   the selected polygons with rounded corners, then Undo; about N * V log V (each offset sorts its
//   own edges).
// BM_SeparateCombine/1000..100000: Separate All of 4 layers of N pads each on 8 alternating levels
//   (28 new layers), then Combine All back; levels are spliced, never copied, so the cost is the
//   usage recount: linear in N.
// BM_Optimize/1000..100000: Optimize of N selected pads at random places on 8 alternating levels of
//   one layer (rebuilt untimed before each run): each pad's box is looked up in the quadtree of the
//   level below it and its outline prepared only where a box meets, so about N log N in work; the
//   time grows somewhat faster once the outlines outgrow the caches.
// BM_EditToolFollow/100..100000: one crosshair move of the edit tool with the distance gauge to an
//   outline of V vertices and a dragged reference shape of V vertices (drawn nowhere): erase, the
//   gauge's nearest point, redraw; linear in V.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

#include "edit/copy_move.h"
#include "edit/edit_engine.h"
#include "edit/edit_tool.h"
#include "edit/layer_polarity.h"
#include "edit/optimize.h"
#include "edit/swell_scale.h"
#include "model/dcode_table.h"
#include "model/el_handle.h"
#include "model/element_db.h"
#include "model/model_hooks.h"
#include "model/poly_ops.h"
#include "model/undo.h"
#include "utility/messages.h"

namespace {

std::vector<uint32_t> fill_selection(int64_t n) {
  clear_database(true, false);
  // Room for every record in the undo step, as the user sets it for large jobs.
  undo_memory.limit = 1u << 30;
  std::vector<uint32_t> apertures;
  for (int d = 10; d < 20; ++d) {
    set_dcode_shape(d, APERTURE_SHAPE(SHAPE_ROUND, 1000 + d));
    apertures.push_back(dcode_index(d));
  }
  std::mt19937 rng(7);
  std::uniform_int_distribution<int32_t> coord(0, 10000000);
  for (int64_t i = 0; i < n; ++i) {
    find_or_create_bucket({1, 1, 1}, EL_PAD, apertures[i % apertures.size()]);
    add_pad_record(coord(rng), coord(rng));
  }
  element_dbs[1].update_highest();
  return apertures;
}

uint32_t next_aperture[APERTURE_COUNT + 1];

int change_aperture(void*) {
  undo_record_current(1);
  current_el_handle.aperture = next_aperture[current_el_handle.aperture];
  return EDIT_REFILE;
}

void BM_RunOnSelection(benchmark::State& state) {
  MESSAGES_MODE_SCOPE batch(MESSAGES_BATCH);
  install_edit_engine();
  const std::vector<uint32_t> apertures = fill_selection(state.range(0));
  for (size_t i = 0; i < apertures.size(); ++i) next_aperture[apertures[i]] = apertures[(i + 1) % apertures.size()];
  for (auto _ : state) {
    EDIT_SCOPE scope;
    benchmark::DoNotOptimize(run_on_selection(nullptr, change_aperture, nullptr));
    finish_operation(true, "pad", "changed", false);
  }
  state.SetComplexityN(state.range(0));
  undo_clear();
  clear_database(true, false);
}
BENCHMARK(BM_RunOnSelection)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

void BM_MoveSelection(benchmark::State& state) {
  MESSAGES_MODE_SCOPE batch(MESSAGES_BATCH);
  fill_selection(state.range(0));
  move_delta = {1000, -1000};
  for (auto _ : state) {
    benchmark::DoNotOptimize(copy_selection(COPY_MODE_MOVE, 0));
    undo_last();
  }
  move_delta = {};
  state.SetComplexityN(state.range(0));
  undo_clear();
  clear_database(true, false);
}
BENCHMARK(BM_MoveSelection)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

void fill_polygons(int64_t n, int64_t v) {
  clear_database(true, false);
  undo_memory.limit = 1u << 30;
  for (int64_t i = 0; i < n; ++i) {
    std::vector<lPOINT> points;
    const double cx = 100000.0 * (i % 100), cy = 100000.0 * (i / 100.0), r = 40000;
    for (int64_t k = 0; k < v; ++k) {
      const double a = 2 * M_PI * static_cast<double>(k) / static_cast<double>(v);
      points.push_back({static_cast<int32_t>(cx + r * std::cos(a)), static_cast<int32_t>(cy + r * std::sin(a))});
    }
    find_or_create_bucket({1, 1, 1}, EL_POLYGON, NO_APERTURE);
    lPOLYGROUP* group = make_polygroup(make_poly(points));
    add_polygon_record(group);
  }
  element_dbs[1].update_highest();
}

void BM_Swell(benchmark::State& state) {
  MESSAGES_MODE_SCOPE batch(MESSAGES_BATCH);
  install_edit_engine();
  fill_polygons(state.range(0), state.range(1));
  swell_scale_settings.swell_amount = 100;
  for (auto _ : state) {
    benchmark::DoNotOptimize(swell_selection(200, 250));
    undo_last();
  }
  swell_scale_settings = {};
  state.SetComplexityN(state.range(0) * state.range(1));
  undo_clear();
  clear_database(true, false);
}
BENCHMARK(BM_Swell)
    ->ArgsProduct({{100, 1000}, {16, 256}})
    ->Complexity(benchmark::oNLogN)
    ->Unit(benchmark::kMillisecond);

}  // namespace

void fill_alternating_levels(int64_t n) {
  clear_database(true, false);
  undo_memory.limit = 0;  // the benchmark measures the moves, not the undo copies
  set_dcode_shape(10, APERTURE_SHAPE(SHAPE_ROUND, 1000));
  const uint32_t aperture = dcode_index(10);
  for (int layer = 1; layer <= 4; ++layer) {
    layer_attrs[layer].cfg.bnum = static_cast<uint8_t>(layer);
    for (int64_t i = 0; i < n; ++i) {
      find_or_create_bucket({0, layer, static_cast<int32_t>(1 + i % 8)}, EL_PAD, aperture);
      add_pad_record(static_cast<int32_t>(i * 10), layer * 1000);
    }
  }
  element_dbs[0].update_highest();
}

void BM_SeparateCombine(benchmark::State& state) {
  MESSAGES_MODE_SCOPE batch(MESSAGES_BATCH);
  install_edit_engine();
  fill_alternating_levels(state.range(0));
  for (auto _ : state) {
    benchmark::DoNotOptimize(separate_all_command());
    // The runs of one layer share its board layer: Combine All puts each layer back in one.
    benchmark::DoNotOptimize(combine_all_command());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0) * 4);
  clear_database(true, false);
  undo_memory.limit = UNDO_DEFAULT_LIMIT;
}
BENCHMARK(BM_SeparateCombine)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMicrosecond);

void fill_selected_levels(int64_t n) {
  clear_database(true, false);
  set_dcode_shape(10, APERTURE_SHAPE(SHAPE_ROUND, 1000));
  const uint32_t aperture = dcode_index(10);
  std::mt19937 rng(11);
  std::uniform_int_distribution<int32_t> coord(0, 10000000);
  for (int64_t i = 0; i < n; ++i) {
    find_or_create_bucket({1, 1, static_cast<int32_t>(1 + i % 8)}, EL_PAD, aperture);
    add_pad_record(coord(rng), coord(rng));
  }
  element_dbs[1].update_highest();
}

void BM_Optimize(benchmark::State& state) {
  MESSAGES_MODE_SCOPE batch(MESSAGES_BATCH);
  install_edit_engine();
  for (auto _ : state) {
    state.PauseTiming();
    fill_selected_levels(state.range(0));
    state.ResumeTiming();
    benchmark::DoNotOptimize(optimize_selection_command());
  }
  state.SetComplexityN(state.range(0));
  clear_database(true, false);
}
BENCHMARK(BM_Optimize)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Complexity(benchmark::oNLogN)
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

namespace {

lPOINT bench_cursor;

std::unique_ptr<POLYGROUP_LIST> regular_polygon(int64_t vertices) {
  std::vector<lPOINT> points;
  for (int64_t i = 0; i < vertices; ++i) {
    const double a = 2 * M_PI * static_cast<double>(i) / static_cast<double>(vertices);
    points.push_back({round_i32(1e6 * std::cos(a)), round_i32(1e6 * std::sin(a))});
  }
  auto list = std::make_unique<POLYGROUP_LIST>();
  list->push_front(new lPOLYGROUP(lPOLY::from_points(points.data(), static_cast<int>(points.size()))));
  return list;
}

void BM_EditToolFollow(benchmark::State& state) {
  model_hooks::cursor_position = [] { return bench_cursor; };
  const auto outline = regular_polygon(state.range(0));
  edit_tool.set_distance_reference(true, outline.get());
  edit_tool.set_reference_shape(regular_polygon(state.range(0)));
  int32_t step = 0;
  for (auto _ : state) {
    bench_cursor = {step % 1000, 2000000};
    ++step;
    edit_tool.redraw();
    benchmark::DoNotOptimize(edit_tool.gauge_near_point);
  }
  state.SetComplexityN(state.range(0));
  edit_tool.reset();
  model_hooks::reset_all();
}

}  // namespace

BENCHMARK(BM_EditToolFollow)->RangeMultiplier(10)->Range(100, 100000)->Complexity(benchmark::oN);
