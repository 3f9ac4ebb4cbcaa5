// The job file: framing, the version check, records byte by byte, round trips through save and load,
// and the reader's answers to broken files.

#include "model/tests/job_file_support.h"

#include "model/dump.h"
#include "model/job_elements.h"
#include "model/settings_block.h"
#include "platform/headless/headless_ui.h"
#include "utility/messages.h"
#include "utility/numbered_messages.h"

using JobFile = JobFileTest;

TEST_F(JobFile, HeaderOfEveryVersionAndTheEndTag) {
  for (int v = 1; v <= 12; ++v) {
    std::string p = path("h.bin");
    ASSERT_TRUE(open_job_file(false, p, v));
    job_write_byte(TAG_END);
    ASSERT_TRUE(close_job_file(p.c_str()));
    EXPECT_EQ(read_test_file(p), header_text(v) + std::string(1, '\x64')) << v;
    EXPECT_EQ(probe_job_file(p), 0);
    // Nothing but the end tag: opens, holds no records and no elements.
    EXPECT_TRUE(load(p)) << v;
    EXPECT_EQ(highest_used_layer(), 0);
  }
}

TEST_F(JobFile, RefusedHeaders) {
  std::string p = path("x.bin");
  write_test_file(p, header_text(13) + "d");
  EXPECT_FALSE(load(p));
  EXPECT_EQ(last_error_number, 88);
  EXPECT_NE(platform::headless_ui().boxes().back().text.find(
                "V13 is not supported.\nHighest version supported by this product is V12"),
            std::string::npos);
  write_test_file(p, "G04 a Gerber file*\nX0Y0D02*\n");
  EXPECT_FALSE(load(p));
  EXPECT_EQ(last_error_number, 61);
  EXPECT_EQ(probe_job_file(p), 2);
  // Eighty characters without a NUL are still matched.
  write_test_file(p, "Morvast Technology K4170 JOB V12\r\n" + std::string(60, 'x'));
  EXPECT_EQ(probe_job_file(p), 0);
  // Probing goes by the header whatever the name: a job saved as .job or without an extension is a
  // job, a Gerber file named .bin is not.
  for (const char* name : {"JOB.BIN", "board.job", "out.bn", "noext"}) {
    write_test_file(path(name), header_text(12) + "d");
    EXPECT_EQ(probe_job_file(path(name)), 0) << name;
  }
  write_test_file(path("plot.bin"), "G04 a Gerber file*\nX0Y0D02*\n");
  EXPECT_EQ(probe_job_file(path("plot.bin")), 2);
  write_test_file(path("empty.job"), "");
  EXPECT_EQ(probe_job_file(path("empty.job")), 2);
  EXPECT_EQ(probe_job_file(path("missing.txt")), 1);
  EXPECT_EQ(probe_job_file(path("missing.bin")), 1);
}

TEST_F(JobFile, TruncatedRecordsAndCorruptTags) {
  struct CASE {
    std::string tail;
    int error;
  };
  std::string len7;
  append_le32(len7, 7);
  const CASE cases[] = {
      {"\x03", 100},                                                  // a tag, then the end of the file
      {"\x01", 100},                                                  // the aperture table cut before its first D code
      {"", 100},                                                      // no end tag
      {"\x07", 95},                                                   // tag 7 is refused
      {std::string("\x16") + len7, 100},                              // a record longer than the file
      {std::string("\x16\x02\x00\x00\x00\x01\x00", 7) + "dddd", 95},  // record 22 claims 2 bytes, needs 4
  };
  for (const CASE& c : cases) {
    std::string p = path("t.bin");
    write_test_file(p, header_text(12) + c.tail);
    EXPECT_FALSE(load(p));
    EXPECT_EQ(last_error_number, c.error) << testing::PrintToString(c.tail);
  }
}

TEST_F(JobFile, VersionChoiceFollowsTheContent) {
  const uint32_t d10 = round_aperture(10, 1000);
  add_pad(0, 1, 1, d10, 0, 0);
  add_trace(0, 1, 1, d10, 0, 0, 100, 0);
  EXPECT_EQ(check_job_version(12), 4);
  EXPECT_EQ(check_job_version(2), 2);
  find_or_create_bucket({0, 2, 1}, EL_PATH, 5);
  add_path_record(new pkPOLY_D(make_poly({{0, 0}, {1000, 0}}, true), 5));
  EXPECT_EQ(check_job_version(12), 9);
  find_or_create_bucket({0, 3, 1}, EL_POLYGON, NO_APERTURE);
  lPOLYGROUP* g = box_group(0, 0, 10, 10);
  add_polygon_record(g);

  {
    // Asked at version 5: the routing-path question, Yes, then the polygons need 5 and no more asking.
    MESSAGES_MODE_SCOPE interactive(MESSAGES_INTERACTIVE);
    size_t before = platform::headless_ui().boxes().size();
    EXPECT_EQ(check_job_version(5), 5);
    ASSERT_EQ(platform::headless_ui().boxes().size(), before + 1);
    EXPECT_EQ(platform::headless_ui().boxes().back().text,
              "Layer 2 contains Routing Paths!\nYou need to use jobfile version 9 or higher\n(File/Save "
              "Options/Preferences).\n"
              "If you choose to continue Routing Paths will be ignored.\nTo ungroup Routing Paths use "
              "'Tools/Routing/Ungroup To "
              "Traces'.\nContinue?");
    platform::headless_ui().queue_answer(platform::BoxAnswer::no);
    EXPECT_EQ(check_job_version(5), -1);
  }
  // In the Batch mode every question would say Yes and drop the paths: the version is raised instead.
  {
    MESSAGES_MODE_SCOPE batch(MESSAGES_BATCH);
    EXPECT_EQ(check_job_version(5), 9);
  }
  nc_tool_table.set({7, 100000, TOOL_ROUT});
  EXPECT_EQ(check_job_version(12), 12);
}

TEST_F(JobFile, SizedRecordPatchesItsLength) {
  std::string p = path("s.bin");
  ASSERT_TRUE(open_job_file(false, p, 12));
  uint64_t empty = begin_sized_record(25);
  end_sized_record(empty);
  uint64_t full = begin_sized_record(25);
  job_write_u32(0xAABBCCDD);
  job_write_byte(1);
  end_sized_record(full);
  ASSERT_TRUE(close_job_file(p.c_str()));
  FILE_READER r(read_test_file(p));
  r.at = header_text(12).size();
  EXPECT_EQ(r.u8(), 25);
  EXPECT_EQ(r.u32(), 0u);
  EXPECT_EQ(r.u8(), 25);
  EXPECT_EQ(r.u32(), 5u);
}

// A small job written at version 12, read back field by field as the format lays it out.
TEST_F(JobFile, RecordsOfASmallJobByteByByte) {
  layer_attrs[1].name = "TOP";
  const uint32_t d10 = round_aperture(10, 1000);
  add_pad(0, 1, 1, d10, 123, -456);
  static_cast<PAD_REC*>(current_element.record)->net = net_word_of(4);
  add_trace(0, 1, 1, d10, 1, 2, 3, 4);
  job_display.position_marked = true;
  job_display.marked_position = {7, 8};
  const std::string bytes = save_all("small.bin");
  FILE_READER r(bytes);
  EXPECT_EQ(r.text(header_text(12).size()), header_text(12));

  // Tag 29: the layer as its configuration text.
  EXPECT_EQ(r.u8(), 29);
  const std::string layer_text = layer_attrs[1].to_text();
  EXPECT_EQ(r.u32(), layer_text.size() + 9);
  EXPECT_EQ(r.u32(), 1u);
  EXPECT_EQ(r.string(), layer_text);
  // 22: the file flags.
  EXPECT_EQ(r.u8(), 22);
  EXPECT_EQ(r.u32(), 4u);
  EXPECT_EQ(r.u32(), 1u);
  // 3: unit, frame, grid, then settings-block slices.
  EXPECT_EQ(r.u8(), 3);
  EXPECT_EQ(r.u32(), 123u);
  size_t settings_at = r.at;
  EXPECT_EQ(r.u8(), 0);
  EXPECT_EQ(r.i32(), 0);
  EXPECT_EQ(r.i32(), 0);
  EXPECT_EQ(r.i32(), 20000000);
  EXPECT_EQ(r.i32(), 16000000);
  EXPECT_EQ(r.i32(), 1000);
  EXPECT_EQ(r.i32(), 1000);
  EXPECT_EQ(r.u8(), 0x0B);  // Gerber input format
  EXPECT_EQ(r.u8(), 2);
  EXPECT_EQ(r.u8(), 3);
  EXPECT_EQ(r.i32(), 3000);  // auto-snap
  r.at = settings_at + 123;
  // 1: the aperture table, no length word: D10 round 1000, ended by D code 0.
  EXPECT_EQ(r.u8(), 1);
  EXPECT_EQ(r.u16(), 10u);
  EXPECT_EQ(r.u32(), 0u);
  EXPECT_EQ(r.i32(), 1000);
  EXPECT_EQ(r.i32(), 0);
  EXPECT_EQ(r.u8(), SHAPE_ROUND);
  EXPECT_EQ(r.u8(), SHAPE_UNDEFINED);
  EXPECT_EQ(r.u16(), 0u);
  EXPECT_EQ(r.u16(), 0u);
  // 4: the marked position; 5: the filter's layer.
  EXPECT_EQ(r.u8(), 4);
  EXPECT_EQ(r.u32(), 8u);
  EXPECT_EQ(r.i32(), 7);
  EXPECT_EQ(r.i32(), 8);
  EXPECT_EQ(r.u8(), 5);
  EXPECT_EQ(r.u32(), 3u);
  EXPECT_EQ(r.text(3), std::string("\x01\x01\x01", 3));
  // 10 view window, 15 design rules, 12, 14, then 28 colours.
  for (uint8_t tag : {10, 15, 12, 14, 28}) {
    EXPECT_EQ(r.u8(), tag);
    uint32_t n = r.u32();
    EXPECT_EQ(n, tag == 10 ? 24u : tag == 15 ? 52u : tag == 12 ? 16u : tag == 14 ? 12u : 68u);
    if (tag == 15) {
      EXPECT_EQ(r.i32(), 5000);
      n -= 4;
    }
    r.at += n;
  }
  // The end tag with nets, and the element section: 24-byte bucket headers.
  EXPECT_EQ(r.u8(), 101);
  EXPECT_EQ(r.u32(), 0x7FFFFFFFu);
  // The level lists the trace bucket (newer) before the pad bucket; buckets go last to first.
  const uint32_t pad_header[6] = {1, 10, 0, 0, 1, 1};
  for (uint32_t w : pad_header) EXPECT_EQ(r.u32(), w);
  EXPECT_EQ(r.i32(), 123);
  EXPECT_EQ(r.i32(), -456);
  EXPECT_EQ(r.i32(), net_word_of(4));
  const uint32_t trace_header[6] = {1, 10, 1, 0, 1, 1};
  for (uint32_t w : trace_header) EXPECT_EQ(r.u32(), w);
  EXPECT_EQ(r.i32(), 1);
  EXPECT_EQ(r.i32(), 2);
  EXPECT_EQ(r.i32(), 3);
  EXPECT_EQ(r.i32(), 4);
  EXPECT_EQ(r.i32(), NO_NET);
  EXPECT_TRUE(r.done());
}

TEST_F(JobFile, RoundTripIsByteIdentical) {
  build_rich_job();
  const std::string before = dump_job();
  const std::string first = save_all("a.bin");
  ASSERT_TRUE(load(path("a.bin")));
  EXPECT_EQ(dump_job(), before);
  EXPECT_TRUE(save_all("b.bin") == first);

  // Property values, names and nets came back.
  int32_t gnd;
  ASSERT_TRUE(find_net_name("GND", gnd));
  EXPECT_NE(name_table.find("Comp"), nullptr);
  EXPECT_NE(name_table.find("U7"), nullptr);
  EXPECT_EQ(layer_attrs[0].name, "job title");
  EXPECT_EQ(nc_tool_table.type[5], TOOL_ROUT);
  EXPECT_EQ(nc_tool_table.size[5], 62500u);
}

TEST_F(JobFile, OlderVersionsLeaveOutWhatTheyCannotHold) {
  build_rich_job();
  const uint32_t d10 = dcode_index(10);
  add_pad(0, 150, 1, d10, 1, 1);

  // Version 5 without keep-high-layers: no element of layer 150, no paths, no property records.
  save_all("v5.bin", 5, SAVE_KEEP_BLOCKS);
  ASSERT_TRUE(load(path("v5.bin")));
  EXPECT_FALSE(layer_has_elements(150));
  EXPECT_FALSE(layer_has_elements(3));
  EXPECT_TRUE(layer_has_elements(2));  // polygons from version 5 on
  EXPECT_EQ(name_table.count(), 0);

  // Version 4 drops polygons; below 8 the text group becomes its strokes.
  clear_database(true, false);
  build_rich_job();
  save_all("v4.bin", 4, SAVE_KEEP_BLOCKS);
  ASSERT_TRUE(load(path("v4.bin")));
  EXPECT_FALSE(layer_has_elements(2));
  clear_database(true, false);
  build_rich_job();
  save_all("v7.bin", 7, SAVE_KEEP_BLOCKS);
  ASSERT_TRUE(load(path("v7.bin")));
  ASSERT_NE(element_dbs[0].layers[5].first, nullptr);
  for (const EL_BUCKET* b = element_dbs[0].layers[5].first->first; b; b = b->next) EXPECT_EQ(b->type, EL_TRACE);
  EXPECT_EQ(layer_counts[5].n[EL_TRACE], 2u);
}

TEST_F(JobFile, ExpandedBlocksWriteEveryRepeatAndNumberEachCopy) {
  const uint32_t d10 = round_aperture(10, 1000);
  SR_PARAMS sr;
  sr.nx = 2, sr.ny = 2, sr.step_x = 1000, sr.step_y = 3000, sr.id = next_sr_block_id();
  insert_sr_stack.push(sr);
  add_pad(0, 1, 1, d10, 10, 20);
  set_props(static_cast<EL_REC*>(current_element.record), EL_PAD, "Ref", "X");
  insert_sr_stack.clear();
  add_pad(0, 2, 1, d10, 5, 5);
  save_all("e.bin", 12, SAVE_NETS);
  ASSERT_TRUE(load(path("e.bin")));
  std::vector<lPOINT> pads;
  for (const EL_BUCKET* b = element_dbs[0].layers[1].first->first; b; b = b->next)
    for (const EL_REC* r = b->first; r; r = r->next) {
      auto* p = static_cast<const PAD_REC*>(r);
      pads.push_back({p->x, p->y});
      ASSERT_NE(p->props, nullptr);  // every copy has its own property record
    }
  std::sort(pads.begin(), pads.end(), [](lPOINT a, lPOINT b) { return a.x != b.x ? a.x < b.x : a.y < b.y; });
  EXPECT_EQ(pads, (std::vector<lPOINT>{{10, 20}, {10, 3020}, {1010, 20}, {1010, 3020}}));
  ASSERT_NE(element_dbs[0].layers[2].first, nullptr);
  EXPECT_EQ(element_dbs[0].layers[2].first->first->first != nullptr, true);
  EXPECT_EQ(static_cast<const PAD_REC*>(element_dbs[0].layers[2].first->first->first)->props, nullptr);
}

TEST_F(JobFile, BlocksKeepSharedIdsUnderNewNumbers) {
  const uint32_t d10 = round_aperture(10, 1000);
  SR_PARAMS sr;
  sr.nx = 3, sr.ny = 1, sr.step_x = 1000, sr.id = next_sr_block_id();
  insert_sr_stack.push(sr);
  add_pad(0, 1, 1, d10, 0, 0);
  add_pad(0, 2, 1, d10, 0, 0);
  insert_sr_stack.clear();
  save_all("ids.bin");
  ASSERT_TRUE(load(path("ids.bin")));
  const SR_BLOCK* a = element_dbs[0].layers[1].first->first->sr_block();
  const SR_BLOCK* b = element_dbs[0].layers[2].first->first->sr_block();
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->params.id, b->params.id);
  EXPECT_EQ(a->params.nx, 3);
  EXPECT_EQ(layer_counts[1].n[EL_PAD], 3u);
}
