#include "utility/system_info.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <pwd.h>
#include <strings.h>
#include <unistd.h>

#include <cctype>
#include <string>
#include <vector>

namespace {

std::string host_name() {
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

// The IPv4 addresses of the interfaces that are up, loopback ones last.
std::vector<in_addr> interface_addresses() {
  std::vector<in_addr> outside, loopback;
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return {};
  for (const ifaddrs* i = list; i; i = i->ifa_next) {
    if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || !(i->ifa_flags & IFF_UP)) continue;
    const in_addr a = reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr;
    ((ntohl(a.s_addr) >> 24) == 127 ? loopback : outside).push_back(a);
  }
  ::freeifaddrs(list);
  outside.insert(outside.end(), loopback.begin(), loopback.end());
  return outside;
}

std::string dotted(in_addr a) {
  char text[INET_ADDRSTRLEN] = {};
  return ::inet_ntop(AF_INET, &a, text, sizeof text) ? text : "";
}

}  // namespace

void user_name_text(std::string& out) {
  const passwd* pw = ::getpwuid(::getuid());
  if (!pw || !pw->pw_name || !*pw->pw_name) {
    out = "<unknown>";
    return;
  }
  out = std::string(pw->pw_name) + (::geteuid() == 0 ? " (administrator)" : " (not administrator)");
}

void computer_name_text(std::string& out) {
  out = "???";
  const std::string name = host_name();
  const std::vector<in_addr> addresses = interface_addresses();
  if (name.empty() || addresses.empty()) return;
  out = name + " (" + dotted(addresses.front()) + ")";
}

void host_text(std::string& out, const char* name_or_address) {
  out = "???";
  if (!name_or_address || !*name_or_address) return;
  const std::string name = host_name();
  const std::vector<in_addr> addresses = interface_addresses();
  if (std::isalpha(static_cast<unsigned char>(name_or_address[0]))) {
    if (!name.empty() && !addresses.empty() && ::strcasecmp(name_or_address, name.c_str()) == 0)
      out = name + " (" + dotted(addresses.front()) + ")";
    else if (::strcasecmp(name_or_address, "localhost") == 0) out = "localhost (127.0.0.1)";
    return;
  }
  in_addr a;
  if (::inet_pton(AF_INET, name_or_address, &a) != 1) return;
  if ((ntohl(a.s_addr) >> 24) == 127) {
    out = "localhost (" + dotted(a) + ")";
    return;
  }
  for (const in_addr& own : addresses)
    if (own.s_addr == a.s_addr && !name.empty()) out = name + " (" + dotted(a) + ")";
}
