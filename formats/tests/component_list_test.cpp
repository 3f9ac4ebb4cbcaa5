// The component list import: pins marking copper flashes and polygons, components placed on the
// "TOP_Components" and "BOT_Components" layers.

#include "formats/component_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "model/commit.h"
#include "model/custom_props.h"
#include "model/dcode_table.h"
#include "model/dump.h"
#include "model/element_db.h"
#include "model/job_file.h"
#include "model/job_load_save.h"
#include "model/layers.h"
#include "model/walks.h"
#include "platform/headless/headless_ui.h"
#include "utility/layer_set.h"
#include "utility/numbered_messages.h"
#include "utility/testing/test_files.h"

namespace {

const std::string components_file = std::string(FORMATS_TEST_DATA) + "/ipc/hand_made/components.dat";

struct PLACED {
  uint8_t type;
  std::vector<lPOINT> points;  // a pad's position, or a polygon's box corners
  std::string name, pin, type_text, rotation;
};

std::string text_of(const CUST_PROP* list, const NAME* name) {
  for (const CUST_PROP* p = list; p; p = p->next)
    if (p->name == name && p->value_name()) return p->value_name()->text;
  return {};
}

std::vector<PLACED> elements_of(int layer) {
  std::vector<PLACED> out;
  LAYER_SET set(false);
  set.set(layer, true);
  walk_layer_set_records(
      set,
      [](void* arg) {
        PLACED p;
        p.type = current_element.bucket->type;
        auto* rec = static_cast<EL_REC*>(current_element.record);
        if (p.type == EL_PAD) {
          p.points.push_back({static_cast<PAD_REC*>(rec)->x, static_cast<PAD_REC*>(rec)->y});
        } else if (p.type == EL_POLYGON) {
          lRECT box;
          bbox_of_polygroups(box, &static_cast<POLY_REC*>(rec)->group);
          p.points = {{box.xmin, box.ymin}, {box.xmax, box.ymax}};
        }
        const CUST_PROP* props = *element_properties_field(p.type, rec);
        p.name = text_of(props, name_table.component_name_id());
        p.pin = text_of(props, name_table.component_pin_id());
        p.type_text = text_of(props, name_table.component_type_id());
        p.rotation = text_of(props, name_table.rotation_id());
        static_cast<std::vector<PLACED>*>(arg)->push_back(p);
        return true;
      },
      &out);
  return out;
}

// The copper of both sides: round flashes on layer 1 (top) at U1's pins and TP1, a square polygon
// on layer 2 (bottom) around R7's pin 1 and a flash at its pin 2.
class ComponentListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const uint32_t round = find_or_make_dcode(APERTURE_SHAPE(SHAPE_ROUND, 40000), 3, 10, 0, 0, false);
    ASSERT_NE(round, NO_APERTURE);
    const DATABASE_BYTES saved = save_database_bytes();
    target_database = 0;
    for (const lPOINT& p : {lPOINT{900000, 1000000}, lPOINT{1100000, 1000000}, lPOINT{500000, 500000}}) {
      find_or_create_bucket({0, 1, 1}, EL_PAD, round);
      add_pad_record(p.x, p.y);
    }
    find_or_create_bucket({0, 2, 1}, EL_PAD, round);
    add_pad_record(2000000, 1050000);
    const lPOINT square[] = {{1980000, 930000}, {2020000, 930000}, {2020000, 970000}, {1980000, 970000}};
    lPOLYGROUP* group = new lPOLYGROUP(lPOLY::from_points(square, 4));
    find_or_create_bucket({0, 2, 1}, EL_POLYGON, NO_APERTURE);
    add_polygon_record(group);
    restore_database_bytes(saved);
    copper_[0].set(1, true);
    copper_[1].set(2, true);
  }
  void TearDown() override {
    clear_database(true, false);
    platform::headless_ui().reset();
  }

  LAYER_SET copper_[2] = {LAYER_SET(false), LAYER_SET(false)};
};

TEST_F(ComponentListTest, PinsMarkTheCopperTheyLieIn) {
  ASSERT_TRUE(import_component_list(components_file, copper_, 3));
  std::vector<std::string> top, bottom;
  for (const PLACED& e : elements_of(1)) top.push_back(e.name + "-" + e.pin + " " + e.type_text);
  for (const PLACED& e : elements_of(2))
    bottom.push_back((e.type == EL_POLYGON ? "polygon " : "flash ") + e.name + "-" + e.pin + " " + e.type_text);
  std::sort(top.begin(), top.end());
  std::sort(bottom.begin(), bottom.end());
  // TP1 has type "?": no type property.
  EXPECT_EQ(top, (std::vector<std::string>{"TP1-T ", "U1-1 DIP8", "U1-2 DIP8"}));
  EXPECT_EQ(bottom, (std::vector<std::string>{"flash R7-2 R0805", "polygon R7-1 R0805"}));
}

TEST_F(ComponentListTest, ComponentsGoToTheirSideLayers) {
  ASSERT_TRUE(import_component_list(components_file, copper_, 3));
  EXPECT_EQ(layer_attrs[4].name, "TOP_Components");
  EXPECT_EQ(layer_attrs[4].cfg.type, 33);
  EXPECT_EQ(layer_attrs[4].colour, 8);
  EXPECT_EQ(layer_attrs[5].name, "BOT_Components");
  const std::vector<PLACED> top = elements_of(4);
  const std::vector<PLACED> bottom = elements_of(5);
  ASSERT_EQ(top.size(), 2u);  // the MID component is not imported
  ASSERT_EQ(bottom.size(), 1u);
  for (const PLACED& e : top) {
    if (e.name == "TP1") {
      // Without a body: a flash of the polygon pseudo-aperture.
      EXPECT_EQ(e.type, EL_PAD);
      EXPECT_EQ(e.points, (std::vector<lPOINT>{{500000, 500000}}));
      EXPECT_EQ(e.type_text, "");
    } else {
      // U1's body -0.2..0.2 x -0.1..0.1 turned by 90 degrees at (1, 1).
      EXPECT_EQ(e.type, EL_POLYGON);
      EXPECT_EQ(e.type_text, "DIP8");
      EXPECT_EQ(e.rotation, "90");
      lRECT box = lRECT::empty();
      for (const lPOINT& p : e.points) box.extend(p.x, p.y);
      EXPECT_EQ(box.xmin, 900000);
      EXPECT_EQ(box.xmax, 1100000);
      EXPECT_EQ(box.ymin, 800000);
      EXPECT_EQ(box.ymax, 1200000);
    }
  }
  // R7's body on the bottom: an asymmetric corner shows the mirror after the turn.
  EXPECT_EQ(bottom[0].name, "R7");
  lRECT box = lRECT::empty();
  for (const lPOINT& p : bottom[0].points) box.extend(p.x, p.y);
  EXPECT_EQ(box.xmin, 1980000);
  EXPECT_EQ(box.xmax, 2040000);  // unmirrored it would reach 1960000..2020000
  EXPECT_EQ(box.ymin, 950000);
  EXPECT_EQ(box.ymax, 1050000);
}

TEST_F(ComponentListTest, PlacingStopsAtTheLastLayerOrALayerInUse) {
  {
    // Last layer 254: the top components go to 255, the bottom ones nowhere.
    ASSERT_TRUE(import_component_list(components_file, copper_, 254));
    EXPECT_EQ(layer_attrs[255].name, "TOP_Components");
    EXPECT_EQ(elements_of(255).size(), 2u);
  }
  TearDown();
  SetUp();
  {
    // The next layer holds data: nothing is placed, the pins still mark the copper.
    ASSERT_TRUE(import_component_list(components_file, copper_, 1));
    EXPECT_EQ(elements_of(2).size(), 2u);
    EXPECT_NE(layer_attrs[2].name, "TOP_Components");
    EXPECT_TRUE(elements_of(3).empty());
    EXPECT_EQ(elements_of(2)[0].name, "R7");
  }
}

TEST_F(ComponentListTest, NoFileNoChange) {
  EXPECT_FALSE(import_component_list("", copper_, 3));
  EXPECT_FALSE(import_component_list("/nonexistent/components.dat", copper_, 3));
  EXPECT_TRUE(elements_of(4).empty());
  EXPECT_TRUE(platform::headless_ui().boxes().empty());
}

// A file without a component line (random bytes, a program, an empty or blank file, lines of
// other words) is refused with error 33 naming it, and the job does not change.
TEST_F(ComponentListTest, AFileWithoutAComponentIsRefused) {
  TEST_FOLDER folder;
  std::string random_bytes(4000, '\0');
  uint32_t state = 50;
  for (char& c : random_bytes) c = static_cast<char>((state = state * 1103515245u + 12345u) >> 24);
  const std::string program = std::string(
                                  "\x7f"
                                  "ELF\2\1\1\0",
                                  8) +
                              std::string(200, '\0') + "CMP\0TOP\n";
  const std::string inputs[] = {"", "\n \n\t\n", random_bytes, program,
                                "NOTE a\nPIN 0 1 0.9 1.0\nCMP 0 MID X 0 1 1 0 0 ?\n"};
  int k = 0;
  for (const std::string& input : inputs) {
    SCOPED_TRACE(k);
    const std::string path = folder / ("list" + std::to_string(k++) + ".dat");
    write_test_file(path, input);
    EXPECT_FALSE(import_component_list(path, copper_, 3));
    ASSERT_EQ(platform::headless_ui().boxes().size(), 1u);
    EXPECT_EQ(platform::headless_ui().boxes()[0].text, "Error 33:\nSyntax error in file '" + path + "'");
    EXPECT_TRUE(elements_of(4).empty());
    EXPECT_TRUE(elements_of(5).empty());
    for (const PLACED& e : elements_of(1)) EXPECT_EQ(e.name, "");
    platform::headless_ui().reset();
  }
}

// CMP and PIN lines that cannot be read are passed over and named by their line numbers; the rest
// of the file comes in.
TEST_F(ComponentListTest, BadLinesAreNamedByTheirNumbers) {
  TEST_FOLDER folder;
  const std::string path = folder / "components.dat";
  write_test_file(path,
                  "CMP 0 TOP U1 0 1.0 1.0 90 0 DIP8 -0.2 -0.1 0.2 0.1\n"
                  "PIN 0 1 0.9 1.0\n"
                  "PIN 0 2 1.1 one\n"
                  "CMP 3 TOP TP1 0 0.5\n"
                  "CMP 4 MID X1 0 3.0 3.0 0 0 ?\n"
                  "CMP 5 BOT R7 0 2.0 nan 90 0 R0805\n"
                  "CMP 6 TOP TP2 0 0.5 0.5 0 0 ?\n"
                  "PIN 6\n");
  ASSERT_TRUE(import_component_list(path, copper_, 3));
  ASSERT_EQ(platform::headless_ui().boxes().size(), 1u);
  EXPECT_EQ(platform::headless_ui().boxes()[0].text,
            "Lines of 'components.dat' passed over:\nLine 3: Bad pin line\nLine 4: Bad component line\n"
            "Line 6: Bad component line\nLine 8: Bad pin line");
  std::vector<std::string> top;
  for (const PLACED& e : elements_of(1)) top.push_back(e.name + "-" + e.pin);
  std::sort(top.begin(), top.end());
  EXPECT_EQ(top, (std::vector<std::string>{"-", "-", "U1-1"}));
  EXPECT_EQ(elements_of(4).size(), 2u);  // U1 and TP2
  EXPECT_TRUE(elements_of(5).empty());   // R7 was passed over
}

// A component whose position, or body turned and mirrored with it, reaches past the coordinate range
// is a bad line: a saved job could not give it back. At the limit it is placed, and the job saves
// and loads whole.
TEST_F(ComponentListTest, ComponentsPastTheCoordinateRangeAreBadLines) {
  TEST_FOLDER folder;
  const std::string path = folder / "components.dat";
  write_test_file(path,
                  "CMP 0 TOP U1 0 999.9 0 0 0 DIP8 -0.1 -0.1 0.1 0.1\n"
                  "CMP 1 TOP U2 0 0 999.9 90 0 DIP8 -0.1 -0.1 0.1001 0.1\n"
                  "CMP 2 BOT U3 0 -999.9 0 0 0 DIP8 -0.1 -0.1 0.1001 0.1\n"
                  "CMP 3 TOP TP1 0 1000.0001 0 0 0 ?\n"
                  "CMP 4 TOP TP2 0 -1000.0 0 0 0 ?\n");
  ASSERT_TRUE(import_component_list(path, copper_, 3));
  ASSERT_EQ(platform::headless_ui().boxes().size(), 1u);
  EXPECT_EQ(platform::headless_ui().boxes()[0].text,
            "Lines of 'components.dat' passed over:\nLine 2: Bad component line\nLine 3: Bad component line\n"
            "Line 4: Bad component line");
  std::vector<std::string> placed;
  for (const PLACED& e : elements_of(4)) placed.push_back(e.name);
  std::sort(placed.begin(), placed.end());
  EXPECT_EQ(placed, (std::vector<std::string>{"TP2", "U1"}));
  EXPECT_TRUE(elements_of(5).empty());

  const std::string listing = dump_job();
  ASSERT_TRUE(save_job_file(folder / "job.bin", -JOB_FILE_VERSION, SAVE_NETS, LAYER_SET(true), 1));
  clear_database(true, false);
  ASSERT_TRUE(load_job_file(folder / "job.bin", false));
  EXPECT_EQ(errors_passed_over, 0);
  EXPECT_EQ(dump_job(), listing);
}

}  // namespace
