#include "platform/detail/glyph_lists.h"

#include "platform/gl.h"

#include <dlfcn.h>

// Mesa turns every glBitmap compiled into a display list into a texture of its own, so each glyph that
// glCallLists runs is a separate textured draw, and llvmpipe copies its whole fragment state for every one
// of them (about 6 us a glyph). The same glBitmap calls made directly go through Mesa's bitmap cache,
// which gathers a line of glyphs into one draw with the same pixels. glCallLists therefore draws the
// glyphs itself when every list it names is a glyph list that still holds what wglUseFontBitmapsA put in
// it; any other call goes to the system's OpenGL unchanged. glNewList and glDeleteLists pass through the
// layer to forget lists that are redefined or deleted.

namespace vuro::platform::detail {

namespace {

template <class Function> Function real_gl_function(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

gl_context* current_gl_context() {
    const HGLRC handle = current().context;
    return handle != nullptr ? find_gl_context(handle) : nullptr;
}

GLint gl_integer(GLenum name) {
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

// Lists run now (not compiled into another list), with pixels unpacked from client memory.
bool runs_directly() {
    return gl_integer(GL_LIST_INDEX) == 0 && gl_integer(GL_PIXEL_UNPACK_BUFFER_BINDING) == 0;
}

// The glyphs that the named lists hold, or false when any of them is not a remembered glyph list.
bool find_glyphs(const gl_context& context, GLsizei count, const GLubyte* offsets,
                 std::vector<const glyph_bitmap*>& glyphs) {
    const uint32_t base = uint32_t(gl_integer(GL_LIST_BASE));
    glyphs.clear();
    for (GLsizei i = 0; i < count; ++i) {
        const auto found = context.glyph_lists.find(base + offsets[i]);
        if (found == context.glyph_lists.end()) {
            return false;
        }
        glyphs.push_back(&found->second);
    }
    return true;
}

// The bits are stored as they were compiled: rows padded to whole bytes, most significant bit first.
void draw_glyphs(const std::vector<const glyph_bitmap*>& glyphs) {
    const glyph_unpack_state unpack;
    for (const glyph_bitmap* glyph : glyphs) {
        glBitmap(glyph->width, glyph->height, glyph->x_origin, glyph->y_origin, glyph->x_move, glyph->y_move,
                 glyph->bits.empty() ? nullptr : glyph->bits.data());
    }
}

bool call_glyph_lists(GLsizei count, GLenum type, const GLvoid* lists) {
    gl_context* context = current_gl_context();
    if (type != GL_UNSIGNED_BYTE || count <= 0 || lists == nullptr || context == nullptr ||
        context->glyph_lists.empty() || !runs_directly()) {
        return false;
    }
    static thread_local std::vector<const glyph_bitmap*> glyphs;
    if (!find_glyphs(*context, count, static_cast<const GLubyte*>(lists), glyphs)) {
        return false;
    }
    draw_glyphs(glyphs);
    return true;
}

void forget_glyph_lists(uint32_t first, uint64_t count) {
    gl_context* context = current_gl_context();
    if (context == nullptr || count == 0) {
        return;
    }
    auto& table = context->glyph_lists;
    if (count >= table.size()) {
        std::erase_if(table, [&](const auto& entry) { return entry.first - first < count; });
        return;
    }
    for (uint64_t offset = 0; offset < count; ++offset) {
        table.erase(uint32_t(first + offset));
    }
}

} // namespace

glyph_unpack_state::glyph_unpack_state()
    : saved_{GL_UNPACK_ALIGNMENT, GL_UNPACK_ROW_LENGTH, GL_UNPACK_SKIP_ROWS, GL_UNPACK_SKIP_PIXELS,
             GL_UNPACK_LSB_FIRST} {
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    glPixelStorei(GL_UNPACK_LSB_FIRST, GL_FALSE);
}

void remember_glyph_lists(uint32_t list_base, std::vector<glyph_bitmap> glyphs) {
    gl_context* context = current_gl_context();
    if (context == nullptr) {
        return;
    }
    for (size_t offset = 0; offset < glyphs.size(); ++offset) {
        context->glyph_lists.insert_or_assign(uint32_t(list_base + offset), std::move(glyphs[offset]));
    }
}

} // namespace vuro::platform::detail

extern "C" void glCallLists(GLsizei count, GLenum type, const GLvoid* lists) {
    using function = void (*)(GLsizei, GLenum, const GLvoid*);
    static const function real = vuro::platform::detail::real_gl_function<function>("glCallLists");
    if (!vuro::platform::detail::call_glyph_lists(count, type, lists) && real != nullptr) {
        real(count, type, lists);
    }
}

extern "C" void glNewList(GLuint list, GLenum mode) {
    using function = void (*)(GLuint, GLenum);
    static const function real = vuro::platform::detail::real_gl_function<function>("glNewList");
    vuro::platform::detail::forget_glyph_lists(list, 1);
    if (real != nullptr) {
        real(list, mode);
    }
}

extern "C" void glDeleteLists(GLuint list, GLsizei range) {
    using function = void (*)(GLuint, GLsizei);
    static const function real = vuro::platform::detail::real_gl_function<function>("glDeleteLists");
    if (range > 0) {
        vuro::platform::detail::forget_glyph_lists(list, uint64_t(range));
    }
    if (real != nullptr) {
        real(list, range);
    }
}
