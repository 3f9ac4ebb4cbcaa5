#pragma once
// The settings block: the program's 1476-byte preference record, kept as typed values and laid out
// byte for byte only when it is written or read (the settings file holds an exact copy; job files
// carry slices of it). One table gives every field's offset, width and default; the writers and
// readers below walk that table with explicit little-endian conversions.

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr uint32_t SETTINGS_MAGIC_1 = 0xC96B28F9u;
constexpr uint32_t SETTINGS_MAGIC_2 = 0x17AAD29Fu;
constexpr uint32_t SETTINGS_VERSION = 35;
constexpr uint32_t SETTINGS_BLOCK_BYTES = 1476;
constexpr uint32_t SETTINGS_HEADER_BYTES = 20;

// Offsets of the fields that code outside the block names.
enum : uint16_t {
  SB_ANNOTATION_NUMBER = 28,  // bit 0 exactly the decimals, bit 1 no unit name
  SB_TEXT_HEIGHT = 32,
  SB_DCODE_PAGE = 36,      // 24 + 12 bytes of D-code page options saved in job files (36..71)
  SB_JOB_OPTIONS_14 = 72,  // 12 bytes carried by job record 14
  SB_PAD_DCODE = 84,       // "D Code for F traces": the hint D code of inserted elements
  SB_FRAME_MARGIN = 88,    // x, y
  SB_AUTO_SNAP = 96,
  SB_VIEW_OPTION_BITS = 100,     // bits below
  SB_DISPLAY_OPTION_BITS = 101,  // bits below
  SB_DISPLAY_UNIT = 102,
  SB_TEXT_FONT = 103,
  SB_GERBER_INTERPRETATION = 104,
  SB_DRILL_IMPORT = 116,   // 12 bytes
  SB_GENERAL_FLAGS = 128,  // bit 0: keep the current settings when a job is loaded
  SB_DRC_RULES = 132,      // 60 bytes
  SB_DCODE_PAGE_2 = 200,   // 40 bytes saved in job files (200..239)
  SB_SAVED_COLOURS = 304,  // 16 colours
  SB_UNDO_LIMIT = 388,
  SB_SAVE_PREFERENCES = 392,     // bit 1: keep step-and-repeat blocks in saved jobs
  SB_GERBER_INPUT_FORMAT = 394,  // 3 bytes
  SB_UNDO_PROMPT = 416,
  SB_TRANSFORM_OPTIONS = 418,  // bit 0: rotate and mirror around the cursor; bit 1: Scale scales the D codes
  SB_PRINT_FACTOR = 420,       // f64
  SB_PRINT_CONTENT = 428,
  SB_PRINT_OPTIONS = 429,
  SB_DEFAULT_FRAME = 444,  // x1, y1, x2, y2
  SB_MESSAGES_MODE = 460,
  SB_CHORDS_TO_ARCS_TOLERANCE = 548,
  SB_SWELL_OPTIONS = 555,  // bit 0: transcode all swelled D codes; bit 1: avoid rounded corners
  SB_PREFERENCES = 557,    // bits below
  SB_ANNOTATION_DECIMALS = 558,
  SB_TEXT_CHAR_SPACING = 576,
  SB_TEXT_LINE_SPACING = 580,
  SB_SAVED_COLOUR_16 = 608,
  SB_ROUT_OPTIONS = 612,         // Rout Options: bit 0 displaced (G40), bit 1 arcs to chords, bit 2 relocate plunge
  SB_CHAMFER_RADIUS = 772,       // Insert > Chamfer of Radius
  SB_JOB_OPTION_WORDS = 826,     // two u16
  SB_LAYER_COLOUR_INDEX = 844,   // 256 bytes
  SB_CONFIRMATIONS = 1126,       // bit 0: confirm deletes; bit 1: confirm layer drags in the layer list
  SB_KEEP_COLOURS = 1130,        // Do Not Restore Custom Colors
  SB_ORTHOGONAL_STRETCH = 1356,  // bit 0: Edit > Orthogonal Stretch Only
};

// Bits of SB_VIEW_OPTION_BITS and SB_DISPLAY_OPTION_BITS that code outside the block names.
enum : int32_t {
  SB_VIEW_BOARD0_VISIBLE = 0x20,      // View > Visibility > Layer > Board #0 Always Visible
  SB_VIEW_DRAG_REAL_TIME = 0x40,      // Setup > Preferences > Drag View In Real Time
  SB_DISPLAY_WHEEL_DECREASES = 0x02,  // Setup > Preferences > Wheel Forwards Decreases Zoom
  SB_DISPLAY_CENTRE_ON_WHEEL = 0x80,  // Setup > Preferences > Center On Wheel Zoom
};
// Bits of SB_GENERAL_FLAGS that code outside the block names.
enum : int32_t {
  SB_FLAG_ALIGN_ENDPOINTS = 0x02,  // Setup > Preferences > Align To Endpoints Only (on by default)
};

// Bits of SB_PREFERENCES. Bit 2 is set by default and used by nothing.
enum : int32_t {
  SB_PREF_EXCLUDE_ORIGIN = 0x01,    // View > Zoom > ...Include ( 0,0 ) is off: Show All leaves (0, 0) out
  SB_PREF_ARC_CHAMFER = 0x02,       // Insert > Arc Chamfer Mode
  SB_PREF_DISCARD_PATH = 0x08,      // File > Import > File Path Options > Discard Path In Layer Names
  SB_PREF_ONLY_ONE_TOOL = 0x10,     // Setup > Preferences > Only One Tool Can Be Active
  SB_PREF_CURRENT_DIR = 0x20,       // Current Directory Is Set On Import
  SB_PREF_NO_SPLASH = 0x40,         // no splash screen at start-up
  SB_PREF_CROSSING_WINDOWS = 0x80,  // selection windows also take what crosses them (Crossing)
};

class SETTINGS_BLOCK {
 public:
  SETTINGS_BLOCK();

  // Every field back to its default, the header included.
  void reset_defaults();

  // The value of an integer field of any width (u8 .. u32, signed or not) that starts at the offset;
  // a u32 is kept as its bit pattern. The reference stays valid for the block's life, so the units
  // switch can rescale a length in place.
  int32_t& word(uint16_t offset);
  int32_t word(uint16_t offset) const;
  double& real(uint16_t offset);
  double real(uint16_t offset) const;
  // Whether any of the mask's bits is set in the integer field; sets or clears them.
  bool bit(uint16_t offset, int32_t mask) const { return (word(offset) & mask) != 0; }
  void set_bit(uint16_t offset, int32_t mask, bool on) {
    int32_t& w = word(offset);
    w = on ? w | mask : w & ~mask;
  }

  // The bytes [offset, offset + n) as the file lays them out (gaps between fields are zero).
  void write_bytes(uint16_t offset, uint8_t* out, size_t n) const;
  // Takes every field that lies wholly inside [offset, offset + n) from the bytes.
  void read_bytes(uint16_t offset, const uint8_t* in, size_t n);

  std::vector<uint8_t> to_bytes() const;
  // A settings file's contents: accepted when both magic words and the version match; then the
  // smaller of the stored size and the block's size, less the header, is read over the defaults.
  bool load_file_bytes(const uint8_t* data, size_t size);

  bool operator==(const SETTINGS_BLOCK& o) const;

 private:
  std::vector<int32_t> words_;
  std::vector<double> reals_;
};

extern SETTINGS_BLOCK settings_block;
