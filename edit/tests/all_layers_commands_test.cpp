// The commands that walk "all layers" act on the layers the filter gives them wherever their elements
// lie: on layer 1, on layer 2 and on the last layer, with the filter open and with "Only" the
// current layer; with "Only" another layer they leave the elements alone (Unique Shapes opens the
// filter itself and always acts).

#include <string>

#include "edit/arcs_to_chords.h"
#include "edit/chains.h"
#include "edit/clip.h"
#include "edit/dcode_batch.h"
#include "edit/dcode_primitives.h"
#include "edit/tests/edit_test_support.h"

namespace {

// One command under test. acted reads the database and must be false right after place, or a round
// in which the command should do nothing would prove nothing.
struct ALL_LAYERS_COMMAND {
  const char* name;
  void (*place)(int layer);  // the command's elements on the layer
  void (*run)();
  bool (*acted)();
  bool follows_filter;  // false: acts whatever the filter says
};

// Looked up at each call, because clear_apertures drops the definitions between rounds and an
// index kept from before might not hold.
uint32_t d10() { return dcode_index(10); }

const ALL_LAYERS_COMMAND commands[] = {
    {"Select > Chain",
     [](int layer) {
       add_trace(0, layer, 1, round_aperture(10, 100), 0, 0, 1000, 0);
       // Starts at (1000, 0), where the first trace ends, so a chain picked at (0, 0) has to
       // gather both. d10() relies on the line before having defined D10.
       add_trace(0, layer, 1, d10(), 1000, 0, 1000, 1000);
     },
     [] {
       select_chain_at({0, 0}, false, false);
     },
     [] { return records_of(1, EL_TRACE, d10()) == 2; }, true},
    {"D-code table Transcode", [](int layer) { add_pad(0, layer, 1, round_aperture(10, 100), 0, 0); },
     [] {
       transcode_to_range({10}, {20, 29}, 0);
     },
     [] { return aperture_by_dcode(20) && records_of(0, EL_PAD, dcode_index(20)) == 1; }, true},
    {"D-code table Unique Shapes",
     [](int layer) {
       // Both apertures are round with size 100, so merging moves the D11 pad to D10 and the count
       // there goes from 1 to 2.
       add_pad(0, layer, 1, round_aperture(10, 100), 0, 0);
       add_pad(0, layer, 1, round_aperture(11, 100), 5000, 0);
     },
     [] { merge_similar_shapes(0, 3); }, [] { return records_of(0, EL_PAD, d10()) == 2; }, false},
    {"D-code table Replace With Primitives",
     [](int layer) {
       set_dcode_shape(10, custom_of({circle(2000)}));
       add_pad(0, layer, 1, d10(), 0, 0);
     },
     [] {
       PRIMITIVE_COUNTS counts;
       replace_pads_with_primitives({10}, counts);
     },
     [] { return records_of(0, EL_PAD, d10()) == 0; }, true},
    {"Clip", [](int layer) { add_trace(0, layer, 1, round_aperture(10, 100), -20000, 0, 20000, 0); },
     [] {
       // The trace runs from -20000 to 20000, past the window on both sides. Left alone, it stays
       // the one D10 trace of table 0 with none in table 1, and acted looks for a departure from
       // that.
       clip_to_window(false, {-10000, -10000, 10000, 10000}, false);
     },
     [] { return records_of(0, EL_TRACE, d10()) != 1 || records_of(1, EL_TRACE, d10()) != 0; }, true},
    {"Convert Active Arcs",
     [](int layer) {
       job_display.frame = {-100000, -100000, 100000, 100000};
       find_or_create_bucket({0, layer, 1}, EL_ARC, round_aperture(10, 100));
       add_arc_record(arc_words_from({10000, 0}, {0, -10000}, {0, 0}, true));
       // The arc goes straight into its bucket, so highest is raised by hand for loops that stop
       // there.
       if (layer > element_dbs[0].highest) element_dbs[0].highest = layer;
     },
     [] { convert_active_arcs_command(ID_CONVERT_ACTIVE_ARCS_QUADRANTS); },
     [] { return records_of(1, EL_ARC, d10()) > 0; }, true},
};

}  // namespace

using AllLayersCommands = EditTest;

TEST_F(AllLayersCommands, ActOnTheirElementsOnEveryLayerTheFilterGives) {
  install_selection_filter();
  // Kept because the arc command's place sets a frame of its own, which must not reach the next
  // round.
  const lRECT job_frame = job_display.frame;
  const struct {
    const char* name;
    bool all_layers;
    int current;  // 0: the elements' layer; else that layer
  } filters[] = {{"filter open", true, 1}, {"Only the elements' layer", false, 0}, {"Only another layer", false, 3}};
  for (const ALL_LAYERS_COMMAND& command : commands)
    for (const int layer : {1, 2, MAX_LAYER})
      for (const auto& filter : filters) {
        // Six commands, three layers and three filters make 54 rounds; this names the one that
        // failed.
        SCOPED_TRACE(std::string(command.name) + ", layer " + std::to_string(layer) + ", " + filter.name);
        command.place(layer);
        selection_filter.all_layers = filter.all_layers ? 1 : 0;
        // Layer 3 plays the other layer, so it must not be among the layers of the loop above.
        selection_filter.layer = filter.current ? filter.current : layer;
        command.run();
        const bool expected = filter.all_layers || !command.follows_filter || filter.current == 0;
        EXPECT_EQ(command.acted(), expected) << status_line_text;
        EXPECT_EQ(shown_layer_range.first, LAYER_RANGE{}.first) << "the range is put back";
        EXPECT_EQ(shown_layer_range.last, LAYER_RANGE{}.last);
        // The rounds share one fixture, so leftovers must go: a D10 pad from one round would upset
        // the counts of the next.
        undo_clear();
        clear_database(true, false);
        clear_apertures();
        selection_filter.restore_defaults();
        job_display.frame = job_frame;
      }
}
