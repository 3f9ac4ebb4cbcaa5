#pragma once
// The kit's Voronoi diagram: the output the builder fills, with the interface of Boost.Polygon's own
// diagram (cells, vertices and half-edges linked into rings) at less than half its size. Boost's
// records hold 64-bit pointers and a 64-bit colour word (cell 24, vertex 32, edge 48 bytes); the
// half-edges alone took over 80 MB for an outline of 150,000 sites. Here the three tables share one
// block and every link is a 32-bit distance to its target in words of four bytes (cell 12, vertex 24,
// edge 20 bytes); a half-edge finds its twin next to it, as the builder makes them in pairs.
//
// The block is sized once, for the builder's bound on what the sites can make (and left untouched
// beyond what is used); the builder keeps pointers to half-edges while it works, so the tables must
// never move.

#include <boost/polygon/detail/voronoi_ctypes.hpp>
#include <boost/polygon/detail/voronoi_structures.hpp>
#include <boost/polygon/voronoi_geometry_type.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <span>
#include <utility>

#include "platform/voronoi/big_blocks.h"

namespace platform::vk {

class COMPACT_DIAGRAM;
class COMPACT_EDGE;

namespace detail {
inline constexpr int32_t NO_LINK = INT32_MIN;

inline int32_t link_to(const void* self, const void* target) {
  if (!target) return NO_LINK;
  return static_cast<int32_t>((static_cast<const char*>(target) - static_cast<const char*>(self)) / 4);
}
template <typename T>
T* link_from(const void* self, int32_t link) {
  if (link == NO_LINK) return nullptr;
  return reinterpret_cast<T*>(const_cast<char*>(static_cast<const char*>(self)) +
                              static_cast<std::ptrdiff_t>(link) * 4);
}
}  // namespace detail

class COMPACT_CELL {
 public:
  std::size_t source_index() const { return source_index_; }
  boost::polygon::SourceCategory source_category() const {
    return static_cast<boost::polygon::SourceCategory>(category_);
  }
  bool contains_point() const {
    return boost::polygon::belongs(source_category(), boost::polygon::GEOMETRY_CATEGORY_POINT);
  }
  bool contains_segment() const {
    return boost::polygon::belongs(source_category(), boost::polygon::GEOMETRY_CATEGORY_SEGMENT);
  }
  bool is_degenerate() const { return incident_ == detail::NO_LINK; }
  const COMPACT_EDGE* incident_edge() const { return detail::link_from<COMPACT_EDGE>(this, incident_); }

 private:
  friend class COMPACT_DIAGRAM;
  COMPACT_CELL(std::size_t index, boost::polygon::SourceCategory category)
      : source_index_(static_cast<uint32_t>(index)), category_(static_cast<uint32_t>(category)) {}
  COMPACT_EDGE* edge() { return detail::link_from<COMPACT_EDGE>(this, incident_); }
  void set_edge(const COMPACT_EDGE* e) { incident_ = detail::link_to(this, e); }

  uint32_t source_index_;
  uint32_t category_;
  int32_t incident_ = detail::NO_LINK;
};

class COMPACT_VERTEX {
 public:
  double x() const { return x_; }
  double y() const { return y_; }
  const COMPACT_EDGE* incident_edge() const { return detail::link_from<COMPACT_EDGE>(this, incident_); }

 private:
  friend class COMPACT_DIAGRAM;
  COMPACT_VERTEX(double x, double y) : x_(x), y_(y) {}
  COMPACT_EDGE* edge() { return detail::link_from<COMPACT_EDGE>(this, incident_); }
  void set_edge(const COMPACT_EDGE* e) { incident_ = detail::link_to(this, e); }

  double x_, y_;
  int32_t incident_ = detail::NO_LINK;
};

class COMPACT_EDGE {
 public:
  const COMPACT_CELL* cell() const { return detail::link_from<COMPACT_CELL>(this, cell_); }
  const COMPACT_VERTEX* vertex0() const { return detail::link_from<COMPACT_VERTEX>(this, vertex_); }
  const COMPACT_VERTEX* vertex1() const { return twin()->vertex0(); }
  const COMPACT_EDGE* twin() const { return this + ((flags_ & SECOND) ? -1 : 1); }
  const COMPACT_EDGE* next() const { return detail::link_from<COMPACT_EDGE>(this, next_); }
  const COMPACT_EDGE* prev() const { return detail::link_from<COMPACT_EDGE>(this, prev_); }
  const COMPACT_EDGE* rot_next() const { return prev()->twin(); }
  const COMPACT_EDGE* rot_prev() const { return twin()->next(); }
  bool is_finite() const { return vertex0() && vertex1(); }
  bool is_infinite() const { return !vertex0() || !vertex1(); }
  bool is_linear() const { return (flags_ & LINEAR) != 0; }
  bool is_curved() const { return !is_linear(); }
  bool is_primary() const { return (flags_ & PRIMARY) != 0; }
  bool is_secondary() const { return !is_primary(); }

 private:
  friend class COMPACT_DIAGRAM;
  static constexpr uint32_t LINEAR = 1, PRIMARY = 2, SECOND = 4;
  COMPACT_EDGE(bool linear, bool primary, bool second)
      : flags_((linear ? LINEAR : 0u) | (primary ? PRIMARY : 0u) | (second ? SECOND : 0u)) {}

  COMPACT_EDGE* twin_m() { return this + ((flags_ & SECOND) ? -1 : 1); }
  COMPACT_EDGE* next_m() { return detail::link_from<COMPACT_EDGE>(this, next_); }
  COMPACT_EDGE* prev_m() { return detail::link_from<COMPACT_EDGE>(this, prev_); }
  COMPACT_EDGE* rot_next_m() { return prev_m()->twin_m(); }
  COMPACT_EDGE* rot_prev_m() { return twin_m()->next_m(); }
  COMPACT_CELL* cell_m() { return detail::link_from<COMPACT_CELL>(this, cell_); }
  COMPACT_VERTEX* vertex_m() { return detail::link_from<COMPACT_VERTEX>(this, vertex_); }
  void set_cell(const COMPACT_CELL* c) { cell_ = detail::link_to(this, c); }
  void set_vertex(const COMPACT_VERTEX* v) { vertex_ = detail::link_to(this, v); }
  void set_next(const COMPACT_EDGE* e) { next_ = detail::link_to(this, e); }
  void set_prev(const COMPACT_EDGE* e) { prev_ = detail::link_to(this, e); }

  int32_t cell_ = detail::NO_LINK;
  int32_t vertex_ = detail::NO_LINK;
  int32_t next_ = detail::NO_LINK;
  int32_t prev_ = detail::NO_LINK;
  uint32_t flags_;
};

class COMPACT_DIAGRAM {
 public:
  using cell_type = COMPACT_CELL;
  using vertex_type = COMPACT_VERTEX;
  using edge_type = COMPACT_EDGE;

  COMPACT_DIAGRAM() = default;
  COMPACT_DIAGRAM(const COMPACT_DIAGRAM&) = delete;
  COMPACT_DIAGRAM& operator=(const COMPACT_DIAGRAM&) = delete;
  ~COMPACT_DIAGRAM() { clear(); }

  void clear() {
    give_back(std::move(block_), block_bytes_);
    block_bytes_ = 0;
    cells_ = nullptr;
    vertices_ = nullptr;
    edges_ = nullptr;
    cell_count_ = vertex_count_ = edge_count_ = 0;
    cell_cap_ = vertex_cap_ = edge_cap_ = 0;
  }

  // The builder gets the sites moved by (shift, shift); the vertices are stored moved back.
  void set_input_shift(double shift) { shift_ = shift; }

  std::span<const COMPACT_CELL> cells() const { return {cells_, cell_count_}; }
  std::span<const COMPACT_VERTEX> vertices() const { return {vertices_, vertex_count_}; }
  std::span<const COMPACT_EDGE> edges() const { return {edges_, edge_count_}; }

  // ---- the builder's interface (Boost.Polygon's voronoi_builder::construct)

  // Sites, vertices and half-edges are bounded by the site events (points and segments, before the
  // builder drops duplicates): at most one cell each, two vertices and six half-edges.
  void _reserve(std::size_t num_sites) {
    clear();
    cell_cap_ = num_sites;
    vertex_cap_ = 2 * num_sites;
    edge_cap_ = 6 * num_sites;
    const std::size_t cell_bytes = (cell_cap_ * sizeof(COMPACT_CELL) + 7) / 8 * 8;
    const std::size_t bytes = cell_bytes + vertex_cap_ * sizeof(COMPACT_VERTEX) + edge_cap_ * sizeof(COMPACT_EDGE);
    // Links are 32-bit distances in words of four bytes.
    if (bytes / 4 >= static_cast<std::size_t>(INT32_MAX)) throw std::bad_alloc();
    block_ = take_block(bytes, block_bytes_);  // left uninitialised: what is never used is never touched
    cells_ = reinterpret_cast<COMPACT_CELL*>(block_.get());
    vertices_ = reinterpret_cast<COMPACT_VERTEX*>(block_.get() + cell_bytes);
    edges_ = reinterpret_cast<COMPACT_EDGE*>(block_.get() + cell_bytes + vertex_cap_ * sizeof(COMPACT_VERTEX));
  }

  template <typename CT>
  void _process_single_site(const boost::polygon::detail::site_event<CT>& site) {
    add_cell(site);
  }

  template <typename CT>
  std::pair<void*, void*> _insert_new_edge(const boost::polygon::detail::site_event<CT>& site1,
                                           const boost::polygon::detail::site_event<CT>& site2) {
    const bool primary = is_primary_edge(site1, site2);
    const bool linear = is_linear_edge(site1, site2, primary);
    COMPACT_EDGE* edge1 = add_edge_pair(linear, primary);
    COMPACT_EDGE* edge2 = edge1 + 1;
    if (cell_count_ == 0) add_cell(site1);
    add_cell(site2);
    edge1->set_cell(&cells_[site1.sorted_index()]);
    edge2->set_cell(&cells_[site2.sorted_index()]);
    return {edge1, edge2};
  }

  template <typename CT1, typename CT2>
  std::pair<void*, void*> _insert_new_edge(const boost::polygon::detail::site_event<CT1>& site1,
                                           const boost::polygon::detail::site_event<CT1>& site3,
                                           const boost::polygon::detail::circle_event<CT2>& circle, void* data12,
                                           void* data23) {
    auto* edge12 = static_cast<COMPACT_EDGE*>(data12);
    auto* edge23 = static_cast<COMPACT_EDGE*>(data23);
    if (vertex_count_ >= vertex_cap_) throw std::bad_alloc();
    COMPACT_VERTEX* v = new (&vertices_[vertex_count_++]) COMPACT_VERTEX(circle.x() - shift_, circle.y() - shift_);
    edge12->set_vertex(v);
    edge23->set_vertex(v);
    const bool primary = is_primary_edge(site1, site3);
    const bool linear = is_linear_edge(site1, site3, primary);
    COMPACT_EDGE* new1 = add_edge_pair(linear, primary);
    COMPACT_EDGE* new2 = new1 + 1;
    new1->set_cell(&cells_[site1.sorted_index()]);
    new2->set_cell(&cells_[site3.sorted_index()]);
    new2->set_vertex(v);
    edge12->set_prev(new1);
    new1->set_next(edge12);
    edge12->twin_m()->set_next(edge23);
    edge23->set_prev(edge12->twin_m());
    edge23->twin_m()->set_next(new2);
    new2->set_prev(edge23->twin_m());
    return {new1, new2};
  }

  // As Boost's own diagram: edges of no length go (their vertices merge), the tables are compacted,
  // the cells and vertices learn an incident edge, and the rays of boundary cells are linked.
  void _build() {
    std::size_t last = 0;
    for (std::size_t i = 0; i < edge_count_; i += 2) {
      COMPACT_EDGE* it = &edges_[i];
      const COMPACT_VERTEX* v1 = it->vertex_m();
      const COMPACT_VERTEX* v2 = it->twin_m()->vertex_m();
      if (v1 && v2 && same_vertex(*v1, *v2)) {
        remove_edge(it);
        continue;
      }
      if (i != last) {
        move_edge(&edges_[i], &edges_[last]);
        move_edge(&edges_[i + 1], &edges_[last + 1]);
        COMPACT_EDGE* e1 = &edges_[last];
        COMPACT_EDGE* e2 = e1 + 1;
        if (e1->prev_m()) {
          e1->prev_m()->set_next(e1);
          e2->next_m()->set_prev(e2);
        }
        if (e2->prev_m()) {
          e1->next_m()->set_prev(e1);
          e2->prev_m()->set_next(e2);
        }
      }
      last += 2;
    }
    edge_count_ = last;

    for (std::size_t i = 0; i < edge_count_; ++i) {
      COMPACT_EDGE* e = &edges_[i];
      e->cell_m()->set_edge(e);
      if (COMPACT_VERTEX* v = e->vertex_m()) v->set_edge(e);
    }

    std::size_t last_vertex = 0;
    for (std::size_t i = 0; i < vertex_count_; ++i) {
      COMPACT_VERTEX* it = &vertices_[i];
      if (!it->edge()) continue;
      if (i != last_vertex) {
        COMPACT_VERTEX* v = &vertices_[last_vertex];
        COMPACT_EDGE* first = it->edge();
        new (v) COMPACT_VERTEX(it->x_, it->y_);
        v->set_edge(first);
        COMPACT_EDGE* e = first;
        do {
          e->set_vertex(v);
          e = e->rot_next_m();
        } while (e != first);
      }
      ++last_vertex;
    }
    vertex_count_ = last_vertex;

    if (vertex_count_ == 0) {
      if (edge_count_ > 0) {
        // Parallel rays only: the edges of one cell link to each other.
        std::size_t k = 0;
        COMPACT_EDGE* edge1 = &edges_[k++];
        edge1->set_next(edge1);
        edge1->set_prev(edge1);
        edge1 = &edges_[k++];
        while (k < edge_count_) {
          COMPACT_EDGE* edge2 = &edges_[k++];
          edge1->set_next(edge2);
          edge1->set_prev(edge2);
          edge2->set_next(edge1);
          edge2->set_prev(edge1);
          edge1 = &edges_[k++];
        }
        edge1->set_next(edge1);
        edge1->set_prev(edge1);
      }
      return;
    }
    // The first and last edges of a boundary cell (its rays) close its ring.
    for (std::size_t i = 0; i < cell_count_; ++i) {
      COMPACT_CELL& cell = cells_[i];
      if (cell.is_degenerate()) continue;
      COMPACT_EDGE* left = cell.edge();
      while (left->prev_m()) {
        left = left->prev_m();
        if (left == cell.edge()) break;
      }
      if (left->prev_m()) continue;
      COMPACT_EDGE* right = cell.edge();
      while (right->next_m()) right = right->next_m();
      left->set_prev(right);
      right->set_next(left);
    }
  }

 private:
  template <typename CT>
  void add_cell(const boost::polygon::detail::site_event<CT>& site) {
    if (cell_count_ >= cell_cap_) throw std::bad_alloc();
    new (&cells_[cell_count_++]) COMPACT_CELL(site.initial_index(), site.source_category());
  }

  COMPACT_EDGE* add_edge_pair(bool linear, bool primary) {
    if (edge_count_ + 2 > edge_cap_) throw std::bad_alloc();
    COMPACT_EDGE* e = new (&edges_[edge_count_]) COMPACT_EDGE(linear, primary, false);
    new (&edges_[edge_count_ + 1]) COMPACT_EDGE(linear, primary, true);
    edge_count_ += 2;
    return e;
  }

  // Copies an edge to another place in the table: its links are distances, so they are re-aimed.
  static void move_edge(COMPACT_EDGE* from, COMPACT_EDGE* to) {
    COMPACT_CELL* c = from->cell_m();
    COMPACT_VERTEX* v = from->vertex_m();
    COMPACT_EDGE* n = from->next_m();
    COMPACT_EDGE* p = from->prev_m();
    const uint32_t flags = from->flags_;
    to->flags_ = flags;
    to->set_cell(c);
    to->set_vertex(v);
    to->set_next(n);
    to->set_prev(p);
  }

  template <typename SITE>
  static bool is_primary_edge(const SITE& site1, const SITE& site2) {
    const bool segment1 = site1.is_segment(), segment2 = site2.is_segment();
    if (segment1 && !segment2) return site1.point0() != site2.point0() && site1.point1() != site2.point0();
    if (!segment1 && segment2) return site2.point0() != site1.point0() && site2.point1() != site1.point0();
    return true;
  }
  template <typename SITE>
  static bool is_linear_edge(const SITE& site1, const SITE& site2, bool primary) {
    return !primary || !(site1.is_segment() ^ site2.is_segment());
  }

  bool same_vertex(const COMPACT_VERTEX& a, const COMPACT_VERTEX& b) const {
    using CMP = boost::polygon::detail::ulp_comparison<double>;
    constexpr int ULPS = 128;  // Boost's diagram merges vertices this close
    return ulp_cmp_(a.x_, b.x_, ULPS) == CMP::EQUAL && ulp_cmp_(a.y_, b.y_, ULPS) == CMP::EQUAL;
  }

  void remove_edge(COMPACT_EDGE* edge) {
    COMPACT_VERTEX* vertex = edge->vertex_m();
    COMPACT_EDGE* twin = edge->twin_m();
    for (COMPACT_EDGE* e = twin->rot_next_m(); e != twin; e = e->rot_next_m()) e->set_vertex(vertex);
    COMPACT_EDGE* edge1_rot_prev = edge->rot_prev_m();
    COMPACT_EDGE* edge1_rot_next = edge->rot_next_m();
    COMPACT_EDGE* edge2_rot_prev = twin->rot_prev_m();
    COMPACT_EDGE* edge2_rot_next = twin->rot_next_m();
    edge1_rot_next->twin_m()->set_next(edge2_rot_prev);
    edge2_rot_prev->set_prev(edge1_rot_next->twin_m());
    edge1_rot_prev->set_prev(edge2_rot_next->twin_m());
    edge2_rot_next->twin_m()->set_next(edge1_rot_prev);
  }

  // The block of the last diagram cleared on this thread, kept for the next when it is at most
  // SPARE_LIMIT bytes: an offset builds a diagram for every outline of a layer, and a fresh block
  // costs a page fault for every page the build touches.
  static constexpr std::size_t SPARE_LIMIT = std::size_t(8) << 20;
  struct FREE_BLOCK {
    void operator()(std::byte* p) const { free_big_block(p); }
  };
  using BLOCK = std::unique_ptr<std::byte, FREE_BLOCK>;
  // Trivially destructible, so that a diagram that outlives the thread's objects (a kit of static
  // storage, destroyed after them at exit) still finds it: it is then closed and keeps nothing.
  struct SPARE {
    std::byte* block = nullptr;
    std::size_t bytes = 0;
    bool closed = false;
  };
  static SPARE& spare() {
    static thread_local SPARE s;
    struct CLOSE {
      ~CLOSE() {
        free_big_block(s.block);
        s = {nullptr, 0, true};
      }
    };
    static thread_local CLOSE close;
    (void)close;
    return s;
  }
  static BLOCK take_block(std::size_t bytes, std::size_t& got) {
    SPARE& s = spare();
    if (s.block && s.bytes >= bytes) {
      got = s.bytes;
      BLOCK b(s.block);
      s.block = nullptr;
      s.bytes = 0;
      return b;
    }
    return BLOCK(static_cast<std::byte*>(take_big_block(bytes, got)));
  }
  static void give_back(BLOCK block, std::size_t bytes) {
    if (!block || bytes > SPARE_LIMIT) return;
    SPARE& s = spare();
    if (s.closed || (s.block && s.bytes >= bytes)) return;
    free_big_block(s.block);
    s.block = block.release();
    s.bytes = bytes;
  }

  BLOCK block_;
  std::size_t block_bytes_ = 0;
  COMPACT_CELL* cells_ = nullptr;
  COMPACT_VERTEX* vertices_ = nullptr;
  COMPACT_EDGE* edges_ = nullptr;
  std::size_t cell_count_ = 0, vertex_count_ = 0, edge_count_ = 0;
  std::size_t cell_cap_ = 0, vertex_cap_ = 0, edge_cap_ = 0;
  double shift_ = 0;
  boost::polygon::detail::ulp_comparison<double> ulp_cmp_;
};

}  // namespace platform::vk
