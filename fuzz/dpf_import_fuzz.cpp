// libFuzzer target of the DPF import: each input is read as a DPF file, as File > Import does with
// the DPF kind chosen, through the conversion into extended Gerber and the marker handlers, into an
// empty job, in the Batch messages mode (every question takes its default answer).

#include <cstdint>
#include <cstdio>
#include <string>

#include "formats/import_commands.h"
#include "formats/import_options.h"
#include "model/element_db.h"
#include "platform/dialog_port.h"
#include "platform/headless/headless_ui.h"
#include "utility/messages.h"
#include "utility/numbered_messages.h"
#include "utility/temp_files.h"

namespace {

struct WORK_FILES {
  std::string folder = make_temp_folder("dpf-import-fuzz-");
  std::string input = folder.empty() ? std::string() : folder + "/input.dpf";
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
  FILE* f = std::fopen(files.input.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);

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
