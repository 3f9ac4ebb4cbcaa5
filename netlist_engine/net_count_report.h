#pragma once
// The Net Count Report: the nodes and traces of every net counted over the extraction, and its
// texts: heading, run time, layer rows, per-net counts, the node-count histogram and the totals. Everything is
// formatted without the process locale, so the report reads the same under any language setting.

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

// "under 1 sec", else hours above 3600 s, minutes above 60 s and the remaining seconds.
std::string run_time_text(int64_t seconds);
// The 24-character date of the heading ("Mon Dec 14 23:37:26 2026"), English names always.
std::string report_date_text(const std::tm& local_time);

struct NET_COUNT_HEADING {
  std::tm local_time{};
  uint16_t options = 0;
  int32_t min_net_separation = 0;
  bool metric = false;
  int64_t seconds_used = 0;
};
// Lines 1 to 5: title, the three option answers, the separation, the time and the library version.
std::string report_heading(const NET_COUNT_HEADING& heading);

// The layer table's column heads and rule.
std::string layer_table_heading();
struct LAYER_ROW {
  int board_layer = 0;
  int job_layer = 0;
  std::string type_name;
  std::string min_net, max_net;  // empty except for plane nodes
  char negative = ' ', scratch = ' ';
  std::string description;
};
std::string layer_row(const LAYER_ROW& row);

struct NET_COUNT {
  int32_t nodes = 0;
  int32_t traces = 0;
};
struct NET_COUNT_TOTALS {
  std::vector<NET_COUNT> counts;  // index = net number 0..M; entry 0 holds the single-point nodes
  int32_t last_plane_net = 0;
  int32_t first_after_plane_nets = 0;
  int32_t short_circuits = 0;
};
// Lines 8 to 11: the per-net table, the histogram of nets by node count and the totals.
std::string net_count_tables(const NET_COUNT_TOTALS& totals);

// The report's name for a layer type code ("CPU", "P01", "BOL"); the library cannot reach the
// model's table.
std::string layer_type_name(int code);

// Counts the nodes and traces of the run's nets and writes "base.rep", replacing an earlier one
// only once complete. Throws NET_EXCEPTION 6 "Can't create report file." and 5 on Cancel.
void write_net_count_report();
