#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <string>

#include "utility/system_info.h"

namespace {

std::string own_host_name() {
  char name[256] = {};
  ::gethostname(name, sizeof name - 1);
  return name;
}

// "name (a.b.c.d)" split into its two parts, or nothing when the text has another form.
bool split_host(const std::string& text, std::string& name, std::string& address) {
  const size_t open = text.rfind(" (");
  if (open == std::string::npos || text.back() != ')') return false;
  name = text.substr(0, open);
  address = text.substr(open + 2, text.size() - open - 3);
  in_addr a;
  return ::inet_pton(AF_INET, address.c_str(), &a) == 1;
}

}  // namespace

TEST(SystemInfo, UserAndComputer) {
  std::string out;
  user_name_text(out);
  EXPECT_EQ(out, std::string(::getpwuid(::getuid())->pw_name) +
                     (::geteuid() == 0 ? " (administrator)" : " (not administrator)"));

  computer_name_text(out);
  std::string name, address;
  ASSERT_TRUE(split_host(out, name, address)) << out;
  EXPECT_EQ(name, own_host_name());

  std::string same;
  host_text(same, own_host_name().c_str());
  EXPECT_EQ(same, out);
  host_text(same, address.c_str());
  EXPECT_EQ(same, address.starts_with("127.") ? "localhost (" + address + ")" : out);
}

TEST(SystemInfo, HostTextNeverAsksANameServer) {
  const std::pair<const char*, const char*> cases[] = {
      {"localhost", "localhost (127.0.0.1)"},
      {"127.0.0.1", "localhost (127.0.0.1)"},
      {"www.example.invalid", "???"},  // would need a name server
      {"192.0.2.77", "???"},           // would need a reverse lookup
      {"1nvalid", "???"},
      {"", "???"},
  };
  for (const auto& [query, expected] : cases) {
    std::string out;
    host_text(out, query);
    EXPECT_EQ(out, expected) << query;
  }
  std::string out;
  host_text(out, nullptr);
  EXPECT_EQ(out, "???");
}
