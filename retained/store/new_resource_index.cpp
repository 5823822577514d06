#include "retained/store/new_resource_index.h"

#include <algorithm>
#include <string>
#include <vector>

namespace vuro {

namespace {

using list_state = new_resource_index::list_state;
using image_generations = new_resource_index::image_generations;

int32_t generation_of(const image_descriptor& image) {
    return image.generation;
}
template <typename Item> int32_t generation_of(const Item&) {
    return 0;
}

// Ids listed together often differ only at the end ("p.1", "p.2"), so the length and the last byte
// turn most of them away before the bytes are compared.
template <typename Item> bool same_entry(const Item& item, std::string_view id, int32_t generation) {
    return item.id.size() == id.size() && (id.empty() || item.id.back() == id.back()) && item.id == id &&
           generation_of(item) == generation;
}

// True when the state still describes the start of this list.
template <typename Item> bool still_follows(const list_state& state, const std::vector<Item>& list) {
    if (state.list != &list || list.size() < state.indexed) {
        return false;
    }
    return state.indexed == 0 || same_entry(list[state.indexed - 1], state.last_id, state.last_generation);
}

// Brings the map up to date with the list: add(map, item, position) for every entry not yet indexed,
// after clearing everything when the list is not the one followed so far (or afresh is asked for).
template <typename Item, typename Map, typename Add>
void sync(list_state& state, Map& map, const std::vector<Item>& list, bool afresh, Add add) {
    if (afresh || !still_follows(state, list)) {
        state = list_state{};
        state.list = &list;
        map.clear();
    }
    for (size_t i = state.indexed; i < list.size(); ++i) {
        add(map, list[i], static_cast<int32_t>(i));
    }
    if (list.size() > state.indexed) {
        state.last_id = list.back().id;
        state.last_generation = generation_of(list.back());
        state.indexed = list.size();
    }
}

// Only the first entry of an id is recorded, as a walk from the start would find it.
template <typename Item>
void add_first(new_resource_index::by_id<int32_t>& map, const Item& item, int32_t position) {
    map.try_emplace(item.id, position);
}

void add_image(new_resource_index::by_id<image_generations>& map, const image_descriptor& image,
               int32_t position) {
    image_generations& entry = map[image.id];
    if (entry.listed.empty()) {
        entry.latest = image.generation;
    } else {
        entry.ascending = entry.ascending && image.generation > entry.listed.back().first;
        entry.latest = std::max(entry.latest, image.generation);
    }
    entry.listed.emplace_back(image.generation, position);
}

int32_t first_position(const image_generations& entry, int32_t generation) {
    if (entry.ascending) {
        const auto found = std::lower_bound(entry.listed.begin(), entry.listed.end(), generation,
                                            [](const auto& listed, int32_t g) { return listed.first < g; });
        return found != entry.listed.end() && found->first == generation ? found->second : -1;
    }
    for (const auto& [listed_generation, position] : entry.listed) {
        if (listed_generation == generation) {
            return position;
        }
    }
    return -1;
}

template <typename Item>
int32_t find_first(list_state& state, new_resource_index::by_id<int32_t>& map, const std::vector<Item>& list,
                   std::string_view id) {
    for (const bool afresh : {false, true}) {
        sync(state, map, list, afresh, add_first<Item>);
        const auto found = map.find(id);
        if (found == map.end()) {
            return -1;
        }
        if (list[static_cast<size_t>(found->second)].id == id) {
            return found->second;
        }
        // The entry was renamed since it was indexed: look again over the list as it is now.
    }
    return -1;
}

// The position of the first entry with the id (an image: the id and generation), walking from the
// start; -1 when none.
template <typename Item>
int32_t walk_first(const std::vector<Item>& list, std::string_view id, int32_t generation) {
    for (size_t i = 0; i < list.size(); ++i) {
        if (same_entry(list[i], id, generation)) {
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}

// Lists up to this long are walked even when followed: a walk of a few entries costs less than keeping
// a map of them, and answers the same.
constexpr size_t walked_list_entries = 32;

template <typename Item>
bool walked(const preflight_result* followed, const preflight_result& pf, const std::vector<Item>& list) {
    return &pf != followed || list.size() <= walked_list_entries;
}

} // namespace

const preflight_result* new_resource_index::follow(const preflight_result* result) {
    const preflight_result* previous = followed_;
    forget();
    followed_ = result;
    return previous;
}

int32_t new_resource_index::find_paint(const preflight_result& pf, std::string_view id) {
    if (walked(followed_, pf, pf.new_paints)) {
        return walk_first(pf.new_paints, id, 0);
    }
    return find_first(paint_state_, paints_, pf.new_paints, id);
}

int32_t new_resource_index::find_image(const preflight_result& pf, std::string_view id, int32_t generation) {
    if (walked(followed_, pf, pf.new_images)) {
        return walk_first(pf.new_images, id, generation);
    }
    for (const bool afresh : {false, true}) {
        sync(image_state_, images_, pf.new_images, afresh, add_image);
        const auto found = images_.find(id);
        const int32_t position = found == images_.end() ? -1 : first_position(found->second, generation);
        if (position < 0) {
            return -1;
        }
        if (same_entry(pf.new_images[static_cast<size_t>(position)], id, generation)) {
            return position;
        }
    }
    return -1;
}

std::optional<int32_t> new_resource_index::latest_image_generation(const preflight_result& pf,
                                                                   std::string_view id) {
    if (walked(followed_, pf, pf.new_images)) {
        std::optional<int32_t> latest;
        for (const image_descriptor& image : pf.new_images) {
            if (image.id == id) {
                latest = std::max(latest.value_or(image.generation), image.generation);
            }
        }
        return latest;
    }
    sync(image_state_, images_, pf.new_images, false, add_image);
    const auto found = images_.find(id);
    if (found == images_.end()) {
        return std::nullopt;
    }
    return found->second.latest;
}

int32_t new_resource_index::find_glyph(const preflight_result& pf, std::string_view id) {
    if (walked(followed_, pf, pf.new_glyphs)) {
        return walk_first(pf.new_glyphs, id, 0);
    }
    return find_first(glyph_state_, glyphs_, pf.new_glyphs, id);
}

int32_t new_resource_index::find_clip(const preflight_result& pf, std::string_view id) {
    if (walked(followed_, pf, pf.new_clips)) {
        return walk_first(pf.new_clips, id, 0);
    }
    return find_first(clip_state_, clips_, pf.new_clips, id);
}

int32_t new_resource_index::find_transform(const preflight_result& pf, std::string_view id) {
    if (walked(followed_, pf, pf.new_transforms)) {
        return walk_first(pf.new_transforms, id, 0);
    }
    return find_first(transform_state_, transforms_, pf.new_transforms, id);
}

void new_resource_index::forget() {
    for (list_state* state : {&paint_state_, &image_state_, &glyph_state_, &clip_state_, &transform_state_}) {
        *state = list_state{};
    }
    paints_.clear();
    images_.clear();
    glyphs_.clear();
    clips_.clear();
    transforms_.clear();
}

} // namespace vuro
