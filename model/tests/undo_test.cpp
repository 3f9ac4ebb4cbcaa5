// The undo history: edits and their undo give the job file back byte for byte; the byte budget
// keeps the newest steps; groups, nesting, suspension and layer-level changes.

#include "model/tests/job_file_support.h"

#include <algorithm>
#include <vector>

#include "model/commit.h"
#include "model/dump.h"
#include "model/nc_tools.h"
#include "model/nets.h"
#include "model/text_commands.h"
#include "model/undo.h"
#include "utility/messages.h"

namespace {

// One editing command as the edit engine brackets it.
template <class FN>
void command(FN fn) {
  undo_group(true);
  fn();
  undo_group(false);
}

void insert_two_pads(uint32_t aperture) {
  add_pad(2, 1, 1, aperture, 777, 888);
  add_pad(2, 6, 1, aperture, 1, 2);
  commit_new_elements(false, true, false);
}

// The layer's first bucket of traces in the unselected table.
EL_BUCKET* trace_bucket(int layer) {
  for (EL_BUCKET* b = element_dbs[0].layers[layer].first->first; b; b = b->next)
    if (b->type == EL_TRACE) return b;
  return nullptr;
}

// Deletes the records at these places of the bucket (places as the bucket stands now, ascending),
// each recorded before it goes, as the edit engine deletes.
void delete_places(EL_BUCKET* b, const std::vector<int>& places) {
  int at = 0, deleted = 0;
  for (EL_REC** link = &b->first; *link; ++at) {
    if (std::find(places.begin(), places.end(), at) == places.end()) {
      link = &(*link)->next;
      continue;
    }
    EL_REC* rec = *link;
    current_element = {b, rec};
    undo_record_current(1);
    *link = rec->next;
    free_record(b->type, rec);
    ++deleted;
  }
  current_element = {};
  set_usage(b);
  count_usage(-deleted);
}

}  // namespace

using Undo = JobFileTest;

// Records deleted from among others come back in their old places, also after later steps changed
// the bucket again and when the step added to the bucket too.
TEST_F(Undo, DeletedRecordsComeBackInTheirPlaces) {
  struct CASE {
    const char* name;
    std::vector<std::vector<int>> steps;  // the places each step deletes
    bool adds = false;                    // each step also adds a trace to the bucket
  };
  const CASE cases[] = {
      {"one in the middle", {{3}}},
      {"the last", {{199}}},
      {"first, middle and last", {{0, 4, 199}}},
      {"a run with a gap", {{0, 1, 2, 3, 5, 6, 7}}},
      {"two steps", {{1, 6}, {0, 2, 4}}},
      {"with an addition", {{2, 5}}, true},
      {"two steps with additions", {{2}, {0, 3}}, true},
      {"far apart", {{3, 150, 199}}},
  };
  const uint32_t d10 = round_aperture(10, 1000);
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    clear_database(true, false);
    undo_clear();
    const uint32_t d11 = round_aperture(11, 500);
    for (int i = 0; i < 200; ++i) add_trace(0, 1, 1, d11, i * 1000, 0, i * 1000, 500);
    add_pad(0, 1, 1, d10, 5, 5);
    const std::string original = save_all("before.bin");
    for (const auto& places : c.steps) {
      command([&] {
        delete_places(trace_bucket(1), places);
        if (c.adds) {
          add_trace(2, 1, 1, d11, 77, 77, 88, 88);
          commit_new_elements(false, true, false);
        }
      });
    }
    for (size_t i = 0; i < c.steps.size(); ++i) {
      ASSERT_TRUE(undo_available());
      undo_last();
    }
    EXPECT_TRUE(save_all("after.bin") == original) << dump_job();
  }
}

// A step that deletes some selected records, deselects the rest (into unselected buckets of the
// same kind, and into a level the unselected table lacks) and selects what it added: undo gives
// the selection and the order back.
TEST_F(Undo, DeselectingInAStepIsUndoneInPlace) {
  const uint32_t d10 = round_aperture(10, 1000), d11 = round_aperture(11, 500);
  for (int i = 0; i < 6; ++i) add_trace(1, 1, 1, d11, i * 1000, 0, i * 1000, 500);
  for (int i = 0; i < 3; ++i) add_trace(0, 1, 1, d11, i * 1000, 9000, i * 1000, 9500);
  add_pad(1, 1, 1, d10, 5, 5);
  add_pad(1, 1, 3, d10, 7, 7);
  add_pad(1, 2, 1, d10, 9, 9);
  update_highest_layers(3);
  const std::string original = save_all("before.bin");
  command([] {
    EL_BUCKET* b = element_dbs[1].layers[1].first->first;
    while (b->type != EL_TRACE) b = b->next;
    delete_places(b, {1, 4});
    EXPECT_EQ(deselect_all_recorded(), 7u);
    add_trace(3, 1, 1, dcode_index(11), 77, 77, 88, 88);
    commit_new_elements(false, true, false);
  });
  EXPECT_EQ(element_dbs[1].layers[2].count, 0u);
  undo_last();
  EXPECT_TRUE(save_all("after.bin") == original) << dump_job();
}

// Deselecting all of a rich job (blocks, groups, polygons, several levels) whose selected level also
// holds several buckets of one kind, as plain step-and-repeat copies leave them, into an empty
// unselected table (the levels move whole): undo selects every bucket again, in its order.
TEST_F(Undo, DeselectingManyBucketsOfOneKindIsUndoneToTheSameJob) {
  build_rich_job();
  select_all_elements(true);
  SUBLAYER* level = element_dbs[1].layers[1].sublayer_for_ordinal(1);
  for (int copy = 0; copy < 4; ++copy) {
    current_element.bucket = push_new_bucket(level, EL_PAD, dcode_index(10));
    set_usage(current_element.bucket);
    for (int i = 0; i < 3; ++i) add_pad_record(copy * 10000, i * 1000);
  }
  update_highest_layers(3);
  const std::string original = save_all("before.bin");
  const std::string original_dump = dump_job();
  command([] { EXPECT_GT(deselect_all_recorded(), 12u); });
  ASSERT_EQ(element_dbs[1].highest, 0);
  undo_last();
  EXPECT_EQ(dump_job(), original_dump);
  EXPECT_TRUE(save_all("after.bin") == original);
}

// Each edit and its undo give the job file back byte for byte, also with elements identical to those
// the edit adds or moves already where the edit puts them (of another net, so that the listing tells
// which is which): undo takes back what the edit made and nothing else.
TEST_F(Undo, EditAndItsUndoGiveTheSameJobFile) {
  struct CASE {
    const char* name;
    void (*twins)();  // identical elements where the edit puts its own
    void (*edit)();
    const char* status;  // null: not checked
  };
  // At the end of its bucket, so that the edited pad keeps its place in front of it.
  static const auto pad_twin = [](int32_t x, int32_t y) {
    add_pad(0, 1, 1, dcode_index(10), x, y);
    EL_BUCKET* b = current_element.bucket;
    EL_REC* twin = b->first;
    static_cast<PAD_REC*>(twin)->net = net_word_of(99);
    b->first = twin->next;
    EL_REC** tail = &b->first;
    while (*tail) tail = &(*tail)->next;
    *tail = twin;
    twin->next = nullptr;
  };
  const CASE cases[] = {
      // Deleting whole layers (both tables) puts every bucket, block and group back in its order.
      {"delete layers", [] { pad_twin(100, 200); },
       [] {
         element_dbs[0].layers[1].delete_all(true);
         element_dbs[1].layers[1].delete_all(true);
         element_dbs[0].layers[4].delete_all(true);
         element_dbs[0].layers[5].delete_all(true);
         update_highest_layers(3);
       },
       nullptr},
      // Adding elements, undone, leaves no bucket or level behind.
      {"insert", [] { pad_twin(777, 888), pad_twin(1, 2); }, [] { insert_two_pads(dcode_index(10)); },
       "2 elements undone"},
      {"insert selected", [] { pad_twin(777, 888), pad_twin(1, 2); },
       [] {
         add_pad(3, 1, 1, dcode_index(10), 777, 888);
         add_pad(3, 6, 1, dcode_index(10), 1, 2);
         commit_new_elements(true, true, false);
       },
       "2 elements undone"},
      // Moving a pad: the old copy comes back, the moved one goes.
      {"move a pad", [] { pad_twin(-5000 + 5000, 7000); },
       [] {
         EL_BUCKET* b = element_dbs[0].layers[1].first->first;
         while (b->type != EL_PAD) b = b->next;
         EL_REC* pad = b->first;
         while (static_cast<PAD_REC*>(pad)->x != -5000) pad = pad->next;
         current_el_handle.load({b, pad}, true);
         EL_HANDLE moved(current_el_handle);
         moved.x1 += 5000;
         update_element_from_handle(moved, false, 1);
         commit_new_elements_quiet(true, false);
       },
       "One element restored"},
  };
  for (const CASE& c : cases) {
    for (const bool twins : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.name << (twins ? " next to twins" : ""));
      clear_database(true, false);
      undo_clear();
      build_rich_job();
      if (twins) c.twins();
      const std::string original = save_all("before.bin");
      const std::string original_dump = dump_job();
      command(c.edit);
      EXPECT_NE(dump_job(), original_dump);
      ASSERT_TRUE(undo_available());
      undo_last();
      if (c.status) {
        EXPECT_EQ(status_line_text, c.status);
      }
      EXPECT_EQ(dump_job(), original_dump);
      EXPECT_TRUE(save_all("after.bin") == original);
      EXPECT_FALSE(undo_available());
      current_el_handle.reset();
    }
  }
}

// Grouping the selection as text and its undo: the grouped elements come back selected in their
// places, and the selected group and block that the grouping deselects come back selected; on every
// layer, and on the filter's current layer alone.
TEST_F(Undo, GroupingTheSelectionAsTextIsUndoneToTheSameJob) {
  for (const bool all_layers : {true, false}) {
    SCOPED_TRACE(all_layers ? "every layer" : "the current layer");
    clear_database(true, false);
    undo_clear();
    build_rich_job();
    select_all_elements(true);
    const std::string original = save_all("before.bin");
    const std::string original_dump = dump_job();
    EXPECT_GT(group_selected_as_text(all_layers), 0);
    ASSERT_NE(dump_job(), original_dump);
    ASSERT_TRUE(undo_available());
    undo_last();
    EXPECT_EQ(dump_job(), original_dump);
    EXPECT_TRUE(save_all("after.bin") == original);
    EXPECT_FALSE(undo_available());
  }
}

TEST_F(Undo, BudgetKeepsOnlyTheNewestSteps) {
  const uint32_t d10 = round_aperture(10, 1000);
  // Each command adds two pads: two levels of 16, two buckets of 36 and two records of 20 bytes.
  const uint32_t step_bytes = 2 * (16 + 36 + 20);
  undo_memory.limit = 2 * step_bytes + 10;
  for (int i = 0; i < 3; ++i) command([&] { insert_two_pads(d10); });
  ASSERT_EQ(undo_history.steps.size(), 2u);
  EXPECT_EQ(undo_memory.in_use, 2 * step_bytes);
  EXPECT_EQ(layer_counts[1].n[EL_PAD], 3u);
  undo_last();
  undo_last();
  EXPECT_FALSE(undo_available());
  EXPECT_EQ(layer_counts[1].n[EL_PAD], 1u);  // the oldest command could no longer be undone
  EXPECT_EQ(undo_memory.in_use, 0u);

  // A command larger than the whole budget clears the history and goes on without undo, saying so;
  // with prompting on the user is asked first, and a refusal ends the same way.
  undo_memory.limit = step_bytes / 2;
  undo_hooks::ask_undo_memory = [] { return false; };
  command([&] { insert_two_pads(d10); });
  EXPECT_FALSE(undo_available());
  EXPECT_TRUE(undo_memory.exceeded);
  EXPECT_EQ(layer_counts[1].n[EL_PAD], 2u);
  EXPECT_EQ(undo_memory.in_use, 0u);
  // A limit raised in the prompt keeps the step.
  undo_memory.ask_when_exhausted = true;
  static uint32_t raised_to;
  raised_to = 10 * step_bytes;
  undo_hooks::ask_undo_memory = [] {
    undo_memory.limit = raised_to;
    return true;
  };
  command([&] { insert_two_pads(d10); });
  EXPECT_TRUE(undo_available());
  EXPECT_FALSE(undo_memory.exceeded);
  EXPECT_EQ(undo_memory.limit, raised_to);
  undo_last();
  EXPECT_EQ(layer_counts[1].n[EL_PAD], 2u);
  undo_hooks::reset_all();
  undo_memory.limit = UNDO_DEFAULT_LIMIT;
  undo_memory.ask_when_exhausted = false;
}

TEST_F(Undo, LimitZeroRecordsNothing) {
  const uint32_t d10 = round_aperture(10, 1000);
  undo_memory.limit = 0;
  command([&] { insert_two_pads(d10); });
  EXPECT_FALSE(undo_available());
  EXPECT_FALSE(undo_history.group_open);
  EXPECT_EQ(undo_memory.in_use, 0u);
  undo_memory.limit = UNDO_DEFAULT_LIMIT;
}

TEST_F(Undo, NestedGroupsAndSuspension) {
  const uint32_t d10 = round_aperture(10, 1000);
  // A command that opens a group inside its own leaves no step.
  command([&] {
    add_pad(2, 1, 1, d10, 1, 1);
    commit_new_elements(false, true, false);
    undo_group(true);
    add_pad(2, 1, 1, d10, 2, 2);
    commit_new_elements(false, true, false);
  });
  EXPECT_FALSE(undo_available());

  // Suspended recording keeps what the group recorded before.
  command([&] {
    add_pad(2, 2, 1, d10, 1, 1);
    commit_new_elements(false, true, false);
    UNDO_SUSPEND quiet;
    add_pad(2, 3, 1, d10, 1, 1);
    commit_new_elements(false, true, false);
  });
  ASSERT_TRUE(undo_available());
  undo_last();
  EXPECT_FALSE(layer_has_elements(2));
  EXPECT_TRUE(layer_has_elements(3));
  EXPECT_EQ(undo_memory.in_use, 0u);
}

TEST_F(Undo, LayerLevelChanges) {
  // Kind 9 reports the move it takes back.
  command([] {
    const int32_t layers[2] = {3, 5};
    undo_record_change(9, layers);
  });
  undo_last();
  EXPECT_EQ(status_line_text, "Moved back: L5 -> L3");

  // Kind 5 puts the layer configurations back.
  uint8_t cfgs[768];
  for (int l = 0; l < 256; ++l) {
    cfgs[3 * l] = layer_attrs[l].cfg.state;
    cfgs[3 * l + 1] = layer_attrs[l].cfg.bnum;
    cfgs[3 * l + 2] = layer_attrs[l].cfg.type;
  }
  command([&] {
    undo_record_change(5, cfgs);
    layer_attrs[7].cfg.type = 3;
    layer_attrs[8].cfg.state |= LAYER_NEGATIVE;
  });
  undo_last();
  EXPECT_EQ(layer_attrs[7].cfg.type, 0);
  EXPECT_FALSE(layer_attrs[8].cfg.state & LAYER_NEGATIVE);
  EXPECT_EQ(status_line_text, "Undo completed");

  // Kind 6 gives used apertures their shapes again; kind 3 fails without its editing operation.
  const uint32_t d10 = round_aperture(10, 1000);
  add_pad(0, 1, 1, d10, 0, 0);
  command([] {
    const uint32_t all_used = 0;
    undo_record_change(6, &all_used);
    set_dcode_shape(10, APERTURE_SHAPE(SHAPE_SQUARE, 4000));
  });
  undo_last();
  EXPECT_EQ(aperture_by_dcode(10)->shape.type, SHAPE_ROUND);
  EXPECT_EQ(status_line_text, "One D Code restored");
  command([] {
    const int32_t params[10] = {2, 2, 10, 10, 1, 1, 1, 0, 0, 1};
    undo_record_change(3, params);
  });
  undo_last();
  EXPECT_EQ(status_line_text, "Undo failed");
}

// Tools a command took for new elements go back as they were before the command, whatever it did to
// them in between; a command that changed no tool records nothing.
TEST_F(Undo, ToolChangesComeBackAsTheyWereBeforeTheCommand) {
  nc_tool_table.set_size(4, 1000);
  nc_tool_table.type[4] = TOOL_ROUT;
  command([] {
    const NC_TOOL_TABLE unchanged = nc_tool_table;
    undo_record_tool_changes(unchanged);
  });
  EXPECT_FALSE(undo_available());

  const uint32_t d10 = round_aperture(10, 1000);
  const uint32_t size5 = nc_tool_table.size[5];
  const uint8_t type5 = nc_tool_table.type[5];
  command([&] {
    const NC_TOOL_TABLE before = nc_tool_table;
    insert_two_pads(d10);
    nc_tool_table.set_size(4, 2000);
    nc_tool_table.set_size(5, 3000);
    nc_tool_table.type[5] = TOOL_ROUT;
    undo_record_tool_changes(before);
    const NC_TOOL_TABLE between = nc_tool_table;
    nc_tool_table.set_size(4, 5000);
    undo_record_tool_changes(between);
  });
  undo_last();
  EXPECT_EQ(status_line_text, "2 elements undone");
  EXPECT_EQ(nc_tool_table.size[4], 1000u);
  EXPECT_EQ(nc_tool_table.type[4], TOOL_ROUT);
  EXPECT_EQ(nc_tool_table.size[5], size5);
  EXPECT_EQ(nc_tool_table.type[5], type5);
}
