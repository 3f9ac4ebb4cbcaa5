// libFuzzer target of the import dispatcher: each input is a file of any kind, guessed and imported
// into an empty job as the user's roads do, in the Batch messages mode (every question takes its
// default answer): File > Open for the kinds it opens (Gerber, NC, HPGL, DPF, environment, job,
// zip archive), File > Import for those only a list imports (bitmap, Wessel, aperture list, error
// and quote files). Whatever the bytes, the import must end, refuse what it cannot read without
// leaving any of it behind, and leave nothing staged; what it imports saves as a job that opens.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_work_files.h"

#include "formats/import_dispatcher.h"
#include "formats/import_options.h"
#include "model/element_db.h"
#include "model/job_file.h"
#include "model/job_load_save.h"
#include "model/layers.h"
#include "platform/dialog_port.h"
#include "platform/file_type/file_type_guess.h"
#include "platform/headless/headless_ui.h"
#include "utility/layer_set.h"
#include "utility/messages.h"
#include "utility/numbered_messages.h"
#if LUMORA_HAVE_QT_IMAGE
#include "platform/bitmap/qt/qt_image_decoder.h"
#endif

namespace {

const FUZZ_WORK_FILES& work_files() {
  static const FUZZ_WORK_FILES files("import-dispatch-fuzz-", "input", "saved.bin");
  return files;
}

// The kinds that File > Open refuses and a file list imports.
bool only_listed(int32_t kind) {
  return kind == GUESS_APERTURE_LIST || kind == GUESS_WESSEL || kind == GUESS_NC_NEEDS_TOOLS || kind == GUESS_BITMAP ||
         kind == GUESS_DRC_ERRORS || kind == GUESS_QUOTE;
}

uint32_t elements_in(int db) { return element_dbs[db].count_layer_set(LAYER_SET(true), UINT32_MAX); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
#if LUMORA_HAVE_QT_IMAGE
  static const bool decoder = (platform::install_qt_image_decoder(), true);
  (void)decoder;
#endif
  MESSAGES_MODE_SCOPE batch(MESSAGES_BATCH);
  const FUZZ_WORK_FILES& files = work_files();
  if (!files.write_input(data, size)) return 0;

  clear_database(true, false);
  IMPORT_GUESSFILE record;
  record.path = files.input;
  const bool known = GuessFileType(&record, 0, nullptr, 0) != nullptr;
  const int32_t kind = record.result.kind;
  const bool imported = known && only_listed(kind) ? import_listed_file(files.input.c_str(), 1)
                                                   : import_guessed_file(files.input.c_str());
  // Nothing stays staged; a refused file (other than an archive, whose other members may come in)
  // leaves no element.
  if (elements_in(2) != 0 || elements_in(3) != 0) std::abort();
  if (!imported && kind != GUESS_ZIP && kind != GUESS_FOLDER && elements_in(0) + elements_in(1) != 0) std::abort();
  // What an import keeps saves as a job that opens again, whole.
  if (imported && save_job_file(files.output, -JOB_FILE_VERSION, SAVE_NETS | SAVE_KEEP_BLOCKS, LAYER_SET(true), 1)) {
    clear_database(true, false);
    last_error_number = 0;
    if (!load_job_file(files.output, false) || errors_passed_over != 0) std::abort();
  }

  clear_database(true, false);
  last_error_number = 0;
  platform::headless_ui().reset();
  platform::headless_dialogs().reset();
  return 0;
}
