// Refusing files whose own repeats, blocks or fills would make far more than a file may: each is
// guessed and imported as File > Import does, and the count made before the expansion refuses it
// with error 43 instead of minutes of work and gigabytes.
// Input: crafted files of 43 bytes to 512 kB, written once: Excellon repeat patterns nested three
// deep (R9999 each), Sieb & Meyer patterns nested three deep (W99999 each), DPF blocks nested 15
// deep at three places off a grid each (3^15 copies), an HPGL hatch fill 0.001 plotter units apart
// over 10 m, the same plot read by the HP-GL/2 converter, and a 2048 x 2048 checkerboard bitmap.
// Expected growth: none; each refusal comes within a second (the expansions would make 10^12 holes,
// 10^15 holes, 1.4 x 10^7 flashes, 4 x 10^8 strokes and 4 x 10^6 outlines).
//   BM_RefuseExpansion/0..5

#include <benchmark/benchmark.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_folder.h"
#include "formats/import_dispatcher.h"
#include "formats/import_options.h"
#include "model/element_db.h"
#include "utility/messages.h"
#include "utility/numbered_messages.h"
#if LUMORA_HAVE_QT_IMAGE
#include "platform/bitmap/qt/qt_image_decoder.h"
#endif

namespace {

std::string checkerboard_bmp(int side) {
  const int stride = (side + 31) / 32 * 4;
  std::string bits(static_cast<size_t>(stride) * static_cast<size_t>(side), '\0');
  for (int y = 0; y < side; ++y)
    for (int x = y % 2; x < side; x += 2)
      bits[static_cast<size_t>(y * stride + x / 8)] |= static_cast<char>(0x80 >> (x % 8));
  auto le = [](uint32_t v, int bytes) {
    std::string s;
    for (int k = 0; k < bytes; ++k) s += static_cast<char>((v >> (8 * k)) & 0xFF);
    return s;
  };
  const uint32_t offset = 14 + 40 + 8;
  std::string file = "BM" + le(offset + static_cast<uint32_t>(bits.size()), 4) + le(0, 4) + le(offset, 4);
  file += le(40, 4) + le(static_cast<uint32_t>(side), 4) + le(static_cast<uint32_t>(side), 4) + le(1, 2) + le(1, 2) +
          le(0, 4) + le(static_cast<uint32_t>(bits.size()), 4) + le(3937, 4) + le(3937, 4) + le(2, 4) + le(0, 4);
  file += std::string("\0\0\0\0\xff\xff\xff\0", 8);
  return file + bits;
}

std::string nested_dpf_blocks(int levels) {
  std::string text = "U=INCH X0,1Y0,1\n";
  for (int d = 0; d < levels; ++d) text += "A" + std::to_string(10001 + d) + "=BLOCK,(\n";
  text += "A10=C,0.01\n F0,0\n";
  for (int d = levels - 1; d >= 0; --d) {
    const std::string code = "A" + std::to_string(10001 + d);
    text += ")\n;***Steps for " + code + "\n F0,0 F0,0.001 F0.002,0.001\n;***End of steps for " + code + "\n";
  }
  return text;
}

struct CRAFTED {
  const char* name;
  std::string bytes;
};

const std::string& crafted_file(int64_t index) {
  static BENCH_FOLDER folder;
  static std::vector<std::string> paths;
  if (paths.empty()) {
    const CRAFTED files[] = {
        {"nested.drl", "M48\nFMAT,2\n%\nT1\nX1Y1\nM01\nR9999M02X1\nM01\nR9999M02Y1\nM01\nR9999M02X2\nM30\n"},
        {"nested.nc", "%%1000\nT01\nM31M31M31\nX100Y100\nM50W99999X10\nM30\nM50W99999Y10\nM30\nM50W99999X10\nM30\n$\n"},
        {"nested.dpf", nested_dpf_blocks(15)},
        {"hatch.plt", "IN;SP1;FT3,0.001,0;PA0,0;RA400000,400000;"},
        {"hatch2.plt", "IN;SP1;WU0;FT3,0.001,0;PA0,0;RA400000,400000;"},
        {"checkerboard.bmp", checkerboard_bmp(2048)},
    };
    for (const CRAFTED& f : files) {
      paths.push_back(folder.path + "/" + f.name);
      std::ofstream(paths.back(), std::ios::binary) << f.bytes;
    }
  }
  return paths.at(static_cast<size_t>(index));
}

void BM_RefuseExpansion(benchmark::State& state) {
#if LUMORA_HAVE_QT_IMAGE
  platform::install_qt_image_decoder();
#endif
  const std::string& path = crafted_file(state.range(0));
  MESSAGES_MODE_SCOPE batch(MESSAGES_BATCH);
  IMPORT_OPTIONS_SCOPE options;
  for (auto _ : state) {
    if (import_listed_file(path.c_str(), 1) || last_error_number != 43) state.SkipWithError("the file was not refused");
    state.PauseTiming();
    last_error_number = 0;
    clear_database(true, false);
    state.ResumeTiming();
  }
  state.SetLabel(path.substr(path.rfind('/') + 1));
}

BENCHMARK(BM_RefuseExpansion)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
