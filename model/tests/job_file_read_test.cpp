// Reading job files that are broken, old or foreign; importing into a job; writing that must leave
// the old file alone when it fails; the reduced saves.

#include "model/tests/job_file_support.h"

#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "model/dump.h"
#include "model/job_elements.h"
#include "model/nc_tools.h"
#include "model/routing_path.h"
#include "model/units.h"
#include "platform/headless/headless_cancel.h"
#include "platform/headless/headless_ui.h"
#include "utility/exceptions.h"
#include "utility/messages.h"
#include "utility/numbered_messages.h"

namespace {

// The element lines of a listing.
std::vector<std::string> element_lines(const std::string& dump) {
  std::vector<std::string> out;
  std::istringstream in(dump);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("EL ", 0) == 0) out.push_back(line);
  return out;
}

// A job file put together field by field.
struct JOB_BYTES {
  std::string s;
  explicit JOB_BYTES(int version) : s(header_text(version)) {}
  JOB_BYTES& u8(uint8_t v) {
    s.push_back(static_cast<char>(v));
    return *this;
  }
  JOB_BYTES& u16(uint32_t v) { return u8(static_cast<uint8_t>(v)).u8(static_cast<uint8_t>(v >> 8)); }
  JOB_BYTES& u32(uint32_t v) {
    append_le32(s, v);
    return *this;
  }
  JOB_BYTES& str(const std::string& t) {
    u32(static_cast<uint32_t>(t.size() + 1));
    s += t;
    return u8(0);
  }
  JOB_BYTES& record(uint8_t tag, const std::string& payload) {
    u8(tag).u32(static_cast<uint32_t>(payload.size()));
    s += payload;
    return *this;
  }
  // A 24-byte bucket header.
  JOB_BYTES& bucket(uint32_t count, uint32_t code, uint32_t type, uint32_t table, uint32_t layer, uint32_t level) {
    return u32(count).u32(code).u32(type).u32(table).u32(layer).u32(level);
  }
};

std::string payload(std::initializer_list<uint32_t> words) {
  std::string p;
  for (uint32_t w : words) append_le32(p, w);
  return p;
}

std::string hi_res() { return payload({1}); }

}  // namespace

using JobFileRead = JobFileTest;

TEST_F(JobFileRead, BrokenFilesGiveTheirErrorsAndLeaveASoundJob) {
  std::string text29;
  append_le32(text29, 1);
  append_le32(text29, 0);  // a string length of 0
  std::string layer256 = payload({256});
  layer256 += std::string("\x05\x00\x00\x00name\x00", 9);
  struct CASE {
    const char* what;
    std::string bytes;
    int error;
  };
  auto elements = [](std::function<void(JOB_BYTES&)> f) {
    JOB_BYTES b(12);
    b.record(TAG_FILE_FLAGS, hi_res()).u8(TAG_END);
    f(b);
    return b.s;
  };
  const CASE cases[] = {
      {"string length 0", JOB_BYTES(12).record(TAG_LAYER_TEXT, text29).u8(TAG_END).s, 95},
      {"layer 256", JOB_BYTES(12).record(TAG_LAYER, layer256).u8(TAG_END).s, 10},
      {"layer 0", elements([](JOB_BYTES& b) { b.bucket(1, 10, 0, 0, 0, 1).u32(0).u32(0); }), 95},
      {"layer 300", elements([](JOB_BYTES& b) { b.bucket(1, 10, 0, 0, 300, 1).u32(0).u32(0); }), 10},
      {"table 2", elements([](JOB_BYTES& b) { b.bucket(1, 10, 0, 2, 1, 1).u32(0).u32(0); }), 95},
      {"file type 9", elements([](JOB_BYTES& b) { b.bucket(1, 10, 9, 0, 1, 1); }), 95},
      {"level below 0", elements([](JOB_BYTES& b) { b.bucket(1, 10, 0, 0, 1, 0xFFFFFFFF).u32(0).u32(0); }), 95},
      {"end of a block never begun", elements([](JOB_BYTES& b) { b.bucket(0, 0, 3, 0, 0, 0); }), 95},
      {"block never ended",
       elements([](JOB_BYTES& b) { b.bucket(1, 0, 3, 0, 0, 0).u32(2).u32(2).u32(10).u32(10).u32(1); }), 100},
      {"block of 2^31 repeats never ended",
       elements([](JOB_BYTES& b) { b.bucket(1, 0, 3, 0, 0, 0).u32(65536).u32(65536).u32(1).u32(1).u32(1); }), 100},
      {"polygon outline longer than the file",
       elements([](JOB_BYTES& b) { b.bucket(1, 0, 4, 0, 1, 1).u32(1).u32(0x40000000).u32(4).u32(0); }), 100},
      {"polygon outline with a cut arc entry", elements([](JOB_BYTES& b) {
         b.bucket(1, 0, 4, 0, 1, 1).u32(1).u32(3).u32(1).u32(0).u32(0x7FFFFFFF).u32(1).u32(2);
       }),
       95},
      {"element count beyond the data", elements([](JOB_BYTES& b) { b.bucket(1000, 10, 0, 0, 1, 1).u32(0).u32(0); }),
       100},
      {"net names count beyond the record", JOB_BYTES(12).record(TAG_NET_NAMES, payload({0xFFFFFFF0})).u8(TAG_END).s,
       61},
      {"net name of length 0", JOB_BYTES(12).record(TAG_NET_NAMES, payload({1, 0, 5})).u8(TAG_END).s, 61},
      {"thermal payload of 20 bytes",
       JOB_BYTES(12)
           .u8(TAG_APERTURES)
           .u16(10)
           .u32(20)
           .u32(1000)
           .u32(100)
           .u8(5)
           .u8(12)
           .u16(0)
           .u32(0)
           .u32(0)
           .u32(0)
           .u32(0)
           .u32(0)
           .u16(0)
           .u8(TAG_END)
           .s,
       95},
      {"unit byte 7",
       JOB_BYTES(12).record(TAG_JOB_SETTINGS, std::string(1, '\x07') + std::string(122, '\0')).u8(TAG_END).s, 95},
      {"long layer name record of 300 bytes",
       JOB_BYTES(12).record(TAG_LONG_LAYER_NAME, std::string(300, 'a')).u8(TAG_END).s, 95},
  };
  for (const CASE& c : cases) {
    std::string p = path("bad.bin");
    write_test_file(p, c.bytes);
    EXPECT_FALSE(load(p)) << c.what;
    EXPECT_EQ(last_error_number, c.error) << c.what;
    // What was read before the failure stays for the caller, as a job that saves and loads back.
    const std::string kept = dump_job();
    save_all("kept.bin");
    EXPECT_TRUE(load(path("kept.bin"))) << c.what;
    EXPECT_EQ(dump_job(), kept) << c.what;
  }
}

TEST_F(JobFileRead, EveryTruncationFailsCleanlyOrEndsAtABucket) {
  build_rich_job();
  const std::string whole = save_all("whole.bin");
  const std::string whole_dump = dump_job();
  std::string p = path("cut.bin");
  int loaded = 0;
  std::set<std::string> whole_elements;
  for (const std::string& line : element_lines(whole_dump)) whole_elements.insert(line);
  for (size_t n = 0; n < whole.size(); ++n) {
    write_test_file(p, whole.substr(0, n));
    MESSAGES_MODE_SCOPE batch(MESSAGES_BATCH);
    if (load(p)) {
      // Only a cut between buckets of the element section reads as a (smaller) job.
      ++loaded;
      EXPECT_NE(dump_job(), whole_dump);
    } else {
      // A failed read keeps whole elements of the file only.
      for (const std::string& line : element_lines(dump_job()))
        EXPECT_EQ(whole_elements.count(line), 1u) << n << ": " << line;
    }
    platform::headless_ui().reset();
  }
  EXPECT_GT(loaded, 0);
  write_test_file(p, whole);
  ASSERT_TRUE(load(p));
  EXPECT_EQ(dump_job(), whole_dump);
}

TEST_F(JobFileRead, ApertureOutOfRangeIsSkippedWithItsPayload) {
  // D3 (invalid) is a thermal: its 16 bytes of payload must be passed over with it.
  JOB_BYTES b(12);
  b.record(TAG_FILE_FLAGS, hi_res()).u8(TAG_APERTURES);
  b.u16(3).u32(16).u32(50000).u32(10000).u8(SHAPE_THERMAL).u8(SHAPE_UNDEFINED).u16(0);
  b.u32(20000).u32(4).u32(0).u32(0);
  b.u16(11).u32(0).u32(2000).u32(0).u8(SHAPE_ROUND).u8(SHAPE_UNDEFINED).u16(0).u16(0).u8(TAG_END);
  std::string p = path("d3.bin");
  write_test_file(p, b.s);
  {
    MESSAGES_MODE_SCOPE interactive(MESSAGES_INTERACTIVE);
    ASSERT_TRUE(load(p));  // the question's default is Yes
  }
  const APERTURE* d11 = aperture_by_dcode(11);
  ASSERT_NE(d11, nullptr);
  EXPECT_EQ(d11->shape.type, SHAPE_ROUND);
  EXPECT_EQ(d11->shape.first_size, 2000);
  EXPECT_EQ(aperture_by_dcode(3), nullptr);
  EXPECT_NE(platform::headless_ui().boxes().back().text.find("Invalid D Code number: 3\nD Code will be ignored"),
            std::string::npos);
}

// A step-and-repeat block that no job holds (no copy on an axis, too many copies, copies beyond the
// coordinate range) costs only itself: its contents (nested blocks and text blocks among them) are
// read and dropped, the elements after it are kept, and the error counts as passed over. The
// window's No abandons the read.
TEST_F(JobFileRead, ABadBlockIsReadPastToItsEnd) {
  struct BAD {
    const char* what;
    uint32_t nx, ny, step;
  } const bad[] = {{"no row", 3, 0, 10}, {"2^32 copies", 65536, 65536, 1}, {"beyond the range", 3, 1, 1500000000}};
  for (const BAD& c : bad) {
    SCOPED_TRACE(c.what);
    JOB_BYTES b(12);
    b.record(TAG_FILE_FLAGS, hi_res()).u8(TAG_END);
    b.bucket(1, 10, 0, 0, 1, 1).u32(100).u32(200);
    b.bucket(1, 0, 3, 0, 0, 0).u32(c.nx).u32(c.ny).u32(c.step).u32(c.step).u32(7);
    b.bucket(2, 10, 0, 0, 2, 1).u32(1).u32(2).u32(3).u32(4);
    b.bucket(1, 0, 3, 0, 0, 0).u32(2).u32(2).u32(10).u32(10).u32(8);  // a sound block inside the bad one
    b.bucket(1, 11, 1, 0, 2, 1).u32(0).u32(0).u32(50).u32(50);
    b.bucket(0, 0, 3, 0, 0, 0);
    b.bucket(1, 0, 5, 0, 3, 1).u32(1000).u32(0).u32(0).u32(0).u32(0).u32(0).u32(0).u32(0).u32(0).u32(1);
    b.str("Roman (Hershey)").str("T");
    b.bucket(1, 10, 1, 0, 3, 1).u32(0).u32(0).u32(10).u32(10);
    b.bucket(0, 0, 3, 0, 0, 0);
    b.bucket(1, 12, 0, 0, 2, 1).u32(300).u32(400);
    const std::string p = path("block.bin");
    write_test_file(p, b.s);
    {
      MESSAGES_MODE_SCOPE batch(MESSAGES_BATCH);
      ASSERT_TRUE(load(p));
      EXPECT_EQ(errors_passed_over, 1);
    }
    EXPECT_EQ(element_lines(dump_job()), (std::vector<std::string>{"EL db=0 layer=1 level=1 PAD D10 100 200 net=-64",
                                                                   "EL db=0 layer=2 level=1 PAD D12 300 400 net=-64"}));
    const std::string kept = dump_job();
    save_all("kept.bin");
    ASSERT_TRUE(load(path("kept.bin")));
    EXPECT_EQ(dump_job(), kept);

    MESSAGES_MODE_SCOPE interactive(MESSAGES_INTERACTIVE);
    platform::headless_ui().queue_answer(platform::BoxAnswer::no);
    EXPECT_FALSE(load(p));
    platform::headless_ui().reset();
  }
}

// A record that reaches past the coordinate range is left out and said by error 95: the modes that
// ask nothing read on and count it, so the load is not whole; a No abandons the load.
TEST_F(JobFileRead, RecordsPastTheRangeAreErrors) {
  struct CASE {
    const char* what;
    std::function<void(JOB_BYTES&)> record;
  } const cases[] = {
      {"arc whose sweep passes the range",
       [](JOB_BYTES& b) {
         b.bucket(1, 10, FILE_ARC, 0, 1, 1).u32(0).u32(50000000).u32(0).u32(static_cast<uint32_t>(-50000000));
         b.u32(999999900).u32(static_cast<uint32_t>(-850000000));
       }},
      {"full circle reaching past",
       [](JOB_BYTES& b) {
         b.bucket(1, 10, FILE_ARC, 0, 1, 1).u32(static_cast<uint32_t>(-50000000)).u32(0);
         b.u32(static_cast<uint32_t>(-50000000)).u32(0).u32(990000000).u32(0);
       }},
      {"arc centre past the range",
       [](JOB_BYTES& b) {
         b.bucket(1, 10, FILE_ARC, 0, 1, 1).u32(static_cast<uint32_t>(-200000000)).u32(0).u32(0);
         b.u32(static_cast<uint32_t>(-200000000)).u32(1100000000).u32(0);
       }},
      {"polygon vertex past the range",
       [](JOB_BYTES& b) {
         b.bucket(1, 0, FILE_POLYGON, 0, 1, 1).u32(1).u32(6).u32(3).u32(0);
         b.u32(0).u32(0).u32(1000000001).u32(0).u32(0).u32(10);
       }},
      {"routing path past the range",
       [](JOB_BYTES& b) {
         b.bucket(1, 5, FILE_PATH, 0, 1, 1).u32(4).u32(2).u32(0x10).u32(0).u32(0).u32(1000000001).u32(0);
         b.u32(5).u32(1000).u32(0).u8(0);
         b.s += std::string(72, '\0');
       }},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.what);
    JOB_BYTES b(12);
    b.record(TAG_FILE_FLAGS, hi_res()).u8(TAG_END);
    c.record(b);
    b.bucket(1, 10, FILE_FLASH, 0, 2, 1).u32(100).u32(200);
    const std::string p = path("past.bin");
    write_test_file(p, b.s);
    {
      MESSAGES_MODE_SCOPE batch(MESSAGES_BATCH);
      ASSERT_TRUE(load(p));
      EXPECT_EQ(errors_passed_over, 1);
      EXPECT_EQ(last_message_code, 95);
    }
    EXPECT_EQ(element_lines(dump_job()), (std::vector<std::string>{"EL db=0 layer=2 level=1 PAD D10 100 200 net=-64"}));

    MESSAGES_MODE_SCOPE interactive(MESSAGES_INTERACTIVE);
    platform::headless_ui().queue_answer(platform::BoxAnswer::no);
    EXPECT_FALSE(load(p));
    ASSERT_FALSE(platform::headless_ui().boxes().empty());
    EXPECT_NE(platform::headless_ui().boxes().back().text.find("Some coordinates exceed maximum allowed"),
              std::string::npos);
    platform::headless_ui().reset();
  }
  last_error_number = 0;
}

TEST_F(JobFileRead, PropertyKindClashStopsTheRead) {
  CUST_PROP p;
  ASSERT_TRUE(p.set_from_text("Width", "5"));
  std::string names;
  append_le32(names, 1);
  names += std::string("\x06\x00\x00\x00Width\x00", 10);
  append_le32(names, PROP_TEXT);
  std::string f = path("clash.bin");
  write_test_file(f, JOB_BYTES(12).record(TAG_PROPERTY_NAMES, names).u8(TAG_END).s);
  EXPECT_FALSE(import_job_file(f, 1, 0, 0, false, false));
  EXPECT_EQ(last_error_number, 146);
}

TEST_F(JobFileRead, OldFormatCoordinatesAreHundredths) {
  // Version 4, no record 22: coordinates in hundredths of database units once record 3 was read.
  JOB_BYTES with3(4);
  with3.u8(TAG_JOB_SETTINGS).u32(123).u8(0).u32(0).u32(0).u32(200000).u32(160000).u32(10).u32(10);
  with3.s += std::string(123 - 25, '\0');
  with3.u8(TAG_END);
  with3.u32(1).u16(10).u8(0).u8(1).u8(0).u8(0).u8(0).u8(0).u32(12).u32(34);
  std::string p = path("old.bin");
  write_test_file(p, with3.s);
  clear_database(true, false);
  ASSERT_TRUE(load_job_file(p, true));
  const PAD_REC* pad = static_cast<const PAD_REC*>(element_dbs[0].layers[1].first->first->first);
  EXPECT_EQ(pad->x, 1200);
  EXPECT_EQ(pad->y, 3400);
  EXPECT_EQ(job_display.frame.xmax, 20000000);
  EXPECT_EQ(job_display.grid_step.x, 1000);
  EXPECT_NE(status_line_text.find("(low-res)"), std::string::npos);

  // Without record 3 (a reduced save) the factor stays 1.
  JOB_BYTES without3(1);
  without3.u8(TAG_END).u32(1).u16(10).u8(0).u8(1).u8(0).u8(0).u8(0).u8(0).u32(12).u32(34);
  write_test_file(p, without3.s);
  ASSERT_TRUE(load(p));
  pad = static_cast<const PAD_REC*>(element_dbs[0].layers[1].first->first->first);
  EXPECT_EQ(pad->x, 12);
  EXPECT_EQ(pad->y, 34);
}

TEST_F(JobFileRead, NetOptionFollowsTheElements) {
  const uint32_t d10 = round_aperture(10, 1000);
  add_pad(0, 1, 1, d10, 0, 0);
  // No net anywhere, a checked version (4 for this job, 12-byte headers): no net words, tag 100.
  std::string checked = save_all("n1.bin", -12, SAVE_NETS);
  EXPECT_EQ(checked.substr(checked.size() - 8 - 12 - 1, 1), "d");
  // The clipboard's version 12, unchecked: tag 101 and -64 after every element.
  std::string clip = save_all("n2.bin", 12, SAVE_NETS);
  EXPECT_EQ(clip.substr(clip.size() - 4), std::string("\xC0\xFF\xFF\xFF", 4));
  // An extracted net and no named one: tag 101 without tag 20.
  static_cast<PAD_REC*>(element_dbs[0].layers[1].first->first->first)->net = net_word_of(3);
  std::string extracted = save_all("n3.bin", -12, SAVE_NETS);
  EXPECT_EQ(extracted.substr(extracted.size() - 4 - 8 - 12 - 5, 5), std::string("\x65\xFF\xFF\xFF\x7F", 5));
}

TEST_F(JobFileRead, NoSettingsSaveDefinesUsedDCodesAsUndefined) {
  const uint32_t d22 = round_aperture(22, 1000);
  add_pad(0, 1, 1, d22, 5, 5);
  save_all("ns.bin", 12, SAVE_NO_SETTINGS);
  ASSERT_TRUE(load(path("ns.bin")));
  const APERTURE* a = aperture_by_dcode(22);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->shape.type, SHAPE_UNDEFINED);
  EXPECT_EQ(a->pad_count, 1u);
}

// ---- Import ----

TEST_F(JobFileRead, ImportOffsetsLayersCoordinatesAndNets) {
  layer_attrs[1].name = "one";
  layer_attrs[2].name = "two";
  const uint32_t d10 = round_aperture(10, 1000);
  add_pad(0, 1, 1, d10, 100, 200);
  static_cast<PAD_REC*>(current_element.record)->net = net_word_of(parse_net("VCC"));  // -4 in the file
  add_pad(0, 2, 1, d10, 0, 0);
  save_all("in.bin");

  clear_database(true, false);
  for (const char* n : {"A", "B", "C", "D", "E"}) parse_net(n);
  const int32_t vcc = parse_net("VCC");            // -9 in this job
  const uint32_t d10b = round_aperture(10, 2000);  // another shape under the same D code
  add_pad(0, 4, 1, d10b, 1, 1);                    // layer 4 holds elements
  ASSERT_TRUE(import_job_file(path("in.bin"), 3, 1000, -1000, false, false));
  EXPECT_EQ(layer_attrs[3].name, "one");
  EXPECT_EQ(layer_attrs[4].name, "");  // not set: the layer holds elements
  const EL_BUCKET* b = element_dbs[0].layers[3].first->first;
  const PAD_REC* pad = static_cast<const PAD_REC*>(b->first);
  EXPECT_EQ(pad->x, 1100);
  EXPECT_EQ(pad->y, -800);
  EXPECT_EQ(net_of_word(pad->net), vcc);
  // The imported D10 (round 1000) did not take over the job's D10 (round 2000).
  EXPECT_EQ(aperture_at(b->aperture).shape.first_size, 1000);
  EXPECT_NE(aperture_at(b->aperture).dcode, 10);
  EXPECT_EQ(aperture_by_dcode(10)->shape.first_size, 2000);
  EXPECT_EQ(last_job_import.first_layer, 3);
}

TEST_F(JobFileRead, ImportOfAMetricJobIntoAnInchJobScales) {
  set_unit_globals(UNIT_MM);
  display_unit = UNIT_MM;
  const uint32_t d10 = round_aperture(10, 25400);
  add_pad(0, 1, 1, d10, 254000, -127000);
  add_trace(0, 1, 1, d10, 0, 0, 100, 100);
  save_all("mm.bin");
  clear_database(true, false);
  set_unit_globals(UNIT_INCH);
  display_unit = UNIT_INCH;
  ASSERT_TRUE(import_job_file(path("mm.bin"), 1, 0, 0, false, false));
  std::vector<std::pair<uint8_t, std::vector<int32_t>>> got;
  for (const EL_BUCKET* b = element_dbs[0].layers[1].first->first; b; b = b->next) {
    if (b->type == EL_PAD) {
      auto* p = static_cast<const PAD_REC*>(b->first);
      EXPECT_EQ(p->x, 100000);
      EXPECT_EQ(p->y, -50000);
    } else {
      auto* t = static_cast<const TRACE_REC*>(b->first);
      EXPECT_EQ(t->x2, 39);  // 100 x 0.3937 rounds to 39
    }
  }
  EXPECT_EQ(aperture_at(element_dbs[0].layers[1].first->first->aperture).shape.first_size, 10000);
}

TEST_F(JobFileRead, FailedImportLeavesTheJobAsItWas) {
  const uint32_t d10 = round_aperture(10, 1000);
  add_pad(0, 250, 1, d10, 1, 1);
  layer_attrs[250].name = "high";
  save_all("high.bin");
  clear_database(true, false);
  add_pad(0, 1, 1, round_aperture(10, 3000), 7, 7);
  layer_attrs[5].name = "mine";
  const std::string before = dump_job();
  const int names = net_names.count();
  EXPECT_FALSE(import_job_file(path("high.bin"), 10, 0, 0, false, false));
  EXPECT_EQ(last_error_number, 10);
  EXPECT_EQ(dump_job(), before);
  EXPECT_EQ(net_names.count(), names);
  EXPECT_EQ(element_dbs[2].highest, 0);
}

// ---- Writing that fails ----

TEST_F(JobFileRead, FailedOrCancelledSaveKeepsTheOldFile) {
  build_rich_job();
  std::string p = path("keep.bin");
  write_test_file(p, "the old job");
  {
    FILE_SIZE_LIMIT limit(1000);
    EXPECT_FALSE(save_job_file(p, 12, SAVE_NETS, LAYER_SET(true), 1));
  }
  EXPECT_EQ(last_error_number, 25);
  EXPECT_EQ(read_test_file(p), "the old job");
  EXPECT_EQ(folder.names(), std::set<std::string>{"keep.bin"});

  platform::headless_cancel().request_cancel();
  EXPECT_FALSE(save_job_file(p, 12, SAVE_NETS, LAYER_SET(true), 1));
  EXPECT_EQ(last_error_number, -1);
  EXPECT_EQ(read_test_file(p), "the old job");
  EXPECT_EQ(folder.names(), std::set<std::string>{"keep.bin"});

  ASSERT_TRUE(save_job_file(p, 12, SAVE_NETS, LAYER_SET(true), 1));
  EXPECT_EQ(read_test_file(p).substr(0, 30), header_text(12).substr(0, 30));
}

TEST_F(JobFileRead, ReducedSaveWritesOldFormatFlashesTracesAndArcs) {
  const uint32_t d10 = round_aperture(10, 1000);
  add_pad(0, 1, 1, d10, 1250, 3400);
  add_trace(0, 1, 1, d10, 0, 0, 10000, 0);
  add_pad(0, 1, 2, d10, 0, 0);  // a clear level: warning 35, passed over
  find_or_create_bucket({0, 2, 1}, EL_POLYGON, NO_APERTURE);
  lPOLYGROUP* g = box_group(0, 0, 10, 10);
  add_polygon_record(g);
  std::string p = path("r.bin");
  ASSERT_TRUE(save_job_file(p, 1, 0, LAYER_SET(true), 2));
  FILE_READER r(read_test_file(p));
  EXPECT_EQ(r.text(header_text(1).size()), header_text(1));
  EXPECT_EQ(r.u8(), TAG_END);
  // The pad bucket, then the trace bucket, in 12-byte headers with coordinates / 100 (rounded).
  EXPECT_EQ(r.u32(), 1u);
  EXPECT_EQ(r.u16(), 10u);
  EXPECT_EQ(r.u8(), FILE_FLASH);
  EXPECT_EQ(r.u8(), 1);
  EXPECT_EQ(r.u8(), 0);
  r.at += 3;
  EXPECT_EQ(r.i32(), 12);  // 12.5 rounds to the even 12
  EXPECT_EQ(r.i32(), 34);
  EXPECT_EQ(r.u32(), 1u);
  EXPECT_EQ(r.u16(), 10u);
  EXPECT_EQ(r.u8(), FILE_TRACE);
  r.at += 5;
  EXPECT_EQ(r.i32(), 0);
  EXPECT_EQ(r.i32(), 0);
  EXPECT_EQ(r.i32(), 100);
  EXPECT_EQ(r.i32(), 0);
  EXPECT_TRUE(r.done());

  clear_database(true, false);
  EXPECT_FALSE(save_job_file(path("none.bin"), 1, 0, LAYER_SET(true), 2));
  EXPECT_EQ(last_error_number, 32);
  EXPECT_EQ(folder.names(), std::set<std::string>{"r.bin"});
}

// Inputs the fuzzer found: a scaled coordinate that would saturate to the arc marker, a thermal
// whose angle is not a number, a custom aperture's primitive beyond the coordinate range, an arc
// that leaves the range once scaled.
TEST_F(JobFileRead, ScaledCoordinatesAndBadAnglesAreRefusedSingly) {
  JOB_BYTES b(4);
  b.u8(TAG_JOB_SETTINGS).u32(123).u8(0);
  b.s += std::string(122, '\0');
  b.u8(TAG_APERTURES);
  b.u16(12).u32(16).u32(50000).u32(10000).u8(SHAPE_THERMAL).u8(SHAPE_UNDEFINED).u16(0);
  b.u32(20000).u32(4).u32(0).u32(0x7FF80000);  // angle NaN
  // A custom aperture whose one circle reaches past the coordinate range.
  b.u16(13).u32(56 + 16).u32(1000).u32(1000).u8(SHAPE_CUSTOM).u8(SHAPE_UNDEFINED).u16(0);
  std::string header(56, '\0');
  header[4] = 2;
  header[44] = 16, header[48] = 1, header[52] = 1;
  b.s += header;
  b.u8(1).u8(1).u16(0).u32(10).u32(0x7FFFFFF0).u32(0);
  b.u16(0).u8(TAG_END);
  // A polygon bucket (old format, factor 100): one outline reaching 21,474,836, then a pad.
  b.u32(1).u16(0).u8(FILE_POLYGON).u8(1).u8(0).u8(0).u8(0).u8(0);
  b.u32(1).u32(6).u32(3).u32(0).u32(0).u32(0).u32(21474836).u32(0).u32(0).u32(10);
  b.u32(1).u16(10).u8(FILE_FLASH).u8(1).u8(0).u8(0).u8(0).u8(0).u32(5).u32(6);
  // An arc whose centre, scaled by 100, leaves the range.
  b.u32(1).u16(10).u8(FILE_ARC).u8(1).u8(0).u8(0).u8(0).u8(0).u32(100).u32(0).u32(0).u32(100).u32(20000000).u32(0);
  std::string p = path("fz.bin");
  write_test_file(p, b.s);
  ASSERT_TRUE(load(p));
  EXPECT_EQ(aperture_by_dcode(12), nullptr);  // the shapes were refused and skipped
  EXPECT_EQ(aperture_by_dcode(13), nullptr);
  EXPECT_EQ(layer_counts[1].n[EL_POLYGON], 0u);
  EXPECT_EQ(layer_counts[1].n[EL_PAD], 1u);
  EXPECT_EQ(layer_counts[1].n[EL_ARC], 0u);
}

TEST_F(JobFileRead, PathLeadsSurviveSaveLoadAndMoveWithAnImport) {
  nc_tool_table.set_size(10, 4000);
  find_or_create_bucket({0, 1, 1}, EL_PATH, 10);
  auto* path_record = new pkPOLY_D(make_poly({{0, 0}, {100000, 0}, {100000, 100000}, {0, 100000}}), 10);
  path_record->set_compensation(COMPENSATION_RIGHT);
  ASSERT_TRUE(path_record->set_lead(LEAD_ARC, 2.5, {30000, -2000}, {27000, -8000}));
  add_path_record(path_record);
  const lPOINT start = path_cut_start(*path_record), end = path_cut_end(*path_record);
  save_all("leads.bin");

  auto stored_path = [] { return static_cast<pkPOLY_D*>(element_dbs[0].layers[1].first->first->first); };
  ASSERT_TRUE(load(path("leads.bin")));
  EXPECT_EQ(stored_path()->lead.kind, LEAD_ARC);
  EXPECT_EQ(path_cut_start(*stored_path()), start);
  EXPECT_EQ(path_cut_end(*stored_path()), end);

  clear_database(true, false);
  ASSERT_TRUE(import_job_file(path("leads.bin"), 1, 1000, -1000, false, false));
  EXPECT_EQ(path_cut_start(*stored_path()), (lPOINT{start.x + 1000, start.y - 1000}));
  EXPECT_EQ(path_cut_end(*stored_path()), (lPOINT{end.x + 1000, end.y - 1000}));
}
