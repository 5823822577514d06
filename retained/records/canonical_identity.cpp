#include "retained/records/canonical_identity.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace vuro {

namespace {

// Widest rendering of a field besides a string's bytes: "|" and a number of up to 20 characters, or
// "|", a 20-digit length and ":".
constexpr size_t field_overhead = 22;

// Room planned per field: "|" and an int32 of up to 11 characters, or a text's "|<length>:" for any
// length below 10^10. A wider field makes room for itself.
constexpr size_t planned_field_bytes = 12;

// Writes the fields straight into the text's own buffer, which is sized once for the widest rendering
// the field count allows and cut to the written length at the end, so that a command's forty-odd short
// fields cost no string append each. The output is the one the identity templates give when filled
// with format_placeholders, without parsing a template per call.
char* put_two_or_three_digits(char* out, unsigned value) {
    if (value >= 100) {
        *out++ = static_cast<char>('0' + value / 100);
    }
    *out++ = static_cast<char>('0' + value / 10 % 10);
    *out++ = static_cast<char>('0' + value % 10);
    return out;
}

// The field writers are forced inline: a command has over forty fields, and a call per field costs
// more than writing it.
#define VURO_FIELD_WRITER [[gnu::always_inline]] inline

class identity_writer {
  public:
    // Writes into text from position start on; what text holds before start stays. fields bounds the
    // number of fields written and text_bytes the bytes of their texts.
    identity_writer(std::string& text, size_t start, std::string_view version, size_t fields,
                    size_t text_bytes)
        : text_(text) {
        grow(start, version.size() + fields * planned_field_bytes + text_bytes);
        put(version);
    }

    identity_writer(const identity_writer&) = delete;
    identity_writer& operator=(const identity_writer&) = delete;

    VURO_FIELD_WRITER identity_writer& text(std::string_view value) {
        make_room(field_overhead + value.size());
        *cursor_++ = '|';
        put_decimal(value.size());
        *cursor_++ = ':';
        put(value);
        return *this;
    }

    template <typename Integer> VURO_FIELD_WRITER identity_writer& number(Integer value) {
        make_room(field_overhead);
        *cursor_++ = '|';
        put_decimal(value);
        return *this;
    }

    identity_writer& flag(bool value) { return literal(value ? "|true" : "|false"); }

    identity_writer& literal(std::string_view value) {
        make_room(value.size());
        put(value);
        return *this;
    }

    // Where the identity ends in the text; the last call of every identity. The text may hold room
    // beyond that position.
    size_t finish() const { return written(); }

  private:
    size_t written() const { return static_cast<size_t>(cursor_ - text_.data()); }

    // The estimate given at construction normally covers every field; this keeps a wrong estimate from
    // writing past the buffer.
    VURO_FIELD_WRITER void make_room(size_t bytes) {
        if (static_cast<size_t>(end_ - cursor_) < bytes) {
            grow(written(), bytes);
        }
    }

    // Room for bytes after the first used bytes of the text. Grown geometrically, so that many
    // identities written one after another into one buffer do not reallocate it for each one.
    [[gnu::noinline]] void grow(size_t used, size_t bytes) {
        const size_t wanted = used + bytes;
        if (wanted > text_.capacity()) {
            text_.reserve(std::max(wanted, 2 * text_.capacity()));
        }
        if (wanted > text_.size()) {
            text_.resize(wanted);
        }
        cursor_ = text_.data() + used;
        end_ = text_.data() + text_.size();
    }

    VURO_FIELD_WRITER void put(std::string_view bytes) {
        if (!bytes.empty()) {
            std::memcpy(cursor_, bytes.data(), bytes.size());
            cursor_ += bytes.size();
        }
    }

    template <typename Integer> VURO_FIELD_WRITER void put_decimal(Integer value) {
        // Most numeric fields are single digits, and most others have two or three; they skip the
        // general conversion.
        if (value >= 0 && value < 10) {
            *cursor_++ = static_cast<char>('0' + value);
        } else if (value >= 10 && value < 1000) {
            cursor_ = put_two_or_three_digits(cursor_, static_cast<unsigned>(value));
        } else {
            cursor_ = std::to_chars(cursor_, end_, value).ptr;
        }
    }

    std::string& text_;
    char* cursor_ = nullptr;
    char* end_ = nullptr;
};

#undef VURO_FIELD_WRITER

size_t command_text_bytes(const command_descriptor& c) {
    return c.owner.size() + c.kind.size() + c.opaqueText1.size() + c.opaqueText2.size() +
           c.resourceId.size() + c.paintId.size() + c.clipId.size() + c.transformId.size() +
           c.opaqueText3.size() + c.opaqueText4.size() + c.opaqueBlock.text1.size() +
           c.opaqueBlock.text2.size() + c.opaqueBlock.text3.size() + c.opaqueBlock.text4.size();
}

size_t write_identity(std::string& out, size_t start, const paint_descriptor& p) {
    identity_writer w(out, start, "paint-v1", 8, p.id.size());
    w.text(p.id).number(p.red).number(p.green).number(p.blue).number(p.alpha);
    w.number(p.radius).number(p.borderWidth).number(p.opacity);
    return w.finish();
}

size_t write_identity(std::string& out, size_t start, const image_descriptor& i) {
    const size_t text_bytes = i.id.size() + i.kind.size() + i.format.size() + i.colorSpace.size() +
                              i.alphaMode.size() + i.state.size() + i.contentIdentity.size() +
                              i.payload.size() + i.source.size();
    identity_writer w(out, start, "image-v1", 14, text_bytes);
    w.text(i.id).text(i.kind);
    w.number(i.generation).number(i.width).number(i.height).number(i.sizeBytes);
    w.text(i.format).text(i.colorSpace).text(i.alphaMode).text(i.state);
    w.flag(i.resident);
    w.text(i.contentIdentity).text(i.payload).text(i.source);
    return w.finish();
}

size_t write_identity(std::string& out, size_t start, const glyph_alpha_descriptor& g) {
    identity_writer w(out, start, "glyph-v1", 8,
                      g.id.size() + g.format.size() + g.payload.size() + g.source.size());
    w.text(g.id);
    w.number(g.width).number(g.height).number(g.stride).number(g.sizeBytes);
    w.text(g.format).text(g.payload).text(g.source);
    return w.finish();
}

size_t write_identity(std::string& out, size_t start, const clip_descriptor& c) {
    identity_writer w(out, start, "clip-v1", 6, c.id.size());
    w.text(c.id).number(c.x).number(c.y).number(c.width).number(c.height).number(c.radius);
    return w.finish();
}

size_t write_identity(std::string& out, size_t start, const transform_descriptor& t) {
    identity_writer w(out, start, "transform-v1", 6, t.id.size());
    w.text(t.id).number(t.translateX).number(t.translateY);
    w.number(t.scaleXPercent).number(t.scaleYPercent).number(t.rotationMillidegrees);
    return w.finish();
}

// The head's twenty fields, then the eighteen opaque values, the flag and the constant tail.
size_t write_identity(std::string& out, size_t start, const command_descriptor& c) {
    identity_writer w(out, start, "command-v1", 20 + 18 + 5, command_text_bytes(c));
    w.number(c.sequence);
    w.text(c.owner).text(c.kind).text(c.opaqueText1).text(c.opaqueText2).text(c.resourceId);
    w.number(c.imageGeneration);
    w.text(c.paintId).text(c.clipId).text(c.transformId);
    w.number(c.opaqueInt1).number(c.opaqueInt2).number(c.opaqueInt3).number(c.opaqueInt4);
    w.text(c.opaqueText3).text(c.opaqueText4);
    w.text(c.opaqueBlock.text1).text(c.opaqueBlock.text2).text(c.opaqueBlock.text3).text(c.opaqueBlock.text4);
    for (const int32_t value : c.opaqueValues) {
        w.number(value);
    }
    w.flag(c.skipGlyphResolution);
    w.literal("|end|1|1|1");
    return w.finish();
}

size_t write_identity(std::string& out, size_t start, const fragment_descriptor& f) {
    const dependency_signature& d = f.dependencies;
    const size_t text_bytes = f.ownerId.size() + d.key1.size() + d.key2.size() + d.key3.size() +
                              d.key4.size() + d.key5.size() + d.source.size() + f.source.size();
    identity_writer w(out, start, "fragment-v1", 19, text_bytes);
    w.text(f.ownerId);
    w.number(f.generation).number(f.opaqueValue);
    w.number(f.layout.x).number(f.layout.y).number(f.layout.width).number(f.layout.height);
    w.number(f.ink.x).number(f.ink.y).number(f.ink.width).number(f.ink.height);
    w.text(d.key1).text(d.key2).text(d.key3).text(d.key4).text(d.key5).text(d.source);
    w.text(f.source);
    w.number(static_cast<int64_t>(f.commands.size()));
    return w.finish();
}

// Written in a buffer kept for the thread and copied out at its exact size, so that a stored identity
// keeps no room planned for wider fields.
template <typename Record> std::string identity_of(const Record& record) {
    // Large payloads pass through it too; it does not keep room for them afterwards.
    constexpr size_t kept_buffer_bytes = 65536;
    thread_local std::string buffer;
    std::string identity(identity_in(buffer, record));
    if (buffer.capacity() > kept_buffer_bytes) {
        std::string().swap(buffer);
    }
    return identity;
}

template <typename Record> void append_to(std::string& out, const Record& record) {
    out.resize(write_identity(out, out.size(), record));
}

template <typename Record> std::string_view view_in(std::string& buffer, const Record& record) {
    return std::string_view(buffer.data(), write_identity(buffer, 0, record));
}

} // namespace

std::string build_paint_identity(const paint_descriptor& paint) {
    return identity_of(paint);
}

std::string build_image_identity(const image_descriptor& image) {
    return identity_of(image);
}

std::string build_glyph_identity(const glyph_alpha_descriptor& glyph) {
    return identity_of(glyph);
}

std::string build_clip_identity(const clip_descriptor& clip) {
    return identity_of(clip);
}

std::string build_transform_identity(const transform_descriptor& transform) {
    return identity_of(transform);
}

std::string build_command_identity(const command_descriptor& command) {
    return identity_of(command);
}

std::string build_fragment_identity(const fragment_descriptor& fragment) {
    return identity_of(fragment);
}

void append_identity(std::string& out, const paint_descriptor& paint) {
    append_to(out, paint);
}

std::string_view identity_in(std::string& buffer, const paint_descriptor& paint) {
    return view_in(buffer, paint);
}

void append_identity(std::string& out, const image_descriptor& image) {
    append_to(out, image);
}

std::string_view identity_in(std::string& buffer, const image_descriptor& image) {
    return view_in(buffer, image);
}

void append_identity(std::string& out, const glyph_alpha_descriptor& glyph) {
    append_to(out, glyph);
}

std::string_view identity_in(std::string& buffer, const glyph_alpha_descriptor& glyph) {
    return view_in(buffer, glyph);
}

void append_identity(std::string& out, const clip_descriptor& clip) {
    append_to(out, clip);
}

std::string_view identity_in(std::string& buffer, const clip_descriptor& clip) {
    return view_in(buffer, clip);
}

void append_identity(std::string& out, const transform_descriptor& transform) {
    append_to(out, transform);
}

std::string_view identity_in(std::string& buffer, const transform_descriptor& transform) {
    return view_in(buffer, transform);
}

void append_identity(std::string& out, const command_descriptor& command) {
    append_to(out, command);
}

std::string_view identity_in(std::string& buffer, const command_descriptor& command) {
    return view_in(buffer, command);
}

void append_identity(std::string& out, const fragment_descriptor& fragment) {
    append_to(out, fragment);
}

std::string_view identity_in(std::string& buffer, const fragment_descriptor& fragment) {
    return view_in(buffer, fragment);
}

} // namespace vuro
