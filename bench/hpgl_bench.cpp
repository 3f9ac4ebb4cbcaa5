// Reading an HPGL plot into the job: scanning and number conversion, the pen D codes, the sink's
// traces, arcs and pads, labels through the stroke engine, a hatched fill every few hundred
// commands, then the commit.
// Input: generated plots of 1, 2, 5 and 10 MB (polylines of 40 points over four pens, a label every
// 20 polylines, a circle and an arc every 100, a hatched rectangle every 500), written once per size.
// Expected growth: linear in the file size.
//   BM_ImportHpgl/1..10 (megabytes)
// Settling a fill rule: two wavy rings of N/2 vertices each that cross each other about every
// tenth edge, filled by the non-zero rule. Expected growth: a little above N log N (the sweep
// pairs only edges at the same height; the union of the strips grows faster).
//   BM_SettleFillRule/1000..10000 (vertices)
// Settling the fill of a star of N edges that crosses itself about N^2/4 times. Small stars are
// settled (their bands grow with the crossings, N^2); past a few hundred edges the fill is refused once
// its steps (pairs of edges tested, edges crossing bands) pass the limit, which takes the sort of
// the edges and at most the limit's steps. Expected growth: N^2 log N up to the limit, then flat
// with N log N.
//   BM_SettleFillRuleStar/100..20000 (edges)

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "bench/bench_folder.h"
#include "formats/hpgl_reader.h"
#include "formats/import_options.h"
#include "model/commit.h"
#include "model/element_db.h"
#include "platform/converter/hpgl_fill.h"
#include "utility/messages.h"

namespace {

const std::string& plot_file(int64_t megabytes) {
  static BENCH_FOLDER folder;
  static std::map<int64_t, std::string> paths;
  std::string& path = paths[megabytes];
  if (!path.empty()) return path;
  path = folder.path + "/plot-" + std::to_string(megabytes) + ".hpgl";
  std::string text = "IN;IP0,0,40000,30000;SC0,40000,0,30000;FT3,40,45;\n";
  unsigned seed = 4242;
  auto next = [&seed](unsigned range) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<unsigned>((seed >> 4) % range);
  };
  char item[64];
  for (int64_t n = 0; static_cast<int64_t>(text.size()) < megabytes * 1000000; ++n) {
    text += "SP" + std::to_string(n % 4 + 1) + ";PU" + std::to_string(next(40000)) + "," + std::to_string(next(30000)) +
            ";PR;PD";
    for (int k = 0; k < 40; ++k) {
      std::snprintf(item, sizeof item, "%s%d,%d", k ? "," : "", static_cast<int>(next(401)) - 200,
                    static_cast<int>(next(401)) - 200);
      text += item;
    }
    text += ";PA;PU;\n";
    if (n % 20 == 10) text += "SI0.2,0.3;DI1,1;LBR" + std::to_string(n) + " 4k7\x03;\n";
    if (n % 100 == 50) text += "CI150;PD;AR100,100,120;PU;\n";
    if (n % 500 == 250) text += "RR600,400;\n";
  }
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

void BM_ImportHpgl(benchmark::State& state) {
  const std::string& path = plot_file(state.range(0));
  MESSAGES_MODE_SCOPE batch(MESSAGES_BATCH);
  IMPORT_OPTIONS_SCOPE options;
  size_t elements = 0;
  for (auto _ : state) {
    current_import_file = IMPORT_FILE();
    current_import_file.path = path;
    current_import_file.kind = IMPORT_HPGL;
    import_layer_current = 1;
    import_polarity = 0;
    if (!ReadHpglFile()) state.SkipWithError("the generated plot did not read");
    elements = commit_new_elements_quiet(false, true);
    state.PauseTiming();
    clear_database(true, false);
    state.ResumeTiming();
  }
  state.counters["elements"] = static_cast<double>(elements);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(std::filesystem::file_size(path)));
}

BENCHMARK(BM_ImportHpgl)->Arg(1)->Arg(2)->Arg(5)->Arg(10)->Unit(benchmark::kMillisecond);

void BM_SettleFillRule(benchmark::State& state) {
  const int64_t n = state.range(0) / 2;
  std::vector<hpgl::OUTLINE> rings(2);
  for (int64_t k = 0; k < n; ++k) {
    const double a = 2 * M_PI * static_cast<double>(k) / static_cast<double>(n);
    const double wave = std::sin(a * static_cast<double>(n) / 10);
    rings[0].push_back({10000 * std::cos(a) * (1 + 0.02 * wave), 10000 * std::sin(a) * (1 + 0.02 * wave)});
    rings[1].push_back({10000 * std::cos(a) * (1 - 0.02 * wave) + 50, 10000 * std::sin(a) * (1 - 0.02 * wave)});
  }
  size_t outlines = 0;
  for (auto _ : state) outlines = hpgl::settle_fill_rule(rings, true).size();
  state.counters["outlines"] = static_cast<double>(outlines);
}

BENCHMARK(BM_SettleFillRule)->Arg(1000)->Arg(3000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_SettleFillRuleStar(benchmark::State& state) {
  const int64_t n = state.range(0), step = n / 2 - 1;  // co-prime to an even n: one closed star
  std::vector<hpgl::OUTLINE> star(1);
  for (int64_t k = 0; k < n; ++k) {
    const double a = 2 * M_PI * static_cast<double>(k * step % n) / static_cast<double>(n);
    star[0].push_back({10000 * std::cos(a), 10000 * std::sin(a)});
  }
  size_t refused = 0;
  for (auto _ : state) {
    try {
      benchmark::DoNotOptimize(hpgl::settle_fill_rule(star, true).size());
    } catch (const hpgl::FILL_TOO_COMPLEX&) {
      ++refused;
    }
  }
  state.counters["refused"] = refused > 0 ? 1 : 0;
}

BENCHMARK(BM_SettleFillRuleStar)->Arg(100)->Arg(300)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
