#pragma once
// Little-endian fields of the system's binary files at any offset (records are not aligned). Every
// file and record format goes through these; no struct is ever read or written raw.

#include <cstdint>
#include <cstring>
#include <vector>

namespace le {

inline uint16_t get_u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline int16_t get_i16(const uint8_t* p) { return static_cast<int16_t>(get_u16(p)); }
inline uint32_t get_u32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
inline int32_t get_i32(const uint8_t* p) { return static_cast<int32_t>(get_u32(p)); }
inline uint64_t get_u64(const uint8_t* p) {
  return static_cast<uint64_t>(get_u32(p)) | static_cast<uint64_t>(get_u32(p + 4)) << 32;
}
inline double get_f64(const uint8_t* p) {
  const uint64_t bits = get_u64(p);
  double v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

inline void put_u16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void put_i16(uint8_t* p, int16_t v) { put_u16(p, static_cast<uint16_t>(v)); }
inline void put_u32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void put_i32(uint8_t* p, int32_t v) { put_u32(p, static_cast<uint32_t>(v)); }
inline void put_u64(uint8_t* p, uint64_t v) {
  put_u32(p, static_cast<uint32_t>(v));
  put_u32(p + 4, static_cast<uint32_t>(v >> 32));
}
inline void put_f64(uint8_t* p, double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  put_u64(p, bits);
}

// Appending forms for records built in a growing buffer.
inline void append_u16(std::vector<uint8_t>& b, uint16_t v) {
  b.resize(b.size() + 2);
  put_u16(b.data() + b.size() - 2, v);
}
inline void append_i16(std::vector<uint8_t>& b, int16_t v) { append_u16(b, static_cast<uint16_t>(v)); }
inline void append_u32(std::vector<uint8_t>& b, uint32_t v) {
  b.resize(b.size() + 4);
  put_u32(b.data() + b.size() - 4, v);
}
inline void append_i32(std::vector<uint8_t>& b, int32_t v) { append_u32(b, static_cast<uint32_t>(v)); }
inline void append_f64(std::vector<uint8_t>& b, double v) {
  b.resize(b.size() + 8);
  put_f64(b.data() + b.size() - 8, v);
}

}  // namespace le
