// libFuzzer target of the clipboard block and the job file reader behind a paste. The first byte
// chooses how the rest is used:
//   even: the rest is a clipboard block as another process might have left it; a block that decodes
//         must encode back to the same bytes, and is then pasted into a job that holds one flash;
//   odd:  the rest is a job file, wrapped in a well-formed block and pasted the same way, so that
//         the reader sees the files a paste hands it.
// The Batch messages mode answers every question with its default.

#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "model/clipboard_elements.h"
#include "model/dcode_table.h"
#include "model/element_db.h"
#include "model/undo.h"
#include "platform/headless/headless_ui.h"
#include "utility/messages.h"

namespace {

constexpr uint32_t OWN_PROCESS = 1234;

void job_with_one_flash() {
  clear_database(true, false);
  set_dcode_shape(10, APERTURE_SHAPE(SHAPE_ROUND, 1000));
  find_or_create_bucket({0, 1, 1}, EL_PAD, dcode_index(10));
  add_pad_record(0, 0);
  current_element = {};
}

void paste(std::span<const uint8_t> block) {
  job_with_one_flash();
  paste_clipboard_block(block, 5000, -7000, OWN_PROCESS);
  if (undo_available()) undo_last();
  undo_clear();
  clear_database(true, false);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  MESSAGES_MODE_SCOPE batch(MESSAGES_BATCH);
  const std::span<const uint8_t> rest(data + 1, size - 1);
  if ((data[0] & 1) == 0) {
    if (const auto view = decode_clipboard_block(rest)) {
      std::vector<uint8_t> again;
      if (!encode_clipboard_block(again, view->reference_text, view->source_process, view->job_file) ||
          !std::equal(again.begin(), again.end(), rest.begin(), rest.end()))
        std::abort();
    }
    paste(rest);
  } else {
    std::vector<uint8_t> block;
    if (encode_clipboard_block(block, "0.5 -0.25 inch", 0, rest)) paste(block);
  }
  // The headless port keeps every message box; a fuzzing run shows millions of them.
  platform::headless_ui().reset();
  return 0;
}
