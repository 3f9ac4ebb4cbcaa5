#pragma once
// The records of the netlist files: the 80-column test record, the net-name conventions, the
// conductor (378/078) and adjacency (379/079) records, the parameter records of the IPC-356A file,
// and the output file that only takes its real name once it is complete.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// "N%d" with N numbers, else "%d".
std::string net_label(int32_t net, bool n_numbers);
// net_label left-aligned in 14 columns.
std::string padded_net_name(int32_t net, bool n_numbers);
// Columns 4-17 of a test record: "N/C" for net -1 or a record without connection.
std::string format_net_field(int32_t net, bool no_connection, bool n_numbers);
// '0' both sides open, '1' upper covered, '2' lower covered, '3' both covered.
char soldermask_code(bool upper_open, bool lower_open);
// A hole or feature size in the files' unit: database units / 100 rounded, at most 9999.
int32_t size_field(int32_t database_units);
// "X+dddddd" + "Y+dddddd" of a converted point; a value beyond six digits throws NET_EXCEPTION 1
// after the coordinate message.
std::string format_coordinates(int32_t x, int32_t y);

enum : char {
  TEST_KIND_DRILL = '1',
  TEST_KIND_TOOLING = '6',
  TEST_KIND_SURFACE = '2',
  TEST_KIND_BLIND_VIA = '0',
};

// One test record. Position and sizes in database units; the position is converted when written.
struct TEST_RECORD {
  char kind = TEST_KIND_SURFACE;
  bool continuation = false;
  int32_t net = 0;
  bool no_connection = false;
  std::string reference;  // "", "VIA", "MASKU" or "MASKL"
  bool end_point = true;  // clear: "M" in column 32
  int32_t hole_size = 0;
  char plating = ' ';  // 'P', 'U' or ' '
  int access = 0;      // 0 for drill hits, else the board layer's sequence number
  int32_t x = 0, y = 0;
  bool has_feature = false;
  char feature_letter = 'C';
  int32_t width = 0, height = 0;
  char soldermask = '0';
  int first_layer = 0, last_layer = 0;  // the span of a kind '0' record
};

// The 80 columns without the newline.
std::string format_test_record(const TEST_RECORD& record, bool n_numbers);

// The six parameter records that open an IPC-356A file.
std::string ipc_header(const std::string& base_filename, bool metric);

// The 378 records: traces of one net, layer and aperture share a record, two to a line, the further
// lines continued by 078. Points in database units.
class CONDUCTOR_WRITER {
 public:
  CONDUCTOR_WRITER(std::string& out, bool n_numbers) : out_(out), n_numbers_(n_numbers) {}
  void trace(int32_t net, int layer, char letter, int32_t width, int32_t height, int32_t x1, int32_t y1, int32_t x2,
             int32_t y2);
  // Ends the open record; the next trace starts a new one.
  void flush();

 private:
  std::string& out_;
  bool n_numbers_;
  int32_t net_ = -1;
  int layer_ = 0;
  char letter_ = 0;
  int32_t width_ = 0, height_ = 0;
  int on_line_ = 0;
};

// The 379 record of net a and its adjacent nets: four on the first line, five on each 079 line.
std::string adjacency_record(int32_t net, const std::vector<int32_t>& adjacent, bool n_numbers);

// A netlist file written under a temporary name in its folder and renamed on commit, so a failed
// export never leaves an incomplete file under the real name and an earlier file stays.
class NETLIST_OUTPUT_FILE {
 public:
  NETLIST_OUTPUT_FILE() = default;
  ~NETLIST_OUTPUT_FILE();
  NETLIST_OUTPUT_FILE(const NETLIST_OUTPUT_FILE&) = delete;
  NETLIST_OUTPUT_FILE& operator=(const NETLIST_OUTPUT_FILE&) = delete;

  // False when the temporary file cannot be created.
  bool open(const std::string& path);
  bool write(const std::string& text);
  // Closes and renames; false (temporary file removed) when a write, the close or the rename failed.
  bool commit();
  const std::string& path() const { return path_; }

 private:
  void discard();

  std::string path_;
  std::string temporary_path_;
  FILE* file_ = nullptr;
  std::vector<char> buffer_;
  bool failed_ = false;
};
