// The ODB++ conversion: reading the matrix and a layer's features file, making the apertures of its
// symbols at their orientations, and writing the layer's Gerber text; and reading that Gerber text
// into the job, for the cost of the whole import against the Gerber import of the same data.
// Input: generated one-layer jobs of 10^4, 10^5 and 10^6 features (pads of six symbols at ten
// orientations, lines, arcs, and a surface with an arc every 100 features), written once per size.
// Expected growth: linear in the number of features.
//   BM_ConvertOdb/10000..1000000 (features)
//   BM_ReadConvertedGerber/10000..1000000 (features)
// And the whole File > Import road for each: the ODB++ job (conversion, one converted layer, the
// conversion's folder removed) against the Extended Gerber file our export writes of the job that
// import gave (the same data, read as Gerber); their ratio at 10^6 features is the price of ODB++.
//   BM_ImportOdbJob/10000..1000000 (features)
//   BM_ImportGerberOfSameJob/10000..1000000 (features)

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "bench/bench_folder.h"
#include "formats/export_driver.h"
#include "formats/gerber_reader.h"
#include "formats/import_commands.h"
#include "formats/import_options.h"
#include "model/commit.h"
#include "model/element_db.h"
#include "model/layers.h"
#include "platform/converter/odb_import.h"
#include "utility/messages.h"
#include "utility/str_printf.h"
#include "utility/temp_files.h"

namespace {

BENCH_FOLDER& folder() {
  static BENCH_FOLDER f;
  return f;
}

const std::string& job_folder(int64_t features) {
  static std::map<int64_t, std::string> paths;
  std::string& path = paths[features];
  if (!path.empty()) return path;
  path = folder().path + "/job-" + std::to_string(features);
  std::filesystem::create_directories(path + "/matrix");
  std::filesystem::create_directories(path + "/steps/pcb/layers/top");
  std::ofstream(path + "/matrix/matrix")
      << "UNITS=INCH\nSTEP {\nCOL=1\nNAME=PCB\n}\n"
         "LAYER {\nROW=1\nCONTEXT=BOARD\nTYPE=SIGNAL\nNAME=TOP\nPOLARITY=POSITIVE\n}\n";
  std::string text = "UNITS=INCH\n$0 r10\n$1 s40\n$2 rect60x30\n$3 oval60x30\n$4 rect60x30xr10\n$5 donut_r60x30\n";
  for (int64_t n = 0; n < features; ++n) {
    const double x = static_cast<double>(n % 1000) * 0.01, y = static_cast<double>(n / 1000) * 0.01;
    if (n % 100 == 99)
      text += str_printf("S P 0\nOB %.4f %.4f I\nOS %.4f %.4f\nOC %.4f %.4f %.4f %.4f N\nOS %.4f %.4f\nOE\nSE\n", x, y,
                         x + 0.005, y, x + 0.005, y + 0.005, x + 0.005, y + 0.0025, x, y);
    else if (n % 10 == 0) text += str_printf("L %.4f %.4f %.4f %.4f 0 P 0\n", x, y, x + 0.008, y + 0.004);
    else if (n % 10 == 5)
      text += str_printf("A %.4f %.4f %.4f %.4f %.4f %.4f 0 P 0 Y\n", x, y, x + 0.006, y, x + 0.003, y);
    else text += str_printf("P %.4f %.4f %d P 0 %d\n", x, y, static_cast<int>(n % 6), static_cast<int>(n % 8));
  }
  std::ofstream(path + "/steps/pcb/layers/top/features") << text;
  return path;
}

// The converted Gerber file of the job, kept for the reading benchmark.
const std::string& converted_gerber(int64_t features) {
  static std::map<int64_t, std::string> paths;
  std::string& path = paths[features];
  if (!path.empty()) return path;
  ODB_IMPORT_INFO info;
  info.path = job_folder(features);
  if (!ODBImport(&info) || !info.entries) return path;
  path = folder().path + "/converted-" + std::to_string(features) + ".gbr";
  std::filesystem::copy_file(info.output_folder + info.entries->file_name, path);
  delete_temp_folder(info.output_folder.c_str());
  return path;
}

void BM_ConvertOdb(benchmark::State& state) {
  const std::string& path = job_folder(state.range(0));
  for (auto _ : state) {
    ODB_IMPORT_INFO info;
    info.path = path;
    if (!ODBImport(&info)) {
      state.SkipWithError(info.error_text.c_str());
      return;
    }
    delete_temp_folder(info.output_folder.c_str());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ConvertOdb)->RangeMultiplier(10)->Range(10000, 1000000)->Unit(benchmark::kMillisecond);

void BM_ReadConvertedGerber(benchmark::State& state) {
  const std::string& path = converted_gerber(state.range(0));
  if (path.empty()) {
    state.SkipWithError("no converted file");
    return;
  }
  MESSAGES_MODE_SCOPE batch(MESSAGES_BATCH);
  IMPORT_OPTIONS_SCOPE options;
  for (auto _ : state) {
    current_import_file = IMPORT_FILE();
    current_import_file.path = path;
    import_layer_current = 1;
    import_polarity = 0;
    if (!ReadGerberFile(nullptr, 0, 0)) {
      state.SkipWithError("the converted file was not read");
      return;
    }
    commit_new_elements_quiet(false, true);
    state.PauseTiming();
    clear_database(true, false);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ReadConvertedGerber)->RangeMultiplier(10)->Range(10000, 1000000)->Unit(benchmark::kMillisecond);

// One file through File > Import as the kind; false when it was not imported.
bool import_as(const std::string& path, int32_t kind) {
  const int32_t saved = import_kind;
  import_kind = kind;
  ResetImportOptions(import_options, false);
  const bool ok = import_file_by_name(path.c_str());
  import_kind = saved;
  return ok;
}

// The Extended Gerber file of the job the ODB++ import gives, written once per size.
const std::string& exported_gerber(int64_t features) {
  static std::map<int64_t, std::string> paths;
  std::string& path = paths[features];
  if (!path.empty()) return path;
  MESSAGES_MODE_SCOPE batch(MESSAGES_BATCH);
  clear_database(true, false);
  if (!import_as(job_folder(features), IMPORT_CONVERTER_GERBER)) return path;
  layer_attrs[1].cfg.state |= LAYER_MARKED;
  const std::string out = folder().path + "/exported-" + std::to_string(features) + ".gbr";
  if (export_files(out, EXPORT_EXTENDED)) path = out;
  layer_attrs[1].cfg.state &= static_cast<uint8_t>(~LAYER_MARKED);
  clear_database(true, false);
  return path;
}

// The records the import left in the job (both roads must give the same count).
int64_t job_records() {
  int64_t n = 0;
  for (const ELEMENT_DB& db : element_dbs)
    for (int l = 1; l <= MAX_LAYER; ++l)
      for (const SUBLAYER* s = db.layers[l].first; s; s = s->next)
        for (const EL_BUCKET* b = s->first; b; b = b->next)
          for (const EL_REC* r = b->first; r; r = r->next) ++n;
  return n;
}

// The job or file imported into an empty job per iteration; the clearing is not timed.
void import_repeatedly(benchmark::State& state, const std::string& path, int32_t kind) {
  if (path.empty()) {
    state.SkipWithError("no input");
    return;
  }
  MESSAGES_MODE_SCOPE batch(MESSAGES_BATCH);
  IMPORT_OPTIONS_SCOPE options;
  for (auto _ : state) {
    if (!import_as(path, kind)) {
      state.SkipWithError("the import failed");
      return;
    }
    state.PauseTiming();
    state.counters["records"] = static_cast<double>(job_records());
    clear_database(true, false);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_ImportOdbJob(benchmark::State& state) {
  import_repeatedly(state, job_folder(state.range(0)), IMPORT_CONVERTER_GERBER);
}
BENCHMARK(BM_ImportOdbJob)->RangeMultiplier(10)->Range(10000, 1000000)->Unit(benchmark::kMillisecond);

void BM_ImportGerberOfSameJob(benchmark::State& state) {
  import_repeatedly(state, exported_gerber(state.range(0)), IMPORT_GERBER);
}
BENCHMARK(BM_ImportGerberOfSameJob)->RangeMultiplier(10)->Range(10000, 1000000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
