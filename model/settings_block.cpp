#include "model/settings_block.h"

#include <cstring>

#include "model/units.h"
#include "utility/exceptions.h"
#include "utility/le_codec.h"
#include "utility/process_state.h"

SETTINGS_BLOCK settings_block;

namespace {

enum class FT : uint8_t { U8, I8, U16, U32, I32, F64 };

constexpr int width_of(FT t) {
  switch (t) {
    case FT::U8:
    case FT::I8: return 1;
    case FT::U16: return 2;
    case FT::U32:
    case FT::I32: return 4;
    case FT::F64: return 8;
  }
  return 0;
}

struct ROW {
  uint16_t offset;
  FT type;
  uint16_t count;
  double value;  // the default of every element; the colour rows are filled afterwards
};

// clang-format off
constexpr ROW rows[] = {
    {0, FT::U32, 1, SETTINGS_MAGIC_1}, {4, FT::U32, 1, SETTINGS_MAGIC_2}, {8, FT::U32, 1, 0},
    {12, FT::U32, 1, SETTINGS_VERSION}, {16, FT::U32, 1, SETTINGS_BLOCK_BYTES},
    {28, FT::U32, 1, 0}, {32, FT::I32, 1, 250000}, {36, FT::U32, 1, 100}, {40, FT::I32, 1, 100000},
    {44, FT::I32, 1, 0}, {48, FT::F64, 1, 11.25}, {56, FT::U8, 1, 0}, {57, FT::U8, 1, 9}, {60, FT::U32, 1, 201},
    {64, FT::I32, 1, 0}, {68, FT::U8, 1, 64}, {69, FT::U8, 1, 0}, {72, FT::I32, 1, 10000}, {76, FT::I32, 1, 10000},
    {80, FT::U8, 1, 2}, {84, FT::I32, 1, 500}, {88, FT::I32, 1, 0}, {92, FT::I32, 1, 0}, {96, FT::I32, 1, 3000},
    {100, FT::U8, 1, 0x42}, {101, FT::U8, 1, 0}, {102, FT::I8, 1, 0}, {103, FT::U8, 1, 0}, {104, FT::U8, 1, 0x04},
    {108, FT::I32, 1, 200000}, {112, FT::U8, 1, 0}, {113, FT::U8, 1, 0x42}, {114, FT::U8, 1, 0x51},
    {115, FT::U8, 1, 0}, {116, FT::U8, 1, 0}, {117, FT::U8, 1, 0}, {118, FT::U8, 1, 0x02}, {119, FT::U8, 1, 2},
    {120, FT::U8, 1, 4}, {124, FT::I32, 1, 501}, {128, FT::U8, 1, 0x1A}, {129, FT::U8, 1, 0},
    {132, FT::I32, 1, 5000}, {136, FT::I32, 1, 5000}, {140, FT::I32, 1, 5000}, {144, FT::I32, 1, 5000},
    {148, FT::I32, 1, 2500}, {152, FT::I32, 1, 4000}, {156, FT::I32, 1, 8000}, {160, FT::I32, 1, 8000},
    {164, FT::I32, 1, 4000}, {168, FT::I32, 1, 2000}, {172, FT::U32, 1, 600}, {176, FT::U32, 1, 1000},
    {180, FT::U16, 1, 0x8008}, {184, FT::I32, 1, 8000}, {188, FT::U8, 1, 1}, {192, FT::I32, 1, 101},
    {196, FT::U8, 1, 0x1A}, {200, FT::U32, 1, 300}, {204, FT::I32, 1, 0}, {208, FT::I32, 1, 0}, {212, FT::I32, 1, 0},
    {216, FT::I32, 1, 1000}, {220, FT::F64, 1, 0}, {228, FT::F64, 1, 90}, {236, FT::U16, 1, 0x0011},
    {238, FT::U8, 1, 1}, {239, FT::U8, 1, 2}, {240, FT::I32, 1, 0}, {244, FT::U8, 1, 0}, {245, FT::U8, 1, 0},
    {248, FT::F64, 1, 0.5}, {256, FT::F64, 1, 0.1}, {264, FT::F64, 1, 1.0}, {272, FT::F64, 1, 1.5},
    {280, FT::U32, 1, 100}, {284, FT::U8, 1, 52}, {285, FT::U8, 1, 1}, {288, FT::I32, 4, 0},
    {304, FT::U32, 16, 0}, {368, FT::U8, 1, 0x01}, {372, FT::F64, 1, 2.0}, {380, FT::F64, 1, 1.0},
    {388, FT::U32, 1, 512000}, {392, FT::U8, 1, 0}, {393, FT::U8, 1, 0}, {394, FT::U8, 1, 0x0B},
    {395, FT::U8, 1, 2}, {396, FT::U8, 1, 3}, {397, FT::U8, 1, 0}, {398, FT::U8, 1, 0}, {400, FT::F64, 1, 0.0},
    {408, FT::F64, 1, 0.0}, {416, FT::U8, 1, 0}, {417, FT::U8, 1, 0}, {418, FT::U8, 1, 0}, {419, FT::U8, 1, 0x01},
    {420, FT::F64, 1, 1.0}, {428, FT::I8, 1, 0}, {429, FT::U8, 1, 0x14}, {432, FT::U8, 1, 0},
    {433, FT::U8, 1, 0x61}, {434, FT::U8, 1, 0x02}, {435, FT::U8, 1, 2}, {436, FT::U8, 1, 4},
    {440, FT::I32, 1, 501}, {444, FT::I32, 4, 0}, {460, FT::I8, 1, 1}, {461, FT::U8, 1, 0x0B},
    {462, FT::U8, 1, 2}, {463, FT::U8, 1, 5}, {464, FT::U8, 1, 0}, {465, FT::U8, 1, 0}, {468, FT::U32, 16, 0},
    {532, FT::I32, 1, 15000}, {536, FT::I32, 1, 400000}, {540, FT::I32, 1, 1000}, {544, FT::I32, 1, 0},
    {548, FT::I32, 1, 1000}, {552, FT::U8, 1, 0}, {553, FT::U8, 1, 0}, {554, FT::U8, 1, 0x02},
    {555, FT::U8, 1, 0}, {556, FT::U8, 1, 0}, {557, FT::U8, 1, 0x04}, {558, FT::U8, 1, 3}, {559, FT::U8, 1, 0},
    {568, FT::F64, 1, 20.0}, {576, FT::I32, 1, 0}, {580, FT::I32, 1, 0}, {584, FT::U8, 1, 0}, {588, FT::I32, 1, 0},
    {592, FT::U32, 1, 0}, {596, FT::U32, 1, 0}, {600, FT::U32, 1, 0}, {604, FT::U8, 1, 0}, {608, FT::U32, 1, 0},
    {612, FT::U8, 1, 0}, {614, FT::U16, 1, 0}, {616, FT::U16, 1, 0}, {620, FT::I32, 1, 10000},
    {624, FT::U32, 1, 2}, {628, FT::U32, 1, 2}, {632, FT::U8, 1, 12}, {636, FT::I32, 5, -10000},
    {656, FT::F64, 5, -5.0}, {696, FT::U32, 1, 100000}, {700, FT::U32, 1, 400000}, {704, FT::U32, 1, 100000},
    {708, FT::U32, 1, 400000}, {712, FT::U32, 1, 50000}, {716, FT::F64, 1, 30.0}, {724, FT::F64, 1, 50.0},
    {732, FT::F64, 1, 20.0}, {740, FT::F64, 1, 60.0}, {748, FT::F64, 1, 17.0}, {756, FT::U8, 1, 0},
    {757, FT::U8, 1, 0}, {758, FT::U8, 1, 2}, {759, FT::U8, 1, 2}, {760, FT::U8, 1, 4}, {764, FT::U32, 1, 501},
    {768, FT::I32, 1, 3000}, {772, FT::I32, 1, 100000}, {776, FT::U8, 1, 4}, {780, FT::I32, 1, 100},
    {784, FT::U32, 1, 50}, {788, FT::U8, 1, 0}, {792, FT::F64, 1, 110.0}, {800, FT::I32, 1, 10000},
    {804, FT::I32, 1, 2000}, {808, FT::U32, 1, 1}, {812, FT::U8, 1, 1}, {813, FT::U8, 1, 12},
    {816, FT::U8, 1, 0}, {817, FT::U8, 1, 0}, {818, FT::U8, 1, 0}, {819, FT::U8, 1, 16}, {820, FT::U8, 1, 2},
    {821, FT::U8, 1, 0}, {822, FT::U8, 1, 2}, {823, FT::U8, 1, 0}, {824, FT::U8, 1, 0}, {826, FT::U16, 1, 0},
    {828, FT::U16, 1, 0}, {832, FT::U32, 1, 0}, {836, FT::U32, 1, 0}, {840, FT::I32, 1, 400000},
    {844, FT::U8, 256, 0}, {1100, FT::U32, 1, 3000}, {1104, FT::U32, 1, 500}, {1108, FT::U8, 1, 0},
    {1109, FT::U8, 1, 0}, {1110, FT::U8, 1, 0}, {1111, FT::U8, 1, 0}, {1112, FT::I32, 1, 200000},
    {1116, FT::U8, 1, 1}, {1124, FT::U8, 1, 1}, {1125, FT::U8, 1, 1}, {1126, FT::U8, 1, 0}, {1127, FT::U8, 1, 0},
    {1128, FT::U8, 1, 0}, {1129, FT::U8, 1, 0}, {1130, FT::U8, 1, 0}, {1132, FT::I32, 1, 5000},
    {1136, FT::U8, 1, 1}, {1140, FT::I32, 1, 5000}, {1144, FT::I32, 1, 2000}, {1148, FT::I32, 1, 2000},
    {1152, FT::U8, 1, 0}, {1156, FT::I32, 1, 3000}, {1160, FT::I32, 1, 2000}, {1164, FT::F64, 1, 0.35},
    {1172, FT::U8, 1, 1}, {1173, FT::U8, 1, 0}, {1176, FT::F64, 1, 50.0}, {1184, FT::U32, 1, 0},
    {1188, FT::U32, 1, 1}, {1192, FT::I32, 1, 62000}, {1196, FT::I32, 1, 300000}, {1200, FT::U32, 1, 2},
    {1208, FT::U8, 1, 0}, {1212, FT::U32, 1, 1}, {1216, FT::I32, 1, 5000}, {1220, FT::U32, 1, 3},
    {1224, FT::U8, 1, 0}, {1228, FT::I32, 1, 0}, {1232, FT::U32, 1, 0}, {1236, FT::U32, 1, 400},
    {1240, FT::I32, 1, 0}, {1244, FT::U8, 1, 0}, {1248, FT::I32, 1, 8000}, {1252, FT::I32, 1, 12000},
    {1256, FT::I32, 1, -1}, {1260, FT::I32, 1, -1}, {1264, FT::F64, 1, 0.5}, {1272, FT::I32, 1, 1},
    {1280, FT::U8, 1, 0}, {1281, FT::U8, 1, 0}, {1284, FT::F64, 1, 5.0}, {1292, FT::U32, 1, 1},
    {1300, FT::U8, 1, 1}, {1304, FT::F64, 1, 8.0}, {1312, FT::U32, 1, 1}, {1320, FT::U8, 1, 1},
    {1324, FT::F64, 1, 0.01}, {1332, FT::U32, 1, 0}, {1340, FT::F64, 1, 0.5}, {1348, FT::U32, 1, 1},
    {1356, FT::U8, 1, 0}, {1360, FT::U32, 1, 0}, {1364, FT::U8, 1, 0}, {1368, FT::F64, 1, 0.02},
    {1376, FT::U32, 1, 0}, {1384, FT::F64, 1, 0.005}, {1392, FT::U32, 1, 0}, {1400, FT::F64, 1, 0.02},
    {1408, FT::U32, 1, 0}, {1416, FT::F64, 1, 8.0}, {1424, FT::U32, 1, 1}, {1432, FT::F64, 1, 4.0},
    {1440, FT::I32, 1, 1}, {1448, FT::F64, 1, 2.0}, {1456, FT::I32, 1, 1}, {1464, FT::F64, 1, 0.05},
    {1472, FT::U8, 1, 1},
};
// clang-format on

// The built-in display colours (0x00BBGGRR) and the layer colour cycle (layer L takes cycle[L % 8]).
constexpr uint32_t builtin_colours[17] = {0x000000, 0x8F0000, 0x007F00, 0x7F7F00, 0x00007F, 0x7F007F,
                                          0x007F7F, 0x4F4F4F, 0xC0C0C0, 0xFF0000, 0x00FF00, 0xFFFF00,
                                          0x0000FF, 0xFF00FF, 0x00FFFF, 0x8080FF, 0x303030};
constexpr uint8_t layer_cycle[8] = {14, 10, 12, 9, 2, 4, 1, 8};
constexpr uint32_t drc_colours[16] = {0xFF00FF, 0x0000FF, 0x4080FF, 0x80FF00, 0xFF0080, 0x7DC120, 0xFF0000, 0xFF8000,
                                      0x8000FF, 0x00FFFF, 0xFF80FF, 0,        0,        0,        0,        0};

struct FIELD {
  uint16_t offset;
  FT type;
  uint32_t slot;  // index into the words or the reals
  double value;
};

struct LAYOUT {
  std::vector<FIELD> fields;               // ascending offsets
  int16_t field_at[SETTINGS_BLOCK_BYTES];  // the field starting at an offset, -1 elsewhere
  uint32_t word_count = 0;
  uint32_t real_count = 0;

  LAYOUT() {
    std::memset(field_at, 0xFF, sizeof field_at);
    for (const ROW& r : rows) {
      for (uint16_t i = 0; i < r.count; ++i) {
        FIELD f{static_cast<uint16_t>(r.offset + i * width_of(r.type)), r.type, 0, r.value};
        f.slot = r.type == FT::F64 ? real_count++ : word_count++;
        field_at[f.offset] = static_cast<int16_t>(fields.size());
        fields.push_back(f);
      }
    }
    auto set = [this](uint16_t offset, double v) { fields[static_cast<size_t>(field_at[offset])].value = v; };
    for (int i = 0; i < 4; ++i) {
      static constexpr double frame[4] = {0, 0, 26000000, 20000000};
      static constexpr double default_frame[4] = {0, 0, 20000000, 16000000};
      set(static_cast<uint16_t>(288 + 4 * i), frame[i]);
      set(static_cast<uint16_t>(SB_DEFAULT_FRAME + 4 * i), default_frame[i]);
    }
    for (int i = 0; i < 16; ++i) {
      set(static_cast<uint16_t>(SB_SAVED_COLOURS + 4 * i), builtin_colours[i]);
      set(static_cast<uint16_t>(468 + 4 * i), drc_colours[i]);
    }
    set(SB_SAVED_COLOUR_16, builtin_colours[16]);
    for (int l = 1; l < 256; ++l) set(static_cast<uint16_t>(SB_LAYER_COLOUR_INDEX + l), layer_cycle[l % 8]);
  }
};

const LAYOUT& layout() {
  static const LAYOUT table;
  return table;
}

const FIELD& field_of(uint16_t offset, bool real) {
  const LAYOUT& t = layout();
  int16_t i = offset < SETTINGS_BLOCK_BYTES ? t.field_at[offset] : -1;
  if (i < 0 || (t.fields[static_cast<size_t>(i)].type == FT::F64) != real)
    throw_system_error("settings block: no %s field at offset %u", real ? "real" : "integer", offset);
  return t.fields[static_cast<size_t>(i)];
}

// An integer field in its width in the file; bytes and 16-bit fields are unsigned except I8.
void put_word_field(uint8_t* p, FT type, int32_t value) {
  switch (type) {
    case FT::U8:
    case FT::I8: *p = static_cast<uint8_t>(value); break;
    case FT::U16: le::put_u16(p, static_cast<uint16_t>(value)); break;
    default: le::put_i32(p, value); break;
  }
}

int32_t get_word_field(const uint8_t* p, FT type) {
  switch (type) {
    case FT::U8: return *p;
    case FT::I8: return static_cast<int8_t>(*p);
    case FT::U16: return le::get_u16(p);
    default: return le::get_i32(p);
  }
}

bool block_is_default() { return settings_block == SETTINGS_BLOCK(); }
void reset_block() { settings_block.reset_defaults(); }
const bool block_registered = register_process_state("settings block", block_is_default, reset_block);

}  // namespace

SETTINGS_BLOCK::SETTINGS_BLOCK() { reset_defaults(); }

void SETTINGS_BLOCK::reset_defaults() {
  const LAYOUT& t = layout();
  words_.assign(t.word_count, 0);
  reals_.assign(t.real_count, 0.0);
  for (const FIELD& f : t.fields) {
    if (f.type == FT::F64) reals_[f.slot] = f.value;
    else words_[f.slot] = static_cast<int32_t>(static_cast<int64_t>(f.value));
  }
}

int32_t& SETTINGS_BLOCK::word(uint16_t offset) { return words_[field_of(offset, false).slot]; }
int32_t SETTINGS_BLOCK::word(uint16_t offset) const { return words_[field_of(offset, false).slot]; }
double& SETTINGS_BLOCK::real(uint16_t offset) { return reals_[field_of(offset, true).slot]; }
double SETTINGS_BLOCK::real(uint16_t offset) const { return reals_[field_of(offset, true).slot]; }

void SETTINGS_BLOCK::write_bytes(uint16_t offset, uint8_t* out, size_t n) const {
  std::memset(out, 0, n);
  const size_t end = offset + n;
  for (const FIELD& f : layout().fields) {
    const int w = width_of(f.type);
    if (f.offset < offset || f.offset + static_cast<size_t>(w) > end) continue;
    uint8_t* at = out + (f.offset - offset);
    if (f.type == FT::F64) le::put_f64(at, reals_[f.slot]);
    else put_word_field(at, f.type, words_[f.slot]);
  }
}

void SETTINGS_BLOCK::read_bytes(uint16_t offset, const uint8_t* in, size_t n) {
  const size_t end = offset + n;
  for (const FIELD& f : layout().fields) {
    const int w = width_of(f.type);
    if (f.offset < offset || f.offset + static_cast<size_t>(w) > end) continue;
    const uint8_t* at = in + (f.offset - offset);
    if (f.type == FT::F64) reals_[f.slot] = le::get_f64(at);
    else words_[f.slot] = get_word_field(at, f.type);
  }
}

std::vector<uint8_t> SETTINGS_BLOCK::to_bytes() const {
  std::vector<uint8_t> out(SETTINGS_BLOCK_BYTES);
  write_bytes(0, out.data(), out.size());
  return out;
}

bool SETTINGS_BLOCK::load_file_bytes(const uint8_t* data, size_t size) {
  if (size < SETTINGS_HEADER_BYTES) return false;
  if (le::get_u32(data) != SETTINGS_MAGIC_1 || le::get_u32(data + 4) != SETTINGS_MAGIC_2 ||
      le::get_u32(data + 12) != SETTINGS_VERSION)
    return false;
  uint64_t stored = le::get_u32(data + 16);
  if (stored > SETTINGS_BLOCK_BYTES) stored = SETTINGS_BLOCK_BYTES;
  if (stored > size) stored = size;  // a short file leaves the rest at the defaults
  if (stored > SETTINGS_HEADER_BYTES)
    read_bytes(SETTINGS_HEADER_BYTES, data + SETTINGS_HEADER_BYTES, stored - SETTINGS_HEADER_BYTES);
  return true;
}

bool SETTINGS_BLOCK::operator==(const SETTINGS_BLOCK& o) const {
  if (words_ != o.words_ || reals_.size() != o.reals_.size()) return false;
  // Bit patterns, so that a NaN read from a file compares equal to itself.
  return std::memcmp(reals_.data(), o.reals_.data(), reals_.size() * sizeof(double)) == 0;
}

void register_settings_lengths() {
  for (int i = 0; i < settings_length_member_count; ++i) {
    const SETTINGS_LENGTH_MEMBER& m = settings_length_members[i];
    void* value = m.kind == LENGTH_KIND::SCALED_DOUBLE || m.kind == LENGTH_KIND::DIVIDED_DOUBLE ||
                          m.kind == LENGTH_KIND::FEED_DOUBLE
                      ? static_cast<void*>(&settings_block.real(m.offset))
                      : static_cast<void*>(&settings_block.word(m.offset));
    register_length_setting(m.kind, value, false);
  }
}
