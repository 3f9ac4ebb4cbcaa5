// Unpacking a zip archive for the import, as File > Import > Zip does before the members are guessed.
// Inputs, generated once per size with libarchive (no large file is kept in the repository):
//   BM_UnpackDamagedZip/N   N members of a few kilobytes, two of every three with their deflate
//                           data spoiled, N = 1000, 4000, 8000: about N (the archive is read once;
//                           a damaged member costs only itself)
//   BM_UnpackIntactZip/N    the same archive undamaged, N = 1000, 4000, 8000: about N (the base line)

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

#include "bench/bench_folder.h"
#include "platform/file_type/tests/zip_writer.h"
#include "platform/file_type/zip_archive.h"
#include "utility/temp_files.h"

namespace {

std::string member_text(int k) {
  std::string text = "%FSLAX24Y24*%\n%MOIN*%\n%ADD10C,0.01*%\nD10*\n";
  for (int i = 0; i < 120; ++i) text += "X" + std::to_string(k * 7 + i * 100) + "Y" + std::to_string(i * 50) + "D03*\n";
  return text + "M02*\n";
}

const std::string& archive(int n, bool damaged) {
  static BENCH_FOLDER folder;
  static std::map<std::pair<int, bool>, std::string> made;
  auto [it, fresh] = made.try_emplace({n, damaged});
  if (!fresh) return it->second;
  it->second = folder.path + "/" + std::to_string(n) + (damaged ? "-damaged" : "") + ".zip";
  std::vector<ZIP_TEST_ENTRY> entries;
  for (int k = 0; k < n; ++k) entries.push_back({"m" + std::to_string(k) + ".gbr", member_text(k)});
  if (!write_test_zip(it->second, entries)) return it->second;
  if (damaged)
    for (int k = 0; k < n; ++k)
      if (k % 3 != 0) damage_test_zip_entry(it->second, entries[static_cast<size_t>(k)].name);
  return it->second;
}

void unpack(benchmark::State& state, bool damaged) {
  const int n = static_cast<int>(state.range(0));
  const std::string& path = archive(n, damaged);
  size_t members = 0;
  for (auto _ : state) {
    ZIP_UNPACKED out;
    unpack_zip_archive(path.c_str(), ZIP_LIMITS(), out);
    members = out.names.size() + out.refused.size();
    delete_temp_folder(out.folder.c_str());
  }
  if (members != static_cast<size_t>(n)) state.SkipWithError("members went missing");
  state.SetComplexityN(n);
}

void BM_UnpackDamagedZip(benchmark::State& state) { unpack(state, true); }
void BM_UnpackIntactZip(benchmark::State& state) { unpack(state, false); }

}  // namespace

BENCHMARK(BM_UnpackDamagedZip)->Arg(1000)->Arg(4000)->Arg(8000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_UnpackIntactZip)->Arg(1000)->Arg(4000)->Arg(8000)->Unit(benchmark::kMillisecond)->Complexity();

BENCHMARK_MAIN();
