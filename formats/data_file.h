#pragma once
// The one data file through which every exchange-format reader and writer goes (Gerber and aperture
// files, NC drill and rout files, IPC-D-356, HPGL, DPF, aperture lists). At most one is open at a
// time. The layer translates between ASCII and the file's character coding (ASCII, EBCDIC or EIA),
// cuts input into blocks for the Gerber, aperture and HPGL readers, and polls for the user's cancel
// key every 512 blocks of raw block reads.
//
// Writing goes through a unique temporary file in the target's folder that replaces the target only
// when close_data_file finds every write, the flush and the close clean; discard_data_file (and any
// failure) removes it and leaves the old target as it was. The first failed write shows error 25 and
// throws an empty QTR_EXCEPTION, so no writer runs on against a full disk; later writes to the
// failed file do nothing, and its close returns false.

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "utility/containers.h"
#include "utility/replace_file.h"

struct DATA_FILE {
  FILE* file = nullptr;            // the open stream; null when none is open
  uint8_t reading = 0;             // 1 when opened for reading
  uint8_t coding = 0;              // CODING_ASCII, CODING_EBCDIC or CODING_EIA
  const uint8_t* table = nullptr;  // the translation table of the coding and direction
  uint8_t newline_ends_block = 0;  // CR and LF end a block (forced by EIA)
  uint8_t warn_on_asterisk = 0;    // a '*' in a file read with line-end blocks asks warning 46
  int32_t last_raw_char = 0;       // the last character taken from the file, translated; -1 at the end
  uint32_t block_count = 0;        // blocks ended by is_end_of_block since start-up
  int32_t pushed_char = -2;        // a character pushed back, already translated; -2 when none
  std::string path;                // the path the caller named
  REPLACING_FILE output;           // the temporary file of a write
  // A file being read is taken in large chunks: read_next..read_end are the bytes of the chunk not
  // yet taken, and chunk_offset is the file offset of the chunk's first byte.
  std::unique_ptr<uint8_t[]> read_buffer;
  const uint8_t* read_next = nullptr;
  const uint8_t* read_end = nullptr;
  long chunk_offset = 0;
  // The last line end read is counted with the next character, so that an error raised at a line
  // end names the line that it ends.
  bool line_end_pending = false;
  // The lines of a file told as another (a converter's output as the user's file) are not that
  // file's lines: they are not counted nor told.
  bool lines_told = true;
};

extern DATA_FILE data_file;

// ---- Opening and closing ----------------------------------------------------------------------------

// Opens path for reading (a mode beginning with 'r') or writing (a mode beginning with 'w'; through
// a temporary file, see above) with a 512 KB stream buffer and the given coding. A file left open
// is closed (or, when written, discarded) first. False when the file cannot be opened or buffered,
// or for another mode (appending and update modes are not offered).
bool open_data_file(const char* path, const char* mode, int coding, bool newline_ends_block);
// True when no file was open or the close succeeded: a written file then replaces its target. The
// file is closed either way.
bool close_data_file();
// Closes the file; a written file is removed and its target left untouched.
void discard_data_file();
// From now on the messages about the open file name it so: a private file written for the user's
// target (the cutter code's Gerber file) is told as that target. Without lines_told its lines are
// not told either (a converter's output, whose lines are not the user's file's).
void name_data_file(const std::string& shown, bool lines_told = true);
// 0 leaves characters untranslated, 1 EBCDIC, 2 EIA (which makes line ends end blocks). May be
// called on an open file to change the coding from the next character on.
void set_character_coding(int coding);

// ---- Reading -------------------------------------------------------------------------------------

// The next byte translated by the reading table; -1 at the end of the file (or when none is open).
// Counts the lines of the file in data_position.
inline int data_getc();
// Pushes a translated character back, so that the next data_getc returns it as it is; -1 is ignored.
void data_ungetc(int c);
// Positions the file at a byte offset from its start; false when that fails.
bool data_seek(long offset);
// The byte offset of the next character data_getc returns.
long data_tell();
// True when a read failed (a media error, not the end of the file).
bool data_read_error();
// The next non-blank line of at most 120 characters (a longer line continues as the next one),
// trimmed of white space; false at the end of the file with nothing gathered.
bool read_data_line(std::string& out);
// read_data_line, then one scanf conversion into the target; true when exactly one field converted.
bool data_scan_line(const char* format, ...) __attribute__((format(scanf, 1, 2)));

// ---- Writing (each translates when a coding is set) --------------------------------------------

void data_write(const char* text, size_t length);
void data_putc(int c);
void data_puts(const char* text);
void data_printf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void data_newline();  // "\r\n"
void data_printf_line(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void data_puts_line(const char* text);

// ---- Block scanner -------------------------------------------------------------------------------

// Options of BLOCK_SCANNER::read_raw_block.
enum : uint32_t { RAW_BLOCK_PERCENT_IS_TEXT = 1 };

// Collects one block of text for the Gerber, aperture-definition and HPGL readers, which share the
// one instance block_scanner.
struct BLOCK_SCANNER {
  BYTE_BUFFER current;       // the block being read, no terminator
  BYTE_BUFFER previous;      // the last finished block, NUL-terminated (the length counts the NUL)
  int32_t current_char = 0;  // look-ahead: 0 none, -1 end of file

  // The next character that counts, upper-cased and appended to current; '*' (not appended) for a
  // block end: '*' itself, '$', and a line end when line ends end blocks; -1 at the end of the file.
  // White space, control characters and the characters ! # ` { | } ~ are skipped.
  inline int next_char();
  int peek_char() {
    if (current_char == 0) current_char = next_char();
    return current_char;
  }
  int take_char() {
    const int c = current_char;
    if (c == 0) return next_char();
    if (c != -1) current_char = 0;
    return c;
  }
  // Takes up to max digits that follow (skipping what next_char skips), appending them to current
  // and to digits; returns how many. The character after them is left as the look-ahead.
  int take_digits(char* digits, int max);
  // One translated character into current_char, unfiltered.
  int raw_char();
  // Pushes the last character read back into the file and clears the look-ahead; the last
  // character of current is dropped when it is that character.
  void unget_char();
  // Empties current and collects raw characters, from the look-ahead on, up to the end of the block;
  // returns the character that ended it ('*' for a line end that ends blocks, '%', or -1). With
  // RAW_BLOCK_PERCENT_IS_TEXT a '%' is collected like any other character (the text of a comment).
  int read_raw_block(bool skip_spaces, uint32_t options = 0);
  // Reads with next_char until the look-ahead is the end of the file or '*' (and, unless
  // past_line_ends, '%').
  void skip_block(bool past_line_ends);
  // current becomes previous.
  void end_block();
  // The previous and the current block for messages, on two lines.
  std::string context_text(bool with_asterisks) const;
  // Empties both buffers and the look-ahead and gives current the given capacity, releasing what a
  // long block made it grow to.
  void reset(uint32_t capacity);
};

extern BLOCK_SCANNER block_scanner;

// Unless the last character ended the block, marks the place with '?' in current and skips the rest
// of the block.
void skip_bad_block();
// Whether c ends a raw block: the end of the file and '%' do; CR and LF do when line ends end
// blocks (c then becomes '*'); '*' does after the asterisk check. Counts the block and polls for
// cancel every 512th time.
bool is_end_of_block(int& c);

// A byte buffer made with an initial capacity.
BYTE_BUFFER sized_byte_buffer(uint32_t capacity);

// ---- Inline reading: the scanner's inner loop ------------------------------------------------------

namespace data_file_detail {

// What next_char does with a character.
enum : uint8_t {
  SCAN_SKIP,      // white space, control characters, ! # ` { | } ~ and bytes above 0x7E
  SCAN_KEEP,      // counts as itself
  SCAN_UPPER,     // a lower-case letter: counts as its upper-case form
  SCAN_LINE_END,  // CR or LF: ends the block when line ends end blocks
  SCAN_STAR,      // '*': ends the block after the asterisk check
  SCAN_DOLLAR,    // '$': the alternative end of block
};
extern const std::array<uint8_t, 256> scan_class;

int data_getc_refill();
void count_line_end(int c);
void settle_line_end();
// The rare classes: '*', '$' and line ends; 0 when the character is skipped.
int next_char_slow(int c);

}  // namespace data_file_detail

inline int data_getc() {
  DATA_FILE& f = data_file;
  if (f.pushed_char != -2 || f.read_next == f.read_end) return data_file_detail::data_getc_refill();
  int c = *f.read_next++;
  if (f.table) c = f.table[c];
  if (c == '\n' || c == '\r') data_file_detail::count_line_end(c);
  else if (f.line_end_pending) data_file_detail::settle_line_end();
  f.last_raw_char = c;
  return c;
}

inline int BLOCK_SCANNER::next_char() {
  for (;;) {
    const int c = data_getc();
    if (c < 0) return -1;
    switch (data_file_detail::scan_class[c]) {
      case data_file_detail::SCAN_KEEP: current.append_char(c); return c;
      case data_file_detail::SCAN_UPPER: current.append_char(c - ('a' - 'A')); return c - ('a' - 'A');
      case data_file_detail::SCAN_SKIP: continue;
      default: {
        const int r = data_file_detail::next_char_slow(c);
        if (r != 0) return r;
      }
    }
  }
}
