// libFuzzer target of the environment file reader: each input is read with and without the layer
// table, applied to an empty job, and the result written again at version 4, in the Batch messages
// mode (every question takes its default answer).

#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz/fuzz_work_files.h"

#include "formats/env_file.h"
#include "model/element_db.h"
#include "platform/dialog_port.h"
#include "platform/headless/headless_ui.h"
#include "utility/layer_set.h"
#include "utility/messages.h"

namespace {

const FUZZ_WORK_FILES& work_files() {
  static const FUZZ_WORK_FILES files("env-file-fuzz-", "input.env", "output.env");
  return files;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MESSAGES_MODE_SCOPE batch(MESSAGES_BATCH);
  const FUZZ_WORK_FILES& files = work_files();
  if (!files.write_input(data, size)) return 0;

  for (bool with_layers : {false, true}) {
    clear_database(true, false);
    if (LoadEnvironment(files.input.c_str(), with_layers, with_layers))
      write_env_file(files.output.c_str(), 4, LAYER_SET(true), 0);
  }
  clear_database(true, false);
  platform::headless_ui().reset();
  platform::headless_dialogs().reset();
  return 0;
}
