/*
 * Implements the store's lookups and registrations against its id_index. Each builds an identity
 * key from a kind, an id and a number in a buffer lent by identity_keys. Plain finds discard their
 * walk counts, counted finds add them to a preflight's lookup_probes, and registrations count into
 * the index's own probes. Resource finds ask the batch's staging tables first: through the
 * staged_key_index that staged_keys holds when it belongs to those tables, otherwise through the
 * tables' resource_keys. Only on a miss do they go to the store's index.
 */
#include "retained/store/retained_resource_store.h"

#include "foundation/format.h"
#include "retained/records/canonical_identity.h"

#include <cstddef>
#include <typeinfo>

namespace vuro {

namespace {

// The store counts nothing for a plain find; this absorbs the visited nodes.
template <typename Key> int32_t find_value(const id_index& index, const Key& key, int64_t& visited) {
    // A node of -1 passes through as -1; otherwise the node's stored value is the row.
    const int32_t node = index.find_node(key, visited);
    return node < 0 ? -1 : index.values[static_cast<size_t>(node)];
}

} // namespace

int32_t retained_resource_store::find_owner_row(const std::string& owner_id) {
    // Owner bindings are keyed with kind "binding" and number 0; the buffer goes back to the pool
    // when this scope ends.
    const key_buffers::lent key(identity_keys, "binding", owner_id, 0);
    return find_index_key(key.key());
}

int32_t retained_resource_store::stored_owner_row(const std::string& owner_id) {
    return stored_key_row("binding", owner_id, 0);
}

// Command keys carry an empty id and use the sequence as the number.
int32_t retained_resource_store::stored_command_row(int32_t sequence) {
    return stored_key_row("command-sequence", "", sequence);
}

int32_t retained_resource_store::stored_key_row(std::string_view kind, std::string_view id, int32_t number) {
    const key_buffers::lent key(identity_keys, kind, id, number);
    // The walk count goes to this local and is dropped.
    int64_t uncounted = 0;
    return find_value(index, key.key(), uncounted);
}

int32_t retained_resource_store::find_index_key(const std::string& key) {
    int64_t uncounted = 0;
    return find_value(index, key, uncounted);
}

int32_t retained_resource_store::find_owner_row_counted(preflight_result& pf, const std::string& owner_id) {
    const key_buffers::lent key(identity_keys, "binding", owner_id, 0);
    return find_index_key_counted(pf, key.key());
}

int32_t retained_resource_store::find_index_key_counted(preflight_result& pf, const std::string& key) {
    // Walked nodes add directly into the preflight's 64-bit lookup_probes.
    return find_value(index, key, pf.lookup_probes);
}

// Overwrites the value of an existing key or adds the key at the head of its chain; every chain node
// walked counts into the index probe total.
void retained_resource_store::register_index_key(const std::string& key, int32_t row) {
    index.assign_key(key, row, index.probes);
}

void retained_resource_store::register_identity_key(std::string_view kind, std::string_view id,
                                                    int32_t number, int32_t row) {
    // The lent key lives until the registration returns, so register_index_key reads a valid
    // string.
    const key_buffers::lent key(identity_keys, kind, id, number);
    register_index_key(key.key(), row);
}

int32_t retained_resource_store::find_staged_key(staging_tables& st, const id_index::hashed_key& key) {
    // The staged_key_index is used only for the tables it was set up with. It counts walked nodes
    // into st.resource_keys.probes, so sum_probes includes them.
    const int32_t row = staged_keys.tables == &st ? staged_keys.keys->find_key(key, st.resource_keys.probes)
                                                  : st.resource_keys.find_key(key);
    // Any negative answer becomes -1.
    return row >= 0 ? row : -1;
}

void retained_resource_store::assign_staged_key(staging_tables& st, std::string_view key, int32_t row) {
    if (staged_keys.tables == &st) {
        // The string key is hashed here for the staged index's own bucket count.
        staged_keys.keys->assign_key(id_index::hash(key, staged_keys.keys->bucket_count()), row);
        return;
    }
    st.resource_keys.assign_key(key, row);
}

// A batch's staging indexes mostly have the bucket count of the store's index, so the key is hashed
// once for both lookups. A derived store's counted find gets the key itself.
unified_row retained_resource_store::find_resource_row(preflight_result& pf, staging_tables& st,
                                                       std::string_view kind, std::string_view id,
                                                       int32_t number) {
    const key_buffers::lent key(identity_keys, kind, id, number);
    // Hashed once with the staging index's bucket count. If staged_keys is in use with a different
    // count, its locate rehashes the key.
    const id_index::hashed_key hashed = st.resource_keys.hash(key.key());
    const int32_t staged = find_staged_key(st, hashed);
    // A resource staged by an earlier item shadows the stored one with the same key.
    if (staged >= 0) {
        return staged;
    }
    // A derived store may override the counted find, so it gets the plain string key; only the
    // exact base class takes the pre-hashed path below.
    if (typeid(*this) != typeid(retained_resource_store)) {
        return find_index_key_counted(pf, key.key());
    }
    // Counts into pf.lookup_probes, as the counted find does.
    return find_value(index, hashed, pf.lookup_probes);
}

unified_row retained_resource_store::find_paint_row(preflight_result& pf, staging_tables& st,
                                                    const std::string& id) {
    return find_resource_row(pf, st, "paint", id, 0);
}

unified_row retained_resource_store::find_image_row(preflight_result& pf, staging_tables& st,
                                                    const std::string& id, int32_t generation) {
    return find_resource_row(pf, st, "image-generation", id, generation);
}

int32_t retained_resource_store::find_latest_image_generation(preflight_result& pf, staging_tables& st,
                                                              const std::string& id) {
    // The "image-latest" key's value is a row, and the generation is read from that row rather
    // than from the key.
    const key_buffers::lent lent_key(identity_keys, "image-latest", id, 0);
    const std::string& key = lent_key.key();
    const int32_t staged = find_staged_key(st, st.resource_keys.hash(key));
    if (staged >= 0) {
        return staged_image_generation(st, staged);
    }
    const int32_t stored = find_index_key_counted(pf, key);
    // A row outside images.generation is treated as a miss.
    if (stored >= 0 && static_cast<size_t>(stored) < images.generation.size()) {
        return images.generation[static_cast<size_t>(stored)];
    }
    // 0 means no generation is known; validate_render_image rejects generation 0, so it cannot be
    // mistaken for a real image generation.
    return 0;
}

unified_row retained_resource_store::find_glyph_row(preflight_result& pf, staging_tables& st,
                                                    const std::string& id) {
    return find_resource_row(pf, st, "glyph", id, 0);
}

unified_row retained_resource_store::find_clip_row(preflight_result& pf, staging_tables& st,
                                                   const std::string& id) {
    return find_resource_row(pf, st, "clip", id, 0);
}

unified_row retained_resource_store::find_transform_row(preflight_result& pf, staging_tables& st,
                                                        const std::string& id) {
    return find_resource_row(pf, st, "transform", id, 0);
}

int32_t retained_resource_store::find_exact_command(const command_descriptor& command) {
    // Uncounted lookup, built with a fresh string from format_identity_key instead of a lent
    // buffer.
    const int32_t row = find_index_key(format_identity_key("command-sequence", "", command.sequence));
    // A row past the command columns counts as a miss.
    if (row < 0 || static_cast<size_t>(row) >= commands.sequence.size()) {
        return -1;
    }
    const size_t r = static_cast<size_t>(row);
    // A matching sequence is not enough: the stored canonical identity must equal the one built
    // from this command, so a changed command reusing a sequence returns -1.
    if (commands.sequence[r] != command.sequence ||
        commands.canonical_identity[r] != build_command_identity(command)) {
        return -1;
    }
    return row;
}

int32_t retained_resource_store::find_exact_command_owner(const command_descriptor& command) {
    const int32_t row = find_exact_command(command);
    // owner_row is bounds-checked on its own, because the earlier check covered only sequence.
    if (row < 0 || static_cast<size_t>(row) >= commands.owner_row.size()) {
        return -1;
    }
    return commands.owner_row[static_cast<size_t>(row)];
}

} // namespace vuro
