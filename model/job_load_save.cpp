#include "model/job_load_save.h"

#include <new>
#include <set>

#include "geometry/transform.h"
#include "model/commit.h"
#include "model/dcode_table.h"
#include "model/element_db.h"
#include "model/job_elements.h"
#include "model/job_file.h"
#include "model/layers.h"
#include "model/model_hooks.h"
#include "model/nc_tools.h"
#include "model/nets.h"
#include "model/settings_block.h"
#include "model/transcode.h"
#include "model/undo.h"
#include "utility/busy_scope.h"
#include "utility/exceptions.h"
#include "utility/layer_set.h"
#include "utility/messages.h"
#include "utility/numbered_messages.h"
#include "utility/paths.h"
#include "utility/progress.h"
#include "utility/text_units.h"

namespace {

bool list_has_net(const BUCKET_HEAD* head) {
  for (const EL_BUCKET* b = head->first; b; b = b->next) {
    if (b->block) {
      if (list_has_net(b->block)) return true;
      continue;
    }
    for (EL_REC* r = b->first; r; r = r->next) {
      const int32_t* w = element_net_field(b->type, r);
      if (w && net_of_word(*w) != NET_NONE) return true;
    }
  }
  return false;
}

bool some_element_has_net(const LAYER_SET& set) {
  for (int l = set.first; set.next(l);)
    for (int t = 0; t < 2 && l >= 1; ++t)
      for (const SUBLAYER* s = element_dbs[t].layers[l].first; s; s = s->next)
        if (list_has_net(s)) return true;
  return false;
}

// Removes a job file left open by a failure, the temporary file of a save with it.
struct OPEN_FILE_GUARD {
  ~OPEN_FILE_GUARD() { discard_job_file(); }
};

// The record section: tags until the end tag. True when the end tag was reached.
void read_records() {
  for (;;) {
    const int tag = job_read_byte();
    if (tag < 0) job_corrupt(100);
    if (tag == TAG_APERTURES) {
      read_record(TAG_APERTURES, 0);
      continue;
    }
    if (tag == TAG_CORRUPT) job_corrupt(95);
    if (tag == TAG_END) return;
    if (tag == TAG_END_WITH_NETS) {
      job_file.read_options |= READ_NET_WORDS;
      job_read_u32();
      return;
    }
    uint32_t length = 0;
    if (job_file.version >= 2) {
      length = job_read_u32();
      job_enter_record(length);
    }
    read_record(static_cast<uint8_t>(tag), length);
    job_leave_record();
  }
}

void reset_read() {
  reset_job_read_state();
  job_file.file_flags = 0;
  job_file.read_options = 0;
  current_element = {};
  set_job_scale(1.0);
}

// The errors met while a job file is read name that file.
struct JOB_FILE_POSITION_SCOPE {
  DATA_POSITION saved = data_position;
  explicit JOB_FILE_POSITION_SCOPE(const std::string& path) { data_position = {path, 0}; }
  ~JOB_FILE_POSITION_SCOPE() { data_position = saved; }
  JOB_FILE_POSITION_SCOPE(const JOB_FILE_POSITION_SCOPE&) = delete;
  JOB_FILE_POSITION_SCOPE& operator=(const JOB_FILE_POSITION_SCOPE&) = delete;
};

// The standard reports of the four failures a read can meet; the result is then false.
template <class BODY>
bool guarded(BODY body) {
  try {
    body();
    return true;
  } catch (const USER_CANCEL_EXCEPTION& e) {
    last_error_number = -1;
    show_error_text(e.message().c_str());
  } catch (const QTR_EXCEPTION& e) {
    if (last_error_number == 0) last_error_number = -1;
    report_exception(e);
  } catch (const DEBUG_EXCEPTION& e) {
    last_error_number = -1;
    if (!e.text.empty()) show_error_text(e.text.c_str());
  } catch (const std::bad_alloc&) {
    report_database_exception();
    if (last_error_number == 0) last_error_number = -1;
  }
  return false;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

bool save_job_file(const std::string& path, int version, uint8_t options, const LAYER_SET& set, int mode) {
  show_error_number(0);
  if (!open_job_file(false, path, version)) return false;
  OPEN_FILE_GUARD file_guard;
  for (uint32_t& c : job_save_counts) c = 0;
  BUSY_SCOPE busy(1);
  XFORM_SCOPE transform;
  try {
    if (mode == 1) {
      set_job_scale(1.0);
      if (version <= 0) {
        if (job_file.version < 4) options &= ~SAVE_KEEP_BLOCKS;
        if ((options & SAVE_NETS) && (job_file.version < 3 || !some_element_has_net(set))) options &= ~SAVE_NETS;
      }
      if (job_file.version < 3) options &= ~SAVE_NETS;  // no net words before version 3
      job_file.save_options = options;
      if (!(options & SAVE_SINGLE_LAYER)) write_layer_records();
      if (!(options & SAVE_NO_SETTINGS)) write_setting_records(set);
      if (options & SAVE_NETS) {
        job_write_byte(TAG_END_WITH_NETS);
        job_write_u32(ALL_NETS_MARK);
      } else {
        job_write_byte(TAG_END);
      }
      write_element_section(set);
    } else {
      job_file.save_options = static_cast<uint8_t>((options & 0xF0) | 0xD0);
      set_job_scale(0.01);
      if (!write_selected_elements(mode, set)) show_error_number(mode == 2 ? 32 : 21);
    }
  } catch (const OPERATION_ABORT& a) {
    show_error_number(a.code);
  } catch (const USER_CANCEL_EXCEPTION& e) {
    // Every caller treats a save that did not end as a failure; Escape during a save must not end
    // the program on the way out of a menu command or a timer.
    last_error_number = -1;
    show_error_text(e.message().c_str());
  }
  set_job_scale(1.0);
  job_file.save_options = 0;
  if (last_error_number != 0) return false;
  return close_job_file(path.c_str());
}

bool load_job_file(const std::string& path, bool interactive) {
  MESSAGE_SCOPE scope;
  const JOB_FILE_POSITION_SCOPE position(path);
  job_file.name = path;
  if (!open_job_file(true, path, JOB_FILE_VERSION)) return false;
  OPEN_FILE_GUARD file_guard;
  BUSY_SCOPE busy(1);
  for (uint32_t& c : job_save_counts) c = 0;
  if (interactive) show_progress("Opening %s", path.c_str());
  show_error_number(0);
  XFORM_SCOPE transform;
  reset_read();
  uint8_t read_options = 0;
  if (!interactive || (settings_block.word(SB_GENERAL_FLAGS) & 1)) read_options |= READ_KEEP_SETTINGS;
  if (interactive && settings_block.word(SB_KEEP_COLOURS)) read_options |= READ_KEEP_COLOURS;
  job_file.read_options = read_options;
  bool ok = guarded([] {
    full_redraw = true;
    undo_clear();
    job_carried_words[0] = job_carried_words[1] = 0;
    job_display.position_marked = false;
    read_records();
    read_element_section(nullptr);
    model_hooks::update_pixel_scale();
    const VIEW_WINDOW_RECORD& v = job_read_state.view;
    job_display.has_view_window = job_read_state.view_read && v.crosshair_x != 0x7FFFFFFF;
    if (job_display.has_view_window) job_display.view = v;
  });
  drop_current_bucket_if_empty();
  const bool low_res = !(job_file.file_flags & FILE_HIGH_RESOLUTION);
  reset_read();
  bool closed = close_job_file(path.c_str());
  if (!ok || !closed || last_error_number != 0) {
    // What was read stays in the job: the caller decides whether half a file is of use. The error
    // that refused it is said once: with the file where the reader's question showed nothing.
    const RECORDED_ERROR* refused = recorded_error();
    if (refused && !refused->shown) show_recorded_error();
    return false;
  }
  if (interactive) show_info("Job loaded from %s%s", quote_text(path).c_str(), low_res ? " (low-res)" : "");
  return true;
}

namespace {

// What an import changes besides elements, kept to put back when the import fails.
struct IMPORT_SNAPSHOT {
  LAYER_ATTR layers[256];
  std::set<int32_t> dcodes;
  std::vector<std::pair<int32_t, APERTURE_SHAPE>> shapes;
  uint32_t tool_sizes[256];
  uint8_t tool_types[256];
  NET_NAMES_DICTIONARY names;
  JOB_IMPORT_RECORD import_record;

  IMPORT_SNAPSHOT() {
    for (int l = 0; l < 256; ++l) layers[l] = layer_attrs[l];
    DCODE_ITER it;
    while (it.next()) {
      dcodes.insert(it.record->dcode);
      if (!it.record->used()) shapes.emplace_back(it.record->dcode, it.record->shape);
    }
    std::copy(std::begin(nc_tool_table.size), std::end(nc_tool_table.size), tool_sizes);
    std::copy(std::begin(nc_tool_table.type), std::end(nc_tool_table.type), tool_types);
    names = net_names;
    import_record = last_job_import;
  }

  void restore() const {
    for (int l = 0; l < 256; ++l) layer_attrs[l] = layers[l];
    std::vector<APERTURE*> added;
    DCODE_ITER it;
    while (it.next())
      if (!dcodes.count(it.record->dcode) && !it.record->used()) added.push_back(it.record);
    for (APERTURE* a : added) remove_aperture(a);
    // An unused aperture of the job may have taken an imported shape.
    for (const auto& [dcode, shape] : shapes) {
      APERTURE* a = aperture_by_dcode(dcode);
      if (a && !shapes_equal(a->shape, shape, 0)) a->set_shape(shape);
    }
    for (int t = 1; t < 256; ++t) {
      nc_tool_table.type[t] = tool_types[t];
      if (nc_tool_table.size[t] != tool_sizes[t]) nc_tool_table.set_size(t, tool_sizes[t]);
    }
    net_names = names;
    last_job_import = import_record;
  }
};

}  // namespace

bool import_job_file(const std::string& path, int first_layer, int32_t dx, int32_t dy, bool interactive,
                     bool into_staging) {
  MESSAGE_SCOPE scope;
  job_file.name = path;
  if (interactive) {
    change_extension(job_file.name, "bin");
    show_progress("Importing job '%s'", job_file.name.c_str());
  }
  BUSY_SCOPE busy(1);
  if (!open_job_file(true, path, JOB_FILE_VERSION)) return false;
  OPEN_FILE_GUARD file_guard;
  show_error_number(0);
  XFORM_SCOPE transform;
  IMPORT_SNAPSHOT snapshot;
  reset_read();
  if (!into_staging) undo_clear();
  job_read_state.layer_offset = first_layer - 1;
  if (first_layer > 1) last_job_import = {first_layer, file_name_part(path.c_str())};
  clear_aperture_flags(0x02);
  // The file's own transcoding log, unless an import of several files keeps one already.
  struct TRANSCODE_LOG {
    bool own = transcode_name().empty();
    explicit TRANSCODE_LOG(const std::string& name) {
      if (own) transcode_begin(name.c_str());
    }
    ~TRANSCODE_LOG() {
      if (own) transcode_begin(nullptr);
    }
  } log(job_file.name);
  // Elements always come in through the staging tables, so that a failed file can be dropped whole.
  job_file.read_options = READ_IMPORT | READ_KEEP_SETTINGS | READ_INTO_STAGING;
  const lPOINT offset{dx, dy};
  bool ok = guarded([&] {
    read_records();
    read_element_section(&offset);
  });
  net_names_record(NET_RECORD_DROP_MAP, TAG_NET_NAMES);
  drop_current_bucket_if_empty();
  reset_read();
  const bool closed = close_job_file(nullptr);
  if (!ok || !closed || last_error_number != 0) {
    drop_staging();
    finish_equivalences();  // the equivalent records go with the elements that used them
    snapshot.restore();
    return false;
  }
  // Imported apertures that clash with the job's get D codes of their own; the log reports them.
  const int transcoded = finish_equivalences();
  if (transcoded < 0) {
    snapshot.restore();
    return false;
  }
  if (!into_staging) {
    commit_staging_plain();
    model_hooks::job_changed(true, true);
  }
  if (interactive && transcoded == 0) show_info("Imported '%s'", job_file.name.c_str());
  return true;
}
