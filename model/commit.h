#pragma once
// Changes of the element databases besides the adders: commits of the staging tables, moves between
// databases, deletion and tidying of buckets and levels, finding and unlinking a stored element, and
// boxes, moves and transforms of stored geometry. Moves splice whole sublayer or record lists; the
// usage counters count per layer and per aperture, so moves between databases leave them alone.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "model/element_db.h"
#include "utility/layer_set.h"

struct NAME;

// Moving elements between databases; each returns the number of elements moved (step-and-repeat
// members times their repeats, a text group as one).
uint32_t move_layer_data(LAYER_DATA& dst, LAYER_DATA& src, bool record_undo, bool by_polarity);
uint32_t move_layer_set(const LAYER_SET& set, int dst, int src, bool record_undo, bool by_polarity);
uint32_t move_database(int dst, int src, bool record_undo, bool by_polarity);
uint32_t commit_new_elements_raw(int dst2, int dst3, bool record_undo, bool by_polarity);
uint32_t commit_new_elements(bool select, bool record_undo, bool by_polarity);
uint32_t commit_new_elements_quiet(bool refresh, bool by_polarity);
uint32_t commit_staging_plain();
uint32_t show_and_commit_new_elements(bool swap, bool record_undo, bool by_polarity);
uint32_t show_and_commit_new_selected(bool select, bool record_undo, bool by_polarity);
uint32_t select_all_elements(bool select);
uint32_t deselect_layer(int layer);
int stage_layers_for_edit(const LAYER_SET& set);
// Merges the buckets of one sublayer into the target database's layer of the same number.
void merge_sublayer_buckets(SUBLAYER* source, bool by_polarity);
// Copies a bucket list into another head (records come out in reverse order).
void copy_bucket_list(BUCKET_HEAD* dst, const BUCKET_HEAD* src);

// Deleting and tidying.
void clear_all_databases();
void drop_staging();
void drop_staging_aborted();
void remove_all_empty_sublayers();
void remove_sublayer(SUBLAYER* s);
void free_bucket_list(BUCKET_HEAD* head);
int remove_empty_buckets(BUCKET_HEAD* head);
EL_BUCKET* delete_bucket(EL_BUCKET* bucket);
EL_BUCKET* unlink_and_delete_bucket(EL_BUCKET* bucket);
EL_BUCKET* tidy_bucket(EL_BUCKET* bucket);
EL_BUCKET* uncount_and_tidy(EL_BUCKET* bucket, uint32_t n);
// The link that points at the stored element equal to the handle, or null; the cursor is left on it.
EL_REC** find_stored_element(int database, const EL_HANDLE& handle);
// Unlinks the stored element equal to the handle (database 0 when mask bit 0, then 1 when bit 1);
// the record stays allocated as the cursor record and belongs to the caller.
bool unlink_element(const EL_HANDLE& handle, uint32_t databases_mask, bool keep_counts);
// For each record of the copies (a bucket of one type and aperture), unlinks a stored record equal to
// it in the level (layer, ordinal) of database 0 or 1, in one walk over the two levels: the record
// the copy was made from when made (the addresses, in copy order) names it and it is still there,
// else the first equal one, database 0 first, as unlink_element does for one. Each record taken goes
// to the visitor with its bucket (the record belongs to the caller; the counters and the bucket's box
// are left alone). The number of records taken.
uint32_t unlink_equal_records(int layer, int32_t ordinal, const EL_BUCKET& copies, const std::vector<uintptr_t>* made,
                              const std::function<void(EL_BUCKET*, EL_REC*)>& taken);
void update_highest_layers(uint32_t mask);

// Geometry over stored elements.
using RECORD_FN = void (*)(EL_REC* record, EL_BUCKET* bucket, void* arg);
void for_each_record_by_type(EL_BUCKET* bucket, const RECORD_FN fns[5], void* arg);
void bucket_bbox(const EL_BUCKET* bucket, lRECT& out, bool with_aperture, bool visible_only);
void bucket_list_bbox(const BUCKET_HEAD* head, lRECT& out, bool with_aperture, bool visible_only);
void all_elements_bbox(lRECT& out, bool with_aperture, bool visible_only, bool include_clear, int layer);
bool frame_to_extents(const LAYER_SET& set, int32_t margin_x, int32_t margin_y, bool with_aperture, bool positive_only);
void visible_extents(lRECT& out);
uint32_t move_bucket_list(BUCKET_HEAD* head);
// The record through the current point transform; false, with the record freed, for a polygon that
// became degenerate.
bool transform_record(uint8_t type, EL_REC* rec);
void transform_bucket_list(BUCKET_HEAD* head);
uint32_t move_layer(int layer);

// Whole-database walks: the visitor runs with the cursor on each record.
using RECORD_VISITOR = bool (*)(void* arg);
bool walk_bucket_records(BUCKET_HEAD* head, RECORD_VISITOR visitor, void* arg);
bool walk_layer_set_records(const LAYER_SET& set, RECORD_VISITOR visitor, void* arg);
bool for_each_element(RECORD_VISITOR visitor, void* arg);
void clear_net_numbers(const LAYER_SET& set);
// The component name and pin as the element's "_Component_Name" and "_Component_Pin" Text
// properties (nothing without a name; the pin only when given).
void set_component_properties(const DBP& dbp, const std::string& name, const std::string& pin);
// The Text property of that name takes the value (a new node at the front when the element has none).
void set_text_property(const DBP& dbp, const NAME* name, const std::string& value);
// Sets the property named by the token's key=value in the list (the node of that name, else a new
// node at the front). Without create the key must be a known property name; false when it cannot
// be set, the list unchanged.
bool set_property_from_token(CUST_PROP*& list, const std::string& token, bool create);
