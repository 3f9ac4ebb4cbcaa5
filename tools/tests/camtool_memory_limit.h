#pragma once
// camtool run with little address space left, for the tests that running out of memory ends with a
// numbered message and never with an uncaught exception that aborts camtool.

#include <malloc.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "tools/tests/camtool_test_support.h"

// The sanitizers reserve more address space than such a limit leaves.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define CAMTOOL_TESTS_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define CAMTOOL_TESTS_SANITIZED 1
#endif
#endif
#ifndef CAMTOOL_TESTS_SANITIZED
#define CAMTOOL_TESTS_SANITIZED 0
#endif

// The process's address space now, in bytes.
inline size_t address_space_in_use() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmSize:", 0) == 0) return std::stoul(line.substr(7)) * 1024;
  return 0;
}

// Runs camtool with the address space limited to what is in use plus room_mb megabytes; prints the
// first shown_out characters of what camtool printed, a line end and what it told, and exits with
// its status. For EXPECT_EXIT: the process ends here.
[[noreturn]] inline void run_camtool_with_little_room(const camtool::ARGS& args, size_t room_mb,
                                                      size_t shown_out = std::string::npos) {
  // The heap that earlier tests freed is room the limit does not see: taken first.
  for (int k = 0; k < 64 && ::mallinfo2().fordblks > (1u << 20); ++k)
    for (int n = 0; n < 4096; ++n)
      if (!std::malloc(256)) break;
  rlimit room{};
  ::getrlimit(RLIMIT_AS, &room);
  room.rlim_cur = address_space_in_use() + (room_mb << 20);
  ::setrlimit(RLIMIT_AS, &room);
  const CAMTOOL_RESULT r = camtool_run(args);
  std::fputs((r.out.substr(0, shown_out) + "\n" + r.err).c_str(), stderr);
  std::_Exit(r.status);
}
