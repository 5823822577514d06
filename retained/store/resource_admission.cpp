/*
 * Admits one resource of each of the five kinds into a preflight. Each admit_ method looks the id
 * up first among rows the store and the staging tables already know, then among the preflight's
 * own new list through new_resources, and settles any hit with settle_duplicate; only an id found
 * in neither place is validated and appended through accept_new. Images also refuse a generation
 * below the highest one known in either place. Refusals overwrite pf.message, and every counter
 * moves through count_one.
 */
#include "retained/store/retained_resource_store.h"

#include "foundation/format.h"
#include "retained/records/render_image_validation.h"
#include "retained/store/resource_checks.h"

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

namespace vuro {

namespace {

// The limit is tested only after check_paint passes and after its validation is counted; the
// refusal text spells out 256 itself, so a new value here needs that text changed too.
constexpr size_t max_paint_id_bytes = 256;

// The preflight's counters are int32 fields; a caller that reuses one result for very many admissions
// must not wrap them.
void count_one(int32_t& counter) {
    // Saturates rather than wraps: a counter at 2147483647 stays there instead of turning
    // negative.
    if (counter < std::numeric_limits<int32_t>::max()) {
        ++counter;
    }
}

// A resource whose identity is already known is accepted only when it equals the known one field for
// field. Either way it counts one explicit comparison, and images and glyphs one payload comparison.
template <typename Descriptor>
bool settle_duplicate(preflight_result& pf, const Descriptor& known, const Descriptor& resource,
                      bool compares_payload, const std::string& collision_message) {
    // Counted before the equality test, so a refused collision counts the same comparisons as an
    // accepted duplicate, and no validation is counted for either.
    count_one(pf.explicit_comparisons);
    if (compares_payload) {
        count_one(pf.payload_comparisons);
    }
    // An equal duplicate is accepted without being appended again, so the known entry stays the
    // one later lookups find.
    if (Descriptor::equals(known, resource)) {
        return true;
    }
    pf.message = collision_message;
    return false;
}

// A new resource that passed validation joins the admission's list of its kind; otherwise the
// validation message refuses it.
template <typename Descriptor>
bool accept_new(preflight_result& pf, std::vector<Descriptor>& new_list, const Descriptor& resource,
                const std::string& message) {
    // An empty message means every check passed; new_resources keeps positions into the list, not
    // references, so a reallocation by push_back leaves its answers usable.
    if (!message.empty()) {
        pf.message = message;
        return false;
    }
    new_list.push_back(resource);
    return true;
}

std::string collision(std::string_view message, const std::string& id) {
    return format_placeholders(message, {id});
}

} // namespace

bool retained_resource_store::admit_paint(preflight_result& pf, staging_tables& st,
                                          const paint_descriptor& paint) {
    constexpr std::string_view message = "retained paint identity collision for {0}";
    // A stored or staged row wins: the preflight's own list is consulted only when this lookup
    // finds nothing.
    const unified_row row = find_paint_row(pf, st, paint.id);
    if (row >= 0) {
        return settle_duplicate(pf, get_paint_at(st, row), paint, false, collision(message, paint.id));
    }
    // The first position of the id in pf.new_paints, the same entry a walk from the start would
    // reach.
    const int32_t listed = new_resources.find_paint(pf, paint.id);
    if (listed >= 0) {
        return settle_duplicate(pf, pf.new_paints[static_cast<size_t>(listed)], paint, false,
                                collision(message, paint.id));
    }
    // The validation is counted whatever the outcome; the refusal.empty() test below keeps
    // check_paint's own message, for instance for an empty id, ahead of the length refusal.
    std::string refusal = check_paint(paint);
    count_one(pf.validations);
    if (refusal.empty() && paint.id.size() > max_paint_id_bytes) {
        refusal = "retained paint id exceeds 256 bytes";
    }
    return accept_new(pf, pf.new_paints, paint, refusal);
}

bool retained_resource_store::admit_image(preflight_result& pf, staging_tables& st,
                                          const image_descriptor& image) {
    // A lambda, so the id@generation message is formatted only on the duplicate paths, never for
    // an image that turns out to be new.
    const auto message = [&image] {
        return format_placeholders("retained image identity collision for {0}@{1}",
                                   {image.id, std::to_string(image.generation)});
    };
    // Identity is the id and the generation together: the same id at another generation is no
    // duplicate and goes on to the regression check.
    const unified_row row = find_image_row(pf, st, image.id, image.generation);
    if (row >= 0) {
        return settle_duplicate(pf, get_image_at(st, row), image, true, message());
    }
    const int32_t listed = new_resources.find_image(pf, image.id, image.generation);
    if (listed >= 0) {
        return settle_duplicate(pf, pf.new_images[static_cast<size_t>(listed)], image, true, message());
    }
    // 0 when the store and staging know the id nowhere; the preflight's list raises it only when
    // it lists the id, since an empty optional leaves it alone.
    int32_t latest = find_latest_image_generation(pf, st, image.id);
    if (const std::optional<int32_t> listed_latest = new_resources.latest_image_generation(pf, image.id)) {
        latest = std::max(latest, *listed_latest);
    }
    // latest 0 means no earlier image, so a first image passes; with latest 5, generation 3 is
    // refused as "regressed from 5 to 3", while 7 goes on to validation.
    if (latest > 0 && image.generation < latest) {
        pf.message =
            format_placeholders("retained image {0} generation regressed from {1} to {2}",
                                {image.id, std::to_string(latest), std::to_string(image.generation)});
        return false;
    }
    // Reached only after the regression check, so a regressed image counts no validation.
    const std::string refusal = validate_render_image(image);
    count_one(pf.validations);
    return accept_new(pf, pf.new_images, image, refusal);
}

bool retained_resource_store::admit_glyph(preflight_result& pf, staging_tables& st,
                                          const glyph_alpha_descriptor& glyph) {
    constexpr std::string_view message = "retained glyph identity collision for {0}";
    const unified_row row = find_glyph_row(pf, st, glyph.id);
    if (row >= 0) {
        // Glyphs, like images, also count a payload comparison; paints, clips and transforms pass
        // false.
        return settle_duplicate(pf, get_glyph_at(st, row), glyph, true, collision(message, glyph.id));
    }
    const int32_t listed = new_resources.find_glyph(pf, glyph.id);
    if (listed >= 0) {
        return settle_duplicate(pf, pf.new_glyphs[static_cast<size_t>(listed)], glyph, true,
                                collision(message, glyph.id));
    }
    const std::string refusal = check_glyph(glyph);
    count_one(pf.validations);
    return accept_new(pf, pf.new_glyphs, glyph, refusal);
}

bool retained_resource_store::admit_clip(preflight_result& pf, staging_tables& st,
                                         const clip_descriptor& clip) {
    constexpr std::string_view message = "retained clip identity collision for {0}";
    const unified_row row = find_clip_row(pf, st, clip.id);
    if (row >= 0) {
        return settle_duplicate(pf, get_clip_at(st, row), clip, false, collision(message, clip.id));
    }
    const int32_t listed = new_resources.find_clip(pf, clip.id);
    if (listed >= 0) {
        return settle_duplicate(pf, pf.new_clips[static_cast<size_t>(listed)], clip, false,
                                collision(message, clip.id));
    }
    const std::string refusal = check_clip(clip);
    count_one(pf.validations);
    return accept_new(pf, pf.new_clips, clip, refusal);
}

bool retained_resource_store::admit_transform(preflight_result& pf, staging_tables& st,
                                              const transform_descriptor& transform) {
    constexpr std::string_view message = "retained transform identity collision for {0}";
    const unified_row row = find_transform_row(pf, st, transform.id);
    if (row >= 0) {
        return settle_duplicate(pf, get_transform_at(st, row), transform, false,
                                collision(message, transform.id));
    }
    const int32_t listed = new_resources.find_transform(pf, transform.id);
    if (listed >= 0) {
        return settle_duplicate(pf, pf.new_transforms[static_cast<size_t>(listed)], transform, false,
                                collision(message, transform.id));
    }
    const std::string refusal = check_transform(transform);
    count_one(pf.validations);
    return accept_new(pf, pf.new_transforms, transform, refusal);
}

} // namespace vuro
