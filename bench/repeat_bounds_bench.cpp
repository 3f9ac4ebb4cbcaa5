// Imports bounded by the copies they would write: ODB++ step-repeats and DPF blocks off a grid are
// written out copy by copy, so what they would make is counted first.
//   BM_RefuseCopiedPanel/0..3   ODB++ jobs of a few lines refused by the count alone (error 43):
//                               /0 a step repeated 100000 x 100000, /1 a 1000 x 1000 panel of
//                               1000 x 1000 panels (10^12 copies), /2 a 10 x 10 panel of a step of
//                               60000 pads, /3 1000 pads placing a user symbol of 6000 pads.
//                               Expected growth: none; each refusal within milliseconds (the
//                               parse of the features files), where the copies took minutes or
//                               ran until killed.
//   BM_ImportAtTheBound/0..1    the whole File > Import of work just inside the bound: /0 an ODB++
//                               panel of 1000 x 1000 copies of a one-pad step (a million pads, one
//                               repeat at its bound), /1 a DPF file of one flash in blocks
//                               nested 7 deep, each placed at 7 points off any grid (823,543
//                               flashes). Expected: seconds, the time growing linearly with the
//                               copies up to the bound.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_folder.h"
#include "formats/import_commands.h"
#include "formats/import_dispatcher.h"
#include "formats/import_options.h"
#include "model/element_db.h"
#include "utility/messages.h"
#include "utility/numbered_messages.h"
#include "utility/str_printf.h"

namespace {

BENCH_FOLDER& folder() {
  static BENCH_FOLDER f;
  return f;
}

void write_file(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

std::string pad_lines(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += str_printf("P %.3f %.3f 0 P 0 0\n", (i % 100) * 0.01, (i / 100) * 0.01);
  return text;
}

std::string repeat_of(const char* step, int64_t nx, int64_t ny, double pitch) {
  return str_printf("STEP-REPEAT {\nNAME=%s\nX=0\nY=0\nDX=%g\nDY=%g\nNX=%lld\nNY=%lld\nANGLE=0\nMIRROR=NO\n}\n", step,
                    pitch, pitch, static_cast<long long>(nx), static_cast<long long>(ny));
}

// A job of the steps "pcb" (placing "unit" by the repeats) and "unit", one layer "top"; more
// files by their paths in the job.
std::string odb_job(const std::string& name, const std::string& unit_features, const std::string& pcb_repeats,
                    const std::vector<std::pair<std::string, std::string>>& more = {}) {
  const std::string root = folder().path + "/" + name;
  write_file(root + "/matrix/matrix",
             "UNITS=INCH\nSTEP {\nCOL=1\nNAME=PCB\n}\nSTEP {\nCOL=2\nNAME=UNIT\n}\n"
             "LAYER {\nROW=1\nCONTEXT=BOARD\nTYPE=SIGNAL\nNAME=TOP\nPOLARITY=POSITIVE\n}\n");
  write_file(root + "/steps/pcb/stephdr", "UNITS=INCH\n" + pcb_repeats);
  write_file(root + "/steps/pcb/layers/top/features", "$0 r10\n");
  write_file(root + "/steps/unit/layers/top/features", unit_features);
  for (const auto& [path, text] : more) write_file(root + "/" + path, text);
  return root;
}

const std::string& refused_job(int64_t index) {
  static std::vector<std::string> paths;
  if (paths.empty()) {
    const std::string one_pad = "$0 r5\n" + pad_lines(1);
    paths.push_back(odb_job("huge", one_pad, repeat_of("UNIT", 100000, 100000, 0.01)));
    const std::string nested = odb_job("nested", one_pad, repeat_of("UNIT", 1000, 1000, 0.01),
                                       {{"steps/panel/stephdr", "UNITS=INCH\n" + repeat_of("PCB", 1000, 1000, 20)}});
    std::ofstream(nested + "/matrix/matrix", std::ios::app) << "STEP {\nCOL=3\nNAME=PANEL\n}\n";
    paths.push_back(nested);
    paths.push_back(odb_job("many_pads", "$0 r5\n" + pad_lines(60000), repeat_of("UNIT", 10, 10, 7)));
    paths.push_back(odb_job("user_symbol", "$0 many\n" + pad_lines(1000), repeat_of("UNIT", 1, 1, 0),
                            {{"symbols/many/features", "$0 r5\n" + pad_lines(6000)}}));
  }
  return paths.at(static_cast<size_t>(index));
}

std::string nested_dpf(int levels, int steps) {
  std::string text = "U=INCH X0,1Y0,1\nA10=C,0.001\n";
  for (int d = 0; d < levels; ++d) text += "A" + std::to_string(10001 + d) + "=BLOCK,(\n";
  text += " F0,0\n";
  std::string places;
  for (int i = 0; i < steps; ++i) places += " F" + std::to_string(i * i) + "e-3,0";
  for (int d = levels - 1; d >= 0; --d) {
    const std::string code = "A" + std::to_string(10001 + d);
    text += ")\n;***Steps for " + code + "\n" + places + "\n;***End of steps for " + code + "\n";
  }
  return text;
}

const std::string& job_at_the_bound(int64_t index) {
  static std::vector<std::string> paths;
  if (paths.empty()) {
    paths.push_back(odb_job("at_bound", "$0 r5\n" + pad_lines(1), repeat_of("UNIT", 1000, 1000, 0.01)));
    paths.push_back(folder().path + "/at_bound.dpf");
    write_file(paths.back(), nested_dpf(7, 7));
  }
  return paths.at(static_cast<size_t>(index));
}

bool import_as(const std::string& path, int32_t kind) {
  const int32_t saved = import_kind;
  import_kind = kind;
  ResetImportOptions(import_options, false);
  const bool ok = import_file_by_name(path.c_str());
  import_kind = saved;
  return ok;
}

void BM_RefuseCopiedPanel(benchmark::State& state) {
  const std::string& path = refused_job(state.range(0));
  MESSAGES_MODE_SCOPE batch(MESSAGES_BATCH);
  IMPORT_OPTIONS_SCOPE options;
  for (auto _ : state) {
    if (import_as(path, IMPORT_CONVERTER_GERBER) || last_error_number != 43)
      state.SkipWithError("the job was not refused");
    state.PauseTiming();
    last_error_number = 0;
    clear_database(true, false);
    state.ResumeTiming();
  }
  state.SetLabel(path.substr(path.rfind('/') + 1));
}
BENCHMARK(BM_RefuseCopiedPanel)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

void BM_ImportAtTheBound(benchmark::State& state) {
  const std::string& path = job_at_the_bound(state.range(0));
  MESSAGES_MODE_SCOPE batch(MESSAGES_BATCH);
  IMPORT_OPTIONS_SCOPE options;
  uint32_t pads = 0;
  for (auto _ : state) {
    const bool imported =
        state.range(0) == 0 ? import_as(path, IMPORT_CONVERTER_GERBER) : import_listed_file(path.c_str(), 1);
    if (!imported) {
      state.SkipWithError("the file was not imported");
      return;
    }
    state.PauseTiming();
    pads = layer_counts[1].n[EL_PAD];
    clear_database(true, false);
    state.ResumeTiming();
  }
  state.counters["pads"] = pads;
  state.SetLabel(path.substr(path.rfind('/') + 1));
}
BENCHMARK(BM_ImportAtTheBound)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
