#pragma once
// A locale whose decimal separator is a comma, for tests that check a writer's bytes do not depend
// on the user's locale. An installed one is used when there is one; else one is compiled once per
// test program from the system's locale sources (localedef) into a private folder, which glibc is
// pointed at through LOCPATH while a scope is active.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <clocale>
#include <optional>
#include <string>

#include "utility/testing/test_files.h"

namespace comma_locale_detail {

// Runs the program with the arguments, its output discarded; its exit status, -1 when it did not run.
inline int run_quietly(const char* program, char* const arguments[]) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t child = 0;
  const int spawned = posix_spawnp(&child, program, &actions, nullptr, arguments, environ);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  if (spawned != 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// The folder of the compiled comma locale, empty when it could not be built. Built at the first
// call, kept until the program ends: compiling takes seconds, and several tests ask for it.
inline const std::string& built_locale_folder() {
  static TEST_FOLDER folder;
  static const std::string built = [] {
    std::string target = folder / "de_DE.UTF-8";
    char* arguments[] = {const_cast<char*>("localedef"),
                         const_cast<char*>("-i"),
                         const_cast<char*>("de_DE"),
                         const_cast<char*>("-f"),
                         const_cast<char*>("UTF-8"),
                         target.data(),
                         nullptr};
    // localedef exits with 1 for warnings about the sources; the locale is written all the same.
    const int status = run_quietly("localedef", arguments);
    return status == 0 || status == 1 ? folder.path() : std::string();
  }();
  return built;
}

}  // namespace comma_locale_detail

// Switches LC_NUMERIC to a comma locale until the end of the scope; active() tells whether one could
// be had (a test skips without one).
class COMMA_LOCALE_SCOPE {
 public:
  COMMA_LOCALE_SCOPE() : saved_(std::setlocale(LC_NUMERIC, nullptr)) {
    if (try_locales()) return;
    const std::string& folder = comma_locale_detail::built_locale_folder();
    if (folder.empty()) return;
    locpath_.emplace("LOCPATH", folder.c_str());
    if (!try_locales()) locpath_.reset();
  }
  ~COMMA_LOCALE_SCOPE() { std::setlocale(LC_NUMERIC, saved_.c_str()); }
  COMMA_LOCALE_SCOPE(const COMMA_LOCALE_SCOPE&) = delete;
  COMMA_LOCALE_SCOPE& operator=(const COMMA_LOCALE_SCOPE&) = delete;

  bool active() const { return active_; }
  // The locale in force, for a failure message.
  const std::string& name() const { return name_; }

 private:
  bool try_locales() {
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8", "nl_NL.UTF-8"})
      if (std::setlocale(LC_NUMERIC, name) && std::localeconv()->decimal_point[0] == ',') {
        name_ = name;
        return active_ = true;
      }
    std::setlocale(LC_NUMERIC, saved_.c_str());
    return false;
  }

  std::string saved_;
  std::string name_;
  bool active_ = false;
  std::optional<ENV_SCOPE> locpath_;
};
