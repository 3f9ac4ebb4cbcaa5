// libFuzzer target of the job file reader: each input is loaded as a job file, imported into what
// was loaded, and the result saved again, in the Batch messages mode (every question takes its
// default answer).

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "model/custom_apertures.h"
#include "model/element_db.h"
#include "model/job_load_save.h"
#include "platform/headless/headless_ui.h"
#include "utility/layer_set.h"
#include "utility/messages.h"

namespace {

const std::string& work_path(const char* name) {
  static const std::string folder = [] {
    std::string pattern = "/tmp/job-file-fuzz-XXXXXX";
    return std::string(mkdtemp(pattern.data()));
  }();
  static std::string paths[2] = {folder + "/input.bin", folder + "/output.bin"};
  return name[0] == 'i' ? paths[0] : paths[1];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MESSAGES_MODE_SCOPE batch(MESSAGES_BATCH);
  const std::string& input = work_path("input");
  FILE* f = std::fopen(input.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);

  clear_database(true, false);
  if (load_job_file(input, false)) {
    import_job_file(input, 3, 1000, -2000, false, false);
    save_job_file(work_path("output"), -12, 0x03, LAYER_SET(true), 1);
  }
  clear_database(true, false);
  // The headless port keeps every message box; a fuzzing run shows millions of them.
  platform::headless_ui().reset();
  return 0;
}
