// The clipboard block of copied elements: codec, copy of the selection and paste into the job.
#include "model/clipboard_elements.h"

#include <cstdio>
#include <limits>
#include <memory>
#include <string>

#include "model/commit.h"
#include "model/job_file.h"
#include "model/job_load_save.h"
#include "model/model_hooks.h"
#include "model/nc_tools.h"
#include "model/undo.h"
#include "utility/layer_set.h"
#include "utility/le_codec.h"
#include "utility/messages.h"
#include "utility/temp_files.h"
#include "utility/text_units.h"

namespace {

// Job file format of a copy: the newest version; nets, blocks, the selected elements of visible
// layers.
constexpr int COPY_JOB_VERSION = 12;
constexpr uint8_t COPY_SAVE_OPTIONS = SAVE_NETS | SAVE_KEEP_BLOCKS | SAVE_SELECTED_ONLY | SAVE_VISIBLE_ONLY;

// A temporary file of ours, removed when the scope ends.
class TEMP_FILE {
 public:
  // The destructor deletes the file only when this call obtained a name.
  TEMP_FILE() { created_ = temp_file_name(path_); }
  ~TEMP_FILE() {
    if (created_) delete_temp_file(path_.c_str());
  }
  // A copy would delete the same file a second time.
  TEMP_FILE(const TEMP_FILE&) = delete;
  TEMP_FILE& operator=(const TEMP_FILE&) = delete;
  bool created() const { return created_; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  bool created_ = false;
};

struct FILE_CLOSER {
  void operator()(FILE* f) const { std::fclose(f); }
};
using FILE_PTR = std::unique_ptr<FILE, FILE_CLOSER>;

// Finds the length by seeking to the end, then reads it in one go. On a short read the result is
// false, but `out` has already been resized.
bool read_whole_file(const std::string& path, std::vector<uint8_t>& out) {
  FILE_PTR f(std::fopen(path.c_str(), "rb"));
  if (!f || std::fseek(f.get(), 0, SEEK_END) != 0) return false;
  const long length = std::ftell(f.get());
  if (length < 0 || std::fseek(f.get(), 0, SEEK_SET) != 0) return false;
  out.resize(static_cast<size_t>(length));
  return std::fread(out.data(), 1, out.size(), f.get()) == out.size();
}

bool write_whole_file(const std::string& path, std::span<const uint8_t> bytes) {
  FILE* raw = std::fopen(path.c_str(), "wb");
  if (!raw) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), raw) == bytes.size();
  // Buffered bytes may reach the disk only in fclose, so its result counts too. It stands first in
  // the condition so that the file is closed even after a short write.
  return std::fclose(raw) == 0 && written;
}

bool fits_int32(int64_t v) {
  return v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max();
}

}  // namespace

bool encode_clipboard_block(std::vector<uint8_t>& out, std::string_view reference_text, uint32_t source_process,
                            std::span<const uint8_t> job_file) {
  constexpr uint64_t u32_max = std::numeric_limits<uint32_t>::max();
  // The sum is made in 64 bits: a 9-byte text and a 1000-byte job file give 13 + 9 + 1000 = 1022.
  // The limit on size_t matters where that type has 32 bits.
  const uint64_t total = CLIPBOARD_BLOCK_OVERHEAD + uint64_t{reference_text.size()} + uint64_t{job_file.size()};
  if (reference_text.size() > u32_max || job_file.size() > u32_max || total > std::numeric_limits<size_t>::max())
    return false;
  out.resize(static_cast<size_t>(total));
  uint8_t* p = out.data();
  le::put_u32(p, static_cast<uint32_t>(reference_text.size()));
  p += 4;
  // An empty view may hold a null pointer, which memcpy must not be given even for zero bytes.
  if (!reference_text.empty()) std::memcpy(p, reference_text.data(), reference_text.size());
  p += reference_text.size();
  *p++ = 0;
  le::put_u32(p, source_process);
  le::put_u32(p + 4, static_cast<uint32_t>(job_file.size()));
  p += 8;
  if (!job_file.empty()) std::memcpy(p, job_file.data(), job_file.size());
  return true;
}

std::optional<CLIPBOARD_BLOCK_VIEW> decode_clipboard_block(std::span<const uint8_t> block) {
  // Sizes in 64 bits: a text length near 2^32 must not wrap round to a small header.
  const uint64_t size = block.size();
  if (size < CLIPBOARD_BLOCK_OVERHEAD) return std::nullopt;
  const uint64_t text_length = le::get_u32(block.data());
  // Once this holds, the text, its zero and the 8 bytes behind it lie inside the block, so the
  // reads below need no further test. With L = 5 the zero is at offset 9, the process id at 10, N
  // at 14 and the job file at 18.
  if (CLIPBOARD_BLOCK_OVERHEAD + text_length > size) return std::nullopt;
  const uint8_t* text = block.data() + 4;
  if (text[text_length] != 0) return std::nullopt;
  const uint8_t* tail = text + text_length + 1;
  const uint64_t job_length = le::get_u32(tail + 4);
  if (CLIPBOARD_BLOCK_OVERHEAD + text_length + job_length != size) return std::nullopt;
  // The view borrows the caller's bytes and lasts only as long as they do.
  CLIPBOARD_BLOCK_VIEW view;
  view.reference_text = std::string_view(reinterpret_cast<const char*>(text), static_cast<size_t>(text_length));
  view.source_process = le::get_u32(tail);
  view.job_file = std::span<const uint8_t>(tail + 8, static_cast<size_t>(job_length));
  return view;
}

bool copy_selection_block(std::vector<uint8_t>& out, int32_t reference_x, int32_t reference_y,
                          uint32_t source_process) {
  // Declared first, so the temporary file is removed on each return below, after the encoded block
  // has taken its copy of the bytes.
  TEMP_FILE file;
  if (!file.created()) return false;
  if (!save_job_file(file.path(), COPY_JOB_VERSION, COPY_SAVE_OPTIONS, LAYER_SET(true), 1)) return false;
  std::vector<uint8_t> job;
  if (!read_whole_file(file.path(), job)) return false;
  std::string reference;
  format_xy(reference, reference_x, reference_y, " ", true);
  return encode_clipboard_block(out, reference, source_process, job);
}

PASTE_RESULT paste_clipboard_block(std::span<const uint8_t> block, int32_t x, int32_t y, uint32_t own_process,
                                   uint32_t* pasted) {
  if (pasted) *pasted = 0;
  const std::optional<CLIPBOARD_BLOCK_VIEW> view = decode_clipboard_block(block);
  if (!view) return PASTE_RESULT::IGNORED;
  if (view->source_process != 0 && view->source_process != own_process) {
    show_error("Paste not allowed. Copy source does not allow save/export");
    return PASTE_RESULT::LOCKED;
  }
  int reference_x = 0, reference_y = 0;
  // The parser takes a C string, so the text is copied into a std::string that lives until the
  // call is over.
  if (!text_units_detail::parse_xy_with_unit(std::string(view->reference_text).c_str(), reference_x, reference_y))
    return PASTE_RESULT::IGNORED;
  // Taken in 64 bits because two valid coordinates can lie too far apart: 2000000000 less
  // -2000000000 is 4000000000, which no 32-bit shift can hold, and such a paste is ignored.
  const int64_t dx = int64_t{x} - reference_x;
  const int64_t dy = int64_t{y} - reference_y;
  if (!fits_int32(dx) || !fits_int32(dy)) return PASTE_RESULT::IGNORED;

  TEMP_FILE file;
  if (!file.created() || !write_whole_file(file.path(), view->job_file)) return PASTE_RESULT::IGNORED;
  // The merge gives the pasted routing paths tools (taking over tools of their sizes as rout tools):
  // the undo step puts those tools back as they were.
  const NC_TOOL_TABLE tools_before = nc_tool_table;
  // The tool table was copied above this call because the merge changes it; afterwards the old
  // state could not be recovered.
  if (!import_job_file(file.path(), 1, static_cast<int32_t>(dx), static_cast<int32_t>(dy), false, true))
    return PASTE_RESULT::MERGE_FAILED;
  // Opened only after the merge succeeded. The tool changes and the added elements are recorded
  // while it is open, which makes them a single undo step.
  UNDO_GROUP_SCOPE group;
  undo_record_tool_changes(tools_before);
  // With the first argument true, staging database 2 goes to the selected elements and database 3
  // to the unselected ones.
  const uint32_t count = show_and_commit_new_elements(true, true, false);
  show_count_status(static_cast<int>(count), "element", "pasted");
  if (count != 0) model_hooks::set_job_modified();
  if (pasted) *pasted = count;
  return PASTE_RESULT::PASTED;
}
