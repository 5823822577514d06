#include "retained/store/new_resource_index.h"

#include <algorithm>
#include <string>
#include <vector>

namespace vuro {

namespace {

using list_positions = new_resource_index::list_positions;

// An image is identified by its id and generation; the generation comes first so that the split
// between the two is unambiguous whatever bytes the id holds.
std::string image_key(std::string_view id, int32_t generation) {
    std::string key = std::to_string(generation);
    key.push_back(':');
    key.append(id);
    return key;
}

std::string_view id_key(const paint_descriptor& paint) {
    return paint.id;
}
std::string_view id_key(const glyph_alpha_descriptor& glyph) {
    return glyph.id;
}
std::string_view id_key(const clip_descriptor& clip) {
    return clip.id;
}
std::string_view id_key(const transform_descriptor& transform) {
    return transform.id;
}
std::string id_key(const image_descriptor& image) {
    return image_key(image.id, image.generation);
}

void restart(list_positions& positions, const void* list) {
    positions.list = list;
    positions.indexed = 0;
    positions.last_key.clear();
    positions.first.clear();
}

// True when the positions still describe the start of this list.
template <typename Item> bool still_follows(const list_positions& positions, const std::vector<Item>& list) {
    if (positions.list != &list || list.size() < positions.indexed) {
        return false;
    }
    return positions.indexed == 0 || id_key(list[positions.indexed - 1]) == positions.last_key;
}

// Brings the positions up to date with the list, calling on_new for each entry indexed now. Only the
// first entry of a key is recorded, as a walk from the start would find it.
template <typename Item, typename OnNew>
void sync_list(list_positions& positions, const std::vector<Item>& list, OnNew on_new) {
    if (!still_follows(positions, list)) {
        restart(positions, &list);
    }
    for (size_t i = positions.indexed; i < list.size(); ++i) {
        positions.first.try_emplace(std::string(id_key(list[i])), static_cast<int32_t>(i));
        on_new(list[i]);
    }
    if (list.size() > positions.indexed) {
        positions.last_key = std::string(id_key(list.back()));
        positions.indexed = list.size();
    }
}

int32_t lookup(const list_positions& positions, std::string_view key) {
    const auto found = positions.first.find(key);
    return found == positions.first.end() ? -1 : found->second;
}

template <typename Item>
int32_t find_in(list_positions& positions, const std::vector<Item>& list, std::string_view key) {
    sync_list(positions, list, [](const Item&) {});
    int32_t position = lookup(positions, key);
    if (position >= 0 && id_key(list[static_cast<size_t>(position)]) != key) {
        // The entry was edited in place since it was indexed: index the list afresh.
        restart(positions, &list);
        sync_list(positions, list, [](const Item&) {});
        position = lookup(positions, key);
    }
    return position;
}

} // namespace

void new_resource_index::sync_images(const preflight_result& pf, bool afresh) {
    auto raise_latest = [this](const image_descriptor& image) {
        const auto [entry, inserted] = latest_generation_.try_emplace(image.id, image.generation);
        if (!inserted) {
            entry->second = std::max(entry->second, image.generation);
        }
    };
    if (afresh || !still_follows(images_, pf.new_images)) {
        restart(images_, &pf.new_images);
        latest_generation_.clear();
    }
    sync_list(images_, pf.new_images, raise_latest);
}

int32_t new_resource_index::find_paint(const preflight_result& pf, std::string_view id) {
    return find_in(paints_, pf.new_paints, id);
}

int32_t new_resource_index::find_image(const preflight_result& pf, std::string_view id, int32_t generation) {
    sync_images(pf, false);
    const std::string key = image_key(id, generation);
    int32_t position = lookup(images_, key);
    if (position >= 0 && id_key(pf.new_images[static_cast<size_t>(position)]) != key) {
        sync_images(pf, true);
        position = lookup(images_, key);
    }
    return position;
}

std::optional<int32_t> new_resource_index::latest_image_generation(const preflight_result& pf,
                                                                   std::string_view id) {
    sync_images(pf, false);
    const auto found = latest_generation_.find(id);
    if (found == latest_generation_.end()) {
        return std::nullopt;
    }
    return found->second;
}

int32_t new_resource_index::find_glyph(const preflight_result& pf, std::string_view id) {
    return find_in(glyphs_, pf.new_glyphs, id);
}

int32_t new_resource_index::find_clip(const preflight_result& pf, std::string_view id) {
    return find_in(clips_, pf.new_clips, id);
}

int32_t new_resource_index::find_transform(const preflight_result& pf, std::string_view id) {
    return find_in(transforms_, pf.new_transforms, id);
}

void new_resource_index::forget() {
    for (list_positions* positions : {&paints_, &images_, &glyphs_, &clips_, &transforms_}) {
        restart(*positions, nullptr);
    }
    latest_generation_.clear();
}

} // namespace vuro
