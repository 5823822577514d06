#pragma once

#include "retained/admission/identity_list.h"
#include "retained/admission/new_identity_list.h"
#include "retained/records/commands.h"
#include "retained/records/preflight_result.h"
#include "retained/records/resource_delta.h"
#include "retained/store/retained_resource_store.h"
#include "retained/store/store_token.h"

#include <cstdint>
#include <memory>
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
    prepared_admission(std::shared_ptr<store_token> token, const preflight_result& result,
                       const fragment_descriptor& fragment, const resource_delta& delta,
                       int32_t expected_revision, admission_kind kind);
    // The same, taking result's five row lists over instead of copying them.
    prepared_admission(std::shared_ptr<store_token> token, preflight_result&& result,
                       const fragment_descriptor& fragment, const resource_delta& delta,
                       int32_t expected_revision, admission_kind kind);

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
    std::string_view command_identity(size_t i) const { return command_identities[i]; }
    size_t command_identity_count() const { return command_identities.size(); }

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
    std::string fragment_identity;
    identity_list command_identities;
    identity_list delta_paint_identities;
    identity_list delta_image_identities;
    identity_list delta_glyph_identities;
    identity_list delta_clip_identities;
    identity_list delta_transform_identities;
    new_identity_list new_paint_identities;
    new_identity_list new_image_identities;
    new_identity_list new_glyph_identities;
    new_identity_list new_clip_identities;
    new_identity_list new_transform_identities;
    std::vector<int32_t> paint_rows;
    std::vector<int32_t> image_rows;
    std::vector<int32_t> glyph_rows;
    std::vector<int32_t> clip_rows;
    std::vector<int32_t> transform_rows;

    // Writes every field of result: the record rebuilt with the binding's rows (and, with_commands, its
    // commands) from fragment and the new resources that pick appends out of delta.
    template <typename Pick>
    void rebuild_into(preflight_result& result, const fragment_descriptor& fragment, Pick pick,
                      bool with_commands) const;

    template <typename Result> void take_rows(Result&& result);

    // Everything but the rows, which the constructors copy or take over.
    void set_initial_state(std::shared_ptr<store_token> store, const preflight_result& result,
                           const fragment_descriptor& fragment, const resource_delta& delta, int32_t revision,
                           admission_kind admission);
};

} // namespace vuro
