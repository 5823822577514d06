#pragma once

#include "retained/admission/identity_list.h"
#include "retained/admission/new_identity_list.h"
#include "retained/records/commands.h"
#include "retained/records/preflight_result.h"
#include "retained/records/resource_delta.h"
#include "retained/store/retained_resource_store.h"
#include "retained/store/store_token.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vuro {

// One owner admission (a bind or an update) prepared against a store: the preflight's verdict and
// counters, fingerprints of the inputs it was prepared from (canonical identity strings of the
// fragment, each command and each delta resource; the delta's surface takes no part) and what a commit
// needs to rebuild the preflight's result without running it again: the identities of the resources
// admitted as new and the resolved rows of every command.
//
// Made by retained_resource_store::prepare_bind, prepare_update and, one per item, by
// prepare_candidate_batch; always held in shared ownership. Every field but the consumed flag is fixed
// at construction. The handle shares its store's token, so the token outlives the store while the
// handle exists and no later store can have the same token.
class prepared_admission {
  public:
    // owner_row is the owner's row in the store as the preflight found it, when the caller knows it.
    prepared_admission(std::shared_ptr<store_token> token, const preflight_result& result,
                       const fragment_descriptor& fragment, const resource_delta& delta,
                       int32_t expected_revision, admission_kind kind, int32_t owner_row = -1);

    prepared_admission(const prepared_admission&) = delete;
    prepared_admission& operator=(const prepared_admission&) = delete;

    virtual ~prepared_admission();

    virtual bool is_ok();
    virtual int32_t get_expected_revision();
    virtual int32_t get_validation_count();
    virtual int32_t get_explicit_comparison_count();
    virtual int32_t get_payload_comparison_count();
    virtual int32_t get_lookup_probe_count();
    virtual std::string get_message();
    virtual bool is_consumed();
    // True when other is the very token object the handle was prepared with (not merely an equal one).
    virtual bool belongs_to_store(const std::shared_ptr<store_token>& other);
    virtual admission_kind get_kind();
    virtual void mark_consumed();
    // True when the fragment, its commands and every delta resource have the prepared identities, in
    // the prepared order and number.
    virtual bool matches_inputs(const fragment_descriptor& fragment, const resource_delta& delta);
    // The preflight result the handle was prepared from, rebuilt from matching inputs and the recorded
    // verdict, counters, new-resource identities and rows. A command past the recorded rows gets -1 rows.
    virtual preflight_result rebuild_preflight_result(const fragment_descriptor& fragment,
                                                      const resource_delta& delta);

    // The same result, written over into (whose lists keep their room), for inputs that matches_inputs
    // has just accepted, unchanged since, except that its binding holds no commands: the caller applies
    // them from the fragment itself. The inputs' identities are then the recorded ones, so the new
    // resources are picked by comparing recorded identities instead of writing the inputs' identities
    // again. Not for any other inputs.
    void rebuild_matched(const fragment_descriptor& fragment, const resource_delta& delta,
                         preflight_result& into) const;

    // The recorded identity of the fragment's command i.
    std::string_view command_identity(size_t i) const { return section(command_section)[i]; }
    size_t command_identity_count() const { return section(command_section).size(); }

    // The owner's row the handle was made with, or -1. A batch commit writes the owner there only while
    // the owner's "binding" key still names that row, and otherwise looks the owner up through the table.
    int32_t recorded_owner_row() const { return owner_row; }

  private:
    std::shared_ptr<store_token> token;
    int32_t expected_revision = 0;
    admission_kind kind = admission_bind;
    bool consumed = false;
    bool ok = false;
    std::string message;
    int32_t validations = 0;
    int32_t explicit_comparisons = 0;
    int32_t payload_comparisons = 0;
    int32_t lookup_probes = 0;
    int32_t first_sequence = -1;
    int32_t last_sequence = -1;
    int32_t owner_row = -1;

    // The recorded identities are kept in one list, in sections: the fragment's, then one per command,
    // then one per delta paint, image, glyph, clip and transform.
    enum identity_section : size_t {
        fragment_section,
        command_section,
        paint_section,
        image_section,
        glyph_section,
        clip_section,
        transform_section,
        section_count
    };
    identity_list identities;
    std::array<size_t, section_count> section_ends{};
    new_identity_list new_paint_identities;
    new_identity_list new_image_identities;
    new_identity_list new_glyph_identities;
    new_identity_list new_clip_identities;
    new_identity_list new_transform_identities;

    // The binding's paint, image, glyph, clip and transform rows, back to back in one block.
    enum row_list : size_t { paint_rows, image_rows, glyph_rows, clip_rows, transform_rows, row_list_count };
    std::unique_ptr<int32_t[]> rows;
    std::array<size_t, row_list_count> row_ends{};

    identity_span section(identity_section s) const {
        const size_t first = s == fragment_section ? 0 : section_ends[s - 1];
        return {identities, first, section_ends[s] - first};
    }
    std::span<const int32_t> recorded_rows(row_list list) const {
        const size_t first = list == paint_rows ? 0 : row_ends[list - 1];
        return {rows.get() + first, row_ends[list] - first};
    }

    // Writes every field of result: the record rebuilt with the binding's rows (and, with_commands, its
    // commands) from fragment and the new resources that pick appends out of delta.
    template <typename Pick>
    void rebuild_into(preflight_result& result, const fragment_descriptor& fragment, Pick pick,
                      bool with_commands) const;

    void record_identities(const preflight_result& result, const fragment_descriptor& fragment,
                           const resource_delta& delta);
    void record_rows(const owner_binding& binding);
};

} // namespace vuro
