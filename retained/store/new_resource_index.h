#pragma once

#include "retained/records/preflight_result.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vuro {

// Finds entries of an admission's own lists of new resources (the new_paints, new_images, ... of a
// preflight_result) by id without walking them. It answers what a walk from the start of the list
// would answer: the position of the first entry with the id (an image: the id and generation), and for
// images the highest generation listed for an id.
//
// The index serves only the result it was told to follow (the one of the preflight under way, whose
// lists only grow by the admissions' appends) and catches up with the entries appended since its last
// answer. It starts afresh when a list became shorter, when the last entry it indexed no longer
// carries the id (and generation) it recorded, or when the entry it is about to answer with no longer
// matches. Any other result's lists are walked from the start at each call, as they stand, since a
// caller may have replaced them between two calls.
class new_resource_index {
  public:
    // Follows result from now on (nullptr: none), dropping every position; answers the result followed
    // before.
    const preflight_result* follow(const preflight_result* result);

    // Follows a result (nullptr: none) for the life of the scope, then goes back to the one followed
    // before.
    class following {
      public:
        following(new_resource_index& index, const preflight_result* result)
            : index_(index), previous_(index.follow(result)) {}
        ~following() { index_.follow(previous_); }
        following(const following&) = delete;
        following& operator=(const following&) = delete;

      private:
        new_resource_index& index_;
        const preflight_result* previous_;
    };

    int32_t find_paint(const preflight_result& pf, std::string_view id);
    int32_t find_image(const preflight_result& pf, std::string_view id, int32_t generation);
    int32_t find_glyph(const preflight_result& pf, std::string_view id);
    int32_t find_clip(const preflight_result& pf, std::string_view id);
    int32_t find_transform(const preflight_result& pf, std::string_view id);

    // The highest generation among the new images with this id; none when the list holds no such image.
    std::optional<int32_t> latest_image_generation(const preflight_result& pf, std::string_view id);

    // Drops every position (the followed result stays followed), e.g. when the store is closed.
    void forget();

    struct key_hash {
        using is_transparent = void;
        size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
    };
    template <typename Value> using by_id = std::unordered_map<std::string, Value, key_hash, std::equal_to<>>;

    // Which list is followed, how many of its entries are indexed and what the last of them was.
    struct list_state {
        const void* list = nullptr;
        size_t indexed = 0;
        std::string last_id;
        int32_t last_generation = 0;
    };

    // The listed generations of one image id with their positions, in list order. An admission only
    // appends a generation above every listed one, so they normally ascend and are searched by halving.
    struct image_generations {
        int32_t latest = 0;
        std::vector<std::pair<int32_t, int32_t>> listed; // (generation, position)
        bool ascending = true;
    };

  private:
    const preflight_result* followed_ = nullptr;
    list_state paint_state_;
    by_id<int32_t> paints_;
    list_state image_state_;
    by_id<image_generations> images_;
    list_state glyph_state_;
    by_id<int32_t> glyphs_;
    list_state clip_state_;
    by_id<int32_t> clips_;
    list_state transform_state_;
    by_id<int32_t> transforms_;
};

} // namespace vuro
