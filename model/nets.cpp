/*
 * Keeps the job's dictionary of named nets, turns net numbers and net words into text and typed
 * text into net numbers, and moves the names to and from the job file. A name and its number sit
 * in two maps that store() fills together, while lowest_ tells where new numbers start. Loading a
 * record replaces the dictionary as it stands; importing reads it into a second dictionary and
 * leaves a map from the file's numbers to the job's in job_read_state.net_map, which stays until
 * the drop-map call or the next import.
 */
#include "model/nets.h"

#include <cctype>
#include <cstring>
#include <set>

#include "model/element_db.h"
#include "model/job_file.h"
#include "utility/le_codec.h"
#include "utility/process_state.h"

NET_NAMES_DICTIONARY net_names;

namespace {

// The order fixes the numbers: added to an empty dictionary they get -1, -2 and -3, which
// NET_NONE, NET_SEVERAL and NET_NC rely on.
const char* const reserved_names[3] = {"?", "<Several>", "N/C"};
constexpr int EXPECTED_NAMES = 4000;

// The numbers are compared too, since a loaded record can store the reserved names under other
// numbers.
bool names_are_default() {
  if (net_names.count() != 3) return false;
  int32_t n;
  return net_names.lookup("?", n) && n == -1 && net_names.lookup("<Several>", n) && n == -2 &&
         net_names.lookup("N/C", n) && n == -3;
}

void reset_names_quietly() {
  net_names.clear(EXPECTED_NAMES);
  for (const char* r : reserved_names) net_names.add(r);
}

const bool names_registered = register_process_state("net names", names_are_default, reset_names_quietly);
// A new job starts with the reserved names only.
const bool cleared_with_job = (register_clear_callback(reset_net_names), true);

// Digits only, so "-5" is a name and not a number. The nine-character limit counts leading zeros:
// "0000000012" is refused. out is written only on success.
bool whole_net_number(const std::string& s, int32_t& out) {
  if (s.empty() || s.size() > 9) return false;
  int64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (v > NET_NUMBER_MAX) return false;
  out = static_cast<int32_t>(v);
  return true;
}

std::string trimmed(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

// Runs twice for one record, first with a writer that counts and then with the real one, so both
// passes must emit the same bytes: the count, then length, characters and number of each name.
void write_names(JOB_WRITER w) {
  auto write_u32 = [w](uint32_t v) {
    uint8_t b[4];
    le::put_u32(b, v);
    w(b, sizeof b);
  };
  write_u32(static_cast<uint32_t>(net_names.count()));
  net_names.for_each([&](const std::string& name, int32_t number) {
    write_u32(static_cast<uint32_t>(name.size()));
    w(name.data(), static_cast<uint32_t>(name.size()));
    write_u32(static_cast<uint32_t>(number));
  });
}

// Reads the record's names into the dictionary; false when the record is broken.
bool read_names(NET_NAMES_DICTIONARY& into) {
  uint32_t count = job_read_u32();
  // An entry takes at least 8 bytes, its length and its number, so 80 bytes left allow a count of
  // 10 at most. Checking first keeps a broken count from sizing the dictionary.
  if (count > 0x7FFFFFFF || count > job_bytes_left() / 8) return false;
  // From here on a failure leaves the dictionary with only the names read so far.
  into.clear(static_cast<int>(count));
  std::string name;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t length = job_read_u32();
    if (length < 1 || length > job_bytes_left()) return false;
    name.resize(length);
    job_read(name.data(), length);
    // The number is read even when store() drops a repeated name, which keeps the reading position
    // in step.
    into.store(name, job_read_i32());
  }
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The dictionary

NET_NAMES_DICTIONARY::NET_NAMES_DICTIONARY() : dict_(EXPECTED_NAMES) {
  for (const char* r : reserved_names) add(r);
}

// Normally one below the lowest number present: with -3 lowest the answer is -4. NET_NONE comes
// back when no negative number is free.
int32_t NET_NAMES_DICTIONARY::free_number() const {
  if (lowest_ > NET_NUMBER_MIN) return lowest_ - 1;
  // The numbers below were used up by a file: the first free one from the top.
  for (int32_t n = -1; n >= NET_NUMBER_MIN; --n)
    if (!names_.count(n)) return n;
  return NET_NONE;
}

int32_t NET_NAMES_DICTIONARY::add(const std::string& name) {
  int32_t number;
  if (dict_.lookup(name, number)) return number;
  number = free_number();
  store(name, number);
  return number;
}

// The first entry wins on both sides: a known name keeps its number, and a number shared by two
// names keeps the first name for name_of(). A file's -10 moves lowest_ down, so the next new name
// gets -11.
void NET_NAMES_DICTIONARY::store(const std::string& name, int32_t number) {
  int32_t present;
  if (dict_.lookup(name, present)) return;
  dict_.add(name, number);
  names_.emplace(number, name);
  if (number < lowest_) lowest_ = number;
}

bool NET_NAMES_DICTIONARY::name_of(int32_t number, std::string& out) const {
  auto it = names_.find(number);
  if (it == names_.end()) return false;
  out = it->second;
  return true;
}

bool NET_NAMES_DICTIONARY::rename(const std::string& old_name, const std::string& new_name) {
  int32_t number;
  int32_t taken;
  if (!dict_.lookup(old_name, number) || dict_.lookup(new_name, taken)) return false;
  // The dictionary cannot drop a key: it is built again without the old name.
  DICTIONARY renamed(dict_.count());
  dict_.for_each([&](const std::string& name, int n) { renamed.add(name == old_name ? new_name : name, n); });
  dict_ = std::move(renamed);
  // With two names on one number, names_ may hold the other one, which must stay.
  if (auto it = names_.find(number); it != names_.end() && it->second == old_name) it->second = new_name;
  return true;
}

// Removes the reserved names as well; whoever needs them must add them again. Setting lowest_ to 0
// makes the next new name -1.
void NET_NAMES_DICTIONARY::clear(int expected) {
  dict_ = DICTIONARY(expected);
  names_.clear();
  lowest_ = 0;
}

// ---------------------------------------------------------------------------------------------
// Texts and parsing

void net_name(std::string& out, int32_t net) {
  if (net < 0 && net_names.name_of(net, out)) return;
  out = std::to_string(net);
}

// The empty text for NET_SEVERAL is what parse_net() turns back into NET_SEVERAL.
void net_word_text(std::string& out, int32_t word) {
  int32_t net = net_of_word(word);
  if (net == NET_SEVERAL) out.clear();
  else net_name(out, net);
}

// Net 12 with the short flag and no end-point flag gives "12 S/C Mid". For NET_SEVERAL the text
// starts empty, so the blank before the first mark is cut off at the end.
void net_word_label(std::string& out, int32_t word, bool with_end_mark) {
  net_word_text(out, word);
  if ((word & NET_FLAG_NO_CONNECTION) && out != "N/C") out += " N/C";
  if (word & NET_FLAG_SHORT) out += " S/C";
  if (with_end_mark && !(word & NET_FLAG_END_POINT)) out += " Mid";
  size_t b = out.find_first_not_of(' ');
  out.erase(0, b == std::string::npos ? out.size() : b);
}

bool find_net_name(const std::string& name, int32_t& number) { return net_names.lookup(name, number); }

bool is_nc_net_name(const std::string& text) { return text == "N/C"; }

// Has a side effect: an unknown name is added to the dictionary, even if the caller only wanted to
// look.
int32_t parse_net(const std::string& text) {
  std::string t = trimmed(text);
  if (t.empty()) return NET_SEVERAL;
  int32_t n;
  if (whole_net_number(t, n)) return n;
  return net_names.add(t);
}

const char* parse_net_token(const char* text, int32_t& number) {
  const char* p = text;
  while (*p && std::isspace(static_cast<unsigned char>(*p))) ++p;
  if (!*p) {
    number = NET_SEVERAL;
    return nullptr;
  }
  const char* end = p;
  while (*end && !std::isspace(static_cast<unsigned char>(*end))) ++end;
  std::string token(p, end);
  if (whole_net_number(token, number)) return nullptr;
  number = net_names.add(token);
  // The token is not cut off in the text: for " GND 5" the pointer shows "GND 5".
  return p;
}

void reset_net_names() {
  if (net_names.count() <= 3 && names_are_default()) return;
  reset_names_quietly();
  // The current-net list of the user interface follows through its own refresh.
}

// ---------------------------------------------------------------------------------------------
// The job file record

bool net_names_record(NET_RECORD_MODE mode, uint8_t tag) {
  switch (mode) {
    case NET_RECORD_WRITE: {
      if (net_names.count() <= 3) return true;
      // The header carries the record's length and precedes the data, hence the counting pass.
      write_names(job_count_bytes);
      write_record_header(tag, job_count_total());
      write_names(job_write);
      return true;
    }
    // Keeps the numbers of the file, unlike the import below.
    case NET_RECORD_LOAD: return read_names(net_names);
    case NET_RECORD_IMPORT: {
      job_read_state.net_map.clear();
      NET_NAMES_DICTIONARY file_names;
      if (!read_names(file_names)) return false;
      job_read_state.net_map.reserve(static_cast<size_t>(file_names.count()));
      // If the file has "GND" as -4 and the job has it as -7, net_map[-4] becomes -7; a name new
      // to the job gets a free number.
      file_names.for_each(
          [](const std::string& name, int32_t number) { job_read_state.net_map[number] = net_names.add(name); });
      return true;
    }
    case NET_RECORD_DROP_MAP: job_read_state.net_map.clear(); return true;
  }
  return false;
}

// ---------------------------------------------------------------------------------------------
// Current-net choices

namespace {
void collect_nets(const BUCKET_HEAD* head, std::set<int32_t>& nets) {
  for (const EL_BUCKET* b = head->first; b; b = b->next) {
    if (b->type > EL_PATH) continue;  // blocks and groups are not visited
    for (EL_REC* r = b->first; r; r = r->next) {
      int32_t* w = element_net_field(b->type, r);
      if (w && net_of_word(*w) != NET_NONE) nets.insert(net_of_word(*w));
    }
  }
}
}  // namespace

void refresh_net_choices(NET_CHOICE_BOX& box) {
  // Must be read before clear() empties the box.
  std::string remembered = box.text();
  box.clear();
  box.add("?");
  box.add("<Several>");
  std::set<int32_t> nets;
  for (int db = 0; db < 2; ++db)
    for (int l = 1; l <= MAX_LAYER; ++l)
      for (const SUBLAYER* s = element_dbs[db].layers[l].first; s; s = s->next) collect_nets(s, nets);
  bool refused = false;
  net_names.for_each([&](const std::string& name, int32_t number) {
    // Passes over the reserved names and names no element uses. for_each cannot be stopped, so
    // refused makes the remaining calls do nothing.
    if (refused || number >= NET_NC || !nets.count(number)) return;
    if (!box.add(name)) refused = true;
  });
  for (int32_t n : nets) {
    if (n < 0) continue;
    if (!box.add(std::to_string(n))) break;
  }
  if (remembered.empty() || !box.select(remembered)) box.select("?");
}
