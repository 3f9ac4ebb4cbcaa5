#pragma once
// The per-user debug log "CAMDebug.txt" in the application's data folder. Every line is appended with
// the file opened and closed around it, so that it survives a crash. The log is bounded: when a write
// would take it past DEBUG_LOG_LIMIT bytes, it becomes "CAMDebug.old.txt" (replacing the one before)
// and a new log starts.

#include <cstdint>
#include <cstdio>
#include <string>

inline constexpr const char* DEBUG_LOG_NAME = "CAMDebug.txt";
inline constexpr const char* DEBUG_LOG_OLD_NAME = "CAMDebug.old.txt";
inline constexpr int64_t DEBUG_LOG_LIMIT = 4 << 20;

// Empty until the log is first used, then its full path.
extern std::string debug_log_path;
// The log's open stream, null when closed. Nothing keeps it open at present.
extern FILE* debug_log_stream;

// Opens the log with the mode (an appending mode first moves a full log aside); null when the data
// folder cannot be had or the file cannot be opened.
FILE* open_debug_log(const char* mode);
// Appends the formatted text (line feeds written as CR LF, nothing added); does nothing when the log
// cannot be opened, for example while the application's data folder does not exist.
void safe_debug_printf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Help > Logfile: closes the log's stream when open and shows the log as a text file.
void show_log_file();
