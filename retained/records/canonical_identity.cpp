#include "retained/records/canonical_identity.h"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace vuro {

namespace {

// Widest rendering of a field besides a string's bytes: "|" and a number of up to 20 characters, or
// "|", a 20-digit length and ":".
constexpr size_t field_overhead = 22;

// Texts up to this size are gathered in the writer's buffer; longer ones (payloads) are appended to
// the result directly.
constexpr size_t short_text_bytes = 128;

// Writes fields into a small buffer and moves it into the result in a few large appends, so that a
// command's forty-odd short fields do not cost one string append each. The output is the one the
// identity templates give when filled with format_placeholders, without parsing a template per call.
class identity_writer {
  public:
    identity_writer(std::string_view version, size_t fields, size_t text_bytes) {
        text_.reserve(version.size() + fields * field_overhead + text_bytes);
        put(version.data(), version.size());
    }

    identity_writer& text(std::string_view value) {
        room(field_overhead);
        buffer_[used_++] = '|';
        if (value.size() <= UINT32_MAX) {
            put_decimal(static_cast<uint32_t>(value.size()));
        } else {
            put_decimal(static_cast<uint64_t>(value.size()));
        }
        buffer_[used_++] = ':';
        if (value.size() <= short_text_bytes) {
            put(value.data(), value.size());
        } else {
            flush();
            text_.append(value);
        }
        return *this;
    }

    template <typename Integer> identity_writer& number(Integer value) {
        room(field_overhead);
        buffer_[used_++] = '|';
        put_decimal(value);
        return *this;
    }

    identity_writer& flag(bool value) { return literal(value ? "|true" : "|false"); }

    identity_writer& literal(std::string_view value) {
        put(value.data(), value.size());
        return *this;
    }

    std::string take() {
        flush();
        return std::move(text_);
    }

  private:
    void room(size_t bytes) {
        if (used_ + bytes > sizeof buffer_) {
            flush();
        }
    }

    void flush() {
        text_.append(buffer_, used_);
        used_ = 0;
    }

    void put(const char* bytes, size_t count) {
        if (count == 0) {
            return;
        }
        room(count);
        if (count > sizeof buffer_) {
            text_.append(bytes, count);
            return;
        }
        std::memcpy(buffer_ + used_, bytes, count);
        used_ += count;
    }

    template <typename Integer> void put_decimal(Integer value) {
        used_ = static_cast<size_t>(std::to_chars(buffer_ + used_, buffer_ + sizeof buffer_, value).ptr -
                                    buffer_);
    }

    std::string text_;
    char buffer_[1024];
    size_t used_ = 0;
};

size_t command_text_bytes(const command_descriptor& c) {
    return c.owner.size() + c.kind.size() + c.opaqueText1.size() + c.opaqueText2.size() +
           c.resourceId.size() + c.paintId.size() + c.clipId.size() + c.transformId.size() +
           c.opaqueText3.size() + c.opaqueText4.size() + c.opaqueBlock.text1.size() +
           c.opaqueBlock.text2.size() + c.opaqueBlock.text3.size() + c.opaqueBlock.text4.size();
}

} // namespace

std::string build_paint_identity(const paint_descriptor& p) {
    identity_writer w("paint-v1", 8, p.id.size());
    w.text(p.id).number(p.red).number(p.green).number(p.blue).number(p.alpha);
    w.number(p.radius).number(p.borderWidth).number(p.opacity);
    return w.take();
}

std::string build_image_identity(const image_descriptor& i) {
    const size_t text_bytes = i.id.size() + i.kind.size() + i.format.size() + i.colorSpace.size() +
                              i.alphaMode.size() + i.state.size() + i.contentIdentity.size() +
                              i.payload.size() + i.source.size();
    identity_writer w("image-v1", 14, text_bytes);
    w.text(i.id).text(i.kind);
    w.number(i.generation).number(i.width).number(i.height).number(i.sizeBytes);
    w.text(i.format).text(i.colorSpace).text(i.alphaMode).text(i.state);
    w.flag(i.resident);
    w.text(i.contentIdentity).text(i.payload).text(i.source);
    return w.take();
}

std::string build_glyph_identity(const glyph_alpha_descriptor& g) {
    identity_writer w("glyph-v1", 8, g.id.size() + g.format.size() + g.payload.size() + g.source.size());
    w.text(g.id);
    w.number(g.width).number(g.height).number(g.stride).number(g.sizeBytes);
    w.text(g.format).text(g.payload).text(g.source);
    return w.take();
}

std::string build_clip_identity(const clip_descriptor& c) {
    identity_writer w("clip-v1", 6, c.id.size());
    w.text(c.id).number(c.x).number(c.y).number(c.width).number(c.height).number(c.radius);
    return w.take();
}

std::string build_transform_identity(const transform_descriptor& t) {
    identity_writer w("transform-v1", 6, t.id.size());
    w.text(t.id).number(t.translateX).number(t.translateY);
    w.number(t.scaleXPercent).number(t.scaleYPercent).number(t.rotationMillidegrees);
    return w.take();
}

// The head's twenty fields, then the eighteen opaque values, the flag and the constant tail.
std::string build_command_identity(const command_descriptor& c) {
    identity_writer w("command-v1", 20 + 18 + 5, command_text_bytes(c));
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
    return w.take();
}

std::string build_fragment_identity(const fragment_descriptor& f) {
    const dependency_signature& d = f.dependencies;
    const size_t text_bytes = f.ownerId.size() + d.key1.size() + d.key2.size() + d.key3.size() +
                              d.key4.size() + d.key5.size() + d.source.size() + f.source.size();
    identity_writer w("fragment-v1", 19, text_bytes);
    w.text(f.ownerId);
    w.number(f.generation).number(f.opaqueValue);
    w.number(f.layout.x).number(f.layout.y).number(f.layout.width).number(f.layout.height);
    w.number(f.ink.x).number(f.ink.y).number(f.ink.width).number(f.ink.height);
    w.text(d.key1).text(d.key2).text(d.key3).text(d.key4).text(d.key5).text(d.source);
    w.text(f.source);
    w.number(static_cast<int64_t>(f.commands.size()));
    return w.take();
}

} // namespace vuro
