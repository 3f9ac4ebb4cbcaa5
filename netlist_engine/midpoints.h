#pragma once
// Midpoints: pads and holes a net only passes through, which a tester need not probe. The endpoints
// pass decides them; in per-layer mode it leaves the midpoints of each outer layer in an endpoints
// file that the per-layer export reads back.
//
// Both sides key a midpoint by the job layer of the element's bucket and the pad centre (flash
// position plus the D code's offsets), so a drill hit and a flash with offsets find their line.

#include <compare>
#include <cstdint>
#include <cstdio>
#include <set>
#include <string>

struct EL_BUCKET;
struct PAD_REC;
struct SIMPLE_PAD;
class TLK_DCODE_TABLE;

struct MIDPOINT_KEY {
  int32_t layer = 0;
  int32_t x = 0, y = 0;
  auto operator<=>(const MIDPOINT_KEY&) const = default;
};

// The job layer of a bucket of a layer's level; 0 for buckets nested in blocks.
int bucket_job_layer(const EL_BUCKET& bucket);
// The key of a flash: its bucket's job layer and its centre (flash position plus offsets).
MIDPOINT_KEY midpoint_key(const TLK_DCODE_TABLE& dcodes, const EL_BUCKET& bucket, const PAD_REC& flash);
// The key of a pad the endpoints pass made (its centre is already offset).
MIDPOINT_KEY midpoint_key(const SIMPLE_PAD& pad);

constexpr const char* ENDPOINTS_UPPER_EXTENSION = "__c_endptu__";
constexpr const char* ENDPOINTS_LOWER_EXTENSION = "__c_endptl__";

// One line "layer x y\n" of an endpoints file.
void write_midpoint_line(std::FILE* file, const MIDPOINT_KEY& key);

// The midpoints of one endpoints file, looked up exactly.
class MIDPOINT_LIST {
 public:
  // Every line must hold three integers, else NET_EXCEPTION 1 "Error parsing temp file". A file
  // that cannot be opened gives false and leaves the list empty.
  bool read(const std::string& path);
  void add(const MIDPOINT_KEY& key) { keys_.insert(key); }
  bool contains(const MIDPOINT_KEY& key) const { return keys_.count(key) != 0; }
  bool empty() const { return keys_.empty(); }

 private:
  std::set<MIDPOINT_KEY> keys_;
};

// The endpoints and midpoints pass (option bit 0x0001): clears end-point flag 0x01 on the
// midpoints; in per-layer mode writes the two endpoints files. Throws NET_EXCEPTION.
void find_midpoints();
