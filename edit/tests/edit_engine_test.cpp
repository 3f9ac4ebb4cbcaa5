// The edit engine: the visitor codes of both walks, group codes, the renumbered merge, first error
// wins, that a cancel or running out of memory at any step loses no element and Undo gives the job
// back, and the progress dialog whose Cancel takes a long edit back.

#include <new>

#include "edit/arcs_to_chords.h"
#include "edit/clip.h"
#include "edit/copy_move.h"
#include "edit/dcode_batch.h"
#include "edit/dcode_primitives.h"
#include "edit/rotate_mirror.h"
#include "edit/step_repeat.h"
#include "edit/swell_scale.h"
#include "edit/tests/edit_test_support.h"
#include "model/commit.h"
#include "model/element_outlines.h"
#include "model/poly_ops.h"
#include "model/walks.h"
#include "platform/cancel_port.h"
#include "platform/headless/headless_progress_dialog.h"
#include "utility/messages.h"
#include "utility/numbered_messages.h"

namespace {

// Three selected D10 pads on layer 1 and one unselected D10 pad on layer 2.
struct PAD_JOB {
  // Both indexes are initialised before the constructor body runs, so the body can use d10. No pad
  // is put on D11, so whatever is later found there was re-filed by the edit.
  uint32_t d10 = round_aperture(10, 100);
  uint32_t d11 = round_aperture(11, 200);
  PAD_JOB() {
    for (int32_t x : {0, 100, 200}) add_pad(1, 1, 1, d10, x, 0);
    add_pad(0, 2, 1, d10, 0, 500);
  }
};

// Passed through the walk's void pointer: the code and the new aperture go in, and the number of
// visits comes out.
struct VISIT {
  int code = EDIT_KEEP;
  uint32_t new_aperture = 0;
  int calls = 0;
};

int answer_code(void* arg) {
  auto* v = static_cast<VISIT*>(arg);
  ++v->calls;
  if (v->code == EDIT_REFILE) {
    // The undo copy has to be taken before the aperture changes, or Undo would bring the pad back
    // on its new D code.
    undo_record_current(1);
    current_el_handle.aperture = v->new_aperture;
  }
  return v->code;
}

}  // namespace

using EditEngine = EditTest;

// Each row runs one visitor code over a fresh job and compares the tables, the aperture usage, the
// count and the status line, then undoes the edit. Stop and cancel both end the walk at the first
// pad, but only cancel makes the run fail.
TEST_F(EditEngine, RecordCodesKeepRefileOrDeleteAndUndoGivesTheJobBack) {
  struct CASE {
    int code;
    bool succeeds;
    int d10_left, d11_made;
    uint32_t processed;
    const char* status;
  };
  const CASE cases[] = {
      {EDIT_KEEP, true, 3, 0, 0, "No pads changed"},  {EDIT_STOP, true, 3, 0, 0, "No pads changed"},
      {EDIT_REFILE, true, 0, 3, 3, "3 pads changed"}, {EDIT_DELETE_WITH_UNDO, true, 0, 0, 3, "3 pads changed"},
      {EDIT_DELETE, true, 0, 0, 3, "3 pads changed"}, {EDIT_CANCEL, false, 3, 0, 0, "Aborted"},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.code);
    TEST_FOLDER folder;
    PAD_JOB job;
    const std::string before = job_file_bytes(folder);
    const std::string listing = dump_job();
    VISIT visit{c.code, job.d11};
    {
      // The inner block ends the scope before the checks, because a cancelled command is taken
      // back when its scope closes.
      EDIT_SCOPE scope;
      const bool ok = run_on_selection(nullptr, answer_code, &visit);
      EXPECT_EQ(ok, c.succeeds);
      // After a cancel nothing is finished, so the status line keeps "Aborted" instead of a count
      // of pads.
      if (ok) finish_operation(true, "pad", "changed", false);
    }
    EXPECT_EQ(visit.calls, c.code == EDIT_STOP || c.code == EDIT_CANCEL ? 1 : 3);
    EXPECT_EQ(records_of(1, EL_PAD, job.d10), c.d10_left);
    EXPECT_EQ(records_of(1, EL_PAD, job.d11), c.d11_made) << "re-filed elements stay selected";
    EXPECT_EQ(records_of(0, EL_PAD, job.d10), 1) << "unselected elements are not walked";
    // The extra one is the unselected D10 pad on layer 2. After a re-file D10 is therefore used
    // once and D11 three times.
    EXPECT_EQ(apertures[job.d10].pad_count, static_cast<uint32_t>(c.d10_left + 1));
    EXPECT_EQ(apertures[job.d11].pad_count, static_cast<uint32_t>(c.d11_made)) << "usage follows the record";
    EXPECT_EQ(engine_state.processed_count, c.processed);
    EXPECT_EQ(status_line_text, c.status);
    // EDIT_DELETE records no undo, so its row cannot be restored. For keep, stop and cancel the
    // same call shows that an Undo changes nothing.
    if (c.code != EDIT_DELETE) {
      undo_last();
      EXPECT_EQ(dump_job(), listing);
      EXPECT_TRUE(job_file_bytes(folder) == before);
    }
    undo_clear();
    clear_database(true, false);
  }
}

TEST_F(EditEngine, GroupCodesWalkMembersDissolveOrSkipAndAStrokeTextCountsOnce) {
  struct CASE {
    int bucket_code;
    const char* font;
    int pads_after;
    bool group_after;
    uint32_t processed;
  };
  // A text in a stroke font adds one to the count on top of its members. Entering the group with
  // two pads gives 2 for "<Unknown>" and 3 for "Roman (Hershey)"; dissolving it gives 0 and 1.
  const CASE cases[] = {
      {BUCKET_ENTER_GROUP, "<Unknown>", 2, false, 2},
      {BUCKET_ENTER_GROUP, "Roman (Hershey)", 2, false, 3},
      {BUCKET_DISSOLVE_WITH_UNDO, "<Unknown>", 0, false, 0},
      {BUCKET_DISSOLVE_WITH_UNDO, "Roman (Hershey)", 0, false, 1},
      {BUCKET_DISSOLVE, "<Unknown>", 0, false, 0},
      {BUCKET_SKIP, "<Unknown>", 2, true, 0},
  };
  // Static, so that the lambda below can read it without a capture and still convert to a plain
  // function pointer.
  static int bucket_code;
  TEST_FOLDER folder;
  for (const CASE& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bucket_code << " " << c.font);
    const uint32_t ap = round_aperture(10, 100);
    add_group(1, 1, ap, c.font, {{0, 0}, {50, 0}});
    add_pad(1, 1, 1, ap, 900, 900);  // a plain bucket beside the group
    const std::string before = job_file_bytes(folder);
    bucket_code = c.bucket_code;
    {
      EDIT_SCOPE scope;
      // The group gets the code under test, its members are walked, the plain bucket is skipped.
      const auto by_type = [](void*) {
        if (engine_state.cursor_bucket->type == EL_GROUP) return bucket_code;
        // group_list is set while the walk is inside a group, which tells a member bucket from the
        // plain one beside it.
        return static_cast<int>(engine_state.group_list ? BUCKET_WALK_RECORDS : BUCKET_SKIP);
      };
      // The aperture stays the same, yet a re-filed member leaves its group. That is why entering
      // the group ends with two loose pads and no group.
      const auto refile = [](void*) { return static_cast<int>(EDIT_REFILE); };
      ASSERT_TRUE(run_on_selection(by_type, refile, nullptr));
      finish_operation(true, nullptr, "changed", false);
    }
    // The added one is the plain pad at 900, 900, which the walk skips in every row.
    EXPECT_EQ(records_of(1, EL_PAD, ap), c.pads_after + 1);
    EXPECT_EQ(apertures[ap].pad_count, static_cast<uint32_t>(c.pads_after + 1));
    EXPECT_EQ(selection_has_groups(), c.group_after);
    EXPECT_EQ(engine_state.processed_count, c.processed);
    // BUCKET_DISSOLVE keeps nothing for Undo, so only the other codes are checked for a full
    // return.
    if (c.bucket_code != BUCKET_DISSOLVE) {
      // The group comes back whole, in its place in its level.
      undo_last();
      EXPECT_TRUE(job_file_bytes(folder) == before);
    }
    undo_clear();
    clear_database(true, false);
  }
}

TEST_F(EditEngine, RenumberedMergePutsStagedLevelsOnTopKeepingTheirOrder) {
  const uint32_t ap = round_aperture(10, 100);
  // Odd ordinals are dark levels and even ones clear, so the job ends with dark level 3 on top.
  for (int32_t ordinal : {1, 2, 3}) add_pad(0, 1, ordinal, ap, ordinal, 0);
  // Staged dark, dark, clear levels.
  for (int32_t ordinal : {1, 3, 4}) add_pad(2, 1, ordinal, ap, 10 * ordinal, 0);
  update_highest_layers(0xF);
  {
    EDIT_SCOPE scope;
    // The last argument asks for renumbering. Staged levels 1 and 3 are dark like the top level,
    // so their pads join level 3, giving 1 + 2 = 3 records. Staged level 4 is clear and becomes a
    // new level 4. Had staged level 1 kept its number, its pad would lie beneath clear level 2.
    EXPECT_EQ(finish_operation(true, nullptr, nullptr, true), 3);
  }
  EXPECT_EQ(ordinals(0, 1), (std::vector<int32_t>{1, 2, 3, 4}));
  EXPECT_EQ(records_in(element_dbs[0].layers[1].find_sublayer(3)->first), 3) << "two staged dark levels join 3";
  EXPECT_EQ(records_in(element_dbs[0].layers[1].find_sublayer(4)->first), 1);
}

TEST_F(EditEngine, FirstErrorWinsAndStopsTheWalkWithTheCountsFolded) {
  PAD_JOB job;
  static int calls;
  calls = 0;
  // The visitor raises two errors and still answers with a delete. Error 98 must be the one kept,
  // and the delete of that first pad is carried out before the walk ends.
  const auto fail_twice = [](void*) {
    ++calls;
    show_error_number(98, 300);
    show_error_number(10);
    return static_cast<int>(EDIT_DELETE_WITH_UNDO);
  };
  {
    EDIT_SCOPE scope;
    EXPECT_FALSE(run_on_selection(nullptr, fail_twice, nullptr));
    EXPECT_EQ(edit_status(), 98);
    // With an error pending, finishing reports 0 elements, although one pad was processed.
    EXPECT_EQ(finish_operation(true, nullptr, nullptr, false), 0);
  }
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(records_of(1, EL_PAD, job.d10), 2);
  // Four D10 pads less the deleted one: two selected and one unselected. The usage must be brought
  // up to date even when the walk ends on an error.
  EXPECT_EQ(apertures[job.d10].pad_count, 3u);
  EXPECT_EQ(engine_state.processed_count, 1u);
  // -1 is the status of a cancel.
  set_edit_status(-1);
  EXPECT_EQ(edit_status(), 98) << "a cancel does not overwrite a pending error";
}

namespace {

// Installs a cancel port and puts the previous one back on leaving the block, also after an early
// return. The port is not owned, so it must be declared before the scope and outlive it.
class CANCEL_PORT_SCOPE {
 public:
  explicit CANCEL_PORT_SCOPE(platform::CANCEL_PORT* port) : saved_(platform::set_cancel_port(port)) {}
  ~CANCEL_PORT_SCOPE() { platform::set_cancel_port(saved_); }

 private:
  platform::CANCEL_PORT* saved_;
};

// Ten buckets of five selected pads on layers 1 and 2, two levels each.
struct BIG_JOB {
  std::vector<uint32_t> apertures_used;
  // The y value tells layer and level apart: layer 2, level 1 lies at 2 * 1000 + 1 * 100 = 2100.
  BIG_JOB() {
    for (int d = 0; d < 5; ++d) apertures_used.push_back(round_aperture(10 + d, 100 + d));
    for (int layer = 1; layer <= 2; ++layer)
      for (int32_t ordinal = 1; ordinal <= 2; ++ordinal)
        for (uint32_t ap : apertures_used)
          for (int32_t i = 0; i < 5; ++i) add_pad(1, layer, ordinal, ap, i * 10, layer * 1000 + ordinal * 100);
  }
  // Two layers, two levels, five apertures and five pads in each bucket make 100 pads.
  static int total() { return 2 * 2 * 5 * 5; }
};

// The number of the call that throws, counted from 1. With 0 no call throws, since the counter is
// raised before the comparison.
int refiles_before_failure;
int refile_calls;
// Moves each pad and re-files it; throws std::bad_alloc at the given call.
int move_and_refile(void*) {
  // Thrown before the undo copy and the move, so the failing pad itself is still untouched.
  if (++refile_calls == refiles_before_failure) throw std::bad_alloc();
  undo_record_current(1);
  static_cast<PAD_REC*>(current_element.record)->x += 7;
  return EDIT_REFILE;
}

// Tables 2 and 3 are the staging tables. Counting them as well finds a pad wherever the failure
// left it, so a total below 100 means a pad is really lost.
int all_pads() {
  int n = 0;
  for (int db = 0; db <= 3; ++db)
    for (int d = 10; d < 15; ++d) n += records_of(db, EL_PAD, dcode_index(d));
  return n;
}

}  // namespace

// The same edit is broken off at many points, either by an Escape at poll k or by a bad_alloc at
// re-file k. Each time all the pads must be present and selected, the staging empty and the
// engine's cursor cleared, and the job must return to its first state.
TEST_F(EditEngine, EscapeOrOutOfMemoryAtAnyStepLosesNothingAndUndoRestoresTheJob) {
  struct FAILURE {
    bool memory;
    const char* message;
  };
  for (const FAILURE f : {FAILURE{false, "Aborted"}, FAILURE{true, "Error 43: Insufficient memory"}}) {
    // Steps of three keep the number of runs down while still reaching both ends: re-files 1, 4,
    // ... 100 make 34 runs, and polls 1, 4, ... 19 make 7.
    for (int k = 1; k <= (f.memory ? BIG_JOB::total() : 20); k += 3) {
      SCOPED_TRACE(testing::Message() << (f.memory ? "bad_alloc at re-file " : "Escape at poll ") << k);
      TEST_FOLDER folder;
      BIG_JOB job;
      const std::string before = job_file_bytes(folder);
      const std::string listing = dump_job();
      // Polls are numbered from 1, so a port made with 0 never answers Escape and the memory runs
      // fail for memory alone.
      ESCAPE_AT_POLL port(f.memory ? 0 : k);
      CANCEL_PORT_SCOPE cancel(&port);
      refiles_before_failure = f.memory ? k : 0;
      refile_calls = 0;
      {
        EDIT_SCOPE scope;
        EXPECT_FALSE(run_on_selection(nullptr, move_and_refile, nullptr));
        EXPECT_EQ(status_line_text, f.message);
      }
      EXPECT_EQ(all_pads(), BIG_JOB::total()) << "every element is present";
      // An aperture has 2 layers * 2 levels * 5 pads = 20 pads, so the first and the last together
      // have 40. All must be in the selected table, whether moved or not.
      EXPECT_EQ(records_of(1, EL_PAD, job.apertures_used[0]) + records_of(1, EL_PAD, job.apertures_used[4]), 40);
      EXPECT_EQ(element_dbs[2].highest + element_dbs[3].highest, 0) << "staging is empty";
      EXPECT_EQ(engine_state.cursor_bucket, nullptr);
      EXPECT_EQ(engine_state.bucket_count, 0u);
      if (!f.memory) {
        // The cancelled command's scope has taken back what it had done.
        EXPECT_EQ(dump_job(), listing);
        EXPECT_FALSE(undo_available());
        EXPECT_EQ(status_line_text, "Aborted");
      }
      // A memory failure can leave a step with the pads already moved, which is undone here. After
      // an Escape there is none, as checked above.
      if (undo_available()) undo_last();
      EXPECT_EQ(dump_job(), listing);
      EXPECT_TRUE(job_file_bytes(folder) == before);
      undo_clear();
      clear_database(true, false);
    }
  }
}

TEST_F(EditEngine, TypedWalkTakesTheFilteredLayersOfBothTablesAndStopsOnAVisitorsStop) {
  PAD_JOB job;
  add_trace(1, 1, 1, job.d10, 0, 0, 10, 10);
  install_selection_filter();
  selection_filter.set_all_layers(true);
  set_shown_layer_range();
  static int pads, traces;
  pads = traces = 0;
  // The table is indexed by element type, pads first and then traces; a null entry leaves that
  // type out. The counters are static because the entries are plain function pointers.
  const EDIT_VISITOR count[5] = {[] { return ++pads, static_cast<int>(EDIT_KEEP); },
                                 [] { return ++traces, static_cast<int>(EDIT_KEEP); }, nullptr, nullptr, nullptr};
  // The 3 takes both tables and the last 0 sets no D code limit, so the three selected pads and
  // the unselected one on layer 2 are all seen.
  EXPECT_TRUE(run_on_all_layers(false, count, false, 3, false, 0));
  EXPECT_EQ(pads, 4);
  EXPECT_EQ(traces, 1);

  pads = traces = 0;
  // Finding nothing to visit still counts as success.
  EXPECT_TRUE(run_on_all_layers(false, count, false, 2, false, 11)) << "only D11, selected table only";
  EXPECT_EQ(pads + traces, 0);

  const EDIT_VISITOR stop[5] = {[] { return static_cast<int>(EDIT_STOP); }, nullptr, nullptr, nullptr, nullptr};
  // A stop makes this run return false, unlike run_on_selection, which returns true for the same
  // code.
  EXPECT_FALSE(run_on_selected_layers(stop));
  EXPECT_EQ(count_selected_matching([](const EL_BUCKET* b) { return b->type == EL_TRACE; }), 1u);
  // A null predicate counts every selected element: three pads and a trace.
  EXPECT_EQ(count_selected_matching(nullptr), 4u);
}

// The all-layers run walks the active layers: with "Only" layer 1 pressed (the window's state at start)
// the commands of the active layers stay on layer 1, and Transcode follows the Only of its own dialog.
// Unique Shapes, which has no layer choice, reaches every layer (dcode_batch_test.cpp).
TEST_F(EditEngine, AllLayersRunsOfTheWindowWithOnlyTheCurrentLayerPressed) {
  // Each row draws the same thing on layers 1 and 2, runs one command and counts the layers it
  // changed. The members are plain function pointers, so the lambdas below may not capture.
  struct CASE {
    const char* name;
    bool dialog_only;  // the command's own layer choice (Transcode's "Only")
    void (*draw)(int layer);
    void (*run)();
    int (*layers_done)();  // how many of the two layers the command changed
    int expected;
  };
  const auto clip_trace = [](int layer) { add_trace(0, layer, 1, round_aperture(10, 100), 0, 0, 2000, 0); };
  // The trace runs from x 0 to 2000 and the window covers 500 to 1500, so it is cut at both edges.
  const auto clip = [] { clip_to_window(false, {500, -500, 1500, 500}, false); };
  // The trace is drawn in the unselected table and the clipped one is found in the selected table,
  // so a layer the command did not reach adds nothing.
  const auto clipped = [] { return records_of(1, EL_TRACE, dcode_index(10)); };
  const auto half_circle = [](int layer) {
    job_display.frame = {-100000, -100000, 100000, 100000};  // active arcs lie in the job frame
    // The bucket must be made first: add_arc_record takes no layer or aperture and adds to the
    // current bucket.
    find_or_create_bucket({0, layer, 1}, EL_ARC, round_aperture(10, 100));
    add_arc_record(arc_words_from({1000, 0}, {-1000, 0}, {0, 0}, true));
  };
  const auto to_quadrants = [] { convert_active_arcs_command(ID_CONVERT_ACTIVE_ARCS_QUADRANTS); };
  const auto converted = [] { return static_cast<int>(engine_state.converted_arc_count); };
  const auto d10_pad = [](int layer) { add_pad(0, layer, 1, round_aperture(10, 100), 0, 0); };
  // D10 moves to the first code of the range, so counting pads on D20 counts the layers reached.
  const auto transcode = [] { transcode_to_range({10}, {20, 29}, 0); };
  const auto transcoded = [] { return records_of(0, EL_PAD, dcode_index(20)); };
  const auto custom_pad = [](int layer) {
    set_dcode_shape(30, custom_of({circle(500), rect(200, 100, 400, 0)}));
    add_pad(0, layer, 1, dcode_index(30), 0, 0);
  };
  const auto replace = [] {
    PRIMITIVE_COUNTS counts;
    replace_pads_with_primitives({30}, counts);
  };
  // Replaced pads leave D30, so the layers done are the two pads drawn less those still there.
  const auto replaced = [] { return 2 - records_of(0, EL_PAD, dcode_index(30)); };
  const CASE cases[] = {
      {"clip to a window", true, clip_trace, clip, clipped, 1},
      {"Tools > Convert Arcs > Break Into Quadrants", true, half_circle, to_quadrants, converted, 1},
      {"D-code table > Transcode, its Only ticked", true, d10_pad, transcode, transcoded, 1},
      {"D-code table > Transcode, its Only cleared", false, d10_pad, transcode, transcoded, 2},
      {"D-code table > Custom Apertures > Replace With Primitives", true, custom_pad, replace, replaced, 1},
  };
  install_selection_filter();
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    c.draw(1);
    c.draw(2);
    update_highest_layers(0xF);
    // Transcode reads its layer choice from the filter, so this line makes its two rows differ: 1
    // layer with Only ticked and 2 with it cleared.
    selection_filter.all_layers = c.dialog_only ? 0 : 1;
    selection_filter.layer = 1;
    c.run();
    EXPECT_EQ(c.layers_done(), c.expected);
    // The arc row widened the job frame; it goes back to its default so the next row does not
    // depend on it.
    job_display.frame = JOB_DISPLAY_STATE{}.frame;
    undo_clear();
    clear_database(true, false);
  }
}

TEST_F(EditEngine, HooksReachTheEngine) {
  PAD_JOB job;
  set_shown_layer_range();
  static int seen;
  seen = 0;
  // The hook takes the same table by element type. With no predicate it visits both tables, so it
  // sees 3 + 1 = 4 pads.
  const hooks::EDIT_VISITOR table[5] = {[] { return ++seen, 0; }, nullptr, nullptr, nullptr, nullptr};
  EXPECT_EQ(hooks::run_on_all_layers_with_predicate(0, table, nullptr, 0), 1);
  EXPECT_EQ(seen, 4);

  // Placed straight into the staging table, as an edit would leave a new element before it is
  // committed.
  add_pad(2, 3, 1, job.d10, 5, 5);
  update_highest_layers(0xF);
  model_hooks::commit_pending_with_undo(false, true);
  EXPECT_EQ(records_of(1, EL_PAD, job.d10), 4) << "select puts the new elements in the selected table";
  EXPECT_TRUE(undo_available());

  // The 5 makes the reset visible: without it the next count would give 6, not 1.
  engine_state.processed_count = 5;
  hooks::reset_edit_counters();
  model_hooks::count_edited_element();
  EXPECT_EQ(engine_state.processed_count, 1u);
}

TEST_F(EditEngine, ReferencedElementsAreDeletedOrSelectedAndNothingElse) {
  PAD_JOB job;
  add_pad(0, 2, 1, job.d10, 70, 70);
  // Finds a pad by its x value, looking only at the lowest level of the layer, which is enough as
  // every pad here is on level 1. An empty DBP means no match.
  const auto reference_of = [](int db, int layer, int32_t x) {
    for (EL_BUCKET* b = element_dbs[db].layers[layer].first->first; b; b = b->next)
      for (EL_REC* r = b->first; r; r = r->next)
        if (static_cast<PAD_REC*>(r)->x == x) return DBP{b, r};
    return DBP{};
  };
  const std::string listing = dump_job();
  DBP_SET none;
  EXPECT_EQ(delete_referenced_selected(none), 0);

  DBP_SET two;
  two.add(reference_of(1, 1, 0));
  two.add(reference_of(1, 1, 200));
  two.add(reference_of(0, 2, 0));  // unselected: not deleted
  {
    EDIT_SCOPE scope;
    // The set holds three references but only the two selected pads are deleted. The third has the
    // same x, 0, but belongs to the unselected table and must stay.
    EXPECT_EQ(delete_referenced_selected(two), 2);
  }
  EXPECT_EQ(records_of(1, EL_PAD, job.d10), 1);
  EXPECT_EQ(records_of(0, EL_PAD, job.d10), 2);
  undo_last();
  EXPECT_EQ(dump_job(), listing);

  DBP_SET one;
  // Looked up again after the Undo instead of keeping a pointer from before the edit.
  one.add(reference_of(0, 2, 70));
  {
    EDIT_SCOPE scope;
    // The pad changes tables: the selected one goes from 3 to 4 and the unselected one from 2 to
    // 1.
    EXPECT_EQ(select_referenced(one, false), 1);
  }
  EXPECT_EQ(records_of(1, EL_PAD, job.d10), 4);
  EXPECT_EQ(records_of(0, EL_PAD, job.d10), 1);
}

TEST_F(EditEngine, PointCollectorsTakeTheFirstPointOfEveryRecordInGroupsToo) {
  const uint32_t ap = round_aperture(10, 100);
  add_pad(0, 1, 1, ap, 10, 20);
  add_trace(0, 2, 1, ap, 30, 40, 50, 60);
  add_group(0, 3, ap, "Stroke", {{70, 80}});
  add_pad(1, 1, 1, ap, 90, 100);
  std::vector<lPOINT> points;
  // Table 0 only, so the selected pad at 90, 100 is left out. The trace gives just its first end,
  // 30, 40, and the pad inside the group is reached too.
  collect_database_points(points, 0);
  EXPECT_EQ(points, (std::vector<lPOINT>{{10, 20}, {30, 40}, {70, 80}}));

  points.clear();
  // Starts with no layers and adds two. Layer 2 holds only a trace, which a collector of pads must
  // pass over.
  LAYER_SET layers(false);
  layers.set(1, true), layers.set(2, true);
  collect_pad_points(points, layers, nullptr);
  EXPECT_EQ(points, (std::vector<lPOINT>{{10, 20}})) << "pads of the unselected table only";
  points.clear();
  // The filter refuses every bucket, whereas the null one above lets all of them through.
  collect_pad_points(points, layers, [](const EL_BUCKET*) { return false; });
  EXPECT_TRUE(points.empty());
}

TEST_F(EditEngine, FindFirstAndCallForEachBucketVisitInLayerOrder) {
  const uint32_t ap = round_aperture(10, 100);
  add_pad(0, 2, 1, ap, 0, 0);
  add_pad(0, 2, 2, ap, 0, 0);
  add_pad(1, 2, 1, ap, 5, 5);
  add_pad(0, 4, 3, ap, 0, 0);
  update_highest_layers(0xF);
  // Even ordinals are the clear levels. The search goes up through layers and then levels, so it
  // passes layer 2, level 1 and stops at level 2.
  SUBLAYER* clear = find_first(
      0, [](SUBLAYER* s, void*) { return (s->ordinal & 1) == 0; }, nullptr);
  ASSERT_NE(clear, nullptr);
  EXPECT_EQ(clear->layer(), 2);
  EXPECT_EQ(clear->ordinal, 2);
  EXPECT_EQ(find_first(
                0, [](SUBLAYER* s, void*) { return s->ordinal > 5; }, nullptr),
            nullptr);

  std::vector<int> seen;  // layer * 10 + table
  LAYER_SET layers(true);
  EXPECT_TRUE(call_for_each_bucket(
      layers,
      [](EL_BUCKET* b, void* arg) {
        // Adds 1 for a bucket owned by the first level of the selected table's layer 2, where the
        // only selected pad lies.
        static_cast<std::vector<int>*>(arg)->push_back(b->layer() * 10 + (b->owner == element_dbs[1].layers[2].first));
        return true;
      },
      &seen));
  // Layer 2 gives its two unselected levels (20, 20) before its selected one (21), and layer 4
  // follows with 40.
  EXPECT_EQ(seen, (std::vector<int>{20, 20, 21, 40}));
}

TEST_F(EditEngine, ReferenceListSelectsACopyOfTheCallersList) {
  const uint32_t ap = round_aperture(10, 100);
  add_pad(0, 1, 1, ap, 0, 0);
  add_pad(0, 1, 1, ap, 50, 0);
  EL_BUCKET* b = element_dbs[0].layers[1].first->first;
  CListE<DBP> list;
  list.AddHead(DBP{b, b->first});
  // Only the listed pad changes tables although both share a bucket, so the selection goes by
  // record and not by bucket.
  EXPECT_EQ(select_referenced_list(list, false), 1);
  EXPECT_EQ(list.count, 1) << "the caller's list stays";
  EXPECT_EQ(records_of(1, EL_PAD, ap), 1);
  EXPECT_EQ(records_of(0, EL_PAD, ap), 1);
}

// Each command runs on a selection large enough to open the progress dialog and is cancelled at a
// chosen poll. The elements must come back by themselves, with no Undo step left and the dialog
// closed.
TEST_F(EditEngine, CancelInTheProgressDialogOfALongEditLeavesTheJobAsItWas) {
  // A selection at the bound, in 20 buckets on 4 levels, so that the cancel comes mid-edit.
  std::vector<uint32_t> codes;
  for (int32_t d = 10; d < 15; ++d) codes.push_back(round_aperture(d, 100));
  // Five codes on four levels make the 20 buckets. The division drops any remainder, so the
  // selection reaches the bound only while that is a multiple of 20.
  const int per_bucket = static_cast<int>(LONG_EDIT_ELEMENTS) / 20;
  for (int32_t level = 1; level <= 4; ++level)
    for (const uint32_t code : codes)
      for (int i = 0; i < per_bucket; ++i)
        add_pad(1, 1, level, code, i * 300, static_cast<int32_t>(code) * 1000 + level);
  add_pad(0, 2, 1, codes[0], 7, 7);
  set_shown_layer_range();
  struct CASE {
    const char* title;
    void (*run)();
    int cancel_at_poll = 6;  // Move and Copy poll between layers and levels, so fewer times
  };
  const CASE cases[] = {
      {"Scale",
       [] {
         swell_scale_settings.factor_x = swell_scale_settings.factor_y = 2;
         scale_selection(200, 250);
       }},
      {"Rotate", [] { rotate_or_mirror_selection(0, 0, false, 90, false); }},
      {"Step And Repeat",
       [] {
         step_and_repeat_selection({2, 1, 100000, 0}, SR_DISTANCE_STEPS, true);
       }},
      {"Swell",
       [] {
         swell_scale_settings.swell_amount = 20;
         swell_selection(200, 250);
       }},
      // Move cancelled after its layer moved, Copy midway through staging its copies.
      {"Move",
       [] {
         // The distance is not an argument: the command reads it from this global, which is
         // cleared again after each run.
         move_delta = {1000, 2000};
         copy_selection(COPY_MODE_MOVE, 0);
       },
       4},
      {"Copy",
       [] {
         move_delta = {1000, 2000};
         copy_selection(COPY_MODE_COPY, 0);
       },
       6},
  };
  TEST_FOLDER folder;
  const std::string before = job_file_bytes(folder);
  const std::string listing = dump_job();
  // The listing without the D codes a swell defines (kept, unused, after a cancel).
  const auto elements_of = [](const std::string& dump) {
    std::string out;
    for (size_t at = 0; at < dump.size();) {
      const size_t end = dump.find('\n', at);
      const std::string line = dump.substr(at, end - at + 1);
      // A D code's definition line contains this text, so leaving such lines out compares only the
      // elements.
      if (line.find(" ? size=") == std::string::npos) out += line;
      at = end == std::string::npos ? dump.size() : end + 1;
    }
    return out;
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.title);
    // Clears the log of the previous command, so the first and last entries checked below belong
    // to this one.
    platform::headless_progress_dialog().reset();
    // Poll 1 is the dialog's first text; the later ones fall inside the edit.
    ESCAPE_AT_POLL port(c.cancel_at_poll);
    {
      CANCEL_PORT_SCOPE cancel(&port);
      c.run();
    }
    // These settings are shared by the commands, so they go back to their defaults before the next
    // row and before the job is compared.
    swell_scale_settings = {};
    step_repeat_defaults = {};
    move_delta = {};
    // Shows that the Escape was really given; an edit that ended before that poll would never have
    // been cancelled.
    EXPECT_GE(port.polls(), c.cancel_at_poll) << "the edit polled the cancel";
    const std::vector<std::string>& log = platform::headless_progress_dialog().log();
    // front and back are undefined on an empty vector, so the test has to stop here if no dialog
    // was opened.
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front(), std::string("open ") + c.title);
    EXPECT_EQ(log.back(), "close");
    EXPECT_EQ(status_line_text, "Aborted");
    EXPECT_FALSE(undo_available()) << "the cancelled edit leaves no step";
    EXPECT_TRUE(elements_of(dump_job()) == elements_of(listing));
    // Scale and Rotate leave no trace at all; Step And Repeat keeps its dialog values and block number.
    if (std::string(c.title) == "Scale" || std::string(c.title) == "Rotate") {
      EXPECT_TRUE(job_file_bytes(folder) == before);
    }
  }
  // Below the bound the edit runs without the dialog.
  clear_database(true, false);
  add_pad(1, 1, 1, codes[0], 0, 0);
  platform::headless_progress_dialog().reset();
  // A single pad is below the bound, so the rotation reports one element and the dialog's log
  // stays empty.
  EXPECT_EQ(rotate_or_mirror_selection(0, 0, false, 90, false), 1);
  EXPECT_TRUE(platform::headless_progress_dialog().log().empty());
}
