/*
 * Reads and writes the column tables of a retained resource store. The getters report table sizes,
 * the resource rows that commands resolve to, and descriptors rebuilt from stored rows. None of
 * them fail: a row outside a table gives -1, 0 or a default descriptor. A unified row first
 * numbers the stored rows of a kind and then continues into that kind's staged list. The push
 * functions append one row across every column and then register its identity keys. Command rows
 * store their canonical identity in a buffer that is reused and rounded up, copying an identity
 * already known for the binding when one is found.
 */
#include "retained/store/retained_resource_store.h"

#include "foundation/format.h"
#include "retained/records/canonical_identity.h"
#include "retained/records/saturating.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vuro {

namespace {

// The glyph format the admission accepts, the only one a stored glyph can have.
constexpr const char* stored_glyph_format = "a8-unorm-hex";

// The sign test comes first, because casting a negative row to size_t would turn it into a huge
// value that could pass the bound.
bool row_in(int32_t row, size_t row_count) {
    return row >= 0 && static_cast<size_t>(row) < row_count;
}

// A row outside the column and a command without that resource both read as -1.
template <typename Column> int32_t column_row_or_none(const Column& column, int32_t row) {
    return row_in(row, column.size()) ? column[static_cast<size_t>(row)] : -1;
}

// Position row - stored_rows of a staged list, or none when the row is not a staged one.
template <typename Item>
const Item* staged_at(const std::vector<Item>& staged, int32_t row, size_t stored_rows) {
    // With 3 stored rows and 2 staged items, row 3 gives staged[0], row 4 gives staged[1], and
    // rows 5 and 2 give none.
    if (row < 0 || static_cast<size_t>(row) < stored_rows) {
        return nullptr;
    }
    const size_t position = static_cast<size_t>(row) - stored_rows;
    return position < staged.size() ? &staged[position] : nullptr;
}

// A command row's identity, with its buffer rounded up to whole 64-byte blocks: an update usually
// writes an identity of about the same length, which then fits the row's buffer and costs no
// allocation.
void set_row_identity(std::string& row_identity, std::string_view identity) {
    // The row keeps its current buffer whenever the new identity fits, and a new buffer is
    // allocated only when it does not.
    if (identity.size() > row_identity.capacity()) {
        std::string rounded;
        // The OR sets the low six bits, so a 100-byte identity reserves 127, which with the
        // terminator fills two 64-byte blocks.
        rounded.reserve(identity.size() | 63);
        row_identity.swap(rounded);
    }
    row_identity.assign(identity);
}

// The identity is copied from known when that is given, else written afresh.
void write_row_identity(std::string& row_identity, const command_descriptor& command,
                        const std::string_view* known = nullptr) {
    if (known != nullptr) {
        set_row_identity(row_identity, *known);
        return;
    }
    constexpr size_t kept_buffer_bytes = 65536;
    // This scratch buffer persists across calls on the same thread, so writing an identity afresh
    // usually needs no new allocation.
    thread_local std::string buffer;
    set_row_identity(row_identity, identity_in(buffer, command));
    // The row has already copied the identity, so a buffer that grew past 64 KiB can be released
    // here without pinning that memory for the thread's lifetime.
    if (buffer.capacity() > kept_buffer_bytes) {
        std::string().swap(buffer);
    }
}

} // namespace

// Counts.

int32_t retained_resource_store::get_index_node_count() {
    return index.node_count();
}

int32_t retained_resource_store::get_index_bucket_count() {
    // This is the bucket count the index holds, which close leaves unchanged.
    return index.bucket_count;
}

int32_t retained_resource_store::get_index_probe_total() {
    return index.get_probes();
}

int32_t retained_resource_store::get_paint_count() {
    return count_sizes_saturated({paints.id.size()});
}

int32_t retained_resource_store::get_image_count() {
    return count_sizes_saturated({images.id.size()});
}

int32_t retained_resource_store::get_glyph_count() {
    return count_sizes_saturated({glyphs.id.size()});
}

int32_t retained_resource_store::get_clip_count() {
    return count_sizes_saturated({clips.id.size()});
}

int32_t retained_resource_store::get_transform_count() {
    return count_sizes_saturated({transforms.id.size()});
}

int32_t retained_resource_store::get_entry_count() {
    // The five sizes are summed and then clamped to int32 once, and format_summary reports this
    // value as its entries.
    return count_sizes_saturated(
        {paints.id.size(), images.id.size(), glyphs.id.size(), clips.id.size(), transforms.id.size()});
}

// Command and owner rows.

int32_t retained_resource_store::get_command_paint_row(int32_t command_row) {
    return column_row_or_none(commands.paint_row, command_row);
}

int32_t retained_resource_store::get_command_image_row(int32_t command_row) {
    return column_row_or_none(commands.image_row, command_row);
}

int32_t retained_resource_store::get_command_glyph_row(int32_t command_row) {
    return column_row_or_none(commands.glyph_row, command_row);
}

int32_t retained_resource_store::get_command_clip_row(int32_t command_row) {
    return column_row_or_none(commands.clip_row, command_row);
}

int32_t retained_resource_store::get_command_transform_row(int32_t command_row) {
    return column_row_or_none(commands.transform_row, command_row);
}

int32_t retained_resource_store::get_command_owner_row(int32_t command_row) {
    return column_row_or_none(commands.owner_row, command_row);
}

int32_t retained_resource_store::get_owner_generation(int32_t owner_row) {
    // An owner row outside the table gives generation 0 here rather than -1.
    return row_in(owner_row, owners.fragment_generation.size())
               ? owners.fragment_generation[static_cast<size_t>(owner_row)]
               : 0;
}

// The command row of an owner's k-th command, or -1 when the owner row or k lies outside the tables.
int32_t retained_resource_store::owner_command_row(int32_t owner_row, int32_t k) const {
    // Both columns are checked, because while a bind is writing an owner row its columns can
    // differ in length.
    if (!row_in(owner_row, owners.first_command_row.size()) ||
        !row_in(owner_row, owners.command_row_count.size())) {
        return -1;
    }
    const size_t owner = static_cast<size_t>(owner_row);
    if (k < 0 || k >= owners.command_row_count[owner]) {
        return -1;
    }
    // The sum is taken in 64 bits so that it cannot overflow. For example, a first row of
    // 2147483000 plus k = 1000 exceeds int32 and is then rejected by the bound below.
    const int64_t row = int64_t{owners.first_command_row[owner]} + k;
    // An owner whose count reaches past the end of the command table gets -1 for those k.
    if (row < 0 || static_cast<uint64_t>(row) >= commands.sequence.size()) {
        return -1;
    }
    return static_cast<int32_t>(row);
}

int32_t retained_resource_store::get_owner_command_paint_row(int32_t owner_row, int32_t k) {
    // An out-of-range owner or k gives -1 from owner_command_row, which column_row_or_none then
    // passes on as -1.
    return column_row_or_none(commands.paint_row, owner_command_row(owner_row, k));
}

int32_t retained_resource_store::get_owner_command_image_row(int32_t owner_row, int32_t k) {
    return column_row_or_none(commands.image_row, owner_command_row(owner_row, k));
}

int32_t retained_resource_store::get_owner_command_glyph_row(int32_t owner_row, int32_t k) {
    return column_row_or_none(commands.glyph_row, owner_command_row(owner_row, k));
}

int32_t retained_resource_store::get_owner_command_clip_row(int32_t owner_row, int32_t k) {
    return column_row_or_none(commands.clip_row, owner_command_row(owner_row, k));
}

int32_t retained_resource_store::get_owner_command_transform_row(int32_t owner_row, int32_t k) {
    return column_row_or_none(commands.transform_row, owner_command_row(owner_row, k));
}

// Stored descriptors.

paint_descriptor retained_resource_store::get_stored_paint(int32_t row) {
    // A row outside the table gives a default-constructed descriptor.
    if (!row_in(row, paints.id.size())) {
        return {};
    }
    const size_t r = static_cast<size_t>(row);
    return {paints.id[r],    paints.red[r],    paints.green[r],        paints.blue[r],
            paints.alpha[r], paints.radius[r], paints.border_width[r], paints.opacity[r]};
}

image_descriptor retained_resource_store::get_stored_image(int32_t row) {
    if (!row_in(row, images.id.size())) {
        return {};
    }
    const size_t r = static_cast<size_t>(row);
    // The resident flag is read from the packed bit column as a plain bool.
    return {images.id[r],         images.kind[r],       images.generation[r], images.width[r],
            images.height[r],     images.size_bytes[r], images.format[r],     images.color_space[r],
            images.alpha_mode[r], images.state[r],      images.resident[r],   images.content_identity[r],
            images.payload[r],    images.source[r]};
}

glyph_alpha_descriptor retained_resource_store::get_stored_glyph(int32_t row) {
    if (!row_in(row, glyphs.id.size())) {
        return {};
    }
    const size_t r = static_cast<size_t>(row);
    // The table has a format column, but the descriptor is given the constant format instead of
    // that column.
    return {glyphs.id[r],         glyphs.width[r],     glyphs.height[r],  glyphs.stride[r],
            glyphs.size_bytes[r], stored_glyph_format, glyphs.payload[r], glyphs.source[r]};
}

clip_descriptor retained_resource_store::get_stored_clip(int32_t row) {
    if (!row_in(row, clips.id.size())) {
        return {};
    }
    const size_t r = static_cast<size_t>(row);
    return {clips.id[r], clips.x[r], clips.y[r], clips.width[r], clips.height[r], clips.radius[r]};
}

transform_descriptor retained_resource_store::get_stored_transform(int32_t row) {
    if (!row_in(row, transforms.id.size())) {
        return {};
    }
    const size_t r = static_cast<size_t>(row);
    return {transforms.id[r],      transforms.translate_x[r], transforms.translate_y[r],
            transforms.scale_x[r], transforms.scale_y[r],     transforms.rotation[r]};
}

// Descriptors at a unified row: stored rows through the stored getters, then the staged lists.

paint_descriptor retained_resource_store::get_paint_at(const staging_tables& st, unified_row row) {
    // Stored rows take priority; only rows past the stored count can reach the staged list.
    if (row_in(row, paints.id.size())) {
        return get_stored_paint(row);
    }
    const paint_descriptor* staged = staged_at(st.paints, row, paints.id.size());
    return staged != nullptr ? *staged : paint_descriptor{};
}

image_descriptor retained_resource_store::get_image_at(const staging_tables& st, unified_row row) {
    if (row_in(row, images.id.size())) {
        return get_stored_image(row);
    }
    const image_descriptor* staged = staged_at(st.images, row, images.id.size());
    return staged != nullptr ? *staged : image_descriptor{};
}

glyph_alpha_descriptor retained_resource_store::get_glyph_at(const staging_tables& st, unified_row row) {
    if (row_in(row, glyphs.id.size())) {
        return get_stored_glyph(row);
    }
    const glyph_alpha_descriptor* staged = staged_at(st.glyphs, row, glyphs.id.size());
    return staged != nullptr ? *staged : glyph_alpha_descriptor{};
}

clip_descriptor retained_resource_store::get_clip_at(const staging_tables& st, unified_row row) {
    if (row_in(row, clips.id.size())) {
        return get_stored_clip(row);
    }
    const clip_descriptor* staged = staged_at(st.clips, row, clips.id.size());
    return staged != nullptr ? *staged : clip_descriptor{};
}

transform_descriptor retained_resource_store::get_transform_at(const staging_tables& st, unified_row row) {
    if (row_in(row, transforms.id.size())) {
        return get_stored_transform(row);
    }
    const transform_descriptor* staged = staged_at(st.transforms, row, transforms.id.size());
    return staged != nullptr ? *staged : transform_descriptor{};
}

int32_t retained_resource_store::staged_image_generation(const staging_tables& st, int32_t row) const {
    // Gives 0 when the row is neither stored nor staged.
    if (row_in(row, images.generation.size())) {
        return images.generation[static_cast<size_t>(row)];
    }
    const image_descriptor* staged = staged_at(st.images, row, images.id.size());
    return staged != nullptr ? staged->generation : 0;
}

// Appends.

void retained_resource_store::push_paint(const paint_descriptor& paint) {
    // The new row's index is the size of the table before the append, so a table holding 4 rows
    // gives the new row index 4.
    const int32_t row = count_sizes_saturated({paints.id.size()});
    fetch_row_room(paints);
    paints.id.push_back(paint.id);
    paints.red.push_back(paint.red);
    paints.green.push_back(paint.green);
    paints.blue.push_back(paint.blue);
    paints.alpha.push_back(paint.alpha);
    paints.radius.push_back(paint.radius);
    paints.border_width.push_back(paint.borderWidth);
    paints.opacity.push_back(paint.opacity);
    // The key is registered only after every column has been appended, so the row is complete when
    // the index points at it.
    register_identity_key("paint", paint.id, 0, row);
}

void retained_resource_store::push_image(const image_descriptor& image) {
    const int32_t row = count_sizes_saturated({images.id.size()});
    fetch_row_room(images);
    images.id.push_back(image.id);
    images.kind.push_back(image.kind);
    images.generation.push_back(image.generation);
    images.width.push_back(image.width);
    images.height.push_back(image.height);
    images.size_bytes.push_back(image.sizeBytes);
    images.format.push_back(image.format);
    images.color_space.push_back(image.colorSpace);
    images.alpha_mode.push_back(image.alphaMode);
    images.state.push_back(image.state);
    images.resident.push_back(image.resident);
    images.content_identity.push_back(image.contentIdentity);
    images.payload.push_back(image.payload);
    images.source.push_back(image.source);
    // Each image is keyed twice: once with its own generation, and once with generation 0 under
    // the "image-latest" kind.
    register_identity_key("image-generation", image.id, image.generation, row);
    // An override of the registration may have closed the store, whose emptied tables no longer hold the row.
    if (static_cast<size_t>(row) >= images.id.size()) {
        return;
    }
    register_identity_key("image-latest", image.id, 0, row);
}

void retained_resource_store::push_glyph(const glyph_alpha_descriptor& glyph) {
    const int32_t row = count_sizes_saturated({glyphs.id.size()});
    fetch_row_room(glyphs);
    glyphs.id.push_back(glyph.id);
    glyphs.width.push_back(glyph.width);
    glyphs.height.push_back(glyph.height);
    glyphs.stride.push_back(glyph.stride);
    glyphs.size_bytes.push_back(glyph.sizeBytes);
    glyphs.format.push_back(glyph.format);
    glyphs.payload.push_back(glyph.payload);
    glyphs.source.push_back(glyph.source);
    register_identity_key("glyph", glyph.id, 0, row);
}

void retained_resource_store::push_clip(const clip_descriptor& clip) {
    const int32_t row = count_sizes_saturated({clips.id.size()});
    fetch_row_room(clips);
    clips.id.push_back(clip.id);
    clips.x.push_back(clip.x);
    clips.y.push_back(clip.y);
    clips.width.push_back(clip.width);
    clips.height.push_back(clip.height);
    clips.radius.push_back(clip.radius);
    register_identity_key("clip", clip.id, 0, row);
}

void retained_resource_store::push_transform(const transform_descriptor& transform) {
    const int32_t row = count_sizes_saturated({transforms.id.size()});
    fetch_row_room(transforms);
    transforms.id.push_back(transform.id);
    transforms.translate_x.push_back(transform.translateX);
    transforms.translate_y.push_back(transform.translateY);
    transforms.scale_x.push_back(transform.scaleXPercent);
    transforms.scale_y.push_back(transform.scaleYPercent);
    transforms.rotation.push_back(transform.rotationMillidegrees);
    register_identity_key("transform", transform.id, 0, row);
}

void retained_resource_store::push_command(int32_t owner_row, const command_descriptor& command,
                                           int32_t paint_row, int32_t image_row, int32_t glyph_row,
                                           int32_t clip_row, int32_t transform_row) {
    commands.sequence.push_back(command.sequence);
    commands.owner_row.push_back(owner_row);
    // The empty string is placed in the row first so that its identity is written straight into
    // the row's own buffer.
    commands.canonical_identity.emplace_back();
    // An appended command always has its identity written afresh, without consulting the known
    // identities.
    write_row_identity(commands.canonical_identity.back(), command);
    commands.kind.push_back(command.kind);
    commands.resource_id.push_back(command.resourceId);
    commands.image_generation.push_back(command.imageGeneration);
    commands.paint_row.push_back(paint_row);
    commands.image_row.push_back(image_row);
    commands.glyph_row.push_back(glyph_row);
    commands.clip_row.push_back(clip_row);
    commands.transform_row.push_back(transform_row);
}

void retained_resource_store::overwrite_command(int32_t command_row, const command_descriptor& command,
                                                int32_t paint_row, int32_t image_row, int32_t glyph_row,
                                                int32_t clip_row, int32_t transform_row) {
    // A command row outside the table is ignored and nothing is written.
    if (!row_in(command_row, commands.sequence.size())) {
        return;
    }
    const size_t r = static_cast<size_t>(command_row);
    commands.sequence[r] = command.sequence;
    // The row's existing buffer is reused, and the identity is copied from the binding's known
    // list when the command lies in it.
    write_row_identity(commands.canonical_identity[r], command, known_identity_of(command));
    commands.kind[r] = command.kind;
    commands.resource_id[r] = command.resourceId;
    commands.image_generation[r] = command.imageGeneration;
    commands.paint_row[r] = paint_row;
    commands.image_row[r] = image_row;
    commands.glyph_row[r] = glyph_row;
    commands.clip_row[r] = clip_row;
    commands.transform_row[r] = transform_row;
}

// Found by address: the commands covered are those of one binding, held in one list.
const std::string_view* retained_resource_store::known_identity_of(const command_descriptor& command) const {
    if (known_identities.commands == nullptr) {
        return nullptr;
    }
    const auto address = reinterpret_cast<std::uintptr_t>(&command);
    const auto first = reinterpret_cast<std::uintptr_t>(known_identities.commands);
    // The address must fall on an element boundary at or after the list start. For example, with
    // the list at 1000 and 64-byte descriptors, 1128 gives index 2, while 1130 or 900 gives none.
    if (address < first || (address - first) % sizeof(command_descriptor) != 0) {
        return nullptr;
    }
    const size_t index = (address - first) / sizeof(command_descriptor);
    // A position past the known identities gives none, and the caller then writes the identity
    // afresh.
    return index < known_identities.identities.size() ? &known_identities.identities[index] : nullptr;
}

} // namespace vuro
