#pragma once
// The recent-file list of the File menu: the most recent first, no duplicates, at most a fixed number
// of entries, kept in the profile's "Recent File List" section as File1, File2, ...

#include <string>
#include <vector>

class RECENT_FILE_LIST {
 public:
  static constexpr int DEFAULT_SIZE = 5;

  explicit RECENT_FILE_LIST(int size = DEFAULT_SIZE) : size_(size) {}

  // Moves the path to the front (adding it when new); the oldest entry falls off the end.
  void add(const std::string& path);
  void remove(int index);
  void remove(const std::string& path);
  void clear() { paths_.clear(); }
  const std::vector<std::string>& paths() const { return paths_; }
  int size() const { return size_; }

  // The profile section under the application's key; entries that are missing or empty are skipped.
  void load();
  // Writes every slot (an unused one as an empty value); false when the store cannot be written.
  bool save() const;

  // The menu text of an entry: "&1 name", with the file's name only when shorten is set.
  std::string menu_text(int index, bool shorten) const;

 private:
  int size_;
  std::vector<std::string> paths_;
};
