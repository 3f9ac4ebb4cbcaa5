#pragma once
// Short circuits between plane layers at a drill hole or via, and the Short Circuit Report.

#include <bitset>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

// What one hole or via meets across the board layers it is examined on.
struct FLASH_CONTACTS {
  std::vector<int32_t> nets;  // distinct survivor nets, ascending
  std::bitset<256> plane_types;
  std::bitset<256> direct_types;
  int direct_planes = 0;

  void add_net(int32_t net);
  // A plane type met directly on a plane layer or through a joined net. A plane hit directly counts
  // once as direct, whether or not a joined net on a layer met earlier brought its type already.
  void add_plane(int type, bool direct);
  bool is_short_circuit() const { return plane_types.count() >= 2; }
};

// "GD1".."GD5", "PW1".."PW5", "P01".."P99"; empty for other types.
std::string plane_type_name(int type);
// In an inch job inches, v / 1000000 with six decimals: "%3d.%06d", or " -0.%06d" for -1000000 < v < 0;
// in a metric job millimetres, v / 100000 with five decimals: "%4d.%05d", or "  -0.%05d".
std::string report_coordinate(int32_t value, bool metric = false);
// One report line, with its line end; coordinates in the job's unit.
std::string short_circuit_line(int32_t x, int32_t y, const FLASH_CONTACTS& contacts, bool metric = false);
// The heading written before a run's first line, dated by the clock.
std::string short_circuit_report_heading();

// Appends lines to the report file; the heading goes before the first line of the run. A file
// that cannot be opened loses the line only.
class SHORT_CIRCUIT_REPORT {
 public:
  SHORT_CIRCUIT_REPORT(std::string path, bool metric) : path_(std::move(path)), metric_(metric) {}
  // Opens the file at the first short and keeps it open for the rest of the pass: a shorted plane can
  // give thousands of lines.
  void append(int32_t x, int32_t y, const FLASH_CONTACTS& contacts);

 private:
  struct FILE_CLOSER {
    void operator()(FILE* f) const { std::fclose(f); }
  };
  std::string path_;
  bool metric_;
  std::unique_ptr<FILE, FILE_CLOSER> file_;
  bool heading_written_ = false;
};
