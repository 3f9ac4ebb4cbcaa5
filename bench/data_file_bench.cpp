// The block scanner runs over every character of every Gerber, aperture and HPGL file read.
// Input: generated Gerber copper text of 1 MB and 10 MB (coordinate blocks, aperture selects, G codes).
// Expected growth: linear in the file size (both benchmarks report bytes per second).
//   BM_ScanBlocks/1, /10        next_char and end_block over the whole file, as the Gerber reader does
//   BM_ReadRawBlocks/1, /10     read_raw_block over the whole file, with the cancel poll

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "bench/bench_folder.h"
#include "formats/data_file.h"

namespace {

// A Gerber copper layer of about `megabytes` MB, written once per size.
const std::string& gerber_file(int megabytes) {
  static BENCH_FOLDER folder;
  static std::map<int, std::string> paths;
  auto& path = paths[megabytes];
  if (!path.empty()) return path;
  path = folder.path + "/copper-" + std::to_string(megabytes) + "mb.gbr";
  std::string text = "%FSLAX24Y24*%\r\n%MOIN*%\r\n%ADD10C,0.010*%\r\n%ADD11R,0.060X0.040*%\r\nG01*\r\n";
  const size_t size = static_cast<size_t>(megabytes) << 20;
  unsigned seed = 12345;
  for (int n = 0; text.size() < size; ++n) {
    seed = seed * 1103515245u + 12345u;
    const int x = static_cast<int>(seed % 400000), y = static_cast<int>((seed >> 8) % 300000);
    char line[64];
    if (n % 50 == 0) std::snprintf(line, sizeof line, "D%d*\r\n", 10 + (n / 50) % 2);
    else std::snprintf(line, sizeof line, "X%dY%dD0%d*\r\n", x, y, n % 7 == 0 ? 2 : 1);
    text += line;
  }
  text += "M02*\r\n";
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
  return path;
}

void BM_ScanBlocks(benchmark::State& state) {
  const std::string& path = gerber_file(static_cast<int>(state.range(0)));
  const auto bytes = static_cast<int64_t>(std::filesystem::file_size(path));
  for (auto _ : state) {
    open_data_file(path.c_str(), "rb", 0, false);
    block_scanner.reset(200);
    int blocks = 0;
    for (int c; (c = block_scanner.next_char()) != -1;)
      if (c == '*') {
        block_scanner.end_block();
        ++blocks;
      }
    close_data_file();
    benchmark::DoNotOptimize(blocks);
  }
  state.SetBytesProcessed(state.iterations() * bytes);
  state.SetComplexityN(bytes);
}
BENCHMARK(BM_ScanBlocks)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

void BM_ReadRawBlocks(benchmark::State& state) {
  const std::string& path = gerber_file(static_cast<int>(state.range(0)));
  const auto bytes = static_cast<int64_t>(std::filesystem::file_size(path));
  for (auto _ : state) {
    open_data_file(path.c_str(), "rb", 0, false);
    block_scanner.reset(200);
    int blocks = 0;
    while (block_scanner.read_raw_block(true) != -1) ++blocks;
    close_data_file();
    benchmark::DoNotOptimize(blocks);
  }
  state.SetBytesProcessed(state.iterations() * bytes);
  state.SetComplexityN(bytes);
}
BENCHMARK(BM_ReadRawBlocks)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
