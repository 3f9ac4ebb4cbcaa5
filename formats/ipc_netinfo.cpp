// IPC-D-356 net information: the record parser and the mapping of feature points onto elements.

#include "formats/ipc_netinfo.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "geometry/picker_tree.h"
#include "geometry/polygon_group.h"
#include "model/commit.h"
#include "model/custom_props.h"
#include "model/element_outlines.h"
#include "model/layer_types.h"
#include "model/layers.h"
#include "model/model_hooks.h"
#include "model/nets.h"
#include "utility/busy_scope.h"
#include "utility/exceptions.h"
#include "utility/files.h"
#include "utility/messages.h"
#include "utility/numbered_messages.h"
#include "utility/paths.h"
#include "utility/progress_dialog.h"
#include "utility/text_units.h"

namespace {

constexpr size_t RECORD_COLUMNS = 80;
constexpr size_t LINE_RECORD_COLUMNS = 133;
// A line feed this early means the file is written as lines rather than as a stream of 80-column
// records.
constexpr size_t LINE_PROBE_LENGTH = 560;
constexpr int64_t MAX_NET_FILE_BYTES = int64_t{1} << 31;
// A coordinate or size field of more digits is damage: 10 digits already pass the database range.
constexpr size_t MAX_FIELD_DIGITS = 10;
// The part of a bad record that a message shows.
constexpr size_t SHOWN_RECORD_COLUMNS = 80;

std::string trim(const std::string& s) {
  const size_t b = s.find_first_not_of(' ');
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// Printable ASCII as it is, every other byte as \xNN, cut after SHOWN_RECORD_COLUMNS bytes of the record.
std::string printable_record_text(const std::string& record) {
  std::string out;
  const size_t shown = std::min(record.size(), SHOWN_RECORD_COLUMNS);
  for (size_t i = 0; i < shown; ++i) {
    const auto byte = static_cast<unsigned char>(record[i]);
    if (byte >= 32 && byte < 127) {
      out += static_cast<char>(byte);
    } else {
      static const char hex[] = "0123456789ABCDEF";
      out += "\\x";
      out += hex[byte >> 4];
      out += hex[byte & 15];
    }
  }
  if (shown < record.size()) out += "...";
  return out;
}

bool starts_with_nc(const std::string& name) {
  return name.size() >= 3 && std::toupper(static_cast<unsigned char>(name[0])) == 'N' && name[1] == '/' &&
         std::toupper(static_cast<unsigned char>(name[2])) == 'C';
}

// Parses an optional sign, blanks and digits of s[from, to); false when no digit is there or
// something else follows.
bool parse_signed_field(const std::string& s, size_t from, size_t to, int64_t& out) {
  size_t i = from;
  bool negative = false;
  if (i < to && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
  while (i < to && s[i] == ' ') ++i;
  if (i < to && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
  if (i >= to || !std::isdigit(static_cast<unsigned char>(s[i]))) return false;
  int64_t v = 0;
  for (; i < to && std::isdigit(static_cast<unsigned char>(s[i])); ++i)
    v = std::min<int64_t>(v * 10 + (s[i] - '0'), 1LL << 40);
  while (i < to && s[i] == ' ') ++i;
  if (i != to) return false;
  out = negative ? -v : v;
  return true;
}

// The unsigned number at s[from, to), blanks around it allowed; 0 for a blank field.
int64_t unsigned_field(const std::string& s, size_t from, size_t to) {
  int64_t v = 0;
  for (size_t i = from; i < to && i < s.size(); ++i)
    if (std::isdigit(static_cast<unsigned char>(s[i]))) v = std::min<int64_t>(v * 10 + (s[i] - '0'), 1LL << 40);
  return v;
}

// Reads the records of one file: the state between records (units, the net that 0xx records
// continue, the conductor chain that 078 continues) and what has been collected.
class IPC_RECORD_PARSER {
 public:
  IPC_RECORD_PARSER(IPC_NET_FILE& out, std::string path) : out_(out), path_(std::move(path)) { set_units(job_metric); }

  void parse(const std::string& bytes) {
    const bool lines = bytes.find('\n') < LINE_PROBE_LENGTH;
    size_t pos = 0;
    while (pos < bytes.size()) {
      size_t end;
      size_t next;
      if (lines) {
        end = bytes.find('\n', pos);
        if (end == std::string::npos) end = bytes.size();
        next = end + 1;
        end = std::min(end, pos + LINE_RECORD_COLUMNS);
      } else {
        end = std::min(bytes.size(), pos + RECORD_COLUMNS);
        next = end;
      }
      std::string record;
      record.reserve(RECORD_COLUMNS);
      for (size_t i = pos; i < end; ++i)
        if (static_cast<unsigned char>(bytes[i]) >= 32) record += bytes[i];
      pos = next;
      ++line_number_;
      if (lines && record.empty()) continue;
      ++record_number_;
      if ((record_number_ & 15) == 0)
        show_progress("Reading net file %s (%d%%)", "",
                      static_cast<int>(pos * 100 / std::max<size_t>(1, bytes.size())));
      parse_record(record);
    }
  }

 private:
  // Column c (1-based) of the padded record.
  char col(int c) const { return static_cast<size_t>(c - 1) < record_.size() ? record_[c - 1] : ' '; }
  std::string cols(int first, int last) const {
    if (static_cast<size_t>(first - 1) >= record_.size()) return {};
    return record_.substr(first - 1, std::min<size_t>(last - first + 1, record_.size() - (first - 1)));
  }

  // The refusal names the file and its line, so that a damaged record can be found.
  [[noreturn]] void error_62(const std::string& what) {
    const std::string where = what + " (line " + std::to_string(line_number_) + " of '" + path_ + "')";
    throw QTR_EXCEPTION(62, record_number_, where.c_str(), shown_record().c_str());
  }
  // A warning about the current record in the form "Record #n. what:\nrecord\nconsequence"; No aborts.
  void ask_record_warning(int number, const char* what, const char* consequence) {
    if (!warning_number(number, WARN_YES_NO, record_number_, what, shown_record().c_str(), consequence))
      throw QTR_EXCEPTION();
  }
  // Warning 63 for a layer outside 1..255: false when the record is to be dropped, No aborts.
  bool layer_in_range(int64_t layer) {
    if (layer >= 1 && layer <= MAX_LAYER) return true;
    if (!warning_number(63, WARN_YES_NO, static_cast<int>(std::clamp<int64_t>(layer, INT32_MIN, INT32_MAX)),
                        record_number_, shown_record().c_str()))
      throw QTR_EXCEPTION();
    return false;
  }
  // The record as a message shows it: a damaged file may hold any byte.
  std::string shown_record() const { return printable_record_text(trim(record_)); }

  void set_units(bool si) {
    // A count is 0.0001 inch or 0.001 mm, 100 database units of the job in its own system.
    scale_ = si == job_metric ? 100.0 : (job_metric ? 254.0 : 100.0 / 2.54);
  }
  int32_t to_db(int64_t count) const {
    const double v = std::nearbyint(static_cast<double>(count) * scale_);
    return static_cast<int32_t>(std::clamp(v, -2.0e9, 2.0e9));
  }

  void parse_record(const std::string& raw) {
    record_ = raw;
    raw_length_ = raw.size();
    if (record_.size() < RECORD_COLUMNS) record_.resize(RECORD_COLUMNS, ' ');
    const char first = record_[0];
    if (first == ' ') return;
    if (std::isdigit(static_cast<unsigned char>(first))) return operation_record();
    if (record_.compare(0, 3, "C$V") == 0 || record_.compare(0, 3, "C$T") == 0) return extension_record();
    if (first == 'C') return layer_comment();
    if (first == 'P') return parameter_record();
    error_62("Unsupported operation code");
  }

  // Parameters: UNITS and the net-name aliases matter here; the others (JOB, CODE, TITLE, NUM, VER,
  // DIM, IMAGE, ...) describe the file and pass over.
  void parameter_record() {
    if (cols(4, 8) == "NNAME") {
      size_t i = 8;
      const size_t start = i;
      while (i < 72 && record_[i] != ' ') ++i;
      const size_t length = i - start;
      if (length == 0 || length > 6) return;
      const std::string alias = "NNAME" + record_.substr(start, length);
      while (i < 72 && record_[i] == ' ') ++i;
      const std::string long_name = trim(record_.substr(i, 72 - std::min<size_t>(i, 72)));
      if (!long_name.empty()) out_.aliases.push_back({alias, long_name});
      return;
    }
    if (cols(4, 8) == "UNITS") set_units(col(10) == 'S' || record_.find("CUST 1") != std::string::npos);
  }

  // "C Layer N word A... path [Netlist number ...]": the access layer's data was loaded from that file.
  void layer_comment() {
    if (col(2) != ' ') return;
    const std::string text = record_.substr(2);
    size_t p = 0;
    auto next_word = [&](std::string& w) {
      while (p < text.size() && text[p] == ' ') ++p;
      const size_t b = p;
      while (p < text.size() && text[p] != ' ') ++p;
      w = text.substr(b, p - b);
      return !w.empty();
    };
    std::string word, number, third, fourth;
    if (!next_word(word) || word != "Layer" || !next_word(number)) return;
    if (number.find_first_not_of("0123456789") != std::string::npos || number.size() > 3) return;
    const int layer = std::atoi(number.c_str());
    if (layer < 1 || layer > MAX_LAYER) return;
    if (!next_word(third) || !next_word(fourth) || fourth[0] != 'A') return;
    std::string path = p < text.size() ? text.substr(p) : std::string();
    if (const size_t cut = path.find("Netlist number"); cut != std::string::npos) path.erase(cut);
    path = trim(path);
    if (!path.empty()) out_.layer_comments.push_back({layer, path});
  }

  // Our own netlist writer's via and trace records: "C$V<net>:layer:dcode:shape:XnYn:n:n" and
  // "C$T<net>:layer:dcode:shape:XnYn:XnYn:n:n".
  void extension_record() {
    const bool trace = record_[2] == 'T';
    const std::string text = trim(record_);
    const size_t colon = text.find(':');
    if (colon == std::string::npos) return;
    const std::string net = trim(text.substr(3, colon - 3));
    int layer = 0, dcode = 0, a = 0, b = 0, x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    char shape = 0;
    const char* fields = text.c_str() + colon + 1;
    const int wanted = trace ? 9 : 7;
    const int got =
        trace ? std::sscanf(fields, "%d:%d:%c:X%dY%d:X%dY%d:%d:%d", &layer, &dcode, &shape, &x1, &y1, &x2, &y2, &a, &b)
              : std::sscanf(fields, "%d:%d:%c:X%dY%d:%d:%d", &layer, &dcode, &shape, &x1, &y1, &a, &b);
    if (got != wanted) return;
    if (!layer_in_range(layer)) return;
    IPC_NET_ITEM item;
    item.kind = trace ? IPC_ITEM_KIND::CONDUCTOR : IPC_ITEM_KIND::FEATURE;
    item.net_name = net;
    item.layer = static_cast<uint8_t>(layer);
    item.x1 = to_db(x1);
    item.y1 = to_db(y1);
    item.x2 = trace ? to_db(x2) : item.x1;
    item.y2 = trace ? to_db(y2) : item.y1;
    add_item(std::move(item));
  }

  void operation_record() {
    const std::string code = cols(1, 3);
    static const char* const skipped[] = {"309", "367", "370", "379", "380", "389", "390", "070",
                                          "079", "080", "088", "089", "090", "099", "999"};
    if (code == "317" || code == "327" || code == "017" || code == "027") return test_feature(code[0] == '0');
    if (code == "307" || code == "007") return via_record();
    if (code == "378") return conductor(false);
    if (code == "078") return conductor(true);
    for (const char* s : skipped)
      if (code == s) return;
    error_62("Unsupported operation code");
  }

  // The via itself gives no feature point, but its pads follow as 0xx records of its net.
  void via_record() {
    int first = 0, second = 0;
    char tail = 0;
    const std::string layers = record_.substr(74);
    if (std::sscanf(layers.c_str(), "L%dL%d%c", &first, &second, &tail) < 2 || first > second)
      error_62("Via record (307) has no layer info");
    if (record_[0] == '3') last_net_ = trim(cols(4, 17));
  }

  // The extension field behind column 80: ":<letter><n>:<c>:<n>:<n>:<n>"; a fourth field of 30 or
  // 31 marks a feature our own writer left out of the netlist.
  bool extension_drops_feature() const {
    if (record_.size() <= RECORD_COLUMNS || record_[RECORD_COLUMNS] != ':') return false;
    char letter = 0, c = 0;
    int n0 = 0, n1 = 0, n2 = 0, n3 = 0;
    if (std::sscanf(record_.c_str() + RECORD_COLUMNS, ":%c%d:%c:%d:%d:%d", &letter, &n0, &c, &n1, &n2, &n3) != 6)
      return false;
    return std::isalpha(static_cast<unsigned char>(letter)) && (n2 == 30 || n2 == 31);
  }

  void test_feature(bool continues) {
    if (extension_drops_feature()) return;
    int64_t x = 0, y = 0;
    // A record that ends before its Y field does was cut off (a truncated file): padding would turn
    // the digits left into another point.
    if (col(42) != 'X' || !parse_signed_field(record_, 42, 49, x)) error_62("X field");
    if (col(50) != 'Y' || raw_length_ < 57 || !parse_signed_field(record_, 50, 57, y)) error_62("Y field");
    const bool smt = col(2) == '2';
    int64_t access;
    if (col(40) == ' ' && col(41) == ' ') {
      ask_record_warning(51, "Access field (col #40) is empty", smt ? "01 will be assumed" : "00 will be assumed");
      access = smt ? 1 : 0;
    } else {
      access = std::strtol(record_.c_str() + 39, nullptr, 10);
    }
    if (access < 0 || access > MAX_LAYER) {
      std::string what =
          "Invalid layer number (" + std::to_string(access) + ").\nMust be between 0 and " + std::to_string(MAX_LAYER);
      error_62(what);
    }
    IPC_NET_ITEM item;
    item.kind = IPC_ITEM_KIND::FEATURE;
    if (continues) {
      item.net_name = last_net_;
    } else {
      item.net_name = trim(cols(4, 17));
      last_net_ = item.net_name;
    }
    item.midpoint = col(32) == 'M';
    item.component = trim(cols(21, 26));
    if (!item.component.empty()) item.pin = trim(cols(28, 31));
    item.layer = static_cast<uint8_t>(access);
    item.through = !smt;
    item.x1 = item.x2 = to_db(x);
    item.y1 = item.y2 = to_db(y);
    if (col(33) == 'D') {
      item.hole = to_db(unsigned_field(record_, 33, 37));
      item.plated = col(38) != 'U';
    }
    if (col(58) == 'X') item.width = to_db(unsigned_field(record_, 58, 62));
    if (col(63) == 'Y') item.height = to_db(unsigned_field(record_, 63, 67));
    if (col(68) == 'R') item.rotation = static_cast<double>(unsigned_field(record_, 68, 71));
    add_item(std::move(item));
    out_.highest_access_layer = std::max(out_.highest_access_layer, static_cast<int>(access));
  }

  // 378: net, optional layer 'L' in column 19, width from column 23, then points; 078 continues the
  // chain of the conductor before it from column 5.
  void conductor(bool continues) {
    size_t i;
    if (continues) {
      i = 4;
    } else {
      conductor_net_ = trim(cols(4, 17));
      if (col(19) == 'L') {
        size_t end = 19;
        while (end < record_.size() && std::isdigit(static_cast<unsigned char>(record_[end]))) ++end;
        const int64_t layer = unsigned_field(record_, 19, end);
        if (!layer_in_range(layer)) return;
        conductor_layer_ = static_cast<uint8_t>(layer);
      }
      i = 22;
      int64_t width = 0;
      if (!read_letter_field(i, 'X', width)) error_62("Invalid trace shape");
      int64_t height = 0;
      read_letter_field(i, 'Y', height);
      conductor_width_ = to_db(width);
      chain_open_ = false;
      last_x_ = last_y_ = 0;
    }
    for (;;) {
      while (i < record_.size() && record_[i] == ' ') ++i;
      if (i >= record_.size()) break;
      const char c = record_[i];
      if (c == '*') {
        chain_open_ = false;
        ++i;
      } else if (c == 'A') {
        ask_record_warning(67, "Arcs are not currently supported", "They will be ignored");
        ++i;
        while (i < record_.size() && record_[i] != ' ' && record_[i] != '*') ++i;
      } else if (c == 'X' || c == 'Y') {
        int64_t x = last_x_, y = last_y_;
        const bool has_x = read_letter_field(i, 'X', x);
        // A letter without its number would leave the position where it is: the record ends here.
        if (!read_letter_field(i, 'Y', y) && !has_x) error_62(std::string(1, c) + " field");
        if (chain_open_) add_segment(last_x_, last_y_, x, y);
        last_x_ = x;
        last_y_ = y;
        chain_open_ = true;
      } else {
        break;
      }
    }
  }

  // A letter followed by a signed number at i; i moves past it. False (i unchanged) when the letter
  // is not there, no digit follows it or the number has more digits than a coordinate can.
  bool read_letter_field(size_t& i, char letter, int64_t& out) {
    while (i < record_.size() && record_[i] == ' ') ++i;
    if (i >= record_.size() || record_[i] != letter) return false;
    size_t j = i + 1;
    bool negative = false;
    if (j < record_.size() && (record_[j] == '-' || record_[j] == '+')) negative = record_[j++] == '-';
    const size_t digits = j;
    while (j < record_.size() && std::isdigit(static_cast<unsigned char>(record_[j]))) ++j;
    if (j == digits || j - digits > MAX_FIELD_DIGITS) return false;
    int64_t v = 0;
    for (size_t k = digits; k < j; ++k) v = v * 10 + (record_[k] - '0');
    out = negative ? -v : v;
    i = j;
    return true;
  }

  void add_segment(int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
    IPC_NET_ITEM item;
    item.kind = IPC_ITEM_KIND::CONDUCTOR;
    item.net_name = conductor_net_;
    item.layer = conductor_layer_;
    item.width = conductor_width_;
    item.x1 = to_db(x1);
    item.y1 = to_db(y1);
    item.x2 = to_db(x2);
    item.y2 = to_db(y2);
    add_item(std::move(item));
  }

  void add_item(IPC_NET_ITEM item) {
    // The mapping indexes segments by their first end: the smaller x (then y) comes first.
    if (item.x2 < item.x1 || (item.x2 == item.x1 && item.y2 < item.y1)) {
      std::swap(item.x1, item.x2);
      std::swap(item.y1, item.y2);
    }
    out_.items.push_back(std::move(item));
  }

  IPC_NET_FILE& out_;
  const std::string path_;
  std::string record_;
  size_t raw_length_ = 0;  // the record's length before padding
  int record_number_ = 0;
  int line_number_ = 0;  // the line (or 80-column record) of the file, empty ones counted
  double scale_ = 100.0;
  std::string last_net_;
  std::string conductor_net_;
  uint8_t conductor_layer_ = 0;
  int32_t conductor_width_ = 0;
  bool chain_open_ = false;
  int64_t last_x_ = 0, last_y_ = 0;
};

bool is_mapped_layer_type(uint8_t type) {
  return type == LAYER_TYPE_SIG || type == LAYER_TYPE_CPU || type == LAYER_TYPE_CPL || type == LAYER_TYPE_DRI ||
         type == LAYER_TYPE_PTH || type == LAYER_TYPE_PAD;
}

std::string net_text(int32_t net) {
  std::string s;
  net_name(s, net);
  return s;
}

// Feature points of one layer (or of all layers) by their first point; an entry on a point already
// taken is left out, with warning 61 when its net differs. The entry read first stays.
class NET_POINT_TREE {
 public:
  NET_POINT_TREE(const std::vector<const UNET_EL*>& entries) {
    lRECT bounds = lRECT::empty();
    for (const UNET_EL* e : entries) bounds.extend(e->x1, e->y1);
    if (entries.empty()) return;
    tree_.init(bounds, static_cast<int32_t>(entries.size()));
    for (const UNET_EL* e : entries) {
      const lRECT box{e->x1, e->y1, e->x1, e->y1};
      const UNET_EL* present = nullptr;
      tree_.query(
          tree_.root,
          [&](QUAD_TREE<const UNET_EL*>& t) {
            present = t.current->item.item;
            return true;
          },
          box);
      if (present) {
        if (present->net != e->net) {
          std::string point;
          format_xy(point, e->x1, e->y1, ",", false);
          warning_number(61, WARN_INFO, point.c_str(), net_text(e->net).c_str(), net_text(present->net).c_str());
        }
        continue;
      }
      tree_.insert_entry({e, box});
    }
  }

  // An entry whose point lies in the box and inside the outline.
  const UNET_EL* find(const lRECT& box, const lPOLYGROUP* outline) {
    const UNET_EL* found = nullptr;
    if (!tree_.root) return nullptr;
    tree_.query(
        tree_.root,
        [&](QUAD_TREE<const UNET_EL*>& t) {
          const UNET_EL* e = t.current->item.item;
          if (!outline || !outline->contains_point(e->x1, e->y1)) return false;
          found = e;
          return true;
        },
        box);
    return found;
  }

 private:
  QUAD_TREE<const UNET_EL*> tree_;
};

struct MAP_WALK {
  NET_POINT_TREE* layer_tree;
  NET_POINT_TREE* all_tree;
  int matched = 0;
};

void set_element_net(const UNET_EL& e) {
  int32_t* net_field = element_net_field(current_element.bucket->type, static_cast<EL_REC*>(current_element.record));
  if (!net_field) return;
  int32_t flags = 0;
  if (!(e.flags & UNET_MIDPOINT)) flags |= NET_FLAG_END_POINT;
  if ((e.flags & UNET_NO_CONNECT) || e.net == 0) flags |= NET_FLAG_NO_CONNECTION;
  const int32_t net = e.net == NET_SEVERAL ? NET_NC : e.net;
  const int32_t old_net = net_of_word(*net_field);
  if (old_net != NET_NONE && old_net != net) {
    lPOINT at;
    dbp_anchor_point(current_element, at);
    std::string point;
    format_xy(point, at.x, at.y, ",", false);
    warning_number(61, WARN_INFO, point.c_str(), net_text(old_net).c_str(), net_text(net).c_str());
  }
  *net_field = net_word_of(net, flags);
}

bool map_element(void* arg) {
  auto& walk = *static_cast<MAP_WALK*>(arg);
  const DBP dbp = current_element;
  POLYGROUP_PTR outline(dbp_outline(dbp));
  if (!outline) return true;
  lRECT box;
  bbox_of_polygroups(box, outline.get());
  const UNET_EL* e = walk.layer_tree->find(box, outline.get());
  if (!e) e = walk.all_tree->find(box, outline.get());
  if (!e) return true;
  current_element = dbp;
  set_element_net(*e);
  if (e->component) set_component_properties(dbp, e->component->text, e->pin ? e->pin->text : std::string());
  ++walk.matched;
  return true;
}

void rename_alias_nets(const IPC_NET_FILE& file) {
  for (const auto& [alias, long_name] : file.aliases) net_names.rename(alias, long_name);
}

// Resolves the names of the file's features and conductors into entries; blank-net features drop.
std::vector<UNET_EL> net_entries(const IPC_NET_FILE& file, const uint8_t layer_map[256]) {
  std::vector<UNET_EL> entries;
  entries.reserve(file.items.size());
  for (const IPC_NET_ITEM& item : file.items) {
    UNET_EL e;
    bool no_connect = false;
    e.net = ipc_net_number(item.net_name, no_connect);
    if (e.net == NET_SEVERAL && item.kind == IPC_ITEM_KIND::FEATURE) continue;
    e.x1 = item.x1, e.y1 = item.y1, e.x2 = item.x2, e.y2 = item.y2;
    e.flags = item.midpoint ? UNET_MIDPOINT : (no_connect ? UNET_NO_CONNECT : 0);
    if (!item.component.empty()) {
      e.component = name_table.add_entry(item.component, PROP_TEXT_VALUE);
      if (!item.pin.empty()) e.pin = name_table.add_entry(item.pin, PROP_TEXT_VALUE);
    }
    e.layer = item.layer;
    e.mapped_layer = layer_map[item.layer];
    entries.push_back(e);
  }
  return entries;
}

// Reads the file and writes its nets; the number of elements that took a net, -1 when the file
// could not be read or was refused.
int apply_net_file(const std::string& path, const uint8_t given_map[256], int first_layer, int last_layer) {
  WAIT_CURSOR wait;
  BUSY_SCOPE busy(2);
  MESSAGE_SCOPE scope;
  IPC_NET_FILE file;
  try {
    if (!read_ipc_net_records(path, file)) return -1;
  } catch (const QTR_EXCEPTION& e) {
    if (!e.text.empty()) show_error("%s", e.text.c_str());
    return -1;
  }
  uint8_t layer_map[256];
  std::copy(given_map, given_map + 256, layer_map);
  for (const auto& [access, file_path] : file.layer_comments)
    if (const int layer = layer_of_file_name(file_path); layer > 0) layer_map[access] = static_cast<uint8_t>(layer);
  const std::vector<UNET_EL> entries = net_entries(file, layer_map);
  if (entries.empty()) return 0;
  LAYER_SET range(false);
  for (int l = std::max(first_layer, 1); l <= std::min(last_layer, MAX_LAYER); ++l) range.set(l, true);
  clear_net_numbers(range);
  const int matched = map_net_info(entries, first_layer, last_layer);
  if (matched > 0) {
    rename_alias_nets(file);
    model_hooks::set_job_modified();
  }
  return matched;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

bool read_ipc_net_records(const std::string& path, IPC_NET_FILE& out) {
  std::string bytes;
  if (!read_text_file(path.c_str(), bytes, MAX_NET_FILE_BYTES)) {
    show_error_number(25, "read", path.c_str());
    return false;
  }
  IPC_RECORD_PARSER parser(out, path);
  parser.parse(bytes);
  return true;
}

int32_t ipc_net_number(const std::string& name, bool& no_connect) {
  const int32_t net = parse_net(name);
  no_connect = net < 0 && starts_with_nc(name);
  return net;
}

int layer_of_file_name(const std::string& path) {
  for (int layer = highest_used_layer(); layer >= 1; --layer)
    if (!layer_attrs[layer].name.empty() && same_file_name(layer_attrs[layer].name.c_str(), path.c_str())) return layer;
  return 0;
}

int map_net_info(const std::vector<UNET_EL>& entries, int first_layer, int last_layer) {
  show_progress("Mapping net info");
  first_layer = std::max(first_layer, 1);
  last_layer = std::min(last_layer, MAX_LAYER);
  std::vector<const UNET_EL*> all_layers;
  std::vector<std::vector<const UNET_EL*>> by_layer(MAX_LAYER + 1);
  for (const UNET_EL& e : entries) {
    if (e.layer == 0) all_layers.push_back(&e);
    else if (e.mapped_layer >= first_layer && e.mapped_layer <= last_layer) by_layer[e.mapped_layer].push_back(&e);
  }
  NET_POINT_TREE all_tree(all_layers);
  int matched = 0;
  for (int layer = first_layer; layer <= last_layer; ++layer) {
    const LAYER_CFG& cfg = layer_attrs[layer].cfg;
    if (cfg.state & (LAYER_NEGATIVE | LAYER_SCRATCH)) continue;
    if (!is_mapped_layer_type(cfg.type)) continue;
    if (by_layer[layer].empty() && all_layers.empty()) continue;
    NET_POINT_TREE layer_tree(by_layer[layer]);
    MAP_WALK walk{&layer_tree, &all_tree};
    LAYER_SET one(false);
    one.set(layer, true);
    walk_layer_set_records(one, map_element, &walk);
    matched += walk.matched;
  }
  return matched;
}

bool ReadIpcNetFile(const std::string& path, const uint8_t layer_map[256], int first_layer, int last_layer) {
  if (path.empty()) return true;
  return apply_net_file(path, layer_map, first_layer, last_layer) > 0;
}

void net_info_layer_map(uint8_t layer_map[256]) {
  std::fill(layer_map, layer_map + 256, 0);
  for (int layer = MAX_LAYER; layer >= 1; --layer) {
    const LAYER_CFG& cfg = layer_attrs[layer].cfg;
    if (cfg.type == LAYER_TYPE_SIG || cfg.type == LAYER_TYPE_CPU || cfg.type == LAYER_TYPE_CPL ||
        cfg.type == LAYER_TYPE_PAD)
      layer_map[cfg.bnum] = static_cast<uint8_t>(layer);
  }
  // Access layer 0 stands for all layers: its entries are never mapped through the table.
  layer_map[0] = 0;
}

int import_net_info(const std::string& path) {
  uint8_t layer_map[256];
  net_info_layer_map(layer_map);
  const int matched = apply_net_file(path, layer_map, 1, highest_used_layer());
  if (matched >= 0)
    show_info_text(
        (std::to_string(matched) + (matched == 1 ? " element" : " elements") + " took net information").c_str());
  return matched;
}
