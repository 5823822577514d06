/*
 * Checks that the virtual operations of prepared_admission and prepared_candidate_batch sit in
 * consecutive slots of the table of virtual operations, in the order listed, starting right after
 * the two destructor slots. slot_of turns each member pointer into a slot index, and
 * expect_consecutive compares each index with its position in the list.
 */
#include "retained/admission/prepared_admission.h"
#include "retained/admission/prepared_candidate_batch.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace vuro {
namespace {

// Under the Itanium C++ ABI a pointer to a virtual member function holds 1 + the byte offset of its
// slot in the table of virtual operations; the destructor takes the first two slots.
template <typename Member> int64_t slot_of(Member member) {
    // The check stops the build where a member pointer is not two words (function part plus
    // this-adjustment), since the decoding below reads only the first word.
    static_assert(sizeof(Member) == 2 * sizeof(uintptr_t));
    uintptr_t words[2];
    // Copying the raw bytes is the only portable way to read the pointer's representation, because
    // member pointers cannot be cast to integers.
    std::memcpy(words, &member, sizeof(words));
    // Example on a 64-bit target: the third slot has byte offset 16, so the pointer holds 17, and
    // (17 - 1) / 8 gives slot 2.
    return (static_cast<int64_t>(words[0]) - 1) / static_cast<int64_t>(sizeof(void*));
}

void expect_consecutive(const std::vector<int64_t>& slots) {
    for (size_t i = 0; i < slots.size(); ++i) {
        // Entry i must land at slot i + 2, so the first listed operation directly follows the
        // destructor and no slot is skipped or reordered.
        EXPECT_EQ(slots[i], static_cast<int64_t>(i) + 2) << "operation " << i;
    }
}

TEST(HandleOperationOrder, PreparedAdmission) {
    using h = prepared_admission;
    // The list order is the expected declaration order, so adding, removing or moving an operation
    // in the class means editing this list to match.
    const std::vector<int64_t> slots = {slot_of(&h::is_ok),
                                        slot_of(&h::get_expected_revision),
                                        slot_of(&h::get_validation_count),
                                        slot_of(&h::get_explicit_comparison_count),
                                        slot_of(&h::get_payload_comparison_count),
                                        slot_of(&h::get_lookup_probe_count),
                                        slot_of(&h::get_message),
                                        slot_of(&h::is_consumed),
                                        slot_of(&h::belongs_to_store),
                                        slot_of(&h::get_kind),
                                        slot_of(&h::mark_consumed),
                                        slot_of(&h::matches_inputs),
                                        slot_of(&h::rebuild_preflight_result)};
    // The count check fails when the list length drifts from the expected number of operations.
    EXPECT_EQ(slots.size(), 13u);
    expect_consecutive(slots);
}

TEST(HandleOperationOrder, PreparedCandidateBatch) {
    using b = prepared_candidate_batch;
    const std::vector<int64_t> slots = {slot_of(&b::is_ok),
                                        slot_of(&b::get_expected_revision),
                                        slot_of(&b::get_item_count),
                                        slot_of(&b::get_validation_count),
                                        slot_of(&b::get_explicit_comparison_count),
                                        slot_of(&b::get_payload_comparison_count),
                                        slot_of(&b::get_lookup_probe_count),
                                        slot_of(&b::get_staging_probe_count),
                                        slot_of(&b::get_staging_tally_a),
                                        slot_of(&b::get_staging_tally_b),
                                        slot_of(&b::get_message),
                                        slot_of(&b::is_consumed),
                                        slot_of(&b::belongs_to_store),
                                        slot_of(&b::mark_consumed),
                                        slot_of(&b::matches_inputs),
                                        slot_of(&b::rebuild_item_admission)};
    // Same guard for the batch, which has three more operations than the admission handle.
    EXPECT_EQ(slots.size(), 16u);
    expect_consecutive(slots);
}

} // namespace
} // namespace vuro
