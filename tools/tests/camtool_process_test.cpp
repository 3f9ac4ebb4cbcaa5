// camtool as the program a script starts: what it loads, and what it still reads.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace {

// What the command printed on standard output and its exit status.
struct PROCESS_RESULT {
  std::string out;
  int status = -1;
};

PROCESS_RESULT run_process(const std::string& command) {
  PROCESS_RESULT r;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return r;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) r.out.append(buffer, n);
  const int status = ::pclose(pipe);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

std::string quoted(const std::string& path) { return "'" + path + "'"; }

// A headless run loads no graphical library: no Qt, no X11, no GL, no font configuration, no
// Unicode tables, no D-Bus (the dynamic loader lists what the program would load).
TEST(CamtoolProcess, LoadsOnlyWhatAHeadlessRunNeeds) {
  const PROCESS_RESULT r = run_process("LD_TRACE_LOADED_OBJECTS=1 " + quoted(CAMTOOL_BINARY) + " 2>&1");
  ASSERT_EQ(r.status, 0) << r.out;
  ASSERT_NE(r.out.find("libc.so"), std::string::npos) << r.out;
  for (const char* library :
       {"libQt", "libX11", "libxcb", "libGL", "libEGL", "libfontconfig", "libfreetype", "libicu", "libdbus", "libglib"})
    EXPECT_EQ(r.out.find(library), std::string::npos) << library << " is loaded:\n" << r.out;
}

// The image decoder comes in when a bitmap is read: a picture still imports, named or guessed.
TEST(CamtoolProcess, BitmapsStillImport) {
  const std::string picture = quoted(std::string(FORMATS_TEST_DATA) + "/bitmap/rgb24.bmp");
  for (const std::string& args : {"import --kind bitmap " + picture, "import " + picture}) {
    const PROCESS_RESULT r = run_process(quoted(CAMTOOL_BINARY) + " " + args + " --dump 2>&1");
    EXPECT_EQ(r.status, 0) << args << "\n" << r.out;
    EXPECT_NE(r.out.find("POLY closed"), std::string::npos) << args << "\n" << r.out;
  }
}

}  // namespace
