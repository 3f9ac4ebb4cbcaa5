/*
 * Identifies midpoint pads by job layer and centre, and passes these keys between passes as lines
 * of text. write_midpoint_line and MIDPOINT_LIST::read must agree on the form: "3 1200 -450" is
 * layer 3, x 1200, y -450.
 */
#include "netlist_engine/midpoints.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>

#include "model/element_db.h"
#include "netlist_engine/dcode_table.h"
#include "netlist_engine/pads.h"
#include "netlist_engine/run_state.h"

namespace {

// Reads one decimal int from text, skipping blanks before it; false when none is there or it does
// not fit. strtol, not a stream: the file is written in the C locale whatever the host's is.
bool read_int(const char*& text, int32_t& value) {
  while (*text == ' ' || *text == '\t') ++text;
  char* end = nullptr;
  // strtol sets errno on overflow but never clears it, so an old ERANGE would reject a good
  // number.
  errno = 0;
  const long parsed = std::strtol(text, &end, 10);
  if (end == text || errno == ERANGE || parsed < INT32_MIN || parsed > INT32_MAX) return false;
  value = static_cast<int32_t>(parsed);
  text = end;
  return true;
}

bool parse_midpoint_line(const std::string& line, MIDPOINT_KEY& key) {
  const char* text = line.c_str();
  // Each call moves text past its number, so the order of the three calls is the order of the
  // fields.
  if (!read_int(text, key.layer) || !read_int(text, key.x) || !read_int(text, key.y)) return false;
  while (*text == ' ' || *text == '\t' || *text == '\r') ++text;
  return *text == '\0';
}

}  // namespace

int bucket_job_layer(const EL_BUCKET& bucket) {
  // Layer 0 stands for a bucket that doesn't hang under a sublayer with an owner.
  if (!bucket.owner || bucket.owner->marker != HEAD_SUBLAYER) return 0;
  const LAYER_DATA* layer = static_cast<const SUBLAYER*>(bucket.owner)->owner;
  return layer ? layer->layer : 0;
}

MIDPOINT_KEY midpoint_key(const TLK_DCODE_TABLE& dcodes, const EL_BUCKET& bucket, const PAD_REC& flash) {
  const TLK_DCODE& d = dcodes.at(bucket.aperture);
  // The key holds the centre of the shape, not the flash point: x 1000 with an offset of 25 gives
  // 1025.
  return {bucket_job_layer(bucket), flash.x + d.offset_x, flash.y + d.offset_y};
}

MIDPOINT_KEY midpoint_key(const SIMPLE_PAD& pad) {
  return {pad.bucket ? bucket_job_layer(*pad.bucket) : 0, pad.x, pad.y};
}

void write_midpoint_line(std::FILE* file, const MIDPOINT_KEY& key) {
  std::fprintf(file, "%d %d %d\n", key.layer, key.x, key.y);
}

bool MIDPOINT_LIST::read(const std::string& path) {
  keys_.clear();
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) {
    MIDPOINT_KEY key;
    // A blank line fails too, as it holds no number.
    if (!parse_midpoint_line(line, key)) throw_net_error(TLK_DATA_ERROR, "Error parsing temp file");
    keys_.insert(key);
  }
  return true;
}
