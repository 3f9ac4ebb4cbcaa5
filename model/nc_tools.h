#pragma once
// The job's NC tool table (255 tools with a size and a tool type), the tool descriptor that readers
// and writers exchange, the per-tool list of NC-tool apertures (shape type 15) that keeps their
// sizes in step with the table, and the searches for a tool of a size or a free tool.

#include <cstdint>

struct APERTURE_SHAPE;

enum : uint8_t {
  TOOL_PLATED = 0,
  TOOL_NON_PLATED = 1,
  TOOL_TOOLING = 2,
  TOOL_VIA = 3,
  TOOL_UNDEFINED = 4,
  TOOL_ROUT = 5,
  // Only when a tool is set: keep the tool's type / "Plated" only when it is undefined.
  TOOL_KEEP_TYPE = 6,
  TOOL_PLATED_IF_UNDEFINED = 7,
};

struct NC_TOOL;

// Plain data: the netlist engine reads the size array in place for the length of a run.
struct NC_TOOL_TABLE {
  uint32_t size[256];
  uint8_t type[256];
  uint8_t changed;

  void reset();
  bool set_size(int tool, int64_t new_size);
  bool set(const NC_TOOL& t);
  // Sizes become rint(factor x size), or what `round_size` makes of the size and the factor.
  void scale(double factor, double (*round_size)(int64_t size, double factor) = nullptr);
  int find_by_size(int64_t wanted) const;
  bool is_free(int tool) const;
  int find_or_free_tool(int64_t wanted) const;
  int tool_for_size(int64_t wanted, bool force_new);
  bool matches(const NC_TOOL& t) const;
  const char* type_name(int tool) const;
  void register_shape(APERTURE_SHAPE* shape, int type_code);
  bool unlink_shape(APERTURE_SHAPE* shape);
};

extern NC_TOOL_TABLE nc_tool_table;
// Per tool number, the head of the list of its registered NC-tool shapes.
extern APERTURE_SHAPE* tool_aperture_lists[256];
void clear_tool_aperture_lists();

struct NC_TOOL {
  int32_t tool = 0;
  int32_t size = -1;               // -1: any size
  uint32_t type = TOOL_UNDEFINED;  // 4 or more: any type

  static NC_TOOL from_tool(int tool);
  static NC_TOOL from_shape(const APERTURE_SHAPE& shape);
  static void for_rout(NC_TOOL& out, int tool, int32_t size, bool force_new);
  void to_shape(APERTURE_SHAPE& out) const;
  bool matches(const NC_TOOL& other) const;
  bool find_tool_for_size();
};

const char* tool_type_name(int code);
int tool_type_from_name(const char* name);
bool check_tool_number(int n);
uint32_t tool_usage_count(int tool);
bool tool_unused(int tool);
int first_unused_tool(int from);
int first_free_tool(int from);
bool tool_type_compatible(int tool, int type);
int32_t default_tool_size();
int32_t default_rout_tool_size();
