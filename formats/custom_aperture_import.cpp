/*
 * Reloads custom apertures from files named after them, one D code or a whole selection at a time.
 * The D code is made the current aperture while the list reader runs, since that reader stores
 * into the current one, and the earlier choice returns afterwards. Failure is told by the return
 * value, and the result text travels through message to the status line.
 */
#include "formats/custom_aperture_import.h"

#include "formats/aperture_lists.h"
#include "formats/custom_aperture_export.h"
#include "formats/import_commands.h"
#include "formats/import_options.h"
#include "model/custom_apertures.h"
#include "model/dcode_table.h"
#include "model/element_db.h"
#include "utility/exceptions.h"
#include "utility/messages.h"
#include "utility/numbered_messages.h"

namespace {

constexpr int ERROR_BAD_FILE_NAME = 58;
// The reader loads the current D code; the caller's current D code is put back afterwards.
class CURRENT_APERTURE_SCOPE {
 public:
  // saved_ is filled in the initializer, before the body overwrites the global. The pair is held
  // by value, so the restore does not depend on the record staying in place during the read.
  explicit CURRENT_APERTURE_SCOPE(const APERTURE& record) : saved_(current_aperture) {
    current_aperture = {record.dcode, record.index()};
  }
  ~CURRENT_APERTURE_SCOPE() { current_aperture = saved_; }
  CURRENT_APERTURE_SCOPE(const CURRENT_APERTURE_SCOPE&) = delete;
  CURRENT_APERTURE_SCOPE& operator=(const CURRENT_APERTURE_SCOPE&) = delete;

 private:
  DCODE_PAIR saved_;
};

}  // namespace

bool import_custom_aperture(int32_t dcode, std::string& message) {
  message.clear();
  const APERTURE* record = aperture_by_dcode(dcode);
  if (!record || record->shape.type != SHAPE_CUSTOM) {
    show_error_number(50, dcode);
    return false;
  }
  // The one success that leaves message empty.
  if (is_subfigure_reference(record->shape)) return true;
  const std::string name = custom_block_name(record->shape.data);
  if (!is_safe_aperture_file_name(name)) {
    show_error_number(ERROR_BAD_FILE_NAME, name.c_str());
    return false;
  }
  ResetImportOptions(import_options, false);
  CURRENT_APERTURE_SCOPE current(*record);
  try {
    // An empty message counts as a failure even when the reader returned true.
    if (!ReadApertureListFile(message) || message.empty()) return false;
  } catch (const OPERATION_ABORT&) {
    // A statement the macro reader refused: its error was shown where it was found.
    message.clear();
    return false;
  }
  full_redraw = true;
  return true;
}

int import_custom_apertures(const std::vector<int32_t>& selected) {
  int visited = 0;
  for (int32_t dcode : selected) {
    std::string message;
    if (!import_custom_aperture(dcode, message)) break;
    // Sub-figure references count here, unlike in the export: a reference D10, a loaded D11 and a
    // non-custom D12 give 2.
    ++visited;
    if (!message.empty()) set_status_text(message.c_str());
  }
  return visited;
}
