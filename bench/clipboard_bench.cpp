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

#include "model/clipboard_elements.h"
#include "model/commit.h"
#include "model/dcode_table.h"
#include "model/element_db.h"
#include "model/undo.h"
#include "utility/messages.h"

namespace {

void build_selection(int64_t elements) {
  clear_database(true, false);
  uint32_t apertures[16];
  for (int i = 0; i < 16; ++i) {
    set_dcode_shape(10 + i, APERTURE_SHAPE(SHAPE_ROUND, 1000 + 100 * i));
    apertures[i] = dcode_index(10 + i);
  }
  for (int64_t i = 0; i < elements; ++i) {
    const int layer = 1 + static_cast<int>(i % 8);
    const uint32_t ap = apertures[(i / 8) % 16];
    const int32_t x = static_cast<int32_t>((i * 7919) % 10000000), y = static_cast<int32_t>((i * 104729) % 10000000);
    if (i & 1) {
      find_or_create_bucket({1, layer, 1}, EL_TRACE, ap);
      add_trace_record(x, y, x + 5000, y + 1000);
    } else {
      find_or_create_bucket({1, layer, 1}, EL_PAD, ap);
      add_pad_record(x, y);
    }
  }
  current_element = {};
}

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
