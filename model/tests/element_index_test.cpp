// Element references in the geometry library's indexes, checked against brute force over a seeded
// board of pads, traces and quarter arcs on a coarse grid (so that many ends coincide), and the
// custom properties the imports set.

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "geometry/element_index.h"
#include "model/custom_props.h"
#include "model/tests/model_test_support.h"
#include "model/walks.h"

namespace {

// What the oracle knows of an element, taken from how it was made, not from the model's accessors.
struct SEEDED {
  DBP ref;
  lPOINT ends[2];
  lRECT box;  // with the aperture
};

class ElementIndex : public JobTest {
 protected:
  void SetUp() override {
    std::mt19937 rng(20261214);
    auto grid = [&] { return static_cast<int32_t>(rng() % 13) * 250 - 1500; };
    const int32_t sizes[] = {10, 25, 80};
    for (int i = 0; i < 180; ++i) {
      const int si = static_cast<int>(rng() % 3);
      const int32_t size = sizes[si];
      const uint32_t ap = round_aperture(10 + si, size);
      const int32_t half = (size + 1) / 2;
      const int kind = static_cast<int>(rng() % 3);
      SEEDED s;
      if (kind == 0) {
        const lPOINT p{grid(), grid()};
        add_pad(0, 1, 1, ap, p.x, p.y);
        s.ends[0] = s.ends[1] = p;
      } else if (kind == 1) {
        const lPOINT a{grid(), grid()};
        lPOINT b{grid(), grid()};
        if (b == a) b.x += 250;  // the adder refuses a trace of no length
        add_trace(0, 1, 1, ap, a.x, a.y, b.x, b.y);
        s.ends[0] = a, s.ends[1] = b;
      } else {
        // A quarter arc from one axis point clockwise to the next: its box is the box of its ends.
        const int32_t r = 250 * (1 + static_cast<int32_t>(rng() % 3));
        const lPOINT axes[4] = {{r, 0}, {0, -r}, {-r, 0}, {0, r}};
        const int q = static_cast<int>(rng() % 4);
        const lPOINT c{grid(), grid()};
        const lPOINT a = axes[q], b = axes[(q + 1) % 4];
        const ARC_WORDS w{a.x, a.y, b.x, b.y, c.x, c.y, r, 1u << q};
        find_or_create_bucket({0, 1, 1}, EL_ARC, ap);
        add_arc_record(w);
        s.ends[0] = c + a;
        s.ends[1] = c + b;
      }
      s.ref = current_element;
      s.box = {std::min(s.ends[0].x, s.ends[1].x) - half, std::min(s.ends[0].y, s.ends[1].y) - half,
               std::max(s.ends[0].x, s.ends[1].x) + half, std::max(s.ends[0].y, s.ends[1].y) + half};
      seeded.push_back(s);
      refs.AddTail(s.ref);
    }
    // Grid points, points between them and points off the board.
    for (int i = 0; i < 300; ++i)
      queries.push_back({static_cast<int32_t>(rng() % 4000) - 2000, static_cast<int32_t>(rng() % 4000) - 2000});
    for (int i = 0; i < 100; ++i) queries.push_back({grid(), grid()});
  }

  std::vector<SEEDED> seeded;
  CListE<DBP> refs;
  std::vector<lPOINT> queries;
};

using REF_KEY = std::pair<const void*, const void*>;
REF_KEY key(const DBP& d) { return {d.bucket, d.record}; }

int64_t dist2(const lPOINT& a, const lPOINT& b) {
  const int64_t dx = int64_t(a.x) - b.x, dy = int64_t(a.y) - b.y;
  return dx * dx + dy * dy;
}

}  // namespace

TEST_F(ElementIndex, EndPointIndexFindsTheNearestEndAndTheEndsAtAPoint) {
  END_POINT_INDEX<DBP> index(refs);
  ASSERT_TRUE(index.has_entry());
  for (const lPOINT& q : queries) {
    int64_t best = INT64_MAX;
    std::multiset<REF_KEY> at_point;
    for (const SEEDED& s : seeded)
      for (const lPOINT& e : s.ends) {
        best = std::min(best, dist2(q, e));
        if (e == q) at_point.insert(key(s.ref));
      }
    index.query = q;
    index.best_distance = 0xFFFFFFFFu;
    index.current = nullptr;
    index.nearest(index.root, nullptr, nullptr);
    ASSERT_NE(index.current, nullptr);
    const auto& found = index.current->item;
    // The index ranks by rounded distance: the item found is at the least rounded distance.
    EXPECT_EQ(index.best_distance, static_cast<uint32_t>(std::llround(std::sqrt(double(best))))) << q.x << "," << q.y;
    EXPECT_EQ(index.best_distance, static_cast<uint32_t>(std::llround(std::sqrt(double(dist2(q, found.point))))));
    auto it = std::find_if(seeded.begin(), seeded.end(), [&](const SEEDED& s) { return s.ref == found.element; });
    ASSERT_NE(it, seeded.end());
    EXPECT_TRUE(found.point == it->ends[0] || found.point == it->ends[1]);

    DBP_NODE_LIST<DBP> items;
    index.items_at(q.x, q.y, items);
    std::multiset<REF_KEY> got;
    for (auto* n = items.head; n; n = n->next) got.insert(key(n->item.element));
    EXPECT_EQ(got, at_point) << q.x << "," << q.y;  // a pad is filed under its point twice
  }
  CListE<DBP> none;
  END_POINT_INDEX<DBP> empty(none);
  EXPECT_FALSE(empty.has_entry());
}

TEST_F(ElementIndex, BoxTreeFindsTheElementsWhoseBoxWithApertureHoldsAPoint) {
  ELEMENT_BOX_TREE tree(refs);
  lRECT all = lRECT::empty();
  for (const SEEDED& s : seeded) all.add(s.box);
  EXPECT_EQ(tree.bounds, all);
  for (const lPOINT& q : queries) {
    std::set<REF_KEY> want, got;
    for (const SEEDED& s : seeded)
      if (s.box.contains(q)) want.insert(key(s.ref));
    tree.query(
        tree.root,
        [&](QUAD_TREE<DBP>& t) {
          EXPECT_TRUE(got.insert(key(t.current->item.item)).second);  // each element once
          return false;
        },
        lRECT{q.x, q.y, q.x, q.y});
    EXPECT_EQ(got, want) << q.x << "," << q.y;
  }
}

TEST_F(ElementIndex, EdgeTreeTakesTracesAndArcsAsSegments) {
  EDGE_TREE<DBP> tree(refs);
  int edges = 0;
  tree.for_each(
      [&](EDGE_TREE<DBP>::ENTRY* e, EDGE_TREE<DBP>&, void*) {
        ++edges;
        const EDGE<DBP>& edge = e->item.item;
        auto it = std::find_if(seeded.begin(), seeded.end(), [&](const SEEDED& s) { return s.ref == edge.element; });
        ASSERT_NE(it, seeded.end());
        switch (edge.element.bucket->type) {
          case EL_PAD: EXPECT_EQ(edge.segment.x1, NO_POINT); break;
          case EL_TRACE:
            EXPECT_EQ(edge.segment.flags, 0u);
            EXPECT_EQ(edge.segment.start(), it->ends[0]);
            EXPECT_EQ(edge.segment.end(), it->ends[1]);
            break;
          case EL_ARC:
            EXPECT_EQ(edge.segment.flags, SEG_ARC);
            EXPECT_EQ(edge.segment.start() + edge.segment.centre(), it->ends[0]);  // relative words
            EXPECT_EQ(edge.segment.end() + edge.segment.centre(), it->ends[1]);
            break;
        }
      },
      nullptr);
  EXPECT_EQ(edges, static_cast<int>(seeded.size()));
}

TEST_F(ElementIndex, ReferencesWithoutABoxAddNothingToAListBox) {
  const uint32_t ap = round_aperture(10, 5);
  add_pad(0, 1, 1, ap, 100, 200);
  CListE<DBP> list;
  list.AddTail(current_element);
  list.AddTail(DBP{current_element.bucket, nullptr});
  list.AddTail(DBP{});
  lRECT box;
  dbp_list_bbox(list, box, true);
  EXPECT_EQ(box, (lRECT{97, 197, 103, 203}));  // an aperture 5 wide grows by 3 on each side
  dbp_list_bbox(list, box, false);
  EXPECT_EQ(box, (lRECT{100, 200, 100, 200}));
}

using ComponentProperties = JobTest;

namespace {
std::string property_text(const CUST_PROP* list, const char* name) {
  for (const CUST_PROP* p = list; p; p = p->next)
    if (p->name && p->name->text == name) {
      std::string out;
      return p->value_text(out, true);
    }
  return "-";
}
int property_count(const CUST_PROP* list) {
  int n = 0;
  for (; list; list = list->next) ++n;
  return n;
}
}  // namespace

TEST_F(ComponentProperties, NameAndPinFromTheImports) {
  struct CASE {
    const char* name;
    const char* pin;
    const char* want_name;
    const char* want_pin;
  };
  const CASE cases[] = {
      {"U1", "7", "U1", "7"}, {"R12", "", "R12", "-"}, {"", "3", "-", "-"},  // no pin without a component
  };
  const uint32_t ap = round_aperture(10, 10);
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    add_pad(0, 1, 1, ap, 0, 0);
    const DBP pad = current_element;
    set_component_properties(pad, c.name, c.pin);
    const CUST_PROP* props = static_cast<PAD_REC*>(pad.record)->props;
    EXPECT_EQ(property_text(props, "_Component_Name"), c.want_name);
    EXPECT_EQ(property_text(props, "_Component_Pin"), c.want_pin);
  }
  // Set again: the nodes take the new values, none is added.
  const DBP pad = current_element;
  set_component_properties(pad, "U2", "1");
  set_component_properties(pad, "U3", "2");
  const CUST_PROP* props = static_cast<PAD_REC*>(pad.record)->props;
  EXPECT_EQ(property_count(props), 2);
  EXPECT_EQ(property_text(props, "_Component_Name"), "U3");
  EXPECT_EQ(property_text(props, "_Component_Pin"), "2");
}

TEST_F(ComponentProperties, PropertyFromToken) {
  ASSERT_NE(name_table.get("Height", PROP_NUMBER), nullptr);
  name_table.add_entry("red", PROP_TEXT_VALUE);
  CUST_PROP* list = nullptr;
  struct CASE {
    const char* token;
    bool create;
    bool ok;
    const char* name;
    const char* want;  // the property's value text afterwards
  };
  const CASE cases[] = {
      {" Height = 2.5", false, true, "Height", "2.5"},
      {"Height=3", false, true, "Height", "3"},
      {"Height=tall", true, false, "Height", "3"},   // not a number: the stored value stays
      {"Colour=blue", false, false, "Colour", "-"},  // unknown without create
      {"Colour=blue", true, true, "Colour", "blue"},
      {"red=1", false, false, "red", "-"},  // a text value is no property
      {" =1", true, false, "", "-"},
      {"Fitted", true, true, "Fitted", "True"},  // no value: a Boolean that is set
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.token);
    EXPECT_EQ(set_property_from_token(list, c.token, c.create), c.ok);
    EXPECT_EQ(property_text(list, c.name), c.want);
  }
  EXPECT_EQ(property_count(list), 3);
  free_property_list(list);
}
