#pragma once
// IPC-D-356 net information: the record parser (80-column records or lines of up to 133 characters,
// test features, conductors, net-name aliases, units, layer comments and our own netlist writer's
// "C$V"/"C$T" records and extension field) and ReadIpcNetFile, which writes the net, component and
// pin of every feature point onto the copper and drill elements whose outline holds it.
//
// The parser reads the whole file before anything in the job changes: a numbered error or a No to a
// warning throws, and the job's nets and net names stay as they were.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct NAME;

enum : uint8_t {
  UNET_NO_CONNECT = 0x04,
  UNET_MIDPOINT = 0x08,
};

// One feature point or conductor segment with its net, as the mapping onto elements uses it. A
// segment's ends are ordered, the end with the smaller x (then y) first; a point has both ends equal.
struct UNET_EL {
  int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  int32_t net = -2;
  const NAME* component = nullptr;
  const NAME* pin = nullptr;
  uint8_t layer = 0;         // the IPC access layer; 0 for features on all layers
  uint8_t mapped_layer = 0;  // the job layer of the access layer
  uint8_t flags = 0;
};

enum class IPC_ITEM_KIND : uint8_t { FEATURE, CONDUCTOR };

// What one feature or conductor segment of the file says, with its net still a name: names are
// entered in the job's dictionary only once the whole file was read.
struct IPC_NET_ITEM {
  IPC_ITEM_KIND kind = IPC_ITEM_KIND::FEATURE;
  std::string net_name;  // trimmed; empty for a blank net field
  std::string component;
  std::string pin;
  int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // database units
  uint8_t layer = 0;                       // access layer
  bool midpoint = false;
  bool through = false;  // a through-hole feature (not column 2 '2')
  int32_t hole = 0;      // drilled hole diameter, 0 for none
  bool plated = true;
  int32_t width = 0;    // feature width (conductor: its width)
  int32_t height = 0;   // feature height; 0 for a round feature
  double rotation = 0;  // degrees
};

struct IPC_NET_FILE {
  std::vector<IPC_NET_ITEM> items;
  // Alias ("NNAME1") and the long name it stands for.
  std::vector<std::pair<std::string, std::string>> aliases;
  // Access layer and the file path a "Layer" comment names for it.
  std::vector<std::pair<int, std::string>> layer_comments;
  int highest_access_layer = 0;
};

// Reads every record of the file into out. False after error 25 (the file cannot be read); throws
// QTR_EXCEPTION (the message shown already) on error 62 and on a No to warning 51, 63 or 67.
bool read_ipc_net_records(const std::string& path, IPC_NET_FILE& out);

// The net, number and no-connect rule of a net name: -2 for a blank name, a whole number that net,
// else the named net (entered in the dictionary). No-connect for a named net starting with "N/C".
int32_t ipc_net_number(const std::string& name, bool& no_connect);

// The job layer of a layer comment's file: the highest used layer down to 1 whose name has the same
// file part (without case); 0 when none has.
int layer_of_file_name(const std::string& path);

// Writes the nets of the file onto the elements of layers first..last whose outline holds a feature
// point, through layer_map (IPC access layer -> job layer). An empty path gives true at once. True
// when net information was added to at least one element. The job's nets of the range are cleared
// only once the whole file was read; an error leaves them as they were.
bool ReadIpcNetFile(const std::string& path, const uint8_t layer_map[256], int first_layer, int last_layer);

// The mapping step alone: every entry of access layer 0 and of a mapped layer in first..last onto
// the elements of those layers whose outline holds its first point; the number of elements matched.
int map_net_info(const std::vector<UNET_EL>& entries, int first_layer, int last_layer);

// The Net Info command's layer map: access layer k -> the lowest layer of type SIG, CPU, CPL or PAD
// with board layer number k (0 when none).
void net_info_layer_map(uint8_t layer_map[256]);
// File > Import > Net Info: the file over layers 1 to the highest used one; the number of elements
// that took a net (-1 when the file was not applied).
int import_net_info(const std::string& path);
