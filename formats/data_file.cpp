/*
 * Keeps the single open exchange file and turns its bytes into translated characters, counted
 * lines and blocks, or sends text the other way through a replacing temporary file. Reads take
 * bytes from a large chunk; data_getc handles the common case inline and falls back to
 * data_getc_refill for a pushed-back character or an empty chunk. The block scanner sits on top
 * with a look-ahead of its own, so a character may wait in the scanner or in the file's push-back
 * slot. Both objects are global, and opening a file first discards the one still open.
 */
#include "formats/data_file.h"

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstring>

#include "utility/char_coding.h"
#include "utility/exceptions.h"
#include "utility/numbered_messages.h"
#include "utility/process_state.h"
#include "utility/progress.h"
#include "utility/str_printf.h"

DATA_FILE data_file;
BLOCK_SCANNER block_scanner;

namespace {

constexpr size_t STREAM_BUFFER_SIZE = 0x80000;
// Differs from -1, the end of the file, and from all byte values. The inline data_getc and the
// default of pushed_char spell it as -2, so the three must change together.
constexpr int NO_PUSHBACK = -2;
constexpr size_t MAX_LINE = 120;
constexpr uint32_t CANCEL_POLL_BLOCKS = 512;

// The bool exists only so that the registration runs during static initialization.
const bool registered_file = register_process_state(
    "data file", [] { return data_file.file == nullptr; }, [] { discard_data_file(); });
const bool registered_scanner = register_reset_state("block scanner and block count", [] {
  block_scanner.reset(0);
  data_file.block_count = 0;
});

void forget_file() {
  data_file.file = nullptr;
  data_file.reading = 0;
  data_file.table = nullptr;
  data_file.pushed_char = NO_PUSHBACK;
  data_file.read_buffer.reset();
  // With both pointers null the chunk looks empty, so a later data_getc goes to the refill, which
  // returns -1 as no file is open.
  data_file.read_next = data_file.read_end = nullptr;
  data_file.chunk_offset = 0;
  data_file.line_end_pending = false;
  data_file.lines_told = true;
  data_position = DATA_POSITION();
}

// A '*' in a file read with line-end blocks suggests the wrong interpretation setting. Declining
// stops the read; accepting is not asked again for this file.
void asterisk_check() {
  if (!data_file.warn_on_asterisk) return;
  if (!warning_number(46, WARN_YES_NO)) throw USER_CANCEL_EXCEPTION();
  data_file.warn_on_asterisk = 0;
}

[[noreturn]] void write_failed() { throw QTR_EXCEPTION(25, "write", data_file.path.c_str()); }

bool is_white_space(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

__attribute__((format(printf, 1, 0))) void vwrite_formatted(const char* fmt, va_list args) {
  char small[256];
  va_list copy;
  // Formatting uses up an argument list, so the first try works on a copy and args stays fresh for
  // the second. A text of 255 characters still fits in small with its NUL; one of 256 takes the
  // second pass with a 257-byte string.
  va_copy(copy, args);
  const int n = c_vsnprintf(small, sizeof small, fmt, copy);
  va_end(copy);
  if (n < 0) return;
  if (static_cast<size_t>(n) < sizeof small) {
    data_write(small, static_cast<size_t>(n));
    return;
  }
  std::string big(static_cast<size_t>(n) + 1, '\0');
  c_vsnprintf(big.data(), big.size(), fmt, args);
  data_write(big.data(), static_cast<size_t>(n));
}

}  // namespace

// ---- Opening and closing ----------------------------------------------------------------------------

bool open_data_file(const char* path, const char* mode, int coding, bool newline_ends_block) {
  // Runs before the mode is checked, so even a refused call closes the file that was open.
  discard_data_file();
  if (!path || !mode || (mode[0] != 'r' && mode[0] != 'w') || std::strchr(mode, '+')) return false;
  const bool reading = mode[0] == 'r';
  FILE* f = nullptr;
  if (reading) {
    f = std::fopen(path, mode);
  } else if (data_file.output.open(path)) {
    f = data_file.output.stream();
  }
  if (!f) return false;
  // A reader takes the file in chunks of its own, so the stream needs no buffer of its own.
  if (setvbuf(f, nullptr, reading ? _IONBF : _IOFBF, reading ? 0 : STREAM_BUFFER_SIZE) != 0) {
    // The write stream belongs to data_file.output, so it is given up through its owner.
    // data_file.file is still null here, so forget_file has nothing to undo.
    if (reading) std::fclose(f);
    else data_file.output.discard();
    return false;
  }
  if (reading) {
    data_file.read_buffer = std::make_unique<uint8_t[]>(STREAM_BUFFER_SIZE);
    // An empty chunk: the first data_getc finds the pointers equal and refills.
    data_file.read_next = data_file.read_end = data_file.read_buffer.get();
    data_file.chunk_offset = 0;
  }
  data_file.line_end_pending = false;
  data_position.path = path;
  data_position.line = reading ? 1 : 0;
  data_file.file = f;
  data_file.path = path;
  data_file.reading = reading ? 1 : 0;
  data_file.newline_ends_block = newline_ends_block ? 1 : 0;
  data_file.warn_on_asterisk = reading && newline_ends_block ? 1 : 0;
  data_file.last_raw_char = 0;
  data_file.pushed_char = NO_PUSHBACK;
  // Must follow the assignments above: the table is picked by reading, and EIA sets
  // newline_ends_block, which the plain assignment would overwrite.
  set_character_coding(coding);
  return true;
}

bool close_data_file() {
  if (!data_file.file) return true;
  const bool ok = data_file.reading ? std::fclose(data_file.file) == 0 : data_file.output.commit();
  forget_file();
  return ok;
}

void name_data_file(const std::string& shown, bool lines_told) {
  if (!data_file.file) return;
  // From here on write_failed names this path too.
  data_file.path = shown;
  data_position.path = shown;
  data_file.lines_told = lines_told;
  if (!lines_told) data_position.line = 0;
}

void discard_data_file() {
  if (!data_file.file) return;
  if (data_file.reading) std::fclose(data_file.file);
  else data_file.output.discard();
  forget_file();
}

void set_character_coding(int coding) {
  if (coding != CODING_EBCDIC && coding != CODING_EIA) coding = CODING_ASCII;
  data_file.coding = static_cast<uint8_t>(coding);
  // The tables are one-way, so an open file's direction decides which is used.
  data_file.table = data_file.reading ? coding_read_table(coding) : coding_write_table(coding);
  if (coding == CODING_EIA) data_file.newline_ends_block = 1;
}

// ---- Reading -------------------------------------------------------------------------------------

namespace data_file_detail {

// The classes of next_char, by character.
constexpr std::array<uint8_t, 256> make_scan_class() {
  // Zero is SCAN_SKIP, so whatever is not set below is skipped. The '%' to '_' range covers '*' as
  // well, so its own class has to be assigned after the loop.
  std::array<uint8_t, 256> t{};
  for (int c = '%'; c <= '_'; ++c) t[c] = SCAN_KEEP;
  for (int c = 'a'; c <= 'z'; ++c) t[c] = SCAN_UPPER;
  t['"'] = SCAN_KEEP;
  t['*'] = SCAN_STAR;
  t['$'] = SCAN_DOLLAR;
  t['\r'] = SCAN_LINE_END;
  t['\n'] = SCAN_LINE_END;
  return t;
}
constexpr std::array<uint8_t, 256> scan_class = make_scan_class();

// A CR LF pair is one line end; a CR alone (old Macintosh files) and an LF alone are one each.
void count_line_end(int c) {
  if (c == '\n' && data_file.last_raw_char == '\r') return;
  if (data_file.line_end_pending && data_file.lines_told) ++data_position.line;
  data_file.line_end_pending = true;
}

void settle_line_end() {
  if (data_file.lines_told) ++data_position.line;
  data_file.line_end_pending = false;
}

// The pushed-back character, or the first byte of the next chunk.
int data_getc_refill() {
  DATA_FILE& f = data_file;
  int c;
  if (f.pushed_char != NO_PUSHBACK) {
    // Counted when it was first read.
    c = f.pushed_char;
    // The character goes back untranslated and uncounted, since both were done when it was first
    // read.
    f.pushed_char = NO_PUSHBACK;
  } else if (!f.file || !f.reading) {
    c = -1;
  } else {
    // Adds the length of the finished chunk, so it must run before read_end is replaced. The first
    // refill adds 0, the second 524288 after a full chunk.
    f.chunk_offset += f.read_end - f.read_buffer.get();
    const size_t n = std::fread(f.read_buffer.get(), 1, STREAM_BUFFER_SIZE, f.file);
    f.read_next = f.read_buffer.get();
    f.read_end = f.read_next + n;
    // A read error also gives 0 bytes; data_read_error tells the two apart.
    if (n == 0) {
      c = -1;
    } else {
      c = *f.read_next++;
      if (f.table) c = f.table[c];
      if (c == '\n' || c == '\r') count_line_end(c);
      else if (f.line_end_pending) settle_line_end();
    }
  }
  // The end is recorded as -1 too; unget_char and skip_bad_block test for it.
  f.last_raw_char = c;
  return c;
}

// A result of 0 tells next_char to go on to the next character.
int next_char_slow(int c) {
  switch (scan_class[c]) {
    case SCAN_STAR: asterisk_check(); return '*';
    case SCAN_DOLLAR: return '*';
    case SCAN_LINE_END: return data_file.newline_ends_block ? '*' : 0;
    default: return 0;
  }
}

}  // namespace data_file_detail

// There is one slot, so a second push before a read replaces the first.
void data_ungetc(int c) {
  if (c >= 0) data_file.pushed_char = c;
}

bool data_seek(long offset) {
  DATA_FILE& f = data_file;
  if (!f.file || !f.reading || offset < 0 || std::fseek(f.file, 0, SEEK_SET) != 0) return false;
  f.pushed_char = NO_PUSHBACK;
  f.chunk_offset = 0;
  // Both pointers return to the buffer's start, so the refill adds nothing to the chunk_offset
  // just cleared.
  f.read_next = f.read_end = f.read_buffer.get();
  f.last_raw_char = 0;
  f.line_end_pending = false;
  data_position.line = f.lines_told ? 1 : 0;
  // Read up to the offset (only an include's resume seeks), so that the lines are counted.
  for (long k = 0; k < offset; ++k)
    if (data_getc() < 0) return false;
  return true;
}

long data_tell() {
  const DATA_FILE& f = data_file;
  if (!f.file || !f.reading) return 0;
  // With chunk_offset 524288 and 10 bytes taken this is 524298; a pushed-back character makes it
  // 524297, since it will be read again.
  const long position = f.chunk_offset + (f.read_next - f.read_buffer.get());
  return f.pushed_char != NO_PUSHBACK ? position - 1 : position;
}

bool data_read_error() { return data_file.file && data_file.reading && std::ferror(data_file.file); }

bool read_data_line(std::string& out) {
  for (;;) {
    out.clear();
    int c = 0;
    while (out.size() < MAX_LINE && (c = data_getc()) != -1 && c != '\n') out.push_back(static_cast<char>(c));
    size_t first = 0, last = out.size();
    while (first < last && is_white_space(static_cast<unsigned char>(out[first]))) ++first;
    while (last > first && is_white_space(static_cast<unsigned char>(out[last - 1]))) --last;
    // Trimming also removes the CR that a CR LF file leaves at the end of the line.
    out = out.substr(first, last - first);
    if (!out.empty()) return true;
    // Tested after the text, so a last line without a line end is still returned and the next call
    // gives false.
    if (c == -1) return false;
  }
}

bool data_scan_line(const char* format, ...) {
  std::string line;
  if (!read_data_line(line)) return false;
  va_list args;
  va_start(args, format);
  const int n = vsscanf(line.c_str(), format, args);
  va_end(args);
  return n == 1;
}

// ---- Writing -------------------------------------------------------------------------------------

void data_write(const char* text, size_t length) {
  REPLACING_FILE& out = data_file.output;
  // After the first failure writes are dropped silently, so cleanup code that still writes does
  // not throw again.
  if (!data_file.file || data_file.reading || out.failed()) return;
  if (!data_file.table) {
    if (!out.write(text, length)) write_failed();
    return;
  }
  // Translated in chunks: any length is written whole.
  uint8_t chunk[256];
  while (length) {
    // 600 characters go out as 256, 256 and 88.
    const size_t n = length < sizeof chunk ? length : sizeof chunk;
    for (size_t i = 0; i < n; ++i) chunk[i] = encode_char(data_file.table, static_cast<unsigned char>(text[i]));
    if (!out.write(chunk, n)) write_failed();
    text += n;
    length -= n;
  }
}

void data_putc(int c) {
  if (!data_file.file || data_file.reading || data_file.output.failed()) return;
  if (!data_file.output.put(encode_char(data_file.table, static_cast<unsigned char>(c)))) write_failed();
}

void data_puts(const char* text) { data_write(text, std::strlen(text)); }

void data_printf(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  vwrite_formatted(fmt, args);
  va_end(args);
}

void data_newline() { data_write("\r\n", 2); }

void data_printf_line(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  vwrite_formatted(fmt, args);
  va_end(args);
  data_newline();
}

void data_puts_line(const char* text) {
  data_puts(text);
  data_newline();
}

// ---- Block scanner -------------------------------------------------------------------------------

int BLOCK_SCANNER::take_digits(char* digits, int max) {
  int n = 0;
  // A look-ahead digit (a sign check peeked at it) is already in current.
  if (max > 0 && current_char >= '0' && current_char <= '9') {
    // This digit was appended to current when it was peeked at, so it is copied to digits only.
    digits[n++] = static_cast<char>(current_char);
    current_char = 0;
  }
  DATA_FILE& f = data_file;
  // A look-ahead, a pushed-back character or a translation table would make the chunk's bytes
  // differ from what next_char returns, so any of them forces the slow loop.
  if (current_char == 0 && f.pushed_char == NO_PUSHBACK && !f.table) {
    // The common case: the digits lie in the chunk as they are.
    const uint8_t* p = f.read_next;
    // With max 6, one digit taken and 3 bytes left, room is 3; the other two digits come from the
    // slow loop after a refill.
    const ptrdiff_t room = std::min<ptrdiff_t>(max - n, f.read_end - p);
    // Room in current for every digit and the terminator kept after it.
    if (current.capacity - current.length < room + 2) current.reserve(current.length + static_cast<uint32_t>(room) + 2);
    // Taken after the reserve, which may move the data.
    uint8_t* to = current.data.get() + current.length;
    const uint8_t* const end = p + room;
    const int first = n;
    for (; p < end && *p >= '0' && *p <= '9'; ++p) {
      *to++ = *p;
      digits[n++] = static_cast<char>(*p);
    }
    if (n > first) {
      // The digits bypass data_getc, so its bookkeeping is done here. Once is enough, as no digit
      // is a line end.
      if (f.line_end_pending) data_file_detail::settle_line_end();
      current.length += static_cast<uint32_t>(n - first);
      f.read_next = p;
      // unget_char pushes back this character, so it must be the last digit taken.
      f.last_raw_char = *(p - 1);
    }
  }
  // Digits split by blanks, a chunk's end or a coding.
  while (n < max) {
    // The character that stops the loop is already appended to current, as with other look-aheads.
    const int c = peek_char();
    if (c < '0' || c > '9') break;
    digits[n++] = static_cast<char>(take_char());
  }
  return n;
}

int BLOCK_SCANNER::raw_char() {
  current_char = data_getc();
  return current_char;
}

void BLOCK_SCANNER::unget_char() {
  current_char = 0;
  // After 'g', current ends in 'G' but 'g' is pushed back, and the next read upper-cases and
  // appends it again. At the end of the file nothing is pushed, and the next read meets the end
  // anew.
  const int c = data_file.last_raw_char;
  if (c < 0) return;
  data_ungetc(c);
  // next_char appended the character upper-cased.
  const int appended = c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c;
  if (current.length && current.data[current.length - 1] == appended) --current.length;
}

int BLOCK_SCANNER::read_raw_block(bool skip_spaces, uint32_t options) {
  current.length = 0;
  // The look-ahead becomes the first character of the block; a -1 there ends the read at once.
  int c = current_char;
  current_char = 0;
  if (c == 0) c = data_getc();
  const bool percent_is_text = (options & RAW_BLOCK_PERCENT_IS_TEXT) != 0;
  for (;;) {
    // is_end_of_block may change c to '*', and the changed value is returned. The '%' test stands
    // first so that a '%' taken as text neither ends nor counts a block.
    if (!(percent_is_text && c == '%') && is_end_of_block(c)) return c;
    if (c > ' ' && c < 0x7F) current.append_char(c);
    else if (!skip_spaces && is_white_space(c)) current.append_char(c);
    c = data_getc();
  }
}

void BLOCK_SCANNER::skip_block(bool past_line_ends) {
  for (;;) {
    const int c = current_char;
    if (c == -1 || c == '*') return;
    if (!past_line_ends && (c == '\n' || c == '%')) return;
    // next_char appends what it passes, so the skipped text still shows up in context_text.
    current_char = next_char();
  }
}

void BLOCK_SCANNER::end_block() {
  previous.length = 0;
  previous.append(current.data.get(), current.length);
  // context_text reads previous as a C string, so the NUL is needed even for an empty block.
  previous.append_char(0);
  current.length = 0;
}

std::string BLOCK_SCANNER::context_text(bool with_asterisks) const {
  std::string text;
  if (previous.length) text.assign(reinterpret_cast<const char*>(previous.data.get()));
  if (current.length) {
    // With previous "G04X" and current "D10" the text is "G04X*", a line break and "D10*". In
    // files whose line ends end blocks the asterisks are left out, as they were not in the file.
    const bool asterisks = with_asterisks && !data_file.newline_ends_block;
    if (!text.empty()) {
      if (asterisks) text += '*';
      text += '\n';
    }
    text.append(reinterpret_cast<const char*>(current.data.get()), current.length);
    if (asterisks) text += '*';
  }
  return text;
}

void BLOCK_SCANNER::reset(uint32_t capacity) {
  current = sized_byte_buffer(capacity);
  previous = BYTE_BUFFER();
  current_char = 0;
}

void skip_bad_block() {
  const int c = data_file.last_raw_char;
  if (c == -1 || c == '\n' || c == '%' || c == '*') return;
  // Appended before the skip, so the '?' stands between the accepted text and the skipped rest.
  block_scanner.current.append_char('?');
  block_scanner.skip_block(false);
}

bool is_end_of_block(int& c) {
  if (c == '\r' || c == '\n') {
    if (!data_file.newline_ends_block) return false;
    c = '*';
  } else if (c == '*') {
    asterisk_check();
  } else if (c != -1 && c != '%') {
    return false;
  }
  // Reached only when c ends a block, the end of the file included. The count runs on from file to
  // file, so small files add up to a poll too.
  if (++data_file.block_count % CANCEL_POLL_BLOCKS == 0) check_user_cancel();
  return true;
}

BYTE_BUFFER sized_byte_buffer(uint32_t capacity) {
  BYTE_BUFFER b;
  if (capacity) b.reserve(capacity);
  return b;
}
