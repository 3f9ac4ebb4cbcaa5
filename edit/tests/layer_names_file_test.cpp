// The layer names file: a round trip through store and load, the lines load accepts and refuses,
// the names kept before a bad line, and the drill extension.

#include "edit/layer_names_file.h"

#include "edit/tests/edit_test_support.h"

namespace {

class LayerNamesFile : public EditTest {
 protected:
  TEST_FOLDER folder_;
  // Must stay below folder_: members are initialised in declaration order, and the path is built
  // from the folder.
  std::string path_ = folder_ / LAYER_NAMES_FILE;

  void write(const std::string& text) { write_test_file(path_, text); }
};

}  // namespace

TEST_F(LayerNamesFile, StoreAndLoadGiveTheNamesBack) {
  layer_attrs[1].name = "top copper.gbr";
  layer_attrs[12].name = "/jobs/a b/inner 2.gbr";
  layer_attrs[255].name = "  padded  ";
  ASSERT_TRUE(store_layer_names(path_));
  EXPECT_EQ(status_line_text, "Layer names saved to " + path_);
  // Layers without a name get no line. The blanks of layer 255 are written as they are, after the
  // one that follows the parenthesis.
  EXPECT_EQ(read_test_file(path_), "1) top copper.gbr\r\n12) /jobs/a b/inner 2.gbr\r\n255)   padded  \r\n");

  // Without this the names of layers 1 and 12 would be right even if load did nothing.
  reset_all_layers();
  ASSERT_TRUE(load_layer_names(path_));
  EXPECT_EQ(status_line_text, "Layer names loaded from " + path_);
  EXPECT_EQ(layer_attrs[1].name, "top copper.gbr");
  EXPECT_EQ(layer_attrs[12].name, "/jobs/a b/inner 2.gbr");
  EXPECT_EQ(layer_attrs[255].name, "padded") << "load trims the blanks around a name";
  EXPECT_EQ(layer_attrs[2].name, "");
}

TEST_F(LayerNamesFile, LineForms) {
  // A valid line has a number from 1 to 255, a closing parenthesis and a name that is not blank;
  // the blank after the parenthesis is optional. For refused lines only the return value is
  // checked.
  struct CASE {
    const char* line;
    int layer;  // 0: invalid
    const char* name;
  } cases[] = {
      {"12)   inner 2  ", 12, "inner 2"},
      {"7)x", 7, "x"},
      {"255) last", 255, "last"},
      {"0) zero", 0, ""},
      {"256) big", 0, ""},
      {"12 no paren", 0, ""},
      {"12)   ", 0, ""},
      {"", 0, ""},
      {") 12", 0, ""},
      {"abc) name", 0, ""},
  };
  for (const CASE& c : cases) {
    int layer = 0;
    std::string name;
    EXPECT_EQ(parse_layer_name_line(c.line, layer, name), c.layer != 0) << c.line;
    if (c.layer) {
      EXPECT_EQ(layer, c.layer) << c.line;
      EXPECT_EQ(name, c.name) << c.line;
    }
  }
}

TEST_F(LayerNamesFile, LoadStopsAtABadLineKeepingTheNamesBefore) {
  // The CR LF pairs must each count as one line end, or an empty line after the first name would
  // already stop the load. The bad line is the empty one before 6.
  write("  12)   inner  \r\n3) first\r\n3) second\r\n5) holes.dri\n\n6) after the blank line\n");
  EXPECT_FALSE(load_layer_names(path_));
  // The message starts with the offending line, which is empty here.
  EXPECT_EQ(status_line_text, " is not a valid line");
  EXPECT_EQ(layer_attrs[12].name, "inner");
  EXPECT_EQ(layer_attrs[3].name, "second") << "the last line for a number wins";
  EXPECT_EQ(layer_attrs[5].name, "holes.dri");
  EXPECT_TRUE(layer_attrs[5].cfg.is_drill_type()) << "the drill extension makes a drill layer";
  EXPECT_EQ(layer_attrs[6].name, "");

  // A CR alone ends a line too.
  write("4) four\r256) too high\r");
  EXPECT_FALSE(load_layer_names(path_));
  EXPECT_EQ(status_line_text, "256) too high is not a valid line");
  EXPECT_EQ(layer_attrs[4].name, "four");

  // A file that cannot be opened is refused with the names left as they were.
  EXPECT_FALSE(load_layer_names(folder_ / "missing.txt"));
  EXPECT_EQ(layer_attrs[4].name, "four");
}
