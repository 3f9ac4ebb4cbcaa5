// Undo of the selection edits with an element identical to the edited one already where the edit puts
// it (or beside it): Undo takes back what the edit made and nothing else, so the job, the selection,
// which element is where, the order of the records and the bucket boxes are those of the job never
// edited; Center To Frame, a window selection and Delete then do what they do there. Also when a later
// step that took every element away and put it back was undone first.

#include <functional>
#include <vector>

#include "edit/copy_move.h"
#include "edit/rotate_mirror.h"
#include "edit/step_repeat.h"
#include "edit/tests/edit_test_support.h"
#include "model/commit.h"
#include "model/nets.h"
#include "model/picking.h"
#include "model/poly_ops.h"
#include "model/routing_path.h"
#include "model/step_repeat.h"
#include "model/tests/job_file_support.h"
#include "utility/messages.h"
#include "utility/str_printf.h"

namespace {

enum KIND { PAD, TRACE, ARC, POLYGON, PATH, BLOCK, GROUP };
const char* const kind_names[] = {"pad", "trace", "arc", "polygon", "routing path", "block", "text group"};

uint32_t d10() { return round_aperture(10, 100); }
uint32_t d11() { return round_aperture(11, 200); }

// An element of the kind whose reference point is (x, y), on level 1 of the layer, with the net.
void add_element(int db, int layer, KIND kind, uint32_t aperture, int32_t x, int32_t y, int32_t net) {
  const int32_t word = net_word_of(net);
  switch (kind) {
    case PAD:
      add_pad(db, layer, 1, aperture, x, y);
      static_cast<PAD_REC*>(current_element.record)->net = word;
      break;
    case TRACE:
      add_trace(db, layer, 1, aperture, x, y, x + 400, y + 200);
      static_cast<TRACE_REC*>(current_element.record)->net = word;
      break;
    case ARC:
      find_or_create_bucket({db, layer, 1}, EL_ARC, aperture);
      add_arc_record(arc_words(x, y, 300, 0, 0, 300));
      static_cast<ARC_REC*>(current_element.record)->net = word;
      break;
    case POLYGON: {
      find_or_create_bucket({db, layer, 1}, EL_POLYGON, NO_APERTURE);
      lPOLYGROUP* g = box_group(x, y, x + 500, y + 300);
      g->net = word;
      add_polygon_record(g);
      break;
    }
    case PATH: {
      nc_tool_table.set({5, 62500, TOOL_ROUT});
      auto* path = new pkPOLY_D(make_poly({{x, y}, {x + 500, y}, {x + 500, y + 500}}, true), 5);
      path->net = word;
      find_or_create_bucket({db, layer, 1}, EL_PATH, 5);
      add_path_record(path);
      break;
    }
    case BLOCK: {
      // Blocks of one id: a copy of a block keeps its id.
      SR_PARAMS sr;
      sr.nx = 2, sr.ny = 1, sr.step_x = 1000, sr.step_y = 0, sr.id = 40;
      insert_sr_stack.push(sr);
      add_pad(db, layer, 1, aperture, x, y);
      static_cast<PAD_REC*>(current_element.record)->net = word;
      insert_sr_stack.clear();
      break;
    }
    case GROUP: {
      TEXT_BLOCK* t = add_group(db, layer, aperture, "<Unknown>", {{x, y}, {x + 50, y}});
      t->spec.origin_x = x, t->spec.origin_y = y;
      static_cast<PAD_REC*>(t->first->first)->net = word;
      break;
    }
  }
  update_highest_layers(0x3);
}

// Every bucket's box is the box of its records.
void expect_boxes_of_their_records(const BUCKET_HEAD* head) {
  for (const EL_BUCKET* b = head->first; b; b = b->next) {
    if (b->block) {
      expect_boxes_of_their_records(b->block);
      continue;
    }
    lRECT records = lRECT::empty();
    for (const EL_REC* r = b->first; r; r = r->next) records.add(record_box(b->type, r));
    EXPECT_EQ(b->box, records) << "bucket of type " << int(b->type);
  }
}
void expect_boxes_of_their_records() {
  for (int db = 0; db < 2; ++db)
    for (int l = 1; l <= MAX_LAYER; ++l)
      for (const SUBLAYER* s = element_dbs[db].layers[l].first; s; s = s->next) expect_boxes_of_their_records(s);
}

// The levels, buckets and records of both tables in their order, with the records' boxes.
void list_in_order(const BUCKET_HEAD* head, std::string& out) {
  for (const EL_BUCKET* b = head->first; b; b = b->next) {
    out += str_printf(" [%d %u", b->type, b->aperture);
    if (b->block) list_in_order(b->block, out);
    for (const EL_REC* r = b->first; r; r = r->next) {
      const lRECT box = record_box(b->type, r);
      out += str_printf(" (%d %d %d %d)", box.xmin, box.ymin, box.xmax, box.ymax);
    }
    out += "]";
  }
}
std::string listing_in_order() {
  std::string out;
  for (int db = 0; db < 2; ++db)
    for (int l = 1; l <= MAX_LAYER; ++l)
      for (const SUBLAYER* s = element_dbs[db].layers[l].first; s; s = s->next) {
        out += str_printf("\n%d %d %d:", db, l, s->ordinal);
        list_in_order(s, out);
      }
  return out;
}

// What a user sees of the job, and what the commands that trust the boxes and the selection then do.
struct SEEN {
  std::string listing, order, centred, windowed;
};
SEEN seen() {
  SEEN out;
  out.listing = dump_job();
  out.order = listing_in_order();
  expect_boxes_of_their_records();
  job_display.frame = {-50000, -50000, 150000, 90000};
  copy_selection(COPY_MODE_CENTRE, 0);
  job_display.frame = JOB_DISPLAY_STATE{}.frame;
  out.centred = dump_job();
  undo_last();
  const lRECT window{-1000, -1000, 5000, 1000};
  global_select(0, &window, false, false);
  out.windowed = dump_job();
  undo_clear();
  return out;
}

// Deletes the selection of every layer as Edit > Delete does; the count.
int delete_selection() {
  UNDO_GROUP_SCOPE group;
  uint32_t n = 0;
  for (int l = element_dbs[1].highest; l >= 1; --l) n += element_dbs[1].layers[l].delete_all(true);
  update_highest_layers(0x3);
  return static_cast<int>(n);
}

// A later step: every element taken away and put back by its undo (new records in the old places).
void delete_and_restore_everything() {
  {
    UNDO_GROUP_SCOPE group;
    for (int db = 0; db < 2; ++db)
      for (int l = 1; l <= MAX_LAYER; ++l) element_dbs[db].layers[l].delete_all(true);
    update_highest_layers(0x3);
  }
  undo_last();
}

int refile_to_d11(void*) {
  undo_record_current(1);
  current_el_handle.aperture = dcode_index(11);
  return EDIT_REFILE;
}

struct EDIT {
  const char* name;
  std::vector<KIND> kinds;
  // Where the edit puts an element whose reference point is at the origin of layer 1: the twin goes
  // there (the selection is in place when this runs).
  std::function<void(int& layer, lPOINT& at, uint32_t& aperture)> destination;
  std::function<void()> run;
};

const std::vector<KIND> all_kinds{PAD, TRACE, ARC, POLYGON, PATH, BLOCK, GROUP};
const lPOINT delta{7000, 3000};
// The job frame that centres the selection onto its twin (the job file keeps the frame, so it is set
// only while the edit runs).
lRECT centring_frame;

void translated(int& layer, lPOINT& at, uint32_t&) { layer = 1, at = delta; }
void on_layer_2(int& layer, lPOINT& at, uint32_t&) { layer = 2, at = {0, 0}; }

const std::vector<EDIT>& edits() {
  static const std::vector<EDIT> list{
      {"move", all_kinds, translated,
       [] {
         move_delta = delta;
         EXPECT_GT(copy_selection(COPY_MODE_MOVE, 0), 0);
       }},
      {"interactive move",
       {PAD, BLOCK},
       translated,
       [] {
         move_delta = delta;
         EXPECT_GT(copy_selection(COPY_MODE_MOVE, 1), 0);
       }},
      {"copy",
       {PAD, TRACE, ARC, POLYGON, PATH, BLOCK},
       translated,
       [] {
         move_delta = delta;
         EXPECT_GT(copy_selection(COPY_MODE_COPY, 0), 0);
       }},
      {"center to frame", all_kinds,
       [](int& layer, lPOINT& at, uint32_t&) {
         lRECT box = lRECT::empty();
         element_dbs[1].bbox(box, true, true, true, nullptr);
         const lRECT& f =
             centring_frame = {box.xmin + delta.x, box.ymin + delta.y, box.xmax + delta.x, box.ymax + delta.y};
         layer = 1;
         at = {static_cast<int32_t>((int64_t{f.xmin} + f.xmax) / 2 - (int64_t{box.xmin} + box.xmax) / 2),
               static_cast<int32_t>((int64_t{f.ymin} + f.ymax) / 2 - (int64_t{box.ymin} + box.ymax) / 2)};
       },
       [] {
         job_display.frame = centring_frame;
         EXPECT_GT(copy_selection(COPY_MODE_CENTRE, 0), 0);
         job_display.frame = JOB_DISPLAY_STATE{}.frame;
       }},
      {"replicate",
       {PAD, TRACE, ARC, POLYGON, PATH, BLOCK},
       on_layer_2,
       [] { EXPECT_GT(copy_selection(COPY_MODE_REPLICATE, 2), 0); }},
      {"transfer", all_kinds, on_layer_2, [] { EXPECT_GT(copy_selection(COPY_MODE_TRANSFER, 2), 0); }},
      {"stretch",
       {PAD, TRACE, ARC, POLYGON},
       translated,
       [] {
         move_delta = delta;
         EXPECT_TRUE(stretch_in_window({-100000, -100000, 100000, 100000}));
       }},
      {"snap to grid",
       {PAD, POLYGON},
       [](int& layer, lPOINT& at, uint32_t&) {
         layer = 1, at = {300, 200};
       },
       [] {
         EXPECT_GT(snap_selection_to_grid({300, 200}, {1000, 1000}), 0);
       }},
      {"rotate", {PAD}, translated, [] { EXPECT_GT(rotate_selection(delta.x / 2, delta.y / 2, 180), 0); }},
      {"step and repeat copies",
       {PAD, TRACE, ARC, POLYGON},
       [](int& layer, lPOINT& at, uint32_t&) {
         layer = 1, at = {delta.x, 0};
       },
       [] {
         SR_DEFAULTS p;
         p.nx = 2, p.ny = 1, p.step_x = delta.x, p.step_y = 0;
         EXPECT_GT(step_and_repeat_selection(p, SR_DISTANCE_STEPS, true), 0);
         step_repeat_defaults = {};
         recent_step_repeats.clear();
       }},
      {"change D code",
       {PAD, TRACE, ARC},
       [](int& layer, lPOINT& at, uint32_t& aperture) {
         layer = 1, at = {0, 0}, aperture = d11();
       },
       [] {
         EDIT_SCOPE scope;
         ASSERT_TRUE(run_on_selection(nullptr, refile_to_d11, nullptr));
         finish_operation(true, "element", "changed", false);
       }},
      {"delete", all_kinds,
       [](int& layer, lPOINT& at, uint32_t&) {
         layer = 1, at = {0, 0};
       },
       [] { EXPECT_GT(delete_selection(), 0); }},
  };
  return list;
}

enum TWIN { NO_TWIN, TWIN_OF_ANOTHER_NET, TWIN_OF_THE_SAME_NET };
const char* const twin_names[] = {"no twin", "a twin of another net", "a twin of the same net"};

}  // namespace

using UndoIdentical = EditTest;

TEST_F(UndoIdentical, UndoTakesBackWhatTheEditMadeAndNotItsTwin) {
  constexpr int32_t A_NET = 3, OTHER_NET = 7;
  for (const EDIT& edit : edits()) {
    for (const KIND kind : edit.kinds) {
      for (const TWIN twin : {NO_TWIN, TWIN_OF_ANOTHER_NET, TWIN_OF_THE_SAME_NET}) {
        for (const bool later_step : {false, true}) {
          SCOPED_TRACE(testing::Message() << edit.name << ", " << kind_names[kind] << ", " << twin_names[twin]
                                          << (later_step ? ", after a later step was undone" : ""));
          // The selected element A at the origin of layer 1, an unselected pad away from it, and the
          // twin where the edit puts A (a D11 twin where the edit changes A's D code).
          const auto build = [&] {
            clear_database(true, false);
            undo_clear();
            round_aperture(11, 200);  // D11 exists before any edit: Undo keeps apertures an edit made
            add_element(1, 1, kind, d10(), 0, 0, A_NET);
            add_pad(0, 1, 1, d10(), -20000, -20000);
            int layer = 1;
            lPOINT at;
            uint32_t aperture = d10();
            edit.destination(layer, at, aperture);
            if (twin != NO_TWIN)
              add_element(0, layer, kind, aperture, at.x, at.y, twin == TWIN_OF_THE_SAME_NET ? A_NET : OTHER_NET);
            undo_clear();
          };
          build();
          const SEEN expected = seen();
          build();
          edit.run();
          move_delta = {};
          ASSERT_TRUE(undo_available());
          if (later_step) delete_and_restore_everything();
          undo_last();
          const SEEN got = seen();
          EXPECT_EQ(got.listing, expected.listing);
          EXPECT_EQ(got.order, expected.order) << "the records in their order";
          EXPECT_EQ(got.centred, expected.centred) << "Center To Frame";
          EXPECT_EQ(got.windowed, expected.windowed) << "a window selection";
          build();
          const int selected_count = delete_selection();
          build();
          edit.run();
          move_delta = {};
          if (later_step) delete_and_restore_everything();
          undo_last();
          EXPECT_EQ(delete_selection(), selected_count) << "Delete takes the selection only";
          if (HasFailure()) return;
        }
      }
    }
  }
}
