// Importing a bitmap as copper: the header checks, decoding through QImage, the threshold into a
// one-bit raster, tracing, the polygon groups and their centring, then the commit.
// Input: square one-bit bitmaps of random discs (radius 3..20 pixels, one disc per 2000 pixels, so
// the copper and its outlines grow with the pixel count), 1000 x 1000 to 10000 x 10000 pixels,
// written once per size. Set LUMORA_BENCH_BITMAP_DIR to keep the bitmaps there (to time other
// tracers on the same files).
// Expected growth: linear in the number of pixels.
//   BM_ImportBitmap/1000..10000 (pixels a side)

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_folder.h"
#include "formats/bitmap_import.h"
#include "formats/import_commands.h"
#include "formats/import_options.h"
#include "model/element_db.h"
#include "utility/le_codec.h"
#include "utility/messages.h"
#if LUMORA_HAVE_QT_IMAGE
#include "platform/bitmap/qt/qt_image_decoder.h"
#endif

namespace {

std::vector<uint8_t> random_discs_bmp(int32_t side) {
  const uint32_t stride = (static_cast<uint32_t>(side) + 31) / 32 * 4;
  std::vector<uint8_t> bits(static_cast<size_t>(stride) * static_cast<size_t>(side), 0xFF);  // white
  std::mt19937 rng(static_cast<uint32_t>(side));
  const int64_t discs = static_cast<int64_t>(side) * side / 2000;
  for (int64_t n = 0; n < discs; ++n) {
    const int32_t cx = static_cast<int32_t>(rng() % static_cast<uint32_t>(side));
    const int32_t cy = static_cast<int32_t>(rng() % static_cast<uint32_t>(side));
    const int32_t r = 3 + static_cast<int32_t>(rng() % 18);
    for (int32_t y = std::max(0, cy - r); y <= std::min(side - 1, cy + r); ++y)
      for (int32_t x = std::max(0, cx - r); x <= std::min(side - 1, cx + r); ++x)
        if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r)
          bits[static_cast<size_t>(y) * stride + static_cast<size_t>(x) / 8] &=
              static_cast<uint8_t>(~(0x80 >> (x % 8)));
  }
  std::vector<uint8_t> file;
  le::append_u16(file, 0x4D42);
  le::append_u32(file, static_cast<uint32_t>(62 + bits.size()));
  le::append_u32(file, 0);
  le::append_u32(file, 62);
  le::append_u32(file, 40);
  le::append_i32(file, side);
  le::append_i32(file, side);
  le::append_u16(file, 1);
  le::append_u16(file, 1);
  le::append_u32(file, 0);
  le::append_u32(file, static_cast<uint32_t>(bits.size()));
  for (int k = 0; k < 4; ++k) le::append_u32(file, 0);
  le::append_u32(file, 0x00000000);  // index 0 black
  le::append_u32(file, 0x00FFFFFF);
  file.insert(file.end(), bits.begin(), bits.end());
  return file;
}

const std::string& bitmap_file(int32_t side) {
  static BENCH_FOLDER folder;
  static std::map<int32_t, std::string> paths;
  std::string& path = paths[side];
  if (!path.empty()) return path;
  const char* keep = std::getenv("LUMORA_BENCH_BITMAP_DIR");
  path = (keep ? std::string(keep) : folder.path) + "/discs-" + std::to_string(side) + ".bmp";
  const std::vector<uint8_t> bytes = random_discs_bmp(side);
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return path;
}

void BM_ImportBitmap(benchmark::State& state) {
#if LUMORA_HAVE_QT_IMAGE
  platform::install_qt_image_decoder();
#endif
  const int32_t side = static_cast<int32_t>(state.range(0));
  const std::string& path = bitmap_file(side);
  MESSAGES_MODE_SCOPE batch(MESSAGES_BATCH);
  IMPORT_OPTIONS_SCOPE options;
  import_kind = IMPORT_BITMAP;
  uint32_t polygons = 0;
  for (auto _ : state) {
    if (!import_file_by_name(path.c_str())) state.SkipWithError("the generated bitmap did not import");
    state.PauseTiming();
    polygons = element_dbs[0].count_layer_set(LAYER_SET(true), UINT32_MAX);
    clear_database(true, false);
    state.ResumeTiming();
  }
  import_kind = IMPORT_GERBER;
  state.counters["polygons"] = static_cast<double>(polygons);
  state.counters["pixels"] = static_cast<double>(side) * side;
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * side * side);
}

BENCHMARK(BM_ImportBitmap)->Arg(1000)->Arg(2000)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
