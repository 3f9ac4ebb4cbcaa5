// The IPC-D-356 record parser, Net Info onto loaded copper and the reference-netlist layers: the
// public netlist, a board drawn and exported by pcb-rnd, hand-made records and bad input.

#include "formats/ipc_netinfo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "formats/import_commands.h"
#include "formats/import_dispatcher.h"
#include "formats/netlist_import.h"
#include "formats/report_file.h"
#include "model/commit.h"
#include "model/custom_props.h"
#include "model/dcode_table.h"
#include "model/dump.h"
#include "model/element_db.h"
#include "model/element_outlines.h"
#include "model/job_file.h"
#include "model/job_load_save.h"
#include "model/layers.h"
#include "model/nets.h"
#include "model/units.h"
#include "platform/headless/headless_ui.h"
#include "utility/exceptions.h"
#include "utility/files.h"
#include "utility/layer_set.h"
#include "utility/numbered_messages.h"
#include "utility/testing/test_files.h"

namespace {

std::string ipc_data(const std::string& name) { return std::string(FORMATS_TEST_DATA) + "/ipc/" + name; }

// One stored element with what the tests look at.
struct ELEMENT {
  int layer = 0;
  uint8_t type = EL_NONE;
  DBP dbp;
  int32_t x = 0, y = 0;  // a pad's position
  int32_t net_word = NO_NET;
  std::string component, pin;
};

std::string property_text(const CUST_PROP* list, const NAME* name) {
  for (const CUST_PROP* p = list; p; p = p->next)
    if (p->name == name && p->value_name()) return p->value_name()->text;
  return {};
}

std::vector<ELEMENT> elements_of(int layer) {
  std::vector<ELEMENT> out;
  LAYER_SET set(false);
  set.set(layer, true);
  walk_layer_set_records(
      set,
      [](void* arg) {
        auto& list = *static_cast<std::vector<ELEMENT>*>(arg);
        ELEMENT e;
        e.dbp = current_element;
        e.layer = current_element.bucket->layer();
        e.type = current_element.bucket->type;
        auto* rec = static_cast<EL_REC*>(current_element.record);
        e.net_word = *element_net_field(e.type, rec);
        if (e.type == EL_PAD) {
          e.x = static_cast<PAD_REC*>(rec)->x;
          e.y = static_cast<PAD_REC*>(rec)->y;
        }
        const CUST_PROP* props = *element_properties_field(e.type, rec);
        e.component = property_text(props, name_table.component_name_id());
        e.pin = property_text(props, name_table.component_pin_id());
        list.push_back(e);
        return true;
      },
      &out);
  return out;
}

std::string net_name_of_word(int32_t word) {
  if (word == NO_NET) return "<none>";
  std::string s;
  net_name(s, net_of_word(word));
  return s;
}

// Round pads of the diameter at the points on the layer, committed as loaded data.
void add_pads(int layer, const std::vector<std::pair<int32_t, int32_t>>& points, int32_t diameter) {
  const uint32_t aperture = find_or_make_dcode(APERTURE_SHAPE(SHAPE_ROUND, diameter), 3, 10, 0, 0, false);
  ASSERT_NE(aperture, NO_APERTURE);
  const DATABASE_BYTES saved = save_database_bytes();
  target_database = 0;
  for (const auto& [x, y] : points) {
    find_or_create_bucket({0, layer, 1}, EL_PAD, aperture);
    add_pad_record(x, y);
  }
  restore_database_bytes(saved);
}

void set_layer(int layer, uint8_t type, uint8_t board_number, const std::string& name = "") {
  layer_attrs[layer].cfg.type = type;
  layer_attrs[layer].cfg.bnum = board_number;
  if (!name.empty()) layer_attrs[layer].name = name;
}

constexpr uint8_t SIG = 0, DRI = 2, CPU = 5, CPL = 6;

class IpcNetInfoTest : public ::testing::Test {
 protected:
  void TearDown() override {
    clear_database(true, false);
    platform::headless_ui().reset();
  }
  static bool box_mentions(const std::string& part) {
    for (const auto& b : platform::headless_ui().boxes())
      if (b.text.find(part) != std::string::npos) return true;
    return false;
  }
  static int boxes_mentioning(const std::string& part) {
    int n = 0;
    for (const auto& b : platform::headless_ui().boxes()) n += b.text.find(part) != std::string::npos;
    return n;
  }
  std::string write(const std::string& text) {
    const std::string path = folder_ / ("f" + std::to_string(++files_) + ".ipc");
    write_test_file(path, text);
    return path;
  }

  TEST_FOLDER folder_;
  int files_ = 0;
};

// An 80-column test feature record, as CAD tools write them.
std::string feature(const std::string& code, const std::string& net, const std::string& comp, const std::string& pin,
                    int x, int y, const std::string& access = "A01") {
  char buf[128];
  std::snprintf(buf, sizeof buf, "%-3s%-14s   %-6s-%-4s %-5s %-3sX%+07dY%+07dX0100Y0000R000", code.c_str(), net.c_str(),
                comp.c_str(), pin.c_str(), "", access.c_str(), x, y);
  std::string r = buf;
  r.resize(80, ' ');
  return r + "\n";
}

// ---- The public netlist -------------------------------------------------------------------------

TEST_F(IpcNetInfoTest, PublicNetlistReadsAsItsOracleSays) {
  IPC_NET_FILE file;
  ASSERT_TRUE(read_ipc_net_records(ipc_data("public/ipc-d-356.ipc"), file));
  int through = 0, surface = 0, vias = 0;
  std::set<std::string> components;
  for (const IPC_NET_ITEM& item : file.items) {
    ASSERT_EQ(item.kind, IPC_ITEM_KIND::FEATURE);  // the board edge (389) adds nothing
    (item.through ? through : surface)++;
    if (item.component == "VIA") ++vias;
    else components.insert(item.component);
  }
  EXPECT_EQ(through, 30);
  EXPECT_EQ(surface, 75);
  EXPECT_EQ(vias, 14);
  EXPECT_EQ(components.size(), 21u);
  ASSERT_EQ(file.aliases.size(), 1u);
  EXPECT_EQ(file.aliases[0], std::make_pair(std::string("NNAME1"), std::string("A_REALLY_LONG_NET_NAME")));
  // "D  24" is the via's hole, "X 396Y 396" its pad, in counts of 0.0001 inch.
  EXPECT_EQ(file.items[0].hole, 2400);
  EXPECT_EQ(file.items[0].width, 39600);
  EXPECT_EQ(file.items[0].x1, 1490000);
  EXPECT_EQ(file.items[0].y1, 145000);
  EXPECT_TRUE(platform::headless_ui().boxes().empty());
}

TEST_F(IpcNetInfoTest, NetInfoOnPadsAtThePublicPointsGivesEveryPadItsNet) {
  IPC_NET_FILE file;
  ASSERT_TRUE(read_ipc_net_records(ipc_data("public/ipc-d-356.ipc"), file));
  // Copper of board layer 1 with a pad on every point (the smallest pitch is 25.6 mil).
  std::vector<std::pair<int32_t, int32_t>> points;
  std::map<std::pair<int32_t, int32_t>, const IPC_NET_ITEM*> first_at;
  for (const IPC_NET_ITEM& item : file.items) {
    if (first_at.emplace(std::make_pair(item.x1, item.y1), &item).second) points.push_back({item.x1, item.y1});
  }
  set_layer(1, CPU, 1, "top.gbr");
  add_pads(1, points, 20000);
  uint8_t layer_map[256];
  net_info_layer_map(layer_map);
  EXPECT_EQ(layer_map[1], 1);
  ASSERT_TRUE(ReadIpcNetFile(ipc_data("public/ipc-d-356.ipc"), layer_map, 1, 1));

  int checked = 0;
  for (const ELEMENT& e : elements_of(1)) {
    const IPC_NET_ITEM& item = *first_at.at({e.x, e.y});
    SCOPED_TRACE(item.component + "-" + item.pin);
    if (item.net_name.empty()) {
      EXPECT_EQ(e.net_word, NO_NET);
      continue;
    }
    EXPECT_EQ(net_name_of_word(e.net_word), item.net_name);
    EXPECT_EQ(e.net_word & NET_FLAG_END_POINT, NET_FLAG_END_POINT);
    EXPECT_EQ(e.component, item.component);
    EXPECT_EQ(e.pin, item.pin);
    ++checked;
  }
  EXPECT_EQ(checked, 78);
  // NNAME1 lies on U4-8's point: VCC was read first and stays, with warning 61.
  EXPECT_TRUE(box_mentions("Net data is inconsistent"));
  int32_t number;
  EXPECT_TRUE(net_names.lookup("A_REALLY_LONG_NET_NAME", number));
  EXPECT_FALSE(net_names.lookup("NNAME1", number));
}

TEST_F(IpcNetInfoTest, NetlistLayersHoldThePublicFeatures) {
  for (const bool add_feature : {false, true}) {
    SCOPED_TRACE(add_feature);
    int added = 0;
    ASSERT_TRUE(
        import_reference_netlist(ipc_data("public/ipc-d-356.ipc"), 3, add_feature ? NETLIST_ADD_FEATURE : 0, &added));
    // Access 0 (the holes) on layer 3, access 1 on layer 4, with their board layer numbers.
    EXPECT_EQ(layer_attrs[3].cfg.bnum, 0);
    EXPECT_EQ(layer_attrs[4].cfg.bnum, 1);
    const std::vector<ELEMENT> holes = elements_of(3);
    const std::vector<ELEMENT> pads = elements_of(4);
    EXPECT_EQ(holes.size(), add_feature ? 60u : 30u);
    EXPECT_EQ(pads.size(), 75u);
    EXPECT_EQ(added, static_cast<int>(holes.size() + pads.size()));
    int tool_flashes = 0;
    for (const ELEMENT& e : holes) tool_flashes += bucket_aperture_shape(e.dbp.bucket).type == SHAPE_NC_TOOL;
    EXPECT_EQ(tool_flashes, 30);
    // J1-2 is VCC at (1.79, 0.69) inch; U1-6 has no net.
    const auto at = [&](int32_t x, int32_t y) {
      return *std::find_if(pads.begin(), pads.end(), [&](const ELEMENT& e) { return e.x == x && e.y == y; });
    };
    const ELEMENT u1_1 = at(1233000, 571000);
    EXPECT_EQ(net_name_of_word(u1_1.net_word), "N$3");
    EXPECT_EQ(u1_1.component, "U1");
    EXPECT_EQ(u1_1.pin, "1");
    EXPECT_EQ(at(905000, 705000).net_word, NO_NET);
    const APERTURE_SHAPE& u1_1_shape = bucket_aperture_shape(u1_1.dbp.bucket);
    // 0.042 x 0.085 inch turned by 90 degrees: the same pad upright.
    EXPECT_EQ(u1_1_shape.type, SHAPE_RECT);
    EXPECT_EQ(u1_1_shape.first_size, 85000);
    EXPECT_EQ(u1_1_shape.second_size, 42000);
    EXPECT_EQ(u1_1_shape.rotation, 0.0);
    // The comparison needs the holes on a drill layer and the surface pads on the top copper.
    EXPECT_EQ(layer_attrs[3].cfg.type, DRI);
    EXPECT_EQ(layer_attrs[4].cfg.type, CPU);
    clear_database(true, false);
  }
}

// ---- A board drawn in pcb-rnd ---------------------------------------------------------------------

// The terminals of peer.pcb: where pcb-rnd put them (inch, Gerber coordinates) and their nets.
struct TERMINAL {
  int32_t x, y;
  int board_layer;  // 0 through
  const char* net;
  const char* component;
  const char* pin;
};
const TERMINAL peer_terminals[] = {
    {400000, 1100000, 0, "GND", "U1", "1"},  {400000, 1000000, 0, "SIG_A", "U1", "2"},
    {700000, 1000000, 0, "VCC", "U1", "3"},  {700000, 1100000, 0, "N/C", "U1", "4"},
    {1165000, 1100000, 1, "VCC", "R1", "1"}, {1235000, 1100000, 1, "SIG_A", "R1", "2"},
    {1165000, 700000, 2, "GND", "R2", "1"},  {1235000, 700000, 2, "SIG_A", "R2", "2"},
};

class PeerBoardTest : public IpcNetInfoTest {
 protected:
  void SetUp() override {
    install_report_file_hooks();
    CFile_List list;
    for (const char* f : {"peer.top.gbr", "peer.bottom.gbr", "peer.plated.cnc"})
      list.names.push_back(ipc_data("peer/") + f);
    ASSERT_TRUE(import_file_list_guessed(list));
    set_layer(1, CPU, 1);
    set_layer(2, CPL, 2);
    set_layer(3, DRI, 0);
  }

  // The copper elements (pads and regions) whose outline holds the point.
  static std::vector<ELEMENT> copper_at(int layer, int32_t x, int32_t y) {
    std::vector<ELEMENT> out;
    for (const ELEMENT& e : elements_of(layer)) {
      if (e.type != EL_PAD && e.type != EL_POLYGON) continue;
      POLYGROUP_PTR outline(dbp_outline(e.dbp));
      if (outline && outline->contains_point(x, y)) out.push_back(e);
    }
    return out;
  }
};

TEST_F(PeerBoardTest, NetInfoGivesEveryPadTheNetPcbRndNamed) {
  EXPECT_GE(import_net_info(ipc_data("peer/peer.ipc")), 8);
  for (const TERMINAL& t : peer_terminals) {
    SCOPED_TRACE(std::string(t.component) + "-" + t.pin);
    const std::vector<int> layers = t.board_layer == 0 ? std::vector<int>{1, 2, 3} : std::vector<int>{t.board_layer};
    for (int layer : layers) {
      const std::vector<ELEMENT> hits = copper_at(layer, t.x, t.y);
      ASSERT_FALSE(hits.empty()) << "layer " << layer;
      for (const ELEMENT& e : hits) {
        EXPECT_EQ(net_name_of_word(e.net_word), t.net);
        EXPECT_EQ(e.component, t.component);
        EXPECT_EQ(e.pin, t.pin);
        EXPECT_EQ((e.net_word & NET_FLAG_NO_CONNECTION) != 0, std::string(t.net) == "N/C");
      }
    }
  }
  // The vias belong to no terminal of the netlist.
  EXPECT_EQ(copper_at(1, 600000, 500000).at(0).net_word, NO_NET);
}

TEST_F(PeerBoardTest, NetlistLayersOverlapThePadsOneToOne) {
  const int first = netlist_first_layer(1);
  EXPECT_EQ(first, 5);  // one empty layer between the board and the netlist
  ASSERT_TRUE(import_reference_netlist(ipc_data("peer/peer.ipc"), first, NETLIST_ADD_FEATURE | NETLIST_RENAME_NC));
  std::map<int, int> copper_of_board_layer = {{0, 1}, {1, 1}, {2, 2}};
  int flashes = 0;
  std::set<std::pair<int32_t, int32_t>> holes;
  for (int layer = first; layer <= first + 2; ++layer) {
    for (const ELEMENT& e : elements_of(layer)) {
      ++flashes;
      if (bucket_aperture_shape(e.dbp.bucket).type == SHAPE_NC_TOOL) {
        holes.insert({e.x, e.y});
        continue;
      }
      const std::vector<ELEMENT> pads = copper_at(copper_of_board_layer.at(layer_attrs[layer].cfg.bnum), e.x, e.y);
      EXPECT_EQ(pads.size(), 1u) << e.component << "-" << e.pin;
    }
  }
  EXPECT_EQ(flashes, 12);  // 4 holes, their 4 pads and the 4 SMD pads
  EXPECT_EQ(holes.size(), 4u);
  // The unconnected pin got a net of its own.
  int32_t number;
  EXPECT_TRUE(net_names.lookup("N/C-1", number));
}

TEST_F(IpcNetInfoTest, OurNetlistFilesReadBackWithTheirCommentRecords) {
  // The engine's IPC-356A file of a two-pad net with a trace, and the comment records of its other
  // formats: the test and conductor records give the net, every "C" record passes over silently.
  const std::string text =
      "P  JOB   /jobs/golden\nP  CODE  01\nP  UNITS CUST\nP  TITLE STANDARD\nP  NUM   1000\nP  VER   IPC-D-356A\n"
      "317200                    -     D0300PA00X+010000Y+010000X0600Y0000R000 S0      \n"
      "C$SOLDM:X700Y0:D12:U\n"
      "327200                    -    M      A01X+020000Y+010000X0600Y0000R000 S0      \n"
      "378200            L01 X100 X10000Y10000 X20000\n"
      "C$4100:1:X0Y0 X100Y0 X100Y100 X0Y100 \nC$010 X0Y0\n"
      "C$J50\nCCC$A200,201,-1,40,L1\nC$A200,201,40\nCCC$A201,200,-1,40,L1,SHIELDED\n"
      "C$BL\nC$EE\nCBLANK_OUT  X10Y10 X0Y0\n"
      "999\n";
  IPC_NET_FILE file;
  ASSERT_TRUE(read_ipc_net_records(write(text), file));
  EXPECT_TRUE(platform::headless_ui().boxes().empty());
  ASSERT_EQ(file.items.size(), 3u);
  for (const IPC_NET_ITEM& item : file.items) EXPECT_EQ(item.net_name, "200");
  EXPECT_EQ(file.items[0].kind, IPC_ITEM_KIND::FEATURE);
  EXPECT_EQ(file.items[0].hole, 30000);
  EXPECT_EQ((std::vector<int32_t>{file.items[0].x1, file.items[0].y1}), (std::vector<int32_t>{1000000, 1000000}));
  EXPECT_FALSE(file.items[0].midpoint);
  EXPECT_TRUE(file.items[1].midpoint);
  EXPECT_EQ(file.items[1].layer, 1);
  EXPECT_EQ(file.items[2].kind, IPC_ITEM_KIND::CONDUCTOR);
  EXPECT_EQ((std::vector<int32_t>{file.items[2].x1, file.items[2].y1, file.items[2].x2, file.items[2].y2}),
            (std::vector<int32_t>{1000000, 1000000, 2000000, 1000000}));
}

// ---- Hand-made records ----------------------------------------------------------------------------

TEST_F(IpcNetInfoTest, HandMadeRecordsParse) {
  IPC_NET_FILE file;
  platform::headless_ui().queue_answer(platform::BoxAnswer::yes);  // the arc field
  ASSERT_TRUE(read_ipc_net_records(ipc_data("hand_made/features.ipc"), file));
  EXPECT_TRUE(box_mentions("Arcs are not currently supported"));
  // SI units in an inch job: a count of 0.001 mm is 100 / 2.54 database units.
  const auto mm = [](int counts) { return static_cast<int32_t>(std::nearbyint(counts * 100 / 2.54)); };
  struct EXPECTED {
    IPC_ITEM_KIND kind;
    const char* net;
    const char* component;
    const char* pin;
    int32_t x1, y1, x2, y2;
    int layer;
    bool midpoint;
    int32_t hole;
  };
  const IPC_ITEM_KIND F = IPC_ITEM_KIND::FEATURE, T = IPC_ITEM_KIND::CONDUCTOR;
  const EXPECTED expected[] = {
      {F, "NNAME1", "C1", "1", mm(1000), mm(2000), mm(1000), mm(2000), 1, false, 0},
      {F, "NNAME1", "C1", "2", mm(3000), mm(2000), mm(3000), mm(2000), 1, false, 0},  // 027 continues the net
      {F, "N/C", "R1", "1", mm(4000), mm(2000), mm(4000), mm(2000), 1, false, 0},
      {F, "GND", "R1", "2", mm(5000), mm(2000), mm(5000), mm(2000), 1, true, 0},
      {F, "GND", "J1", "1", mm(6000), mm(2000), mm(6000), mm(2000), 0, false, mm(800)},
      {F, "", "J1", "2", mm(7000), mm(2000), mm(7000), mm(2000), 0, false, mm(800)},
      {T, "GND", "", "", 0, 0, mm(10000), 0, 2, false, 0},  // the '*' ends the first chain
      {T, "GND", "", "", mm(20000), 0, mm(20000), mm(10000), 2, false, 0},
      {T, "GND", "", "", mm(20000), mm(10000), mm(30000), mm(10000), 2, false, 0},  // past the arc field
      {T, "GND", "", "", mm(30000), mm(10000), mm(40000), mm(10000), 2, false, 0},  // 078 continues the chain
      {F, "VCC", "", "", mm(7000), mm(8000), mm(7000), mm(8000), 2, false, 0},      // C$V
      {T, "VCC", "", "", mm(8000), mm(1000), mm(9000), mm(1000), 3, false, 0},      // C$T, ends ordered
      {F, "SIG", "U1", "2", mm(9000), mm(3000), mm(9000), mm(3000), 1, false, 0},   // U1-1's field drops it
  };
  ASSERT_EQ(file.items.size(), std::size(expected));
  for (size_t k = 0; k < file.items.size(); ++k) {
    SCOPED_TRACE(k);
    const IPC_NET_ITEM& i = file.items[k];
    const EXPECTED& e = expected[k];
    EXPECT_EQ(i.kind, e.kind);
    EXPECT_EQ(i.net_name, e.net);
    EXPECT_EQ(i.component, e.component);
    EXPECT_EQ(i.pin, e.pin);
    EXPECT_EQ((std::vector<int32_t>{i.x1, i.y1, i.x2, i.y2}), (std::vector<int32_t>{e.x1, e.y1, e.x2, e.y2}));
    EXPECT_EQ(i.layer, e.layer);
    EXPECT_EQ(i.midpoint, e.midpoint);
    EXPECT_EQ(i.hole, e.hole);
  }
  ASSERT_EQ(file.aliases.size(), 1u);
  EXPECT_EQ(file.aliases[0].second, "SUPPLY_NET_WITH_A_NAME_LONGER_THAN_FOURTEEN");
  ASSERT_EQ(file.layer_comments.size(), 1u);  // "Layer 0" names no access layer
  EXPECT_EQ(file.layer_comments[0], std::make_pair(2, std::string("top_copper.gbr")));
}

TEST_F(IpcNetInfoTest, NetWordsFollowTheFeature) {
  // Pads on the hand-made points; layer 2 is named by the file's layer comment for access 2.
  const auto mm = [](int counts) { return static_cast<int32_t>(std::nearbyint(counts * 100 / 2.54)); };
  set_layer(1, CPU, 1, "C:\\cam\\top.gbr");
  set_layer(2, SIG, 7, "/data/TOP_COPPER.GBR");
  add_pads(1,
           {{mm(1000), mm(2000)},
            {mm(3000), mm(2000)},
            {mm(4000), mm(2000)},
            {mm(5000), mm(2000)},
            {mm(6000), mm(2000)},
            {mm(7000), mm(2000)}},
           10000);
  add_pads(2, {{mm(7000), mm(8000)}, {0, 0}}, 10000);
  uint8_t layer_map[256];
  net_info_layer_map(layer_map);
  platform::headless_ui().queue_answer(platform::BoxAnswer::yes);
  ASSERT_TRUE(ReadIpcNetFile(ipc_data("hand_made/features.ipc"), layer_map, 1, 2));
  std::map<std::pair<int32_t, int32_t>, int32_t> word_at;
  for (int layer : {1, 2})
    for (const ELEMENT& e : elements_of(layer)) word_at[{e.x, e.y}] = e.net_word;
  const std::string alias_name = "SUPPLY_NET_WITH_A_NAME_LONGER_THAN_FOURTEEN";
  const auto word = [&](int x, int y) { return word_at[{mm(x), mm(y)}]; };
  EXPECT_EQ(net_name_of_word(word(1000, 2000)), alias_name);
  EXPECT_EQ(net_name_of_word(word(3000, 2000)), alias_name);
  const int32_t nc = word(4000, 2000);
  EXPECT_EQ(net_name_of_word(nc), "N/C");
  EXPECT_EQ(nc & 0x3F, NET_FLAG_END_POINT | NET_FLAG_NO_CONNECTION);
  EXPECT_EQ(word(5000, 2000) & 0x3F, 0);                 // a midpoint: no end-point bit
  EXPECT_EQ(net_name_of_word(word(6000, 2000)), "GND");  // access 0 reaches every layer
  EXPECT_EQ(word(7000, 2000), NO_NET);                   // a blank net is dropped
  EXPECT_EQ(net_name_of_word(word(7000, 8000)), "VCC");  // C$V through the layer comment
  EXPECT_EQ(net_name_of_word(word(0, 0)), "GND");        // on the conductor's first end
}

TEST_F(IpcNetInfoTest, EightyColumnStreamAndTwoNetsAtOnePoint) {
  set_layer(1, CPU, 1);
  add_pads(1, {{100000, 200000}}, 10000);
  uint8_t layer_map[256];
  net_info_layer_map(layer_map);
  ASSERT_TRUE(ReadIpcNetFile(ipc_data("hand_made/stream.ipc"), layer_map, 1, 1));
  const std::vector<ELEMENT> pads = elements_of(1);
  ASSERT_EQ(pads.size(), 1u);
  EXPECT_EQ(net_name_of_word(pads[0].net_word), "VCC");
  EXPECT_EQ(pads[0].component, "C1");
  EXPECT_EQ(boxes_mentioning("There are two different nets at location"), 1);
  EXPECT_TRUE(box_mentions("(1) GND\n  (2) VCC"));
}

TEST_F(IpcNetInfoTest, BlankAccessAsksOncePerScope) {
  std::string text = feature("327", "A", "C1", "1", 1000, 0, "   ") + feature("327", "B", "C1", "2", 2000, 0, "   ") +
                     feature("317", "C", "J1", "1", 3000, 0, "   ");
  IPC_NET_FILE file;
  {
    MESSAGE_SCOPE scope;
    ASSERT_TRUE(read_ipc_net_records(write(text), file));
  }
  EXPECT_EQ(boxes_mentioning("Access field (col #40) is empty"), 1);
  ASSERT_EQ(file.items.size(), 3u);
  EXPECT_EQ(file.items[0].layer, 1);  // SMT
  EXPECT_EQ(file.items[1].layer, 1);
  EXPECT_EQ(file.items[2].layer, 0);  // through
}

// ---- Bad input ------------------------------------------------------------------------------------

TEST_F(IpcNetInfoTest, RefusedFilesLeaveTheNetsAsTheyWere) {
  const std::string good = feature("327", "GND", "C1", "1", 1000, 0);
  struct CASE {
    std::string text;
    bool asked;  // a warning answered No; otherwise error 62
    const char* message;
  } cases[] = {
      {good + "555 what is this\n", false, "Unsupported operation code"},
      {good + "X not a record\n", false, "Unsupported operation code"},
      {good + "327GND              C1    -2          A01X  1", false, "Y field"},  // truncated
      {good + "327GND              C1    -2          A01Z+001000Y+000000\n", false, "X field"},
      {good + "307GND              VIA                A00X+001000Y+000000\n", false,
       "Via record (307) has no layer info"},
      {good + "378GND            L300 X0100 X+000000Y+000000 X+001000Y+000000\n", true, "Invalid layer number (300)"},
      {good + "C$VGND:300:10:R:X1000Y0:0:0\n", true, "Invalid layer number (300)"},
      {good + feature("327", "GND", "C1", "2", 2000, 0, "   "), true, "Access field (col #40) is empty"},
      {good + "378GND            L01 X0100 X+000000Y+000000 A+1 X+001000Y+000000\n", true,
       "Arcs are not currently supported"},
  };
  set_layer(1, CPU, 1);
  add_pads(1, {{100000, 0}, {900000, 0}}, 10000);
  // Nets from an earlier load that a refused file must not touch.
  for (const ELEMENT& e : elements_of(1))
    *element_net_field(EL_PAD, static_cast<EL_REC*>(e.dbp.record)) = net_word_of(e.x == 100000 ? 7 : 9, 1);
  uint8_t layer_map[256];
  net_info_layer_map(layer_map);
  const int names_before = net_names.count();
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.message);
    if (c.asked) platform::headless_ui().queue_answer(platform::BoxAnswer::no);
    EXPECT_FALSE(ReadIpcNetFile(write(c.text), layer_map, 1, 1));
    EXPECT_TRUE(box_mentions(c.message));
    if (!c.asked) {
      EXPECT_TRUE(box_mentions("Error 62"));
    }
    for (const ELEMENT& e : elements_of(1)) EXPECT_EQ(net_of_word(e.net_word), e.x == 100000 ? 7 : 9);
    EXPECT_EQ(net_names.count(), names_before);
    platform::headless_ui().reset();
  }
}

// Conductor records whose X or Y has no number (or one longer than any coordinate) end the file
// with error 62 naming the field, the file and its line, on every road that reads it; before, the
// reader stayed on the letter and added the same segment forever.
TEST_F(IpcNetInfoTest, ConductorFieldsWithoutANumberStopTheFile) {
  const std::string head = "P  UNITS CUST 0\n" + feature("327", "GND", "C1", "1", 1000, 0) + "\n";
  const std::string conductor = "378GND            L01 X0100 X+001000Y+000000 X+002000";
  struct CASE {
    std::string tail;
    const char* field;
  } cases[] = {
      {"Y<", "Y field"},
      {"Ynan", "Y field"},
      {"YY+000100", "Y field"},
      {"Y\xff", "Y field"},
      {"Y+00000000000000000001", "Y field"},
      {"Y+000100 X", "X field"},
      {"Y+000100 X-", "X field"},
      {"Y+000100 X+ Y", "X field"},
  };
  set_layer(1, CPU, 1);
  add_pads(1, {{100000, 0}}, 10000);
  uint8_t layer_map[256];
  net_info_layer_map(layer_map);
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.tail);
    const std::string path = write(head + conductor + c.tail + "\n");
    const std::string expected = std::string("Record #3. ") + c.field + " (line 4 of '" + path + "'):\n";
    IPC_NET_FILE file;
    EXPECT_THROW(read_ipc_net_records(path, file), QTR_EXCEPTION);
    EXPECT_LE(file.items.size(), 2u);
    EXPECT_FALSE(ReadIpcNetFile(path, layer_map, 1, 1));
    EXPECT_FALSE(import_reference_netlist(path, 3, NETLIST_ADD_FEATURE));
    ASSERT_EQ(platform::headless_ui().boxes().size(), 3u);
    for (const auto& box : platform::headless_ui().boxes()) EXPECT_EQ(box.text.find("Error 62:\n" + expected), 0u);
    EXPECT_EQ(highest_used_layer(), 1);
    platform::headless_ui().reset();
  }
  // A 078 record continues the chain and stops the same way.
  const std::string path = write(head + conductor + "Y0\n078 X+003000 Y+000100 Y\n");
  EXPECT_FALSE(import_reference_netlist(path, 3, NETLIST_ADD_FEATURE));
  EXPECT_TRUE(box_mentions("Record #4. Y field (line 5 of '" + path + "')"));
}

// A reference netlist whose trace reaches past the coordinate range is refused by error 60 before
// anything changes: a saved job could not give it back. At the limit it comes in, and the job saves
// and loads whole.
TEST_F(IpcNetInfoTest, NetlistPastTheCoordinateRangeIsRefused) {
  for (const std::string end : {"X+10000000", "X+10000001", "X-10000000", "X-10000001"}) {
    SCOPED_TRACE(end);
    clear_database(true, false);
    const bool past = end.back() == '1';
    const std::string path =
        write("P  UNITS CUST 0\n378GND            L01 X0100 X+009000000Y+000000 " + end + "Y+000000\n");
    EXPECT_EQ(import_reference_netlist(path, 3, NETLIST_ADD_FEATURE), !past);
    if (past) {
      EXPECT_EQ(last_error_number, 60);
      EXPECT_EQ(highest_used_layer(), 0);
      last_error_number = 0;
      continue;
    }
    const std::string listing = dump_job();
    ASSERT_TRUE(save_job_file(folder_ / "job.bin", -JOB_FILE_VERSION, SAVE_NETS, LAYER_SET(true), 1));
    clear_database(true, false);
    ASSERT_TRUE(load_job_file(folder_ / "job.bin", false));
    EXPECT_EQ(errors_passed_over, 0);
    EXPECT_EQ(dump_job(), listing);
  }
}

// A refused record is shown as text: bytes that are not printable as \xNN, a long line cut.
TEST_F(IpcNetInfoTest, RefusedRecordIsShownAsPrintableText) {
  struct CASE {
    std::string record;
    std::string shown;
  } cases[] = {
      {"5\xff\xfe\x80GND \x7f"
       "ab",
       "5\\xFF\\xFE\\x80GND \\x7Fab"},
      {"Z\x01\x02x\x1by", "Zxy"},  // control bytes are dropped before the record is read
      {"Q" + std::string(120, 'w'), "Q" + std::string(79, 'w') + "..."},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.shown);
    const std::string path = write(feature("327", "GND", "C1", "1", 1000, 0) + c.record + "\n");
    IPC_NET_FILE file;
    EXPECT_THROW(read_ipc_net_records(path, file), QTR_EXCEPTION);
    ASSERT_EQ(platform::headless_ui().boxes().size(), 1u);
    EXPECT_EQ(platform::headless_ui().boxes()[0].text,
              "Error 62:\nRecord #2. Unsupported operation code (line 2 of '" + path + "'):\n" + c.shown);
    platform::headless_ui().reset();
  }
}

TEST_F(IpcNetInfoTest, ParameterRecordsOfTheFormatPassOver) {
  const std::string text =
      std::string("P  JOB   board\nP  CODE  00\nP  TITLE board\nP  NUM   1\nP  VER   IPC-D-356A\n") +
      "P  DIM   N\nP  IMAGE PRIMARY\nP  UNITS CUST 2\n" + feature("327", "GND", "C1", "1", 1000, 0);
  IPC_NET_FILE file;
  ASSERT_TRUE(read_ipc_net_records(write(text), file));
  ASSERT_EQ(file.items.size(), 1u);
  EXPECT_EQ(file.items[0].x1, 100000);
  EXPECT_TRUE(platform::headless_ui().boxes().empty());
}

TEST_F(IpcNetInfoTest, MissingFileAndTruncatedOrRandomInput) {
  IPC_NET_FILE none;
  EXPECT_FALSE(read_ipc_net_records(folder_ / "missing.ipc", none));
  EXPECT_TRUE(box_mentions("Can't read file"));
  platform::headless_ui().reset();

  uint8_t layer_map[256] = {};
  EXPECT_TRUE(ReadIpcNetFile("", layer_map, 1, 1));
  std::string whole;
  ASSERT_TRUE(read_text_file(ipc_data("public/ipc-d-356.ipc").c_str(), whole, 1 << 20));
  std::mt19937 random(356);
  std::vector<std::string> inputs;
  for (size_t n = 0; n < whole.size(); n += 97) inputs.push_back(whole.substr(0, n));
  for (int k = 0; k < 50; ++k) {
    std::string bytes(static_cast<size_t>(random() % 600), '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    inputs.push_back(bytes);
  }
  set_layer(1, CPU, 1);
  add_pads(1, {{1490000, 145000}}, 10000);
  for (const std::string& input : inputs) {
    for (int k = 0; k < 8; ++k) platform::headless_ui().queue_answer(platform::BoxAnswer::no);
    ReadIpcNetFile(write(input), layer_map, 1, 1);
    import_reference_netlist(write(input), 10, NETLIST_ADD_FEATURE);
    platform::headless_ui().reset();
  }
}

}  // namespace

namespace {

// The public file cut inside test records (in the net, the X and the Y field) and random bytes:
// every one is error 62, and neither Net Info nor the netlist import changes the job.
TEST_F(IpcNetInfoTest, CutOrRandomInputIsErrorSixtyTwoAndChangesNothing) {
  std::string whole;
  ASSERT_TRUE(read_text_file(ipc_data("public/ipc-d-356.ipc").c_str(), whole, 1 << 20));
  std::vector<std::string> inputs;
  for (size_t line = whole.find("\n317"); line != std::string::npos && inputs.size() < 30;
       line = whole.find("\n317", line + 1))
    for (size_t column : {10, 45, 53}) inputs.push_back(whole.substr(0, line + 1 + column));
  std::mt19937 random(356);
  for (int k = 0; k < 40; ++k) {
    std::string bytes(200 + static_cast<size_t>(random() % 400), '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    inputs.push_back(bytes);
  }
  set_layer(1, CPU, 1);
  add_pads(1, {{1490000, 145000}, {100000, 0}}, 10000);
  for (const ELEMENT& e : elements_of(1))
    *element_net_field(EL_PAD, static_cast<EL_REC*>(e.dbp.record)) = net_word_of(e.x == 100000 ? 7 : 9, 1);
  const int names_before = net_names.count();
  uint8_t layer_map[256];
  net_info_layer_map(layer_map);
  for (size_t k = 0; k < inputs.size(); ++k) {
    SCOPED_TRACE(k);
    const std::string path = write(inputs[k]);
    EXPECT_FALSE(ReadIpcNetFile(path, layer_map, 1, 1));
    EXPECT_EQ(boxes_mentioning("Error 62"), 1);
    EXPECT_FALSE(import_reference_netlist(path, 3, NETLIST_ADD_FEATURE | NETLIST_RENAME_NC));
    EXPECT_EQ(boxes_mentioning("Error 62"), 2);
    for (const ELEMENT& e : elements_of(1)) EXPECT_EQ(net_of_word(e.net_word), e.x == 100000 ? 7 : 9);
    EXPECT_EQ(highest_used_layer(), 1);
    EXPECT_EQ(net_names.count(), names_before);
    platform::headless_ui().reset();
  }
}

// The Netlist command starts at the dialog's first layer with the dialog's options; a dropped file
// starts at the first free layer from the current one with both options.
TEST_F(IpcNetInfoTest, NetlistCommandAndDropTakeTheirLayersAndOptions) {
  set_layer(1, CPU, 1);
  add_pads(1, {{100000, 0}}, 10000);
  import_first_layer = 4;
  netlist_import_flags = NETLIST_ADD_FEATURE;
  ASSERT_TRUE(import_netlist_command(ipc_data("public/ipc-d-356.ipc")));
  EXPECT_EQ(layer_attrs[4].cfg.bnum, 0);
  EXPECT_EQ(elements_of(4).size(), 60u);  // holes and their feature pads
  EXPECT_EQ(elements_of(5).size(), 75u);
  EXPECT_EQ(layer_attrs[5].name, "ipc-d-356.ipc A01");

  ASSERT_TRUE(import_dropped_netlist(ipc_data("peer/peer.ipc"), 5));  // 5 holds data: two above 5
  EXPECT_FALSE(elements_of(7).empty());
  int32_t number = 0;
  EXPECT_TRUE(net_names.lookup("N/C-1", number));  // the drop renames N/C nets

  EXPECT_FALSE(import_netlist_command(folder_ / "missing.ipc"));
  EXPECT_TRUE(box_mentions("Can't read file"));
}

}  // namespace
