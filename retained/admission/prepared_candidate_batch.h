#pragma once

#include "retained/admission/prepared_admission.h"
#include "retained/records/commands.h"
#include "retained/records/preflight_result.h"
#include "retained/records/resource_delta.h"
#include "retained/store/store_token.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vuro {

// What retained_resource_store::prepare_candidate_batch returns: the verdict of the preparation, one
// prepared_admission (kind update) per item prepared, the items' summed counters and three figures of
// the staging tables the preparation used. Always held in shared ownership; every field but the
// consumed flag is fixed at construction. Committing marks only the batch, never its items.
class prepared_candidate_batch {
  public:
    // The four sums are formed here from the items, clamped to the int32 range.
    prepared_candidate_batch(std::shared_ptr<store_token> token, int32_t expected_revision, bool ok,
                             std::string message, std::vector<std::shared_ptr<prepared_admission>> items,
                             int32_t staging_probes, int32_t staging_tally_a, int32_t staging_tally_b);

    prepared_candidate_batch(const prepared_candidate_batch&) = delete;
    prepared_candidate_batch& operator=(const prepared_candidate_batch&) = delete;

    virtual ~prepared_candidate_batch();

    virtual bool is_ok();
    virtual int32_t get_expected_revision();
    virtual int32_t get_item_count();
    virtual int32_t get_validation_count();
    virtual int32_t get_explicit_comparison_count();
    virtual int32_t get_payload_comparison_count();
    virtual int32_t get_lookup_probe_count();
    virtual int32_t get_staging_probe_count();
    virtual int32_t get_staging_tally_a();
    virtual int32_t get_staging_tally_b();
    virtual std::string get_message();
    virtual bool is_consumed();
    virtual bool belongs_to_store(const std::shared_ptr<store_token>& other);
    virtual void mark_consumed();
    // True when both lists have one pair per item and item i matches pair i (so a reordering fails).
    virtual bool matches_inputs(const std::vector<fragment_descriptor>& fragments,
                                const std::vector<resource_delta>& deltas);
    // Item i's rebuilt preflight result; for an index outside the items a result that is not ok.
    virtual preflight_result rebuild_item_admission(int32_t index, const fragment_descriptor& fragment,
                                                    const resource_delta& delta);

    // Whether every item is present and a prepared_admission itself, not of a class derived from it.
    bool holds_plain_items() const;
    // Item i; i must be below the item count.
    const prepared_admission& item_at(size_t i) const { return *items[i]; }

  private:
    std::shared_ptr<store_token> token;
    int32_t expected_revision = 0;
    bool ok = false;
    bool consumed = false;
    std::string message;
    std::vector<std::shared_ptr<prepared_admission>> items;
    int32_t validations = 0;
    int32_t explicit_comparisons = 0;
    int32_t payload_comparisons = 0;
    int32_t lookup_probes = 0;
    int32_t staging_probes = 0;
    int32_t staging_tally_a = 0;
    int32_t staging_tally_b = 0;
};

} // namespace vuro
