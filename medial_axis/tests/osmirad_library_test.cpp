// The shared library as a program loads it: only through its three exported C functions.

#include <dlfcn.h>
#include <elf.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "geometry/tests/shapes.h"
#include "medial_axis/medial_axis.h"

namespace {

// The names of the defined global and weak symbols of an ELF64 file's dynamic symbol table.
std::set<std::string> exported_symbols(const char* path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<char> f((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::set<std::string> out;
  if (f.size() < sizeof(Elf64_Ehdr)) return out;
  Elf64_Ehdr eh;
  std::memcpy(&eh, f.data(), sizeof eh);
  if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS64) return out;
  auto section = [&](size_t i) {
    Elf64_Shdr sh{};
    const size_t at = eh.e_shoff + i * eh.e_shentsize;
    if (at + sizeof sh <= f.size()) std::memcpy(&sh, f.data() + at, sizeof sh);
    return sh;
  };
  for (size_t i = 0; i < eh.e_shnum; ++i) {
    const Elf64_Shdr sh = section(i);
    if (sh.sh_type != SHT_DYNSYM || sh.sh_entsize != sizeof(Elf64_Sym)) continue;
    const Elf64_Shdr names = section(sh.sh_link);
    for (size_t k = 0; k < sh.sh_size / sizeof(Elf64_Sym); ++k) {
      Elf64_Sym sym;
      if (sh.sh_offset + (k + 1) * sizeof sym > f.size()) break;
      std::memcpy(&sym, f.data() + sh.sh_offset + k * sizeof sym, sizeof sym);
      const int bind = ELF64_ST_BIND(sym.st_info);
      if (sym.st_shndx == SHN_UNDEF || (bind != STB_GLOBAL && bind != STB_WEAK)) continue;
      if (names.sh_offset + sym.st_name < f.size()) out.insert(f.data() + names.sh_offset + sym.st_name);
    }
  }
  return out;
}

struct LIBRARY {
  void* handle = dlopen(OSMIRAD_PATH, RTLD_NOW | RTLD_LOCAL);
  ~LIBRARY() {
    if (handle) dlclose(handle);
  }
  template <class FN>
  FN* get(const char* name) {
    return reinterpret_cast<FN*>(dlsym(handle, name));
  }
};

}  // namespace

TEST(OsmiradLibrary, ExportsExactlyItsThreeFunctions) {
  EXPECT_EQ(
      exported_symbols(OSMIRAD_PATH),
      (std::set<std::string>{"generate_medial_axis", "get_maximum_inscribed_cicle", "get_medial_axis_endpoints"}));
  LIBRARY lib;
  ASSERT_NE(lib.handle, nullptr) << dlerror();
  EXPECT_EQ(dlsym(lib.handle, "_Z17check_user_cancelv"), nullptr);
  EXPECT_EQ(dlsym(lib.handle, "axis_edges"), nullptr);
}

TEST(OsmiradLibrary, AnswersThroughItsExports) {
  LIBRARY lib;
  ASSERT_NE(lib.handle, nullptr) << dlerror();
  auto* circle = lib.get<decltype(get_maximum_inscribed_cicle)>("get_maximum_inscribed_cicle");
  auto* axis = lib.get<decltype(generate_medial_axis)>("generate_medial_axis");
  auto* ends = lib.get<decltype(get_medial_axis_endpoints)>("get_medial_axis_endpoints");
  ASSERT_TRUE(circle && axis && ends);

  std::unique_ptr<lPOLYGROUP> tri(shapes::group(shapes::from_points({{0, 0}, {4000, 0}, {0, 3000}})));
  const CIRCLE c = circle(*tri);
  EXPECT_NEAR(c.r, 1000.0, 1e-6);
  EXPECT_EQ(c.x, 1000);
  EXPECT_EQ(c.y, 1000);

  std::unique_ptr<lPOLYGROUP> rect(shapes::group(shapes::rect(0, 0, 10000, 4000)));
  std::unique_ptr<AXIS_EDGE_LIST> pieces(axis(*rect, false, 10));
  ASSERT_NE(pieces, nullptr);
  EXPECT_GT(pieces->count, 4);
  std::unique_ptr<AXIS_POINT_LIST> points(ends(*rect, 10));
  ASSERT_NE(points, nullptr);
  EXPECT_EQ(points->count, 4);
}
