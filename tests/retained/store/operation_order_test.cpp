/*
 * Checks that the virtual operations of retained_resource_store occupy the slots of its table of
 * virtual operations in exactly the listed order. The list starts right after the two slots the
 * destructor takes. Each slot number is read from the raw bits of a pointer to member function,
 * using the layout the comment above slot_of describes. The expected numbers run from 2 upward,
 * one per listed operation, and the list length is pinned at 89.
 */
#include "retained/store/retained_resource_store.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace vuro {
namespace {

// Under the Itanium C++ ABI a pointer to a virtual member function holds 1 + the byte offset of its
// slot in the table of virtual operations; the destructor takes the first two slots.
template <typename Member> int64_t slot_of(Member member) {
    // The decoding needs the two-word pointer-to-member layout of a pointer and an adjustment. The
    // assertion stops the build on a layout of another size instead of producing wrong slot
    // numbers.
    static_assert(sizeof(Member) == 2 * sizeof(uintptr_t));
    uintptr_t words[2];
    // memcpy copies out the raw representation, since a pointer to member cannot be converted to
    // integers directly.
    std::memcpy(words, &member, sizeof(words));
    // Subtracting the 1 and dividing by the pointer size gives the slot index. With 8-byte
    // pointers, a first word of 17 becomes (17 - 1) / 8 = 2. A non-virtual member would yield a
    // function address here and fail the comparison.
    return (static_cast<int64_t>(words[0]) - 1) / static_cast<int64_t>(sizeof(void*));
}

// Names the member of retained_resource_store to decode, so the list below reads as a plain list
// of operation names.
#define SLOT(name) slot_of(&retained_resource_store::name)

TEST(OperationOrder, TableOfVirtualOperationsFollowsTheDeclaredOrder) {
    // The order of this list is the contract under test: entry i must sit in slot i + 2.
    const std::vector<int64_t> slots = {SLOT(get_surface),
                                        SLOT(get_state),
                                        SLOT(get_revision),
                                        SLOT(get_owner_count),
                                        SLOT(get_command_count),
                                        SLOT(get_payload_bytes),
                                        SLOT(get_validation_count),
                                        SLOT(get_explicit_comparison_count),
                                        SLOT(get_payload_comparison_count),
                                        SLOT(get_admission_count),
                                        SLOT(get_index_node_count),
                                        SLOT(get_index_bucket_count),
                                        SLOT(get_index_probe_total),
                                        SLOT(get_paint_count),
                                        SLOT(get_image_count),
                                        SLOT(get_glyph_count),
                                        SLOT(get_clip_count),
                                        SLOT(get_transform_count),
                                        SLOT(get_command_paint_row),
                                        SLOT(get_command_image_row),
                                        SLOT(get_command_glyph_row),
                                        SLOT(get_command_clip_row),
                                        SLOT(get_command_transform_row),
                                        SLOT(get_command_owner_row),
                                        SLOT(get_entry_count),
                                        SLOT(find_owner_row),
                                        SLOT(find_index_key),
                                        SLOT(find_owner_row_counted),
                                        SLOT(find_index_key_counted),
                                        SLOT(register_index_key),
                                        SLOT(find_paint_row),
                                        SLOT(find_image_row),
                                        SLOT(find_latest_image_generation),
                                        SLOT(find_glyph_row),
                                        SLOT(find_clip_row),
                                        SLOT(find_transform_row),
                                        SLOT(get_paint_at),
                                        SLOT(get_image_at),
                                        SLOT(get_glyph_at),
                                        SLOT(get_clip_at),
                                        SLOT(get_transform_at),
                                        SLOT(get_stored_paint),
                                        SLOT(get_stored_image),
                                        SLOT(get_stored_glyph),
                                        SLOT(get_stored_clip),
                                        SLOT(get_stored_transform),
                                        SLOT(get_owner_generation),
                                        SLOT(get_owner_command_paint_row),
                                        SLOT(get_owner_command_image_row),
                                        SLOT(get_owner_command_glyph_row),
                                        SLOT(get_owner_command_clip_row),
                                        SLOT(get_owner_command_transform_row),
                                        SLOT(admit_paint),
                                        SLOT(admit_image),
                                        SLOT(admit_glyph),
                                        SLOT(admit_clip),
                                        SLOT(admit_transform),
                                        SLOT(resolve_paint_reference),
                                        SLOT(resolve_image_reference),
                                        SLOT(resolve_glyph_reference),
                                        SLOT(resolve_clip_reference),
                                        SLOT(resolve_transform_reference),
                                        SLOT(preflight_single_admission),
                                        SLOT(preflight_owner),
                                        SLOT(stage_admission),
                                        SLOT(prepare_candidate_batch),
                                        SLOT(push_paint),
                                        SLOT(push_image),
                                        SLOT(push_glyph),
                                        SLOT(push_clip),
                                        SLOT(push_transform),
                                        SLOT(push_command),
                                        SLOT(overwrite_command),
                                        SLOT(apply_admission),
                                        SLOT(commit_admission),
                                        SLOT(bind_owner),
                                        SLOT(prepare_bind),
                                        SLOT(validate_bind),
                                        SLOT(update_owner),
                                        SLOT(prepare_update),
                                        SLOT(commit_prepared_admission),
                                        SLOT(commit_prepared_bind),
                                        SLOT(commit_prepared_update),
                                        SLOT(commit_candidate_batch),
                                        SLOT(validate_update),
                                        SLOT(find_exact_command_owner),
                                        SLOT(find_exact_command),
                                        SLOT(close),
                                        SLOT(format_summary)};
    // Each mismatch reports the operation's position in the list, which shows where the declared
    // order departs from it.
    for (size_t i = 0; i < slots.size(); ++i) {
        EXPECT_EQ(slots[i], static_cast<int64_t>(i) + 2) << "operation " << i;
    }
    // Pinning the count means the list cannot silently lose an entry.
    EXPECT_EQ(slots.size(), 89u);
}

} // namespace
} // namespace vuro
