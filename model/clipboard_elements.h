#pragma once
// Elements on the clipboard: the block that carries a copy of the selection between jobs and
// between running programs, and the copy and paste that make and merge it. Qt-free: the desktop
// program hands the bytes to its clipboard under its own MIME type.
//
// The block, every integer u32 little-endian:
//   0        L, the length of the reference text without its zero
//   4        the reference text "x y unit" (the copy's reference point in the display unit of the
//            copy, with the unit's name), then one zero byte
//   5 + L    the id of the process that alone may paste it, or 0 for any
//   9 + L    N, the length of the job file
//   13 + L   the N bytes of a job file holding the copied elements
// and the block is exactly 13 + L + N bytes long.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

// Size of the block around the text and the job file: L, the text's zero, the process id and N.
constexpr uint64_t CLIPBOARD_BLOCK_OVERHEAD = 13;

struct CLIPBOARD_BLOCK_VIEW {
  std::string_view reference_text;
  uint32_t source_process = 0;
  std::span<const uint8_t> job_file;
};

// False (out unchanged) when a length does not fit its 32-bit field.
bool encode_clipboard_block(std::vector<uint8_t>& out, std::string_view reference_text, uint32_t source_process,
                            std::span<const uint8_t> job_file);
// The parts of a well-formed block, pointing into it; nothing unless the text's zero is where L says
// and the block ends exactly after the N bytes of the job file.
std::optional<CLIPBOARD_BLOCK_VIEW> decode_clipboard_block(std::span<const uint8_t> block);

// The selection (visible layers, nets and blocks kept) as a block with the reference point in the
// display unit; source_process 0 lets any process paste it. False when the job file cannot be
// written or read back, or is too large for the block.
bool copy_selection_block(std::vector<uint8_t>& out, int32_t reference_x, int32_t reference_y, uint32_t source_process);

enum class PASTE_RESULT {
  IGNORED,       // not a well-formed block, or its reference point does not parse: nothing shown
  LOCKED,        // copied by another process that forbids pasting elsewhere: its error shown
  MERGE_FAILED,  // the job file did not merge: the merge reported why
  PASTED,
};
// Merges the block's elements so that its reference point lands on (x, y), as one undo step; the
// pasted elements become the selection and their count goes to the status line.
PASTE_RESULT paste_clipboard_block(std::span<const uint8_t> block, int32_t x, int32_t y, uint32_t own_process,
                                   uint32_t* pasted = nullptr);
