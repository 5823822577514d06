/*
 * Implements the batch handle returned by prepare_candidate_batch. The constructor takes over the
 * prepared items and sums their four counters once, so every counter getter afterwards returns a
 * stored value. The store's commit step asks the handle in turn whether it belongs to the store
 * (by token object), whether it was consumed, whether the inputs still match item by item, and
 * then rebuilds each item's preflight result from it. Only mark_consumed changes the handle after
 * construction.
 */
#include "retained/admission/prepared_candidate_batch.h"

#include "retained/records/saturating.h"

#include <cstddef>
#include <typeinfo>
#include <utility>

namespace vuro {

// The sums are formed in 64 bits and clamped: the lookup probes of 4096 items along long index chains
// can pass the int32 range, where plain int32 additions would overflow.
prepared_candidate_batch::prepared_candidate_batch(std::shared_ptr<store_token> store, int32_t revision,
                                                   bool prepared_ok, std::string prepared_message,
                                                   std::vector<std::shared_ptr<prepared_admission>> prepared,
                                                   int32_t probes, int32_t tally_a, int32_t tally_b)
    : token(std::move(store)), expected_revision(revision), ok(prepared_ok), consumed(false),
      message(std::move(prepared_message)), staging_probes(probes), staging_tally_a(tally_a),
      staging_tally_b(tally_b) {
    // The sums below walk the member, not the parameter, which is empty once moved from.
    items = std::move(prepared);
    int64_t validation_sum = 0;
    int64_t explicit_sum = 0;
    int64_t payload_sum = 0;
    int64_t probe_sum = 0;
    for (const std::shared_ptr<prepared_admission>& item : items) {
        // A missing item adds nothing to the sums; matches_inputs and holds_plain_items still
        // reject the batch for it.
        if (item == nullptr) {
            continue;
        }
        validation_sum = saturating_add(validation_sum, item->get_validation_count());
        explicit_sum = saturating_add(explicit_sum, item->get_explicit_comparison_count());
        payload_sum = saturating_add(payload_sum, item->get_payload_comparison_count());
        probe_sum = saturating_add(probe_sum, item->get_lookup_probe_count());
    }
    validations = saturate_to_int32(validation_sum);
    explicit_comparisons = saturate_to_int32(explicit_sum);
    payload_comparisons = saturate_to_int32(payload_sum);
    lookup_probes = saturate_to_int32(probe_sum);
}

prepared_candidate_batch::~prepared_candidate_batch() = default;

bool prepared_candidate_batch::is_ok() {
    return ok;
}

int32_t prepared_candidate_batch::get_expected_revision() {
    return expected_revision;
}

int32_t prepared_candidate_batch::get_item_count() {
    return count_sizes_saturated({items.size()});
}

int32_t prepared_candidate_batch::get_validation_count() {
    return validations;
}

int32_t prepared_candidate_batch::get_explicit_comparison_count() {
    return explicit_comparisons;
}

int32_t prepared_candidate_batch::get_payload_comparison_count() {
    return payload_comparisons;
}

int32_t prepared_candidate_batch::get_lookup_probe_count() {
    return lookup_probes;
}

int32_t prepared_candidate_batch::get_staging_probe_count() {
    return staging_probes;
}

int32_t prepared_candidate_batch::get_staging_tally_a() {
    return staging_tally_a;
}

int32_t prepared_candidate_batch::get_staging_tally_b() {
    return staging_tally_b;
}

std::string prepared_candidate_batch::get_message() {
    return message;
}

bool prepared_candidate_batch::is_consumed() {
    return consumed;
}

bool prepared_candidate_batch::belongs_to_store(const std::shared_ptr<store_token>& other) {
    // A handle without a token never belongs, even to a null other, whose get() would otherwise
    // equal the null token.
    return token != nullptr && other.get() == token.get();
}

void prepared_candidate_batch::mark_consumed() {
    consumed = true;
}

bool prepared_candidate_batch::matches_inputs(const std::vector<fragment_descriptor>& fragments,
                                              const std::vector<resource_delta>& deltas) {
    // Checking both sizes first keeps fragments[i] and deltas[i] in range below.
    if (fragments.size() != items.size() || deltas.size() != items.size()) {
        return false;
    }
    for (size_t i = 0; i < items.size(); ++i) {
        // Stops at the first mismatch; a missing item counts as one.
        if (items[i] == nullptr || !items[i]->matches_inputs(fragments[i], deltas[i])) {
            return false;
        }
    }
    return true;
}

bool prepared_candidate_batch::holds_plain_items() const {
    for (const std::shared_ptr<prepared_admission>& item : items) {
        // prepared_admission has virtual members, so typeid here yields the item's dynamic type
        // and any derived handle fails. An empty batch passes.
        if (item == nullptr || typeid(*item) != typeid(prepared_admission)) {
            return false;
        }
    }
    return true;
}

preflight_result prepared_candidate_batch::rebuild_item_admission(int32_t index,
                                                                  const fragment_descriptor& fragment,
                                                                  const resource_delta& delta) {
    // A negative index is turned away before the cast to size_t.
    if (index < 0 || static_cast<size_t>(index) >= items.size() ||
        items[static_cast<size_t>(index)] == nullptr) {
        // The refusal carries the fragment's owner and generation, so the caller can still report
        // which owner it concerned.
        preflight_result missing = preflight_result::construct(fragment.ownerId, fragment.generation);
        missing.message = "retained resource prepared candidate batch has no such item";
        return missing;
    }
    return items[static_cast<size_t>(index)]->rebuild_preflight_result(fragment, delta);
}

} // namespace vuro
