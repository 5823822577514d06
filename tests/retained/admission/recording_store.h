/*
 * Wraps retained_resource_store so that each overridden virtual operation appends a text entry to
 * calls and then forwards to the base operation unchanged. An entry is the operation's name
 * followed by the id, key, owner or row that tells the call apart. Tests read calls to check which
 * operations an admission runs, and in what order. Because entries are appended before forwarding,
 * a call that the base operation makes to another overridden method is listed after its caller.
 * The class never clears calls, so entries pile up across operations until a test empties the
 * vector.
 */
#pragma once

#include "retained/store/retained_resource_store.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vuro {

// A derived store that writes down, in call order, each call of the operations it overrides, with the
// arguments that tell the calls apart, and then runs the store's own operation.
class recording_store : public retained_resource_store {
  public:
    using retained_resource_store::retained_resource_store;
    // One entry per overridden call, in call order.
    std::vector<std::string> calls;

    preflight_result preflight_owner(fragment_descriptor fragment, resource_delta delta, int32_t revision,
                                     admission_kind kind, staging_tables& st) override {
        calls.push_back("preflight_owner " + fragment.ownerId);
        // The entry reads ownerId before fragment and delta, taken by value, are moved into the
        // base call.
        return retained_resource_store::preflight_owner(std::move(fragment), std::move(delta), revision, kind,
                                                        st);
    }
    void stage_admission(const preflight_result& pf, staging_tables& st) override {
        // Staging, applying and committing are identified by the binding's owner id instead of a
        // fragment.
        calls.push_back("stage_admission " + pf.binding.owner_id);
        retained_resource_store::stage_admission(pf, st);
    }
    void apply_admission(preflight_result pf, admission_kind kind) override {
        calls.push_back("apply_admission " + pf.binding.owner_id);
        // The entry is written before pf is moved away.
        retained_resource_store::apply_admission(std::move(pf), kind);
    }
    operation_result commit_admission(const preflight_result& pf, admission_kind kind) override {
        calls.push_back("commit_admission " + pf.binding.owner_id);
        return retained_resource_store::commit_admission(pf, kind);
    }
    int32_t find_owner_row(const std::string& owner_id) override {
        calls.push_back("find_owner_row " + owner_id);
        return retained_resource_store::find_owner_row(owner_id);
    }
    int32_t find_index_key(const std::string& key) override {
        calls.push_back("find_index_key " + key);
        return retained_resource_store::find_index_key(key);
    }
    // Logged under its own name, so counted and uncounted lookups can be told apart in the log.
    int32_t find_index_key_counted(preflight_result& pf, const std::string& key) override {
        calls.push_back("find_index_key_counted " + key);
        return retained_resource_store::find_index_key_counted(pf, key);
    }
    void register_index_key(const std::string& key, int32_t row) override {
        // The row is appended after the key, so a test can check where each key was registered.
        calls.push_back("register_index_key " + key + " " + std::to_string(row));
        retained_resource_store::register_index_key(key, row);
    }
    bool admit_paint(preflight_result& pf, staging_tables& st, const paint_descriptor& paint) override {
        calls.push_back("admit_paint " + paint.id);
        return retained_resource_store::admit_paint(pf, st, paint);
    }
    bool admit_image(preflight_result& pf, staging_tables& st, const image_descriptor& image) override {
        calls.push_back("admit_image " + image.id);
        return retained_resource_store::admit_image(pf, st, image);
    }
    unified_row resolve_paint_reference(preflight_result& pf, staging_tables& st, std::string id) override {
        calls.push_back("resolve_paint_reference " + id);
        // The id is copied into the entry before it is moved into the base call.
        return retained_resource_store::resolve_paint_reference(pf, st, std::move(id));
    }
    unified_row resolve_clip_reference(preflight_result& pf, staging_tables& st, std::string id) override {
        calls.push_back("resolve_clip_reference " + id);
        return retained_resource_store::resolve_clip_reference(pf, st, std::move(id));
    }
    void push_paint(const paint_descriptor& paint) override {
        calls.push_back("push_paint " + paint.id);
        retained_resource_store::push_paint(paint);
    }
    void push_image(const image_descriptor& image) override {
        calls.push_back("push_image " + image.id);
        retained_resource_store::push_image(image);
    }
    void overwrite_command(int32_t row, const command_descriptor& command, int32_t paint_row,
                           int32_t image_row, int32_t glyph_row, int32_t clip_row,
                           int32_t transform_row) override {
        // Only the target row is logged; the per-table rows passed along are not.
        calls.push_back("overwrite_command " + std::to_string(row));
        retained_resource_store::overwrite_command(row, command, paint_row, image_row, glyph_row, clip_row,
                                                   transform_row);
    }
    // The count getters take no arguments, so repeated reads show up as repeated identical
    // entries.
    int32_t get_paint_count() override {
        calls.push_back("get_paint_count");
        return retained_resource_store::get_paint_count();
    }
    int32_t get_image_count() override {
        calls.push_back("get_image_count");
        return retained_resource_store::get_image_count();
    }
    int32_t get_glyph_count() override {
        calls.push_back("get_glyph_count");
        return retained_resource_store::get_glyph_count();
    }
    int32_t get_clip_count() override {
        calls.push_back("get_clip_count");
        return retained_resource_store::get_clip_count();
    }
    int32_t get_transform_count() override {
        calls.push_back("get_transform_count");
        return retained_resource_store::get_transform_count();
    }
};

} // namespace vuro
