#pragma once
// The sweep that builds the kit's diagram: Boost.Polygon's voronoi_builder with the same events in
// the same order (so the same diagram), whose working memory stays with the thread between builds.
//
// An offset builds one diagram per outline, and a layer has hundreds of outlines of a few hundred
// sites each: Boost's builder took a heap block for every beach-line node and circle event, grew its
// site vector from empty, and handed it all back at the end, so that a good part of each build went
// to the allocator and to faulting fresh pages in. Here the beach line and the circle events come
// from pools of nodes and the site and heap vectors keep their room; the first builder alive on a
// thread borrows them and returns them, and they are freed when they grow past REUSE_LIMIT bytes
// (a large outline's memory is not held on to). The sweep itself is Boost.Polygon's
// (boost/polygon/voronoi_builder.hpp, Copyright Andrii Sydorchuk 2010-2012). Use, modification and
// distribution is subject to the Boost Software License, Version 1.0 (see
// http://www.boost.org/LICENSE_1_0.txt).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include "platform/voronoi/big_blocks.h"
#include "platform/voronoi/local_circle_events.h"

namespace platform::vk {

// Nodes of one size, handed out from chunks and kept on a free list when returned.
class NODE_POOL {
 public:
  NODE_POOL() = default;
  NODE_POOL(const NODE_POOL&) = delete;
  NODE_POOL& operator=(const NODE_POOL&) = delete;
  ~NODE_POOL() { release(); }

  // size is the same for every call on one pool.
  void* allocate(std::size_t size) {
    if (free_) {
      void* p = free_;
      free_ = *static_cast<void**>(p);
      return p;
    }
    const std::size_t step = (std::max(size, sizeof(void*)) + ALIGN - 1) / ALIGN * ALIGN;
    if (static_cast<std::size_t>(end_ - next_) < step) {
      const std::size_t count = std::clamp<std::size_t>(held_ / step, 256, 65536);
      std::size_t got;
      auto* chunk = static_cast<std::byte*>(take_big_block(count * step, got));
      chunks_.push_back(chunk);
      next_ = chunk;
      end_ = chunk + got / step * step;
      held_ += got;
    }
    void* p = next_;
    next_ += step;
    return p;
  }
  void deallocate(void* p) {
    *static_cast<void**>(p) = free_;
    free_ = p;
  }
  std::size_t bytes_held() const { return held_; }
  // Only when no node is in use.
  void release() {
    for (std::byte* c : chunks_) free_big_block(c);
    std::vector<std::byte*>().swap(chunks_);
    free_ = nullptr;
    next_ = end_ = nullptr;
    held_ = 0;
  }

 private:
  static constexpr std::size_t ALIGN = alignof(std::max_align_t);
  std::vector<std::byte*> chunks_;
  void* free_ = nullptr;
  std::byte* next_ = nullptr;
  std::byte* end_ = nullptr;
  std::size_t held_ = 0;
};

template <typename T>
struct POOL_ALLOCATOR {
  using value_type = T;
  NODE_POOL* pool;
  explicit POOL_ALLOCATOR(NODE_POOL* p) : pool(p) {}
  template <typename U>
  POOL_ALLOCATOR(const POOL_ALLOCATOR<U>& o) : pool(o.pool) {}  // NOLINT: rebinding
  T* allocate(std::size_t n) {
    if (n == 1) return static_cast<T*>(pool->allocate(sizeof(T)));
    return std::allocator<T>().allocate(n);
  }
  void deallocate(T* p, std::size_t n) {
    if (n == 1) pool->deallocate(p);
    else std::allocator<T>().deallocate(p, n);
  }
  template <typename U>
  bool operator==(const POOL_ALLOCATOR<U>& o) const {
    return pool == o.pool;
  }
};

class KIT_BUILDER {
 public:
  using int_type = int32_t;
  using fpt_type = double;

  KIT_BUILDER() {
    MEMORY& shared = thread_memory();
    if (!shared.in_use) {
      shared.in_use = true;
      mem_ = &shared;
    } else {
      own_ = std::make_unique<MEMORY>();
      mem_ = own_.get();
    }
    beach_line_.emplace(node_comparer_type(), POOL_ALLOCATOR<std::pair<const key_type, value_type>>(&mem_->beach));
  }
  KIT_BUILDER(const KIT_BUILDER&) = delete;
  KIT_BUILDER& operator=(const KIT_BUILDER&) = delete;

  ~KIT_BUILDER() {
    beach_line_.reset();
    clear_circle_events();
    MEMORY& m = *mem_;
    m.sites.clear();
    m.end_points.clear();
    if (m.bytes_held() > REUSE_LIMIT) m.release();
    m.in_use = false;
  }

  // Each segment makes three site events: its start point, its end point and the segment itself.
  std::size_t insert_segment(int_type x1, int_type y1, int_type x2, int_type y2) {
    BIG_VECTOR<site_event_type>& sites = mem_->sites;
    reserve_for(sites, sites.size() + 3);
    point_type p1(x1, y1);
    sites.push_back(site_event_type(p1));
    sites.back().initial_index(index_);
    sites.back().source_category(boost::polygon::SOURCE_CATEGORY_SEGMENT_START_POINT);
    point_type p2(x2, y2);
    sites.push_back(site_event_type(p2));
    sites.back().initial_index(index_);
    sites.back().source_category(boost::polygon::SOURCE_CATEGORY_SEGMENT_END_POINT);
    if (point_comparison_(p1, p2)) {
      sites.push_back(site_event_type(p1, p2));
      sites.back().source_category(boost::polygon::SOURCE_CATEGORY_INITIAL_SEGMENT);
    } else {
      sites.push_back(site_event_type(p2, p1));
      sites.back().source_category(boost::polygon::SOURCE_CATEGORY_REVERSE_SEGMENT);
    }
    sites.back().initial_index(index_);
    return index_++;
  }

  // Room for this many more segments.
  void reserve(std::size_t segments) { reserve_for(mem_->sites, mem_->sites.size() + 3 * segments); }

  template <typename OUTPUT>
  void construct(OUTPUT* output) {
    BIG_VECTOR<site_event_type>& sites = mem_->sites;
    output->_reserve(sites.size());
    init_sites_queue();
    init_beach_line(output);
    event_comparison_predicate event_comparison;
    while (!circle_empty() || !(site_event_iterator_ == sites.end())) {
      if (circle_empty()) {
        process_site_event(output);
      } else if (site_event_iterator_ == sites.end()) {
        process_circle_event(output);
      } else {
        if (event_comparison(*site_event_iterator_, circle_top().first)) process_site_event(output);
        else process_circle_event(output);
      }
      while (!circle_empty() && !circle_top().first.is_active()) circle_pop();
    }
    beach_line_->clear();
    output->_build();
  }

 private:
  using VP = KIT_PREDICATES;
  using point_type = boost::polygon::detail::point_2d<int_type>;
  using site_event_type = boost::polygon::detail::site_event<int_type>;
  using site_event_iterator_type = BIG_VECTOR<site_event_type>::const_iterator;
  using circle_event_type = boost::polygon::detail::circle_event<fpt_type>;
  using point_comparison_predicate = VP::point_comparison_predicate<point_type>;
  using event_comparison_predicate = VP::event_comparison_predicate<site_event_type, circle_event_type>;
  using circle_formation_predicate_type = VP::circle_formation_predicate<site_event_type, circle_event_type>;
  using edge_type = void;
  using key_type = boost::polygon::detail::beach_line_node_key<site_event_type>;
  using value_type = boost::polygon::detail::beach_line_node_data<edge_type, circle_event_type>;
  using node_comparer_type = VP::node_comparison_predicate<key_type>;
  using beach_line_type =
      std::map<key_type, value_type, node_comparer_type, POOL_ALLOCATOR<std::pair<const key_type, value_type>>>;
  using beach_line_iterator = beach_line_type::iterator;
  using event_type = std::pair<circle_event_type, beach_line_iterator>;
  using end_point_type = std::pair<point_type, beach_line_iterator>;

  // Boost's ordered_queue: a heap of pointers to events that never move, in the same order.
  struct event_order {
    bool operator()(const event_type* lhs, const event_type* rhs) const { return predicate(rhs->first, lhs->first); }
    event_comparison_predicate predicate;
  };
  struct end_point_comparison {
    bool operator()(const end_point_type& end1, const end_point_type& end2) const {
      return point_comparison(end2.first, end1.first);
    }
    point_comparison_predicate point_comparison;
  };

  static constexpr std::size_t REUSE_LIMIT = std::size_t(8) << 20;

  struct MEMORY {
    BIG_VECTOR<site_event_type> sites;
    BIG_VECTOR<end_point_type> end_points;
    BIG_VECTOR<event_type*> circle_heap;
    NODE_POOL beach, circles;
    bool in_use = false;

    std::size_t bytes_held() const {
      return sites.capacity() * sizeof(site_event_type) + end_points.capacity() * sizeof(end_point_type) +
             circle_heap.capacity() * sizeof(event_type*) + beach.bytes_held() + circles.bytes_held();
    }
    void release() {
      BIG_VECTOR<site_event_type>().swap(sites);
      BIG_VECTOR<end_point_type>().swap(end_points);
      BIG_VECTOR<event_type*>().swap(circle_heap);
      beach.release();
      circles.release();
    }
  };
  static MEMORY& thread_memory() {
    static thread_local MEMORY memory;
    return memory;
  }

  template <typename V>
  static void reserve_for(V& v, std::size_t n) {
    if (n <= v.capacity()) return;
    v.reserve(std::max(n, 2 * v.capacity()));
  }

  bool circle_empty() const { return mem_->circle_heap.empty(); }
  const event_type& circle_top() const { return *mem_->circle_heap.front(); }
  void circle_pop() {
    BIG_VECTOR<event_type*>& heap = mem_->circle_heap;
    std::pop_heap(heap.begin(), heap.end(), event_order());
    event_type* e = heap.back();
    heap.pop_back();
    e->~event_type();
    mem_->circles.deallocate(e);
  }
  event_type& circle_push(const event_type& e) {
    BIG_VECTOR<event_type*>& heap = mem_->circle_heap;
    auto* node = new (mem_->circles.allocate(sizeof(event_type))) event_type(e);
    reserve_for(heap, heap.size() + 1);
    heap.push_back(node);
    std::push_heap(heap.begin(), heap.end(), event_order());
    return *node;
  }
  void clear_circle_events() {
    for (event_type* e : mem_->circle_heap) {
      e->~event_type();
      mem_->circles.deallocate(e);
    }
    mem_->circle_heap.clear();
  }
  bool end_points_empty() const { return mem_->end_points.empty(); }
  const end_point_type& end_points_top() const { return mem_->end_points.front(); }
  void end_points_pop() {
    BIG_VECTOR<end_point_type>& v = mem_->end_points;
    std::pop_heap(v.begin(), v.end(), end_point_comparison());
    v.pop_back();
  }
  void end_points_push(const end_point_type& e) {
    BIG_VECTOR<end_point_type>& v = mem_->end_points;
    reserve_for(v, v.size() + 1);
    v.push_back(e);
    std::push_heap(v.begin(), v.end(), end_point_comparison());
  }

  void init_sites_queue() {
    BIG_VECTOR<site_event_type>& sites = mem_->sites;
    std::sort(sites.begin(), sites.end(), event_comparison_predicate());
    sites.erase(std::unique(sites.begin(), sites.end()), sites.end());
    for (std::size_t cur = 0; cur < sites.size(); ++cur) sites[cur].sorted_index(cur);
    site_event_iterator_ = sites.begin();
  }

  template <typename OUTPUT>
  void init_beach_line(OUTPUT* output) {
    BIG_VECTOR<site_event_type>& sites = mem_->sites;
    if (sites.empty()) return;
    if (sites.size() == 1) {
      output->_process_single_site(sites[0]);
      ++site_event_iterator_;
    } else {
      int skip = 0;
      while (site_event_iterator_ != sites.end() &&
             VP::is_vertical(site_event_iterator_->point0(), sites.begin()->point0()) &&
             VP::is_vertical(*site_event_iterator_)) {
        ++site_event_iterator_;
        ++skip;
      }
      if (skip == 1) init_beach_line_default(output);
      else init_beach_line_collinear_sites(output);
    }
  }

  template <typename OUTPUT>
  void init_beach_line_default(OUTPUT* output) {
    site_event_iterator_type it_first = mem_->sites.begin();
    site_event_iterator_type it_second = mem_->sites.begin();
    ++it_second;
    insert_new_arc(*it_first, *it_first, *it_second, beach_line_->end(), output);
    ++site_event_iterator_;
  }

  template <typename OUTPUT>
  void init_beach_line_collinear_sites(OUTPUT* output) {
    site_event_iterator_type it_first = mem_->sites.begin();
    site_event_iterator_type it_second = mem_->sites.begin();
    ++it_second;
    while (it_second != site_event_iterator_) {
      key_type new_node(*it_first, *it_second);
      edge_type* edge = output->_insert_new_edge(*it_first, *it_second).first;
      beach_line_->insert(beach_line_->end(), std::pair<key_type, value_type>(new_node, value_type(edge)));
      ++it_first;
      ++it_second;
    }
  }

  void deactivate_circle_event(value_type* value) {
    if (value->circle_event()) {
      value->circle_event()->deactivate();
      value->circle_event(nullptr);
    }
  }

  template <typename OUTPUT>
  void process_site_event(OUTPUT* output) {
    const BIG_VECTOR<site_event_type>& sites = mem_->sites;
    beach_line_type& beach_line = *beach_line_;
    site_event_type site_event = *site_event_iterator_;
    site_event_iterator_type last = site_event_iterator_ + 1;
    // A segment's end point removes the temporary nodes the segment put in the beach line.
    if (!site_event.is_segment()) {
      while (!end_points_empty() && end_points_top().first == site_event.point0()) {
        beach_line_iterator b_it = end_points_top().second;
        end_points_pop();
        beach_line.erase(b_it);
      }
    } else {
      while (last != sites.end() && last->is_segment() && last->point0() == site_event.point0()) ++last;
    }

    // The node whose left arc lies above the new site.
    key_type new_key(*site_event_iterator_);
    beach_line_iterator right_it = beach_line.lower_bound(new_key);

    for (; site_event_iterator_ != last; ++site_event_iterator_) {
      site_event = *site_event_iterator_;
      beach_line_iterator left_it = right_it;
      if (right_it == beach_line.end()) {
        --left_it;
        const site_event_type& site_arc = left_it->first.right_site();
        right_it = insert_new_arc(site_arc, site_arc, site_event, right_it, output);
        activate_circle_event(left_it->first.left_site(), left_it->first.right_site(), site_event, right_it);
      } else if (right_it == beach_line.begin()) {
        const site_event_type& site_arc = right_it->first.left_site();
        left_it = insert_new_arc(site_arc, site_arc, site_event, right_it, output);
        if (site_event.is_segment()) site_event.inverse();
        activate_circle_event(site_event, right_it->first.left_site(), right_it->first.right_site(), right_it);
        right_it = left_it;
      } else {
        const site_event_type& site_arc2 = right_it->first.left_site();
        const site_event_type& site3 = right_it->first.right_site();
        deactivate_circle_event(&right_it->second);
        --left_it;
        const site_event_type& site_arc1 = left_it->first.right_site();
        const site_event_type& site1 = left_it->first.left_site();
        beach_line_iterator new_node_it = insert_new_arc(site_arc1, site_arc2, site_event, right_it, output);
        activate_circle_event(site1, site_arc1, site_event, new_node_it);
        if (site_event.is_segment()) site_event.inverse();
        activate_circle_event(site_event, site_arc2, site3, right_it);
        right_it = new_node_it;
      }
    }
  }

  // The circle event of the sites A, B, C of two neighbouring bisectors (A, B), (B, C): (B, C) goes
  // and (A, B) becomes (A, C) in place (the map's order stays right, as in Boost).
  template <typename OUTPUT>
  void process_circle_event(OUTPUT* output) {
    beach_line_type& beach_line = *beach_line_;
    const event_type& e = circle_top();
    const circle_event_type& circle_event = e.first;
    beach_line_iterator it_first = e.second;
    beach_line_iterator it_last = it_first;
    site_event_type site3 = it_first->first.right_site();
    edge_type* bisector2 = it_first->second.edge();
    --it_first;
    edge_type* bisector1 = it_first->second.edge();
    site_event_type site1 = it_first->first.left_site();
    if (!site1.is_segment() && site3.is_segment() && site3.point1() == site1.point0()) site3.inverse();
    const_cast<key_type&>(it_first->first).right_site(site3);
    it_first->second.edge(output->_insert_new_edge(site1, site3, circle_event, bisector1, bisector2).first);
    beach_line.erase(it_last);
    it_last = it_first;
    circle_pop();
    if (it_first != beach_line.begin()) {
      deactivate_circle_event(&it_first->second);
      --it_first;
      const site_event_type& site_l1 = it_first->first.left_site();
      activate_circle_event(site_l1, site1, site3, it_last);
    }
    ++it_last;
    if (it_last != beach_line.end()) {
      deactivate_circle_event(&it_last->second);
      const site_event_type& site_r1 = it_last->first.right_site();
      activate_circle_event(site1, site3, site_r1, it_last);
    }
  }

  template <typename OUTPUT>
  beach_line_iterator insert_new_arc(const site_event_type& site_arc1, const site_event_type& site_arc2,
                                     const site_event_type& site_event, beach_line_iterator position, OUTPUT* output) {
    beach_line_type& beach_line = *beach_line_;
    key_type new_left_node(site_arc1, site_event);
    key_type new_right_node(site_event, site_arc2);
    if (site_event.is_segment()) new_right_node.left_site().inverse();
    std::pair<edge_type*, edge_type*> edges = output->_insert_new_edge(site_arc2, site_event);
    position =
        beach_line.insert(position, typename beach_line_type::value_type(new_right_node, value_type(edges.second)));
    if (site_event.is_segment()) {
      // A temporary bisector, gone when the segment's end point is processed.
      key_type new_node(site_event, site_event);
      new_node.right_site().inverse();
      position = beach_line.insert(position, typename beach_line_type::value_type(new_node, value_type(nullptr)));
      end_points_push(std::make_pair(site_event.point1(), position));
    }
    position =
        beach_line.insert(position, typename beach_line_type::value_type(new_left_node, value_type(edges.first)));
    return position;
  }

  // bisector_node is the (site2, site3) bisector.
  void activate_circle_event(const site_event_type& site1, const site_event_type& site2, const site_event_type& site3,
                             beach_line_iterator bisector_node) {
    circle_event_type c_event;
    if (circle_formation_predicate_(site1, site2, site3, c_event)) {
      event_type& e = circle_push(event_type(c_event, bisector_node));
      bisector_node->second.circle_event(&e.first);
    }
  }

  MEMORY* mem_ = nullptr;
  std::unique_ptr<MEMORY> own_;  // when another builder of this thread holds the shared memory
  std::optional<beach_line_type> beach_line_;
  site_event_iterator_type site_event_iterator_;
  point_comparison_predicate point_comparison_;
  circle_formation_predicate_type circle_formation_predicate_;
  std::size_t index_ = 0;
};

}  // namespace platform::vk
