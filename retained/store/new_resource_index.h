#pragma once

#include "retained/records/preflight_result.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace vuro {

// Finds entries of an admission's own lists of new resources (the new_paints, new_images, ... of a
// preflight_result) by id without walking them. It answers exactly what a walk from the start of the
// list would answer: the position of the first entry with the id (an image: the id and generation),
// and for images the highest generation listed for an id.
//
// The index follows one preflight_result at a time and catches up with entries appended since its last
// answer. It rebuilds itself when it is asked about another result, when a list became shorter, or
// when the last entry it indexed or the entry it is about to answer no longer carries the key it
// recorded, so that a list replaced or edited between calls is not answered from stale positions.
class new_resource_index {
  public:
    int32_t find_paint(const preflight_result& pf, std::string_view id);
    int32_t find_image(const preflight_result& pf, std::string_view id, int32_t generation);
    int32_t find_glyph(const preflight_result& pf, std::string_view id);
    int32_t find_clip(const preflight_result& pf, std::string_view id);
    int32_t find_transform(const preflight_result& pf, std::string_view id);

    // The highest generation among the new images with this id; none when the list holds no such image.
    std::optional<int32_t> latest_image_generation(const preflight_result& pf, std::string_view id);

    // Drops every position, e.g. when a new preflight starts.
    void forget();

    struct key_hash {
        using is_transparent = void;
        size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
    };
    using position_map = std::unordered_map<std::string, int32_t, key_hash, std::equal_to<>>;

    // The positions of one list: which list is followed, how many of its entries are indexed, the key
    // of the last indexed entry, and the first position of each key.
    struct list_positions {
        const void* list = nullptr;
        size_t indexed = 0;
        std::string last_key;
        position_map first;
    };

  private:
    list_positions paints_;
    list_positions images_;
    list_positions glyphs_;
    list_positions clips_;
    list_positions transforms_;
    position_map latest_generation_; // image id -> highest listed generation, kept with images_

    void sync_images(const preflight_result& pf, bool afresh);
};

} // namespace vuro
