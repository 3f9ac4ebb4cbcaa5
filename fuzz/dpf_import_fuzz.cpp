// libFuzzer target of the DPF import: each input is read as a DPF file, as File > Import does with
// the DPF kind chosen, through the conversion into extended Gerber and the marker handlers, into an
// empty job, in the Batch messages mode (every question takes its default answer).

#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz/fuzz_work_files.h"

#include "formats/import_commands.h"
#include "formats/import_options.h"
#include "model/element_db.h"
#include "platform/dialog_port.h"
#include "platform/headless/headless_ui.h"
#include "utility/messages.h"
#include "utility/numbered_messages.h"

namespace {

const FUZZ_WORK_FILES& work_files() {
  static const FUZZ_WORK_FILES files("dpf-import-fuzz-", "input.dpf", "output.dpf");
  return files;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MESSAGES_MODE_SCOPE batch(MESSAGES_BATCH);
  const FUZZ_WORK_FILES& files = work_files();
  if (!files.write_input(data, size)) return 0;

  clear_database(true, false);
  const int32_t saved_kind = import_kind;
  import_kind = IMPORT_DPF;
  import_selected_files({files.input});
  import_kind = saved_kind;
  clear_database(true, false);
  last_error_number = 0;
  platform::headless_ui().reset();
  platform::headless_dialogs().reset();
  return 0;
}
