// libFuzzer target of the job file reader: each input is loaded as a job file, imported into what
// was loaded, and the result saved again and opened, in the Batch messages mode (every question takes
// its default answer).

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_work_files.h"

#include "model/element_db.h"
#include "model/job_load_save.h"
#include "platform/headless/headless_ui.h"
#include "utility/layer_set.h"
#include "utility/messages.h"
#include "utility/numbered_messages.h"

namespace {

const FUZZ_WORK_FILES& work_files() {
  static const FUZZ_WORK_FILES files("job-file-fuzz-", "input.bin", "output.bin");
  return files;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MESSAGES_MODE_SCOPE batch(MESSAGES_BATCH);
  const FUZZ_WORK_FILES& files = work_files();
  if (!files.write_input(data, size)) return 0;
  const std::string& input = files.input;

  clear_database(true, false);
  if (load_job_file(input, false)) {
    import_job_file(input, 3, 1000, -2000, false, false);
    if (save_job_file(files.output, -12, 0x03, LAYER_SET(true), 1)) {
      // What we save, we open: whole, with nothing read past.
      clear_database(true, false);
      if (!load_job_file(files.output, false) || errors_passed_over != 0) std::abort();
    }
  }
  clear_database(true, false);
  // The headless port keeps every message box; a fuzzing run shows millions of them.
  platform::headless_ui().reset();
  return 0;
}
