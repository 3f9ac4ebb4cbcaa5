// The reference-netlist import of an IPC-D-356 file.
// BM_ImportNetlist/1000..100000: n test records (a through hole every fourth record, surface pads
// on both sides otherwise, a few hundred hole and pad sizes) read and built into layers; the
// apertures are found through an ordered map and the elements go into sorted buckets: N log N.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "formats/netlist_import.h"
#include "model/element_db.h"

namespace {

std::string write_netlist(int64_t records) {
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("import_netlist_bench_" + std::to_string(records) + ".ipc");
  std::ofstream out(path, std::ios::binary);
  out << "P  JOB   BENCH\r\nP  UNITS CUST 0\r\n";
  char line[160];
  for (int64_t i = 0; i < records; ++i) {
    const bool through = i % 4 == 0;
    const int x = static_cast<int>(i % 1000) * 500, y = static_cast<int>(i / 1000) * 500;
    const int size = 100 + static_cast<int>(i % 200);
    if (through)
      std::snprintf(line, sizeof line, "317N%-13lld   U%-5lld-%-4d D%04dPA00X%+07dY%+07dX%04dY0000R000 S0\r\n",
                    static_cast<long long>(i / 8), static_cast<long long>(i / 16), static_cast<int>(i % 16), size / 2,
                    x, y, size);
    else
      std::snprintf(line, sizeof line, "327N%-13lld   U%-5lld-%-4d       A%02dX%+07dY%+07dX%04dY%04dR090 S%d\r\n",
                    static_cast<long long>(i / 8), static_cast<long long>(i / 16), static_cast<int>(i % 16),
                    i % 8 < 4 ? 1 : 2, x, y, size, size / 2, i % 8 < 4 ? 1 : 2);
    out << line;
  }
  out << "999\r\n";
  return path.string();
}

void BM_ImportNetlist(benchmark::State& state) {
  const std::string path = write_netlist(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    clear_database(true, false);
    state.ResumeTiming();
    int added = 0;
    if (!import_reference_netlist(path, 1, NETLIST_ADD_FEATURE, &added)) state.SkipWithError("import refused");
    benchmark::DoNotOptimize(added);
  }
  state.SetComplexityN(state.range(0));
  clear_database(true, false);
  std::filesystem::remove(path);
}
BENCHMARK(BM_ImportNetlist)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Complexity(benchmark::oNLogN)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
