// Reading a Gerber copper layer into the job: block scanning, the modal state, the element sink and
// the adders, then the commit of the staging tables.
// Input: generated copper layers of 1 MB and 10 MB (traces, flashes, arcs, regions, two polarity
// levels, a macro aperture), written once per size.
// Expected growth: linear in the file size (the benchmark reports bytes per second).
//   BM_ImportGerber/1, /10
// A block of one letter repeated 10^5 to 1.6 x 10^6 times ("X1X1X1...D03*", 0.2 to 3.2 MB): the
// doubly given letter is warned about once, and the block's text is not rebuilt for every letter.
// Expected growth: linear in the number of letters.
//   BM_RepeatedLetterBlock/100000..1600000

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "bench/bench_folder.h"
#include "formats/gerber_reader.h"
#include "formats/import_options.h"
#include "model/commit.h"
#include "model/custom_apertures.h"
#include "model/element_db.h"
#include "utility/messages.h"

namespace {

const std::string& copper_layer(int megabytes) {
  static BENCH_FOLDER folder;
  static std::map<int, std::string> paths;
  std::string& path = paths[megabytes];
  if (!path.empty()) return path;
  path = folder.path + "/copper-" + std::to_string(megabytes) + "mb.gbr";
  std::string text =
      "%FSLAX36Y36*%\n%MOMM*%\n%AMRR*21,1,$1,$2,0,0,$3*1,1,$2,0,0*%\n%ADD10C,0.150*%\n%ADD11R,1.2X0.8*%\n"
      "%ADD12RR,1.0X0.5X30*%\n%ADD13C,0.3*%\nG75*\n%LPD*%\n";
  const size_t size = static_cast<size_t>(megabytes) << 20;
  unsigned seed = 12345;
  auto next = [&seed](unsigned range) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<long>((seed >> 4) % range);
  };
  char line[160];
  for (int n = 0; text.size() < size; ++n) {
    const long x = next(300000000), y = next(200000000);
    switch (n % 40) {
      case 0: text += "D10*\n"; break;
      case 10: text += "D11*\n"; break;
      case 20: text += "D12*\n"; break;
      case 25:
        std::snprintf(line, sizeof line, "G36*\nX%ldY%ldD02*\nX%ldD01*\nY%ldD01*\nX%ldD01*\nG37*\n", x, y, x + 2000000,
                      y + 1500000, x);
        text += line;
        break;
      case 30: text += "D13*\n"; break;
      case 35:
        std::snprintf(line, sizeof line, "X%ldY%ldD02*\nG03X%ldY%ldI500000J0D01*\nG01*\n", x, y, x + 1000000, y);
        text += line;
        break;
      case 39: text += n % 80 == 39 ? "%LPC*%\n" : "%LPD*%\n"; break;
      default:
        std::snprintf(line, sizeof line, "X%ldY%ldD0%d*\n", x, y, n % 40 < 10 ? (n % 3 == 0 ? 2 : 1) : 3);
        text += line;
    }
  }
  text += "M02*\n";
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

void BM_ImportGerber(benchmark::State& state) {
  const std::string& path = copper_layer(static_cast<int>(state.range(0)));
  MESSAGES_MODE_SCOPE batch(MESSAGES_BATCH);
  size_t elements = 0;
  for (auto _ : state) {
    current_import_file = IMPORT_FILE();
    current_import_file.path = path;
    import_layer_current = 1;
    import_polarity = 0;
    if (!ReadGerberFile(nullptr, 0, 0)) state.SkipWithError("the generated layer did not read");
    elements = commit_new_elements_quiet(false, true);
    state.PauseTiming();
    clear_database(true, false);
    state.ResumeTiming();
  }
  state.counters["elements"] = static_cast<double>(elements);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(std::filesystem::file_size(path)));
}

BENCHMARK(BM_ImportGerber)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

const std::string& repeated_letter_block(int64_t letters) {
  static BENCH_FOLDER folder;
  static std::map<int64_t, std::string> paths;
  std::string& path = paths[letters];
  if (!path.empty()) return path;
  path = folder.path + "/letters-" + std::to_string(letters) + ".gbr";
  std::string text = "%FSLAX24Y24*%\n%MOIN*%\n%ADD10C,0.01*%\nD10*\n";
  text.reserve(text.size() + 2 * static_cast<size_t>(letters) + 16);
  for (int64_t n = 0; n < letters; ++n) text += "X1";
  text += "Y1D03*\nM02*\n";
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

void BM_RepeatedLetterBlock(benchmark::State& state) {
  const std::string& path = repeated_letter_block(state.range(0));
  MESSAGES_MODE_SCOPE batch(MESSAGES_BATCH);
  for (auto _ : state) {
    current_import_file = IMPORT_FILE();
    current_import_file.path = path;
    import_layer_current = 1;
    import_polarity = 0;
    if (!ReadGerberFile(nullptr, 0, 0)) state.SkipWithError("the block did not read");
    commit_new_elements_quiet(false, true);
    state.PauseTiming();
    clear_database(true, false);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

BENCHMARK(BM_RepeatedLetterBlock)->RangeMultiplier(4)->Range(100000, 1600000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
