/*
 * Appends formatted text to a size-bounded log file and opens that file for callers or for the
 * desktop. Callers go through find_debug_log first, which builds debug_log_path once and keeps it
 * until reset_debug_log clears it. Appending code then runs keep_bounded before fopen, because the
 * rename works on the path and a stream opened earlier would go on writing to the file moved
 * aside.
 */
#include "utility/debug_log.h"

#include <sys/stat.h>

#include <cstdarg>

#include "utility/files.h"
#include "utility/paths.h"
#include "utility/process_state.h"
#include "utility/str_printf.h"

std::string debug_log_path;
FILE* debug_log_stream = nullptr;

namespace {

void reset_debug_log() {
  if (debug_log_stream) std::fclose(debug_log_stream);
  debug_log_stream = nullptr;
  debug_log_path.clear();
}

const bool debug_log_registered = register_reset_state("debug log", reset_debug_log);

bool find_debug_log() {
  if (debug_log_path.empty()) {
    std::string folder;
    app_data_folder(folder);
    if (folder.empty()) return false;
    debug_log_path = folder + DEBUG_LOG_NAME;
  }
  return true;
}

// Moves a log that cannot take `adding` more bytes aside.
void keep_bounded(int64_t adding) {
  struct stat st;
  // A log that does not exist yet fails stat and needs no move. Landing exactly on the limit is
  // allowed: 4194300 bytes plus 4 stays, plus 5 moves.
  if (::stat(debug_log_path.c_str(), &st) != 0 || st.st_size + adding <= DEBUG_LOG_LIMIT) return;
  std::string old;
  folder_of(old, debug_log_path.c_str());
  old += DEBUG_LOG_OLD_NAME;
  std::rename(debug_log_path.c_str(), old.c_str());
}

}  // namespace

FILE* open_debug_log(const char* mode) {
  if (!mode || !find_debug_log()) return nullptr;
  if (mode[0] == 'a') keep_bounded(1);
  return std::fopen(debug_log_path.c_str(), mode);
}

void safe_debug_printf(const char* fmt, ...) {
  if (!fmt) return;
  va_list args;
  va_start(args, fmt);
  const std::string text = str_vprintf(fmt, args);
  va_end(args);
  std::string lines;
  for (size_t i = 0; i < text.size(); ++i) {
    // An existing CR LF pair is kept as it is: "a\nb\r\n" becomes "a\r\nb\r\n".
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) lines += '\r';
    lines += text[i];
  }
  // Cut after the CRs are added, so the limit holds for the bytes really written.
  if (static_cast<int64_t>(lines.size()) > DEBUG_LOG_LIMIT) lines.resize(DEBUG_LOG_LIMIT);
  if (!find_debug_log()) return;
  keep_bounded(static_cast<int64_t>(lines.size()));
  FILE* file = std::fopen(debug_log_path.c_str(), "ab");
  if (!file) return;
  std::fwrite(lines.data(), 1, lines.size(), file);
  std::fclose(file);
}

void show_log_file() {
  if (debug_log_stream) {
    std::fclose(debug_log_stream);
    debug_log_stream = nullptr;
  }
  if (find_debug_log()) shell_open_by_class("TXTFILE", debug_log_path.c_str(), nullptr);
}
