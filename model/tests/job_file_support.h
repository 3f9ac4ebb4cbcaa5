#pragma once
// Helpers of the job file tests: a job built through the model's adders that holds every kind of
// thing a job file carries, a small reader of the file's little-endian fields, and file helpers.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "model/custom_props.h"
#include "model/job_file.h"
#include "model/job_load_save.h"
#include "model/nc_tools.h"
#include "model/nets.h"
#include "model/routing_path.h"
#include "model/settings_block.h"
#include "model/step_repeat.h"
#include "model/tests/model_test_support.h"
#include "model/text_block.h"
#include "utility/layer_set.h"
#include "utility/testing/test_files.h"

inline ARC_WORDS arc_words(int32_t cx, int32_t cy, int32_t sx, int32_t sy, int32_t ex, int32_t ey) {
  lSEG s;
  s.flags = SEG_ARC | SEG_NORMALIZED;
  s.x1 = sx, s.y1 = sy, s.x2 = ex, s.y2 = ey, s.cx = cx, s.cy = cy;
  s.normalize_arc(false);
  ARC_WORDS w;
  set_arc_words(w, s);
  return w;
}

inline void set_props(EL_REC* rec, uint8_t type, const char* name, const char* value) {
  CUST_PROP p;
  EXPECT_TRUE(p.set_from_text(name, value));
  CUST_PROP* node = new CUST_PROP(p.name, p.value);
  CUST_PROP** list = element_properties_field(type, rec);
  node->next = *list;
  *list = node;
}

// A job with layers, apertures of several shapes, tools, every element type, levels, both tables,
// a step-and-repeat block, a text group, nets and custom properties.
inline void build_rich_job() {
  layer_attrs[1].set_name("Top copper");
  layer_attrs[2].cfg.type = 2;
  layer_attrs[3].colour = 7;
  layer_attrs[0].name = "job title";
  const uint32_t d10 = round_aperture(10, 1000);
  APERTURE_SHAPE rect(SHAPE_RECT, 3000);
  rect.second_size = 1500;
  set_dcode_shape(11, rect);
  THERMAL_PARAMS tp;
  tp.defaults(50000, 30000);
  APERTURE_SHAPE thermal;
  ASSERT_TRUE(set_thermal_aperture(tp, thermal));
  set_dcode_shape(12, thermal);
  const uint32_t d11 = dcode_index(11);
  const int32_t gnd = parse_net("GND");

  add_pad(0, 1, 1, d10, 100, 200);
  static_cast<PAD_REC*>(current_element.record)->net = net_word_of(gnd);
  set_props(static_cast<EL_REC*>(current_element.record), EL_PAD, "Comp", "U7");
  set_props(static_cast<EL_REC*>(current_element.record), EL_PAD, "Pin", "3");
  add_pad(0, 1, 1, d10, -5000, 7000);
  static_cast<PAD_REC*>(current_element.record)->net = net_word_of(12, NET_FLAG_SHORT);
  add_trace(0, 1, 1, d11, 0, 0, 10000, 0);
  set_props(static_cast<EL_REC*>(current_element.record), EL_TRACE, "Critical", "true");
  add_pad(0, 1, 2, d10, 300, 300);  // a clear level
  add_pad(0, 1, 3, d11, 400, 400);
  find_or_create_bucket({0, 1, 1}, EL_ARC, d10);
  add_arc_record(arc_words(5000, 5000, 1000, 0, 0, 1000));
  find_or_create_bucket({0, 1, 1}, EL_ARC, d10);
  add_arc_record(arc_words(-20000, 0, 3000, 0, 3000, 0));  // a full circle
  add_pad(1, 1, 1, dcode_index(12), 9000, 9000);           // selected

  lPOLYGROUP* g = box_group(0, 0, 100000, 80000);
  g->add_hole(make_poly({{10000, 10000}, {10000, 20000}, {20000, 20000}, {20000, 10000}}));
  g->net = net_word_of(parse_net("VCC"));
  find_or_create_bucket({0, 2, 1}, EL_POLYGON, NO_APERTURE);
  add_polygon_record(g);
  set_props(static_cast<EL_REC*>(current_element.record), EL_POLYGON, "Area", "12.5");

  nc_tool_table.set({5, 62500, TOOL_ROUT});
  auto* path = new pkPOLY_D(make_poly({{0, 0}, {50000, 0}, {50000, 50000}}, true), 5);
  path->flags = 1;
  path->extra = 77;
  find_or_create_bucket({0, 3, 1}, EL_PATH, 5);
  add_path_record(path);

  SR_PARAMS sr;
  sr.nx = 2, sr.ny = 3, sr.step_x = 100000, sr.step_y = 200000, sr.id = next_sr_block_id();
  insert_sr_stack.push(sr);
  add_pad(0, 4, 1, d10, 1000, 1000);
  add_trace(0, 4, 1, d10, 0, 0, 500, 500);
  insert_sr_stack.clear();

  EL_BUCKET* gb = find_or_create_bucket({0, 5, 1}, EL_GROUP, NO_APERTURE);
  auto* t = new TEXT_BLOCK;
  t->owner = gb;
  gb->block = t;
  t->spec.text = "HELLO";
  t->spec.font = "Unknown font";
  t->spec.height = 100000;
  t->spec.angle = 30.0;
  t->spec.origin_x = 1000, t->spec.origin_y = 2000;
  BUCKET_HEAD* saved = override_sublayer;
  override_sublayer = t;
  add_trace(0, 5, 1, d10, 0, 0, 0, 100000);
  add_trace(0, 5, 1, d10, 0, 0, 60000, 0);
  override_sublayer = saved;
  current_element = {};
}

// The little-endian fields of a file, read in order.
struct FILE_READER {
  std::string bytes;
  size_t at = 0;

  explicit FILE_READER(std::string b) : bytes(std::move(b)) {}
  uint8_t u8() { return static_cast<uint8_t>(bytes.at(at++)); }
  uint32_t u16() {
    uint32_t v = u8();
    return v | u8() << 8;
  }
  uint32_t u32() {
    uint32_t v = u16();
    return v | u16() << 16;
  }
  int32_t i32() { return static_cast<int32_t>(u32()); }
  double f64() {
    uint64_t lo = u32(), hi = u32();
    uint64_t bits = lo | hi << 32;
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
  }
  std::string text(size_t n) {
    std::string s = bytes.substr(at, n);
    at += n;
    return s;
  }
  std::string string() {
    uint32_t n = u32();
    std::string s = text(n);
    return s.substr(0, s.find('\0'));
  }
  bool done() const { return at == bytes.size(); }
};

inline std::string header_text(int version) {
  std::string s = "Morvast Technology K4170 JOB V" + std::to_string(version) + "\r\n";
  s.push_back('\0');
  return s;
}

inline void append_le32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>(v >> (8 * i)));
}

class JobFileTest : public JobTest {
 protected:
  // Loads read settings into the settings block; the next test starts from its defaults.
  void TearDown() override {
    JobTest::TearDown();
    settings_block.reset_defaults();
  }
  TEST_FOLDER folder;
  std::string path(const char* name) const { return folder / name; }
  std::string save_all(const char* name, int version = 12, uint8_t options = SAVE_NETS | SAVE_KEEP_BLOCKS) {
    std::string p = path(name);
    EXPECT_TRUE(save_job_file(p, version, options, LAYER_SET(true), 1));
    return read_test_file(p);
  }
  bool load(const std::string& p) {
    clear_database(true, false);
    return load_job_file(p, false);
  }
};
