/*
 * Writes a custom aperture as text, either as a GerberX macro or as a one-entry aperture list,
 * into a target file or a string. The global number format is switched to the job's unit first,
 * then the shared data file is opened, the matching writer runs, and the close decides whether the
 * result counts. A QTR_EXCEPTION from a writer ends here: the unfinished file is discarded and the
 * caller gets false. The caller's number format comes back on each way out.
 */
#include "formats/custom_aperture_export.h"

#include <filesystem>

#include "formats/aperture_output.h"
#include "formats/data_file.h"
#include "formats/output_format.h"
#include "model/custom_apertures.h"
#include "model/dcode_table.h"
#include "model/units.h"
#include "utility/exceptions.h"
#include "utility/files.h"
#include "utility/messages.h"
#include "utility/numbered_messages.h"
#include "utility/temp_files.h"

namespace {

// The writers' number format follows the job's unit while the file is written.
class OUTPUT_STATE_SCOPE {
 public:
  // Both globals are copied before the body changes them: the unit factor lives outside
  // output_format and would not come back with it.
  OUTPUT_STATE_SCOPE() : format_(output_format), factor_(output_unit_factor) {
    output_format.reset_modal();
    output_format.metric = job_metric ? 1 : 0;
    output_format.set_unit_factor();
  }
  ~OUTPUT_STATE_SCOPE() {
    output_format = format_;
    output_unit_factor = factor_;
  }
  OUTPUT_STATE_SCOPE(const OUTPUT_STATE_SCOPE&) = delete;
  OUTPUT_STATE_SCOPE& operator=(const OUTPUT_STATE_SCOPE&) = delete;

 private:
  OUTPUT_FORMAT format_;
  double factor_;
};

void write_gerberx_macro(const APERTURE& record) {
  const FULL_DECIMALS_SCOPE full_decimals;
  // Metric D12 gives "%AMMD012" and inch D12 "%AMID012"; the doubled '%' prints as one.
  data_printf("%%AM%cD%03d", job_metric ? 'M' : 'I', record.dcode);
  write_macro_body(record.shape, record.dcode);
}

// An aperture list of the one entry, in the writer's comment form, so that the aperture-file
// reader takes it back: the list header first, then the entry, then the end mark.
void write_mda_list(const APERTURE& record) {
  const std::string line_end = "%*\r\n";
  write_aperture_list_header(false, line_end);
  write_aperture_list_entry(record, line_end);
  // line_end goes in as an argument, because its own '%' would be taken for a conversion if it
  // stood in the format. The line comes out as "G04%EOP.%*" with CR LF.
  data_printf("G04%%EOP.%s", line_end.c_str());
}

}  // namespace

bool is_safe_aperture_file_name(const std::string& name) {
  if (!is_valid_aperture_name(name)) return false;
  if (name.find_first_of("/\\") != std::string::npos) return false;
  // Two dots are refused anywhere in the name, so "a..b" fails as well as "..".
  if (name == "." || name.find("..") != std::string::npos) return false;
  // A drive letter would name another volume's folder.
  return !(name.size() >= 2 && name[1] == ':');
}

bool export_custom_aperture(const APERTURE& record, const std::string& folder, bool message_box) {
  const std::string name = custom_block_name(record.shape.data);
  if (record.shape.type != SHAPE_CUSTOM || !is_safe_aperture_file_name(name)) {
    show_error_number(58, name.c_str());
    return false;
  }
  const std::string path = folder.empty() ? name : (std::filesystem::path(folder) / name).string();
  std::error_code ec;
  if (std::filesystem::exists(path, ec) && !ask_question("Do you want to overwrite file '%s'", path.c_str()))
    return false;
  // Created only after the name check and the question, so those early returns never touch the
  // number format.
  OUTPUT_STATE_SCOPE output_state;
  if (!open_data_file(path.c_str(), "wb", 0, false)) {
    show_error_number(58, name.c_str());
    return false;
  }
  try {
    if (custom_kind(record.shape) == CUSTOM_KIND_MDA) write_mda_list(record);
    else write_gerberx_macro(record);
  } catch (const QTR_EXCEPTION& e) {
    // The discard comes first, so the old target is left as it was. An empty text means the error
    // was already shown, as after a failed write.
    discard_data_file();
    if (!e.text.empty()) show_error_text(e.text.c_str());
    return false;
  }
  // The new file takes the target's place only in a successful close, so the result line has to
  // wait for it.
  if (!close_data_file()) return false;
  show_message_or_status(message_box, "D%d shape written to file '%s'", record.dcode, path.c_str());
  return true;
}

bool gerberx_primitives_text(const APERTURE& record, std::string& out) {
  out.clear();
  std::string path;
  if (!temp_file_name(path)) {
    file_write_error(temp_folder().c_str());
    return false;
  }
  bool written = false;
  {
    // Lives only in the inner block, so the caller's number format is back before the text is
    // read.
    OUTPUT_STATE_SCOPE output_state;
    if (open_data_file(path.c_str(), "wb", 0, false)) {
      try {
        write_gerberx_macro(record);
        written = close_data_file();
      } catch (const QTR_EXCEPTION& e) {
        discard_data_file();
        if (!e.text.empty()) show_error_text(e.text.c_str());
        // This return bypasses the deletion at the end of the function, so the temporary file is
        // deleted here.
        delete_temp_file(path.c_str());
        return false;
      }
    }
  }
  // written is still false after a failed open or close; the short circuit then skips the read,
  // and one message covers all three failures.
  if (!written || !read_text_file(path.c_str(), out, -1)) {
    file_write_error(path.c_str());
    written = false;
  }
  delete_temp_file(path.c_str());
  return written;
}

int export_custom_apertures(const std::vector<int32_t>& selected, const std::string& folder) {
  int written = 0;
  for (int32_t dcode : selected) {
    const APERTURE* record = aperture_by_dcode(dcode);
    if (!record || record->shape.type != SHAPE_CUSTOM) break;
    // A sub-figure entry names a file that another aperture list reads; it has no body to write.
    if (custom_kind(record->shape) == CUSTOM_KIND_SUBFIGURE) {
      if (!is_safe_aperture_file_name(custom_block_name(record->shape.data))) {
        show_error_number(58, custom_block_name(record->shape.data).c_str());
        break;
      }
      continue;
    }
    if (!export_custom_aperture(*record, folder, false)) break;
    // Sub-figure entries are passed without being counted: a written D10, a sub-figure D11 and a
    // non-custom D12 give 1.
    ++written;
  }
  return written;
}
