/*
 * Reports errors against the file being imported by pointing the shared data_position at it for
 * one message, then restoring the previous position.
 */
#include "formats/expansion_bound.h"

#include <cstdarg>

#include "formats/import_options.h"
#include "utility/numbered_messages.h"

// The extra arguments travel as C varargs, unchecked by type, so pass text as c_str(), not
// std::string.
void show_read_file_error(uint32_t line, int number, ...) {
  const DATA_POSITION saved = data_position;
  const IMPORT_FILE& file = current_import_file;
  data_position = {file.display_name.empty() ? file.path : file.display_name, line};
  va_list args;
  va_start(args, number);
  report_error_number(true, number, args);
  va_end(args);
  data_position = saved;
}

// An empty display_name falls back to path, so the message still names a file.
void refuse_expansion(uint32_t line, const std::string& bound) {
  const DATA_POSITION saved = data_position;
  const IMPORT_FILE& file = current_import_file;
  data_position = {file.display_name.empty() ? file.path : file.display_name, line};
  show_error_number_with_reason(43, bound);
  data_position = saved;
}
