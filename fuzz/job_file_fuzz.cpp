// libFuzzer target of the job file reader: each input is loaded as a job file, imported into what
// was loaded, and the result saved again, in the Batch messages mode (every question takes its
// default answer).

#include <cstdint>
#include <cstdio>
#include <string>

#include "model/element_db.h"
#include "model/job_load_save.h"
#include "platform/headless/headless_ui.h"
#include "utility/layer_set.h"
#include "utility/messages.h"
#include "utility/temp_files.h"

namespace {

// The files of every run, in a folder of this process alone; no paths when none can be made.
struct WORK_FILES {
  std::string folder = make_temp_folder("job-file-fuzz-");
  std::string input = folder.empty() ? std::string() : folder + "/input.bin";
  std::string output = folder.empty() ? std::string() : folder + "/output.bin";
};

const WORK_FILES& work_files() {
  static const WORK_FILES files;
  return files;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MESSAGES_MODE_SCOPE batch(MESSAGES_BATCH);
  const WORK_FILES& files = work_files();
  if (files.folder.empty()) return 0;
  const std::string& input = files.input;
  FILE* f = std::fopen(input.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);

  clear_database(true, false);
  if (load_job_file(input, false)) {
    import_job_file(input, 3, 1000, -2000, false, false);
    save_job_file(files.output, -12, 0x03, LAYER_SET(true), 1);
  }
  clear_database(true, false);
  // The headless port keeps every message box; a fuzzing run shows millions of them.
  platform::headless_ui().reset();
  return 0;
}
