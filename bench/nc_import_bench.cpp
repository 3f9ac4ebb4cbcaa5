// Reading an Excellon drill program into the job: line reading, number conversion, the tool
// apertures and the pad adder, then the commit of the staging table.
// Input: generated metric decimal programs of 10^4, 10^5 and 10^6 holes over eight tools, with a
// slot and a repeat every 500 holes, written once per size.
// Expected growth: linear in the number of holes.
//   BM_ImportDrill/10000, /100000, /1000000

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "bench/bench_folder.h"
#include "formats/import_options.h"
#include "formats/nc_reader.h"
#include "model/commit.h"
#include "model/element_db.h"
#include "utility/messages.h"

namespace {

const std::string& drill_program(int64_t holes) {
  static BENCH_FOLDER folder;
  static std::map<int64_t, std::string> paths;
  std::string& path = paths[holes];
  if (!path.empty()) return path;
  path = folder.path + "/drill-" + std::to_string(holes) + ".drl";
  std::string text = "M48\n;TYPE=PLATED\nFMAT,2\nMETRIC,TZ\n";
  for (int t = 1; t <= 8; ++t) text += "T" + std::to_string(t) + "C0." + std::to_string(2 + t) + "00\n";
  text += "%\nG90\nG05\n";
  unsigned seed = 4242;
  auto next = [&seed](unsigned range) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<unsigned>((seed >> 4) % range);
  };
  char line[96];
  const int64_t per_tool = holes / 8 + 1;
  for (int64_t n = 0; n < holes; ++n) {
    if (n % per_tool == 0) text += "T" + std::to_string(n / per_tool + 1) + "\n";
    const unsigned x = next(400000), y = next(300000);
    if (n % 500 == 250) {
      std::snprintf(line, sizeof line, "X%u.%03uY%u.%03uG85X%u.%03uY%u.%03u\n", x / 1000, x % 1000, y / 1000, y % 1000,
                    x / 1000 + 2, x % 1000, y / 1000, y % 1000);
    } else if (n % 500 == 499) {
      std::snprintf(line, sizeof line, "X%u.%03uY%u.%03uR2X1.270\n", x / 1000, x % 1000, y / 1000, y % 1000);
      n += 2;
    } else {
      std::snprintf(line, sizeof line, "X%u.%03uY%u.%03u\n", x / 1000, x % 1000, y / 1000, y % 1000);
    }
    text += line;
  }
  text += "M30\n";
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

void BM_ImportDrill(benchmark::State& state) {
  const std::string& path = drill_program(state.range(0));
  MESSAGES_MODE_SCOPE batch(MESSAGES_BATCH);
  IMPORT_OPTIONS_SCOPE options;
  size_t elements = 0;
  for (auto _ : state) {
    current_import_file = IMPORT_FILE();
    current_import_file.path = path;
    current_import_file.kind = IMPORT_NC;
    import_layer_current = 1;
    import_polarity = 0;
    if (!ReadNCFile(0, 0)) state.SkipWithError("the generated program did not read");
    elements = commit_new_elements_quiet(false, true);
    state.PauseTiming();
    clear_database(true, false);
    state.ResumeTiming();
  }
  state.counters["elements"] = static_cast<double>(elements);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(std::filesystem::file_size(path)));
}

BENCHMARK(BM_ImportDrill)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
