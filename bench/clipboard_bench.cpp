// Elements through the clipboard block: copying the selection into a block and pasting a block back
// into the job as one undo step.
// Inputs: selections of 10^5 and 10^6 elements (half flashes, half traces, over 8 layers and 16
// apertures).
// Expected growth: linear in the element count for copy and paste; constant for the decode, which
// reads only the fixed fields and the zero after the text, never the job file.
//   BM_CopySelection/100000..1000000    copy_selection_block of the whole selection
//   BM_PasteBlock/100000..1000000       paste_clipboard_block of that block into an empty job
//   BM_DecodeBlock/100000..1000000      decode_clipboard_block alone (the checks before a paste)

#include <benchmark/benchmark.h>

#include <vector>

#include "bench/bench_jobs.h"
#include "model/clipboard_elements.h"
#include "model/commit.h"
#include "model/dcode_table.h"
#include "model/element_db.h"
#include "model/undo.h"
#include "utility/messages.h"

namespace {

void build_selection(int64_t elements) { build_mixed_job(elements, SELECTED_DATABASE); }

std::vector<uint8_t> block_of_selection(int64_t elements) {
  build_selection(elements);
  std::vector<uint8_t> block;
  if (!copy_selection_block(block, 0, 0, 0)) block.clear();
  return block;
}

void BM_CopySelection(benchmark::State& state) {
  MESSAGES_MODE_SCOPE batch(MESSAGES_BATCH);
  build_selection(state.range(0));
  std::vector<uint8_t> block;
  for (auto _ : state) {
    if (!copy_selection_block(block, 0, 0, 0)) state.SkipWithError("copy failed");
    benchmark::DoNotOptimize(block.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  clear_database(true, false);
}

void BM_PasteBlock(benchmark::State& state) {
  MESSAGES_MODE_SCOPE batch(MESSAGES_BATCH);
  const std::vector<uint8_t> block = block_of_selection(state.range(0));
  if (block.empty()) state.SkipWithError("copy failed");
  for (auto _ : state) {
    state.PauseTiming();
    clear_database(true, false);
    undo_clear();
    state.ResumeTiming();
    if (paste_clipboard_block(block, 1000, 1000, 0) != PASTE_RESULT::PASTED) state.SkipWithError("paste failed");
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  clear_database(true, false);
  undo_clear();
}

void BM_DecodeBlock(benchmark::State& state) {
  MESSAGES_MODE_SCOPE batch(MESSAGES_BATCH);
  const std::vector<uint8_t> block = block_of_selection(state.range(0));
  clear_database(true, false);
  for (auto _ : state) benchmark::DoNotOptimize(decode_clipboard_block(block));
}

}  // namespace

BENCHMARK(BM_CopySelection)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PasteBlock)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeBlock)->Arg(100000)->Arg(1000000);

BENCHMARK_MAIN();
