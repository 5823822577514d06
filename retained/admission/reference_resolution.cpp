/*
 * Settles, during a preflight, the rows that each command of a fragment refers to. For each
 * command resolve_command asks the store for its paint, image, glyph, clip and transform in that
 * order, stopping at the first reference that cannot be found. Each resolve_*_reference method
 * first tries find_*_row, and only when that fails looks among the admission's own new resources,
 * which are numbered after the stored and the staged rows. resolve_command_references appends the
 * five rows of every command to the binding's five row lists, so the lists grow together and stay
 * equally long.
 */
#include "retained/admission/reference_resolution.h"

#include "foundation/format.h"
#include "retained/records/saturating.h"

#include <string>
#include <utility>
#include <vector>

namespace vuro {

namespace {

// The unified row of the admission's new resource at position (-1: none matched): after the stored
// rows and the staged ones. The admission's own new resources are found through the store's side index
// of them, which answers the first matching position exactly as a walk of the list would. The stored
// count is read only for a match, and before the staged count.
template <typename StoredCount, typename Staged>
unified_row new_resource_row(int32_t position, StoredCount stored_count, const std::vector<Staged>& staged) {
    // A position of -1 returns -1 without reading the stored count.
    if (position < 0) {
        return -1;
    }
    const int32_t stored_rows = stored_count();
    // With 10 stored rows, 3 staged and position 2 the row is 10 + 3 + 2 = 15. The sum is formed
    // in 64 bits and clamped to the int32 range.
    return saturate_to_int32(int64_t{stored_rows} + static_cast<int64_t>(staged.size()) + position);
}

// A kind the command does not refer to keeps -1.
struct resolved_rows {
    int32_t paint = -1;
    int32_t image = -1;
    int32_t glyph = -1;
    int32_t clip = -1;
    int32_t transform = -1;
};

// The owner becomes placeholder {0} and the values move to {1} and up: owner a and image x at
// generation 4 give "retained resource owner a references missing image x@4".
std::string missing(std::string_view text, const std::string& owner, std::vector<std::string> values) {
    values.insert(values.begin(), owner);
    return format_placeholders(text, values);
}

// The five rows of one command, settled in order; the message of the first missing reference, or "".
std::string resolve_command(retained_resource_store& store, preflight_result& pf, staging_tables& st,
                            const std::string& owner, const command_descriptor& command,
                            resolved_rows& rows) {
    // An empty paint id means no paint, and the row stays -1.
    if (!command.paintId.empty()) {
        rows.paint = store.resolve_paint_reference(pf, st, command.paintId);
        if (rows.paint < 0) {
            return missing("retained resource owner {0} references missing paint {1}", owner,
                           {command.paintId});
        }
    }
    // Only image commands resolve an image, by resourceId together with imageGeneration.
    if (command.kind == "image") {
        rows.image = store.resolve_image_reference(pf, st, command.resourceId, command.imageGeneration);
        if (rows.image < 0) {
            return missing("retained resource owner {0} references missing image {1}@{2}", owner,
                           {command.resourceId, std::to_string(command.imageGeneration)});
        }
    }
    // A glyphAlpha command that sets skipGlyphResolution keeps its glyph row at -1.
    if (command.kind == "glyphAlpha" && !command.skipGlyphResolution) {
        rows.glyph = store.resolve_glyph_reference(pf, st, command.resourceId);
        if (rows.glyph < 0) {
            return missing("retained resource owner {0} references missing glyph {1}", owner,
                           {command.resourceId});
        }
    }
    if (!command.clipId.empty()) {
        rows.clip = store.resolve_clip_reference(pf, st, command.clipId);
        if (rows.clip < 0) {
            return missing("retained resource owner {0} references missing clip {1}", owner,
                           {command.clipId});
        }
    }
    // The transform id "identity" is never looked up and leaves the row at -1.
    if (!command.transformId.empty() && command.transformId != "identity") {
        rows.transform = store.resolve_transform_reference(pf, st, command.transformId);
        if (rows.transform < 0) {
            return missing("retained resource owner {0} references missing transform {1}", owner,
                           {command.transformId});
        }
    }
    return "";
}

} // namespace

bool resolve_command_references(retained_resource_store& store, preflight_result& pf, staging_tables& st,
                                const fragment_descriptor& fragment, bool copy_commands) {
    owner_binding& binding = pf.binding;
    // The five lists always have equal length, so paint_rows stands for all of them; reserving the
    // final length keeps the appends below from reallocating.
    const size_t count = binding.paint_rows.size() + fragment.commands.size();
    if (copy_commands) {
        binding.commands.reserve(binding.commands.size() + fragment.commands.size());
    }
    for (std::vector<int32_t>* rows : {&binding.paint_rows, &binding.image_rows, &binding.glyph_rows,
                                       &binding.clip_rows, &binding.transform_rows}) {
        rows->reserve(count);
    }
    for (const command_descriptor& command : fragment.commands) {
        resolved_rows rows;
        std::string failure = resolve_command(store, pf, st, fragment.ownerId, command, rows);
        // Rows of earlier commands stay appended, but this command's rows are not, so the lists
        // keep equal length.
        if (!failure.empty()) {
            pf.message = std::move(failure);
            return false;
        }
        if (copy_commands) {
            binding.commands.push_back(command);
        }
        binding.paint_rows.push_back(rows.paint);
        binding.image_rows.push_back(rows.image);
        binding.glyph_rows.push_back(rows.glyph);
        binding.clip_rows.push_back(rows.clip);
        binding.transform_rows.push_back(rows.transform);
    }
    return true;
}

unified_row retained_resource_store::resolve_paint_reference(preflight_result& pf, staging_tables& st,
                                                             std::string paint_id) {
    // A stored or staged resource is preferred over one the admission adds with the same id.
    const unified_row row = find_paint_row(pf, st, paint_id);
    if (row >= 0) {
        return row;
    }
    // The count is passed as a lambda so it is read only when a new resource matched.
    return new_resource_row(
        new_resources.find_paint(pf, paint_id), [this] { return get_paint_count(); }, st.paints);
}

unified_row retained_resource_store::resolve_image_reference(preflight_result& pf, staging_tables& st,
                                                             std::string image_id, int32_t generation) {
    const unified_row row = find_image_row(pf, st, image_id, generation);
    if (row >= 0) {
        return row;
    }
    return new_resource_row(
        new_resources.find_image(pf, image_id, generation), [this] { return get_image_count(); }, st.images);
}

unified_row retained_resource_store::resolve_glyph_reference(preflight_result& pf, staging_tables& st,
                                                             std::string glyph_id) {
    const unified_row row = find_glyph_row(pf, st, glyph_id);
    if (row >= 0) {
        return row;
    }
    return new_resource_row(
        new_resources.find_glyph(pf, glyph_id), [this] { return get_glyph_count(); }, st.glyphs);
}

unified_row retained_resource_store::resolve_clip_reference(preflight_result& pf, staging_tables& st,
                                                            std::string clip_id) {
    const unified_row row = find_clip_row(pf, st, clip_id);
    if (row >= 0) {
        return row;
    }
    return new_resource_row(
        new_resources.find_clip(pf, clip_id), [this] { return get_clip_count(); }, st.clips);
}

unified_row retained_resource_store::resolve_transform_reference(preflight_result& pf, staging_tables& st,
                                                                 std::string transform_id) {
    const unified_row row = find_transform_row(pf, st, transform_id);
    if (row >= 0) {
        return row;
    }
    return new_resource_row(
        new_resources.find_transform(pf, transform_id), [this] { return get_transform_count(); },
        st.transforms);
}

} // namespace vuro
