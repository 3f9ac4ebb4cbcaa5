/*
 * Turns a static table of offsets, types and defaults into the lookup that every access to the
 * preference record goes through. The table is expanded once into single fields, each with a slot
 * in one of two vectors: integers of every width as 32-bit words, doubles as reals. Reading or
 * setting a value looks up the field by its byte offset and then its slot, while the byte writers
 * and readers walk the whole field list and convert what lies in the asked range. Loading a file
 * checks the header first and then passes the rest to the same range reader.
 */
#include "model/settings_block.h"

#include <cstring>

#include "model/undo.h"
#include "utility/exceptions.h"
#include "utility/le_codec.h"
#include "utility/process_state.h"

// Built during static initialisation: the constructor fills it from the layout table, so it holds
// the defaults before main starts.
SETTINGS_BLOCK settings_block;

namespace {

// The width and signedness of a field in the file. In memory only the split between F64 and the
// rest matters, because it picks the vector that holds the value.
enum class FIELD_TYPE : uint8_t { U8, I8, U16, U32, I32, F64 };

// Bytes the type takes in the file. The switch covers every enumerator, so the 0 after it is not
// reached for a valid type.
constexpr int width_of(FIELD_TYPE t) {
  switch (t) {
    case FIELD_TYPE::U8:
    case FIELD_TYPE::I8: return 1;
    case FIELD_TYPE::U16: return 2;
    case FIELD_TYPE::U32:
    case FIELD_TYPE::I32: return 4;
    case FIELD_TYPE::F64: return 8;
  }
  return 0;
}

// One row stands for count equal fields laid end to end from offset. The row at 656 with five F64
// values covers 5 * 8 = 40 bytes, 656 to 695, and the next row starts at 696. A new row must not
// overlap its neighbours: field_at holds one field for an offset, and overlapping fields would
// overwrite each other's bytes in write_bytes.
struct ROW {
  uint16_t offset;
  FIELD_TYPE type;
  uint16_t count;
  double value;  // the default of every element; the colour rows are filled afterwards
};

// clang-format off
constexpr ROW rows[] = {
    {0, FIELD_TYPE::U32, 1, SETTINGS_MAGIC_1}, {4, FIELD_TYPE::U32, 1, SETTINGS_MAGIC_2}, {8, FIELD_TYPE::U32, 1, 0},
    {12, FIELD_TYPE::U32, 1, SETTINGS_VERSION}, {16, FIELD_TYPE::U32, 1, SETTINGS_BLOCK_BYTES},
    {28, FIELD_TYPE::U32, 1, 0}, {32, FIELD_TYPE::I32, 1, 250000}, {36, FIELD_TYPE::U32, 1, 100}, {40, FIELD_TYPE::I32, 1, 100000},
    {44, FIELD_TYPE::I32, 1, 0}, {48, FIELD_TYPE::F64, 1, 11.25}, {56, FIELD_TYPE::U8, 1, 0}, {57, FIELD_TYPE::U8, 1, 9}, {60, FIELD_TYPE::U32, 1, 201},
    {64, FIELD_TYPE::I32, 1, 0}, {68, FIELD_TYPE::U8, 1, 64}, {69, FIELD_TYPE::U8, 1, 0}, {72, FIELD_TYPE::I32, 1, 10000}, {76, FIELD_TYPE::I32, 1, 10000},
    {80, FIELD_TYPE::U8, 1, 2}, {84, FIELD_TYPE::I32, 1, 500}, {88, FIELD_TYPE::I32, 1, 0}, {92, FIELD_TYPE::I32, 1, 0}, {96, FIELD_TYPE::I32, 1, 3000},
    {100, FIELD_TYPE::U8, 1, 0x42}, {101, FIELD_TYPE::U8, 1, 0}, {102, FIELD_TYPE::I8, 1, 0}, {103, FIELD_TYPE::U8, 1, 0}, {104, FIELD_TYPE::U8, 1, 0x24},
    {108, FIELD_TYPE::I32, 1, 200000}, {112, FIELD_TYPE::U8, 1, 0}, {113, FIELD_TYPE::U8, 1, 0x42}, {114, FIELD_TYPE::U8, 1, 0x51},
    {115, FIELD_TYPE::U8, 1, 0}, {116, FIELD_TYPE::U8, 1, 0}, {117, FIELD_TYPE::U8, 1, 0}, {118, FIELD_TYPE::U8, 1, 0x02}, {119, FIELD_TYPE::U8, 1, 2},
    {120, FIELD_TYPE::U8, 1, 4}, {124, FIELD_TYPE::I32, 1, 501}, {128, FIELD_TYPE::U8, 1, 0x1A}, {129, FIELD_TYPE::U8, 1, 0},
    {132, FIELD_TYPE::I32, 1, 5000}, {136, FIELD_TYPE::I32, 1, 5000}, {140, FIELD_TYPE::I32, 1, 5000}, {144, FIELD_TYPE::I32, 1, 5000},
    {148, FIELD_TYPE::I32, 1, 2500}, {152, FIELD_TYPE::I32, 1, 4000}, {156, FIELD_TYPE::I32, 1, 8000}, {160, FIELD_TYPE::I32, 1, 8000},
    {164, FIELD_TYPE::I32, 1, 4000}, {168, FIELD_TYPE::I32, 1, 2000}, {172, FIELD_TYPE::U32, 1, 600}, {176, FIELD_TYPE::U32, 1, 1000},
    {180, FIELD_TYPE::U16, 1, 0x8008}, {184, FIELD_TYPE::I32, 1, 8000}, {188, FIELD_TYPE::U8, 1, 1}, {192, FIELD_TYPE::I32, 1, 101},
    {196, FIELD_TYPE::U8, 1, 0x1A}, {200, FIELD_TYPE::U32, 1, 300}, {204, FIELD_TYPE::I32, 1, 0}, {208, FIELD_TYPE::I32, 1, 0}, {212, FIELD_TYPE::I32, 1, 0},
    {216, FIELD_TYPE::I32, 1, 1000}, {220, FIELD_TYPE::F64, 1, 0}, {228, FIELD_TYPE::F64, 1, 90}, {236, FIELD_TYPE::U16, 1, 0x0011},
    {238, FIELD_TYPE::U8, 1, 1}, {239, FIELD_TYPE::U8, 1, 2}, {240, FIELD_TYPE::I32, 1, 0}, {244, FIELD_TYPE::U8, 1, 0}, {245, FIELD_TYPE::U8, 1, 0},
    {248, FIELD_TYPE::F64, 1, 0.5}, {256, FIELD_TYPE::F64, 1, 0.1}, {264, FIELD_TYPE::F64, 1, 1.0}, {272, FIELD_TYPE::F64, 1, 1.5},
    {280, FIELD_TYPE::U32, 1, 100}, {284, FIELD_TYPE::U8, 1, 52}, {285, FIELD_TYPE::U8, 1, 1}, {288, FIELD_TYPE::I32, 4, 0},
    {304, FIELD_TYPE::U32, 16, 0}, {368, FIELD_TYPE::U8, 1, 0x01}, {372, FIELD_TYPE::F64, 1, 2.0}, {380, FIELD_TYPE::F64, 1, 1.0},
    {388, FIELD_TYPE::U32, 1, UNDO_DEFAULT_LIMIT}, {392, FIELD_TYPE::U8, 1, 0}, {393, FIELD_TYPE::U8, 1, 0}, {394, FIELD_TYPE::U8, 1, 0x0B},
    {395, FIELD_TYPE::U8, 1, 2}, {396, FIELD_TYPE::U8, 1, 3}, {397, FIELD_TYPE::U8, 1, 0}, {398, FIELD_TYPE::U8, 1, 0}, {400, FIELD_TYPE::F64, 1, 0.0},
    {408, FIELD_TYPE::F64, 1, 0.0}, {416, FIELD_TYPE::U8, 1, 0}, {417, FIELD_TYPE::U8, 1, 0}, {418, FIELD_TYPE::U8, 1, 0}, {419, FIELD_TYPE::U8, 1, 0x01},
    {420, FIELD_TYPE::F64, 1, 1.0}, {428, FIELD_TYPE::I8, 1, 0}, {429, FIELD_TYPE::U8, 1, 0x14}, {432, FIELD_TYPE::U8, 1, 0},
    {433, FIELD_TYPE::U8, 1, 0x61}, {434, FIELD_TYPE::U8, 1, 0x02}, {435, FIELD_TYPE::U8, 1, 2}, {436, FIELD_TYPE::U8, 1, 4},
    {440, FIELD_TYPE::I32, 1, 501}, {444, FIELD_TYPE::I32, 4, 0}, {460, FIELD_TYPE::I8, 1, 1}, {461, FIELD_TYPE::U8, 1, 0x0B},
    {462, FIELD_TYPE::U8, 1, 2}, {463, FIELD_TYPE::U8, 1, 5}, {464, FIELD_TYPE::U8, 1, 0}, {465, FIELD_TYPE::U8, 1, 0}, {468, FIELD_TYPE::U32, 16, 0},
    {532, FIELD_TYPE::I32, 1, 15000}, {536, FIELD_TYPE::I32, 1, 400000}, {540, FIELD_TYPE::I32, 1, 1000}, {544, FIELD_TYPE::I32, 1, 0},
    {548, FIELD_TYPE::I32, 1, 1000}, {552, FIELD_TYPE::U8, 1, 0}, {553, FIELD_TYPE::U8, 1, 0}, {554, FIELD_TYPE::U8, 1, 0x02},
    {555, FIELD_TYPE::U8, 1, 0}, {556, FIELD_TYPE::U8, 1, 0}, {557, FIELD_TYPE::U8, 1, 0x04}, {558, FIELD_TYPE::U8, 1, 3}, {559, FIELD_TYPE::U8, 1, 0},
    {568, FIELD_TYPE::F64, 1, 20.0}, {576, FIELD_TYPE::I32, 1, 0}, {580, FIELD_TYPE::I32, 1, 0}, {584, FIELD_TYPE::U8, 1, 0}, {588, FIELD_TYPE::I32, 1, 0},
    {592, FIELD_TYPE::U32, 1, 0}, {596, FIELD_TYPE::U32, 1, 0}, {600, FIELD_TYPE::U32, 1, 0}, {604, FIELD_TYPE::U8, 1, 0}, {608, FIELD_TYPE::U32, 1, 0},
    {612, FIELD_TYPE::U8, 1, 0}, {614, FIELD_TYPE::U16, 1, 0}, {616, FIELD_TYPE::U16, 1, 0}, {620, FIELD_TYPE::I32, 1, 10000},
    {624, FIELD_TYPE::U32, 1, 2}, {628, FIELD_TYPE::U32, 1, 2}, {632, FIELD_TYPE::U8, 1, 12}, {636, FIELD_TYPE::I32, 5, -10000},
    {656, FIELD_TYPE::F64, 5, -5.0}, {696, FIELD_TYPE::U32, 1, 100000}, {700, FIELD_TYPE::U32, 1, 400000}, {704, FIELD_TYPE::U32, 1, 100000},
    {708, FIELD_TYPE::U32, 1, 400000}, {712, FIELD_TYPE::U32, 1, 50000}, {716, FIELD_TYPE::F64, 1, 30.0}, {724, FIELD_TYPE::F64, 1, 50.0},
    {732, FIELD_TYPE::F64, 1, 20.0}, {740, FIELD_TYPE::F64, 1, 60.0}, {748, FIELD_TYPE::F64, 1, 17.0}, {756, FIELD_TYPE::U8, 1, 0},
    {757, FIELD_TYPE::U8, 1, 0}, {758, FIELD_TYPE::U8, 1, 2}, {759, FIELD_TYPE::U8, 1, 2}, {760, FIELD_TYPE::U8, 1, 4}, {764, FIELD_TYPE::U32, 1, 501},
    {768, FIELD_TYPE::I32, 1, 3000}, {772, FIELD_TYPE::I32, 1, 100000}, {776, FIELD_TYPE::U8, 1, 4}, {780, FIELD_TYPE::I32, 1, 100},
    {784, FIELD_TYPE::U32, 1, 50}, {788, FIELD_TYPE::U8, 1, 0}, {792, FIELD_TYPE::F64, 1, 110.0}, {800, FIELD_TYPE::I32, 1, 10000},
    {804, FIELD_TYPE::I32, 1, 2000}, {808, FIELD_TYPE::U32, 1, 1}, {812, FIELD_TYPE::U8, 1, 1}, {813, FIELD_TYPE::U8, 1, 12},
    {816, FIELD_TYPE::U8, 1, 0}, {817, FIELD_TYPE::U8, 1, 0}, {818, FIELD_TYPE::U8, 1, 0}, {819, FIELD_TYPE::U8, 1, 16}, {820, FIELD_TYPE::U8, 1, 2},
    {821, FIELD_TYPE::U8, 1, 0}, {822, FIELD_TYPE::U8, 1, 2}, {823, FIELD_TYPE::U8, 1, 0}, {824, FIELD_TYPE::U8, 1, 0}, {826, FIELD_TYPE::U16, 1, 0},
    {828, FIELD_TYPE::U16, 1, 0}, {832, FIELD_TYPE::U32, 1, 0}, {836, FIELD_TYPE::U32, 1, 0}, {840, FIELD_TYPE::I32, 1, 400000},
    {844, FIELD_TYPE::U8, 256, 0}, {1100, FIELD_TYPE::U32, 1, 3000}, {1104, FIELD_TYPE::U32, 1, 500}, {1108, FIELD_TYPE::U8, 1, 0},
    {1109, FIELD_TYPE::U8, 1, 0}, {1110, FIELD_TYPE::U8, 1, 0}, {1111, FIELD_TYPE::U8, 1, 0}, {1112, FIELD_TYPE::I32, 1, 200000},
    {1116, FIELD_TYPE::U8, 1, 1}, {1124, FIELD_TYPE::U8, 1, 1}, {1125, FIELD_TYPE::U8, 1, 1}, {1126, FIELD_TYPE::U8, 1, 0}, {1127, FIELD_TYPE::U8, 1, 0},
    {1128, FIELD_TYPE::U8, 1, 0}, {1129, FIELD_TYPE::U8, 1, 0}, {1130, FIELD_TYPE::U8, 1, 0}, {1132, FIELD_TYPE::I32, 1, 5000},
    {1136, FIELD_TYPE::U8, 1, 1}, {1140, FIELD_TYPE::I32, 1, 5000}, {1144, FIELD_TYPE::I32, 1, 2000}, {1148, FIELD_TYPE::I32, 1, 2000},
    {1152, FIELD_TYPE::U8, 1, 0}, {1156, FIELD_TYPE::I32, 1, 3000}, {1160, FIELD_TYPE::I32, 1, 2000}, {1164, FIELD_TYPE::F64, 1, 0.35},
    {1172, FIELD_TYPE::U8, 1, 1}, {1173, FIELD_TYPE::U8, 1, 0}, {1176, FIELD_TYPE::F64, 1, 50.0}, {1184, FIELD_TYPE::U32, 1, 0},
    {1188, FIELD_TYPE::U32, 1, 1}, {1192, FIELD_TYPE::I32, 1, 62000}, {1196, FIELD_TYPE::I32, 1, 300000}, {1200, FIELD_TYPE::U32, 1, 2},
    {1208, FIELD_TYPE::U8, 1, 0}, {1212, FIELD_TYPE::U32, 1, 1}, {1216, FIELD_TYPE::I32, 1, 5000}, {1220, FIELD_TYPE::U32, 1, 3},
    {1224, FIELD_TYPE::U8, 1, 0}, {1228, FIELD_TYPE::I32, 1, 0}, {1232, FIELD_TYPE::U32, 1, 0}, {1236, FIELD_TYPE::U32, 1, 400},
    {1240, FIELD_TYPE::I32, 1, 0}, {1244, FIELD_TYPE::U8, 1, 0}, {1248, FIELD_TYPE::I32, 1, 8000}, {1252, FIELD_TYPE::I32, 1, 12000},
    {1256, FIELD_TYPE::I32, 1, -1}, {1260, FIELD_TYPE::I32, 1, -1}, {1264, FIELD_TYPE::F64, 1, 0.5}, {1272, FIELD_TYPE::I32, 1, 1},
    {1280, FIELD_TYPE::U8, 1, 0}, {1281, FIELD_TYPE::U8, 1, 0}, {1284, FIELD_TYPE::F64, 1, 5.0}, {1292, FIELD_TYPE::U32, 1, 1},
    {1300, FIELD_TYPE::U8, 1, 1}, {1304, FIELD_TYPE::F64, 1, 8.0}, {1312, FIELD_TYPE::U32, 1, 1}, {1320, FIELD_TYPE::U8, 1, 1},
    {1324, FIELD_TYPE::F64, 1, 0.01}, {1332, FIELD_TYPE::U32, 1, 0}, {1340, FIELD_TYPE::F64, 1, 0.5}, {1348, FIELD_TYPE::U32, 1, 1},
    {1356, FIELD_TYPE::U8, 1, 0}, {1360, FIELD_TYPE::U32, 1, 0}, {1364, FIELD_TYPE::U8, 1, 0}, {1368, FIELD_TYPE::F64, 1, 0.02},
    {1376, FIELD_TYPE::U32, 1, 0}, {1384, FIELD_TYPE::F64, 1, 0.005}, {1392, FIELD_TYPE::U32, 1, 0}, {1400, FIELD_TYPE::F64, 1, 0.02},
    {1408, FIELD_TYPE::U32, 1, 0}, {1416, FIELD_TYPE::F64, 1, 8.0}, {1424, FIELD_TYPE::U32, 1, 1}, {1432, FIELD_TYPE::F64, 1, 4.0},
    {1440, FIELD_TYPE::I32, 1, 1}, {1448, FIELD_TYPE::F64, 1, 2.0}, {1456, FIELD_TYPE::I32, 1, 1}, {1464, FIELD_TYPE::F64, 1, 0.05},
    {1472, FIELD_TYPE::U8, 1, 1},
};
// clang-format on

// The built-in display colours (0x00BBGGRR) and the layer colour cycle (layer L takes cycle[L % 8]).
constexpr uint32_t builtin_colours[17] = {0x000000, 0x8F0000, 0x007F00, 0x7F7F00, 0x00007F, 0x7F007F,
                                          0x007F7F, 0x4F4F4F, 0xC0C0C0, 0xFF0000, 0x00FF00, 0xFFFF00,
                                          0x0000FF, 0xFF00FF, 0x00FFFF, 0x8080FF, 0x303030};
// The entries are stored as one byte for each layer: layer 1 and layer 9 both take cycle[1] = 10,
// and layer 8 takes cycle[0] = 14.
constexpr uint8_t layer_cycle[8] = {14, 10, 12, 9, 2, 4, 1, 8};
// Defaults for the sixteen words from offset 468; the last five stay 0.
constexpr uint32_t drc_colours[16] = {0xFF00FF, 0x0000FF, 0x4080FF, 0x80FF00, 0xFF0080, 0x7DC120, 0xFF0000, 0xFF8000,
                                      0x8000FF, 0x00FFFF, 0xFF80FF, 0,        0,        0,        0,        0};

// A single field after a row has been expanded. The slot counts words and reals separately, so an
// integer and a real may have the same slot number without sharing storage.
struct FIELD {
  uint16_t offset;
  FIELD_TYPE type;
  uint32_t slot;  // index into the words or the reals
  double value;
};

// The expanded table, with two ways in: the list for walking a byte range, and field_at for
// finding the field at a known offset without a search.
struct LAYOUT {
  std::vector<FIELD> fields;               // ascending offsets
  // Indexes fit in 16 bits, since no more fields can start than the block has bytes.
  int16_t field_at[SETTINGS_BLOCK_BYTES];  // the field starting at an offset, -1 elsewhere
  uint32_t word_count = 0;
  uint32_t real_count = 0;

  LAYOUT() {
    // Filling with 0xFF bytes makes each 16-bit entry -1, the mark for an offset where no field
    // starts.
    std::memset(field_at, 0xFF, sizeof field_at);
    // Gives each array element a field of its own. The row at 288 with four I32 values becomes the
    // fields 288, 292, 296 and 300, each of which can be addressed by its offset.
    for (const ROW& r : rows) {
      for (uint16_t i = 0; i < r.count; ++i) {
        FIELD f{static_cast<uint16_t>(r.offset + i * width_of(r.type)), r.type, 0, r.value};
        f.slot = r.type == FIELD_TYPE::F64 ? real_count++ : word_count++;
        field_at[f.offset] = static_cast<int16_t>(fields.size());
        fields.push_back(f);
      }
    }
    // Replaces the default of a field that already exists. It does not test for -1, so it may be
    // used only after the loop above and only with offsets where a field starts.
    auto set = [this](uint16_t offset, double v) { fields[static_cast<size_t>(field_at[offset])].value = v; };
    // A row has one default for all its elements, so arrays whose elements differ are filled here.
    // The doubles hold these 32-bit values exactly.
    for (int i = 0; i < 4; ++i) {
      static constexpr double frame[4] = {0, 0, 26000000, 20000000};
      static constexpr double default_frame[4] = {0, 0, 20000000, 16000000};
      set(static_cast<uint16_t>(288 + 4 * i), frame[i]);
      set(static_cast<uint16_t>(SB_DEFAULT_FRAME + 4 * i), default_frame[i]);
    }
    // Both colour arrays have sixteen words at a distance of 4 bytes. The seventeenth built-in
    // colour has a separate field, which is set after the loop.
    for (int i = 0; i < 16; ++i) {
      set(static_cast<uint16_t>(SB_SAVED_COLOURS + 4 * i), builtin_colours[i]);
      set(static_cast<uint16_t>(468 + 4 * i), drc_colours[i]);
    }
    set(SB_SAVED_COLOUR_16, builtin_colours[16]);
    // Starts at 1, so the byte for index 0 keeps the 0 of its row.
    for (int l = 1; l < 256; ++l) set(static_cast<uint16_t>(SB_LAYER_COLOUR_INDEX + l), layer_cycle[l % 8]);
  }
};

// The table is built on the first call, not at a fixed point of start-up. That lets a
// SETTINGS_BLOCK constructed during static initialisation use it whatever the order of the source
// files; it needs only the constexpr arrays above.
const LAYOUT& layout() {
  static const LAYOUT table;
  return table;
}

// Finds the field that starts exactly at the offset and checks that the caller wants the kind it
// holds. Offset 48 holds an F64, so asking for it as an integer is an error, and so is offset 50,
// which lies inside that field. The range test comes first, because field_at may be indexed only
// below SETTINGS_BLOCK_BYTES.
const FIELD& field_of(uint16_t offset, bool real) {
  const LAYOUT& t = layout();
  int16_t i = offset < SETTINGS_BLOCK_BYTES ? t.field_at[offset] : -1;
  if (i < 0 || (t.fields[static_cast<size_t>(i)].type == FIELD_TYPE::F64) != real)
    throw_system_error("settings block: no %s field at offset %u", real ? "real" : "integer", offset);
  return t.fields[static_cast<size_t>(i)];
}

// An integer field in its width in the file; bytes and 16-bit fields are unsigned except I8.
void put_word_field(uint8_t* p, FIELD_TYPE type, int32_t value) {
  // Narrow fields keep only the low bits: 300 put in a U8 field is written as 44. The default
  // branch serves U32 and I32, which have the same bytes; callers handle F64 themselves.
  switch (type) {
    case FIELD_TYPE::U8:
    case FIELD_TYPE::I8: *p = static_cast<uint8_t>(value); break;
    case FIELD_TYPE::U16: le::put_u16(p, static_cast<uint16_t>(value)); break;
    default: le::put_i32(p, value); break;
  }
}

// The reverse of put_word_field. Signedness matters for the narrow types: the byte 0xFF becomes
// 255 in a U8 field and -1 in an I8 field. A U32 comes back as its bit pattern and may look
// negative.
int32_t get_word_field(const uint8_t* p, FIELD_TYPE type) {
  switch (type) {
    case FIELD_TYPE::U8: return *p;
    case FIELD_TYPE::I8: return static_cast<int8_t>(*p);
    case FIELD_TYPE::U16: return le::get_u16(p);
    default: return le::get_i32(p);
  }
}

// Compares with a freshly constructed block, so a field added to the table is covered without a
// change here.
bool block_is_default() { return settings_block == SETTINGS_BLOCK(); }
void reset_block() { settings_block.reset_defaults(); }
// The constant exists for the effect of its initialiser, which registers the two functions above
// at start-up. It is defined after settings_block, so the block is already built when they are
// handed over.
const bool block_registered = register_process_state("settings block", block_is_default, reset_block);

}  // namespace

// Sizes the two vectors as well as filling them; until this has run, no slot exists.
SETTINGS_BLOCK::SETTINGS_BLOCK() { reset_defaults(); }

// Sizes the vectors from the counts in the layout, then copies each field's default into its slot.
// The magic words, version and size are ordinary rows, so they are restored the same way.
void SETTINGS_BLOCK::reset_defaults() {
  const LAYOUT& t = layout();
  words_.assign(t.word_count, 0);
  reals_.assign(t.real_count, 0.0);
  for (const FIELD& f : t.fields) {
    // Integers pass through int64_t because a U32 default such as SETTINGS_MAGIC_1 is above the
    // int32_t maximum, and converting such a double straight to int32_t is undefined. The second
    // cast then keeps the low 32 bits.
    if (f.type == FIELD_TYPE::F64) reals_[f.slot] = f.value;
    else words_[f.slot] = static_cast<int32_t>(static_cast<int64_t>(f.value));
  }
}

// Array elements are reached by adding to the first offset: word(SB_LAYER_COLOUR_INDEX + 5) is the
// entry of layer 5, by default cycle[5] = 4. An offset without an integer field ends in field_of's
// error, so no value is made up. A new value is not checked against the field's width until it is
// written out.
int32_t& SETTINGS_BLOCK::word(uint16_t offset) { return words_[field_of(offset, false).slot]; }
int32_t SETTINGS_BLOCK::word(uint16_t offset) const { return words_[field_of(offset, false).slot]; }
// The same lookup for F64 fields; an integer field is refused here, as a real one is by word.
double& SETTINGS_BLOCK::real(uint16_t offset) { return reals_[field_of(offset, true).slot]; }
double SETTINGS_BLOCK::real(uint16_t offset) const { return reals_[field_of(offset, true).slot]; }

// Clears the whole range first, so gaps and fields that are cut by an edge come out as zeros. The
// caller's buffer must hold n bytes.
void SETTINGS_BLOCK::write_bytes(uint16_t offset, uint8_t* out, size_t n) const {
  std::memset(out, 0, n);
  const size_t end = offset + n;
  for (const FIELD& f : layout().fields) {
    const int w = width_of(f.type);
    // A field counts only when all its bytes are in the range. With offset 36 and n = 16 the range
    // ends at 52, so the F64 at 48, which ends at 56, is left out.
    if (f.offset < offset || f.offset + static_cast<size_t>(w) > end) continue;
    // Positions in the buffer are relative to the start of the range: for a slice from 36, the
    // field at 48 lands at byte 12.
    uint8_t* at = out + (f.offset - offset);
    if (f.type == FIELD_TYPE::F64) le::put_f64(at, reals_[f.slot]);
    else put_word_field(at, f.type, words_[f.slot]);
  }
}

// Changes only the fields that lie wholly in the range; the others keep their present values, and
// bytes in gaps are ignored. Values are taken as they come, with no check of their meaning.
void SETTINGS_BLOCK::read_bytes(uint16_t offset, const uint8_t* in, size_t n) {
  const size_t end = offset + n;
  for (const FIELD& f : layout().fields) {
    const int w = width_of(f.type);
    if (f.offset < offset || f.offset + static_cast<size_t>(w) > end) continue;
    const uint8_t* at = in + (f.offset - offset);
    if (f.type == FIELD_TYPE::F64) reals_[f.slot] = le::get_f64(at);
    else words_[f.slot] = get_word_field(at, f.type);
  }
}

// The header needs no separate step, because its words are fields like the others. The last field
// is the byte at 1472, so bytes 1473 to 1475 are always zero.
std::vector<uint8_t> SETTINGS_BLOCK::to_bytes() const {
  std::vector<uint8_t> out(SETTINGS_BLOCK_BYTES);
  write_bytes(0, out.data(), out.size());
  return out;
}

// Returns false before anything is changed when the header does not match. Otherwise it reads over
// the present values without a reset, so a caller that wants defaults for the missing part must
// start from a default block.
bool SETTINGS_BLOCK::load_file_bytes(const uint8_t* data, size_t size) {
  // Must come before the header words are read, which reach up to byte 19.
  if (size < SETTINGS_HEADER_BYTES) return false;
  if (le::get_u32(data) != SETTINGS_MAGIC_1 || le::get_u32(data + 4) != SETTINGS_MAGIC_2 ||
      le::get_u32(data + 12) != SETTINGS_VERSION)
    return false;
  // The size the file claims is limited by both the block and the bytes at hand. If it claims 1476
  // but has 1000 bytes, 980 are read after the header: the layer bytes 844 to 999 (indexes 0 to
  // 155) are taken and the later ones keep their values.
  uint64_t stored = le::get_u32(data + 16);
  if (stored > SETTINGS_BLOCK_BYTES) stored = SETTINGS_BLOCK_BYTES;
  if (stored > size) stored = size;  // a short file leaves the rest at the defaults
  // Skipping the header keeps the block's own size word, even when the file states a smaller one.
  // The test also stops the unsigned subtraction from wrapping when the file claims 20 bytes or
  // fewer.
  if (stored > SETTINGS_HEADER_BYTES)
    read_bytes(SETTINGS_HEADER_BYTES, data + SETTINGS_HEADER_BYTES, stored - SETTINGS_HEADER_BYTES);
  return true;
}

// The size test on the reals must come before the memcmp, which reads as many bytes from both
// sides. Comparing bits also means that 0.0 and -0.0 count as different.
bool SETTINGS_BLOCK::operator==(const SETTINGS_BLOCK& o) const {
  if (words_ != o.words_ || reals_.size() != o.reals_.size()) return false;
  // Bit patterns, so that a NaN read from a file compares equal to itself.
  return std::memcmp(reals_.data(), o.reals_.data(), reals_.size() * sizeof(double)) == 0;
}
