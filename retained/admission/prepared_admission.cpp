#include "retained/admission/prepared_admission.h"

#include "retained/records/canonical_identity.h"

#include <cstddef>
#include <utility>

namespace vuro {

namespace {

template <typename Item, typename Identity>
std::vector<std::string> identities_of(const std::vector<Item>& items, Identity identity) {
    std::vector<std::string> result;
    result.reserve(items.size());
    for (const Item& item : items) {
        result.push_back(identity(item));
    }
    return result;
}

// True when the items have exactly the recorded identities, in order.
template <typename Item, typename Identity>
bool same_identities(const std::vector<Item>& items, const std::vector<std::string>& recorded,
                     Identity identity) {
    for (size_t i = 0; i < items.size(); ++i) {
        if (identity(items[i]) != recorded[i]) {
            return false;
        }
    }
    return true;
}

// Picks the resources admitted as new out of a delta list again: an ordered walk that takes the next
// listed resource whose identity is the next recorded one, so a second equal copy that was accepted as
// a duplicate is not taken twice.
template <typename Item, typename Identity>
void pick_new(const std::vector<Item>& delta_list, const std::vector<std::string>& new_identities,
              Identity identity, std::vector<Item>& picked) {
    size_t cursor = 0;
    for (const Item& item : delta_list) {
        if (cursor >= new_identities.size()) {
            return;
        }
        if (identity(item) == new_identities[cursor]) {
            picked.push_back(item);
            ++cursor;
        }
    }
}

int32_t row_or_none(const std::vector<int32_t>& rows, size_t k) {
    return k < rows.size() ? rows[k] : -1;
}

} // namespace

prepared_admission::prepared_admission(std::shared_ptr<store_token> store, const preflight_result& result,
                                       const fragment_descriptor& fragment, const resource_delta& delta,
                                       int32_t revision, admission_kind admission) {
    set_initial_state(std::move(store), result, fragment, delta, revision, admission);
}

prepared_admission::~prepared_admission() = default;

void prepared_admission::set_initial_state(std::shared_ptr<store_token> store, const preflight_result& result,
                                           const fragment_descriptor& fragment, const resource_delta& delta,
                                           int32_t revision, admission_kind admission) {
    token = std::move(store);
    expected_revision = revision;
    kind = admission;
    consumed = false;

    ok = result.ok;
    message = result.message;
    validations = result.validations;
    explicit_comparisons = result.explicit_comparisons;
    payload_comparisons = result.payload_comparisons;
    lookup_probes = result.get_lookup_probes();
    first_sequence = result.binding.first_sequence;
    last_sequence = result.binding.last_sequence;

    fragment_identity = build_fragment_identity(fragment);
    command_identities = identities_of(fragment.commands, build_command_identity);

    delta_paint_identities = identities_of(delta.paints, build_paint_identity);
    delta_image_identities = identities_of(delta.images, build_image_identity);
    delta_glyph_identities = identities_of(delta.glyphs, build_glyph_identity);
    delta_clip_identities = identities_of(delta.clips, build_clip_identity);
    delta_transform_identities = identities_of(delta.transforms, build_transform_identity);

    new_paint_identities = identities_of(result.new_paints, build_paint_identity);
    new_image_identities = identities_of(result.new_images, build_image_identity);
    new_glyph_identities = identities_of(result.new_glyphs, build_glyph_identity);
    new_clip_identities = identities_of(result.new_clips, build_clip_identity);
    new_transform_identities = identities_of(result.new_transforms, build_transform_identity);

    paint_rows = result.binding.paint_rows;
    image_rows = result.binding.image_rows;
    glyph_rows = result.binding.glyph_rows;
    clip_rows = result.binding.clip_rows;
    transform_rows = result.binding.transform_rows;
}

bool prepared_admission::is_ok() {
    return ok;
}

int32_t prepared_admission::get_expected_revision() {
    return expected_revision;
}

int32_t prepared_admission::get_validation_count() {
    return validations;
}

int32_t prepared_admission::get_explicit_comparison_count() {
    return explicit_comparisons;
}

int32_t prepared_admission::get_payload_comparison_count() {
    return payload_comparisons;
}

int32_t prepared_admission::get_lookup_probe_count() {
    return lookup_probes;
}

std::string prepared_admission::get_message() {
    return message;
}

bool prepared_admission::is_consumed() {
    return consumed;
}

bool prepared_admission::belongs_to_store(const std::shared_ptr<store_token>& other) {
    return token != nullptr && other.get() == token.get();
}

admission_kind prepared_admission::get_kind() {
    return kind;
}

void prepared_admission::mark_consumed() {
    consumed = true;
}

bool prepared_admission::matches_inputs(const fragment_descriptor& fragment, const resource_delta& delta) {
    if (build_fragment_identity(fragment) != fragment_identity) {
        return false;
    }
    if (fragment.commands.size() != command_identities.size() ||
        delta.paints.size() != delta_paint_identities.size() ||
        delta.images.size() != delta_image_identities.size() ||
        delta.glyphs.size() != delta_glyph_identities.size() ||
        delta.clips.size() != delta_clip_identities.size() ||
        delta.transforms.size() != delta_transform_identities.size()) {
        return false;
    }
    return same_identities(fragment.commands, command_identities, build_command_identity) &&
           same_identities(delta.paints, delta_paint_identities, build_paint_identity) &&
           same_identities(delta.images, delta_image_identities, build_image_identity) &&
           same_identities(delta.glyphs, delta_glyph_identities, build_glyph_identity) &&
           same_identities(delta.clips, delta_clip_identities, build_clip_identity) &&
           same_identities(delta.transforms, delta_transform_identities, build_transform_identity);
}

preflight_result prepared_admission::rebuild_preflight_result(const fragment_descriptor& fragment,
                                                              const resource_delta& delta) {
    preflight_result result = preflight_result::construct(fragment.ownerId, fragment.generation);
    result.ok = ok;
    result.message = message;
    result.validations = validations;
    result.explicit_comparisons = explicit_comparisons;
    result.payload_comparisons = payload_comparisons;
    result.lookup_probes = lookup_probes;
    result.binding.first_sequence = first_sequence;
    result.binding.last_sequence = last_sequence;

    pick_new(delta.paints, new_paint_identities, build_paint_identity, result.new_paints);
    pick_new(delta.images, new_image_identities, build_image_identity, result.new_images);
    pick_new(delta.glyphs, new_glyph_identities, build_glyph_identity, result.new_glyphs);
    pick_new(delta.clips, new_clip_identities, build_clip_identity, result.new_clips);
    pick_new(delta.transforms, new_transform_identities, build_transform_identity, result.new_transforms);

    owner_binding& binding = result.binding;
    const size_t count = fragment.commands.size();
    binding.commands = fragment.commands;
    for (std::vector<int32_t>* rows : {&binding.paint_rows, &binding.image_rows, &binding.glyph_rows,
                                       &binding.clip_rows, &binding.transform_rows}) {
        rows->reserve(count);
    }
    for (size_t k = 0; k < count; ++k) {
        binding.paint_rows.push_back(row_or_none(paint_rows, k));
        binding.image_rows.push_back(row_or_none(image_rows, k));
        binding.glyph_rows.push_back(row_or_none(glyph_rows, k));
        binding.clip_rows.push_back(row_or_none(clip_rows, k));
        binding.transform_rows.push_back(row_or_none(transform_rows, k));
    }
    return result;
}

} // namespace vuro
