#include "platform/detail/fonts.h"

#include "platform/detail/glyph_lists.h"
#include "platform/detail/state.h"
#include "platform/gdi32.h"
#include "platform/user32.h"
#include "platform/wgl.h"

#include <GL/gl.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <vector>

namespace vuro::platform::detail {

struct font_face {
    FT_Face face = nullptr;
    bool synthetic_bold = false;
};

void font_face_deleter::operator()(font_face* font) const {
    if (font != nullptr && font->face != nullptr) {
        FT_Done_Face(font->face);
    }
    delete font;
}

namespace {

constexpr int default_em_pixels = 16;
constexpr int bold_threshold = 600;

FT_Library freetype() {
    static FT_Library library = [] {
        FT_Library made = nullptr;
        return FT_Init_FreeType(&made) == 0 ? made : nullptr;
    }();
    return library;
}

struct matched_file {
    std::string path;
    int index = 0;
    int weight = 0; // fontconfig weight of the face found
};

// The file fontconfig picks for a face name and weight; a face that is missing gives the system's
// sans-serif, as GDI substitutes one.
bool match_font_file(const font_request& request, matched_file& found) {
    FcPattern* pattern = FcPatternCreate();
    if (pattern == nullptr) {
        return false;
    }
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(request.face_name.c_str()));
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
    const int weight = request.weight <= 0 ? FW_NORMAL : std::min(request.weight, 1000);
    FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(weight));
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (match == nullptr) {
        return false;
    }
    FcChar8* file = nullptr;
    const bool has_file = FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch;
    if (has_file) {
        found.path = reinterpret_cast<const char*>(file);
        FcPatternGetInteger(match, FC_INDEX, 0, &found.index);
        FcPatternGetInteger(match, FC_WEIGHT, 0, &found.weight);
    }
    FcPatternDestroy(match);
    return has_file;
}

// A negative GDI height is the em height in pixels; a positive one the cell (ascent plus descent).
FT_UInt em_pixels(FT_Face face, int height) {
    if (height < 0) {
        return FT_UInt(-int64_t(height));
    }
    if (height == 0) {
        return default_em_pixels;
    }
    const int64_t cell_units = int64_t(face->ascender) - face->descender;
    if (!FT_IS_SCALABLE(face) || cell_units <= 0) {
        return FT_UInt(height);
    }
    return FT_UInt(
        std::max<int64_t>(1, (int64_t(height) * face->units_per_EM + cell_units / 2) / cell_units));
}

std::unique_ptr<font_face, font_face_deleter> open_font(const font_request& request) {
    matched_file file;
    if (freetype() == nullptr || !match_font_file(request, file)) {
        return nullptr;
    }
    std::unique_ptr<font_face, font_face_deleter> font(new font_face());
    if (FT_New_Face(freetype(), file.path.c_str(), file.index, &font->face) != 0) {
        font->face = nullptr;
        return nullptr;
    }
    const FT_UInt pixels = em_pixels(font->face, request.height);
    if (pixels > 4096 || FT_Set_Pixel_Sizes(font->face, 0, pixels) != 0) {
        return nullptr;
    }
    font->synthetic_bold =
        request.weight >= bold_threshold && file.weight < FcWeightFromOpenType(bold_threshold);
    return font;
}

// One glyph's 1-bit image, rows bottom-up as glBitmap takes them (FreeType gives them top-down), with the
// origin and advance that place it at the raster position and move the position on.
bool render_glyph(const font_face& font, FT_ULong character, glyph_bitmap& glyph) {
    FT_Face face = font.face;
    FT_UInt index = FT_Get_Char_Index(face, character);
    const FT_Int32 flags = FT_LOAD_TARGET_MONO | (font.synthetic_bold ? FT_LOAD_NO_BITMAP : 0);
    if (FT_Load_Glyph(face, index, flags) != 0 && FT_Load_Glyph(face, 0, flags) != 0) {
        return false;
    }
    FT_GlyphSlot slot = face->glyph;
    if (font.synthetic_bold) {
        FT_GlyphSlot_Embolden(slot);
    }
    if (slot->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(slot, FT_RENDER_MODE_MONO) != 0) {
        return false;
    }
    const FT_Bitmap& bitmap = slot->bitmap;
    const unsigned width = bitmap.width;
    const unsigned rows = bitmap.rows;
    const unsigned row_bytes = (width + 7) / 8;
    glyph.bits.assign(size_t(row_bytes) * rows, 0);
    for (unsigned row = 0; row < rows && bitmap.pixel_mode == FT_PIXEL_MODE_MONO; ++row) {
        const unsigned char* source = bitmap.buffer + ptrdiff_t(rows - 1 - row) * bitmap.pitch;
        std::copy_n(source, row_bytes, glyph.bits.begin() + ptrdiff_t(row) * row_bytes);
    }
    glyph.width = int32_t(width);
    glyph.height = int32_t(rows);
    glyph.x_origin = float(-slot->bitmap_left);
    glyph.y_origin = float(int(rows) - slot->bitmap_top);
    glyph.x_move = float((slot->advance.x + 32) >> 6);
    glyph.y_move = 0.0f;
    return true;
}

// One glyph as a display list: its image drawn at the raster position, which then advances.
void compile_glyph(const glyph_bitmap& glyph, GLuint list) {
    glNewList(list, GL_COMPILE);
    glBitmap(glyph.width, glyph.height, glyph.x_origin, glyph.y_origin, glyph.x_move, glyph.y_move,
             glyph.bits.empty() ? nullptr : glyph.bits.data());
    glEndList();
}

// Lists glNewList can begin for the range: names from 1 to the largest, no list of the program's being
// compiled, whose end the layer's glEndList would otherwise take, and no glBegin without its glEnd, where
// every list call fails and glGetError reports nothing. The query leaves its answer unwritten there.
bool lists_can_be_made(DWORD count, DWORD list_base) {
    if (list_base == 0 ||
        (count > 0 && uint64_t(list_base) + count - 1 > std::numeric_limits<GLuint>::max())) {
        return false;
    }
    GLint compiling = -1;
    glGetIntegerv(GL_LIST_INDEX, &compiling);
    return compiling == 0;
}

} // namespace

bool resolve_font(gdi_object& font) {
    if (font.kind != gdi_kind::font) {
        return false;
    }
    if (font.font == nullptr) {
        font.font = open_font(font.requested_font);
    }
    return font.font != nullptr;
}

} // namespace vuro::platform::detail

namespace vuro::platform {

using namespace detail;

HFONT CreateFontA(int height, int, int, int, int weight, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD,
                  DWORD, LPCSTR face_name) {
    if (call_fails("CreateFontA")) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    auto font = std::make_unique<gdi_object>();
    font->kind = gdi_kind::font;
    font->requested_font = font_request{height, weight, face_name == nullptr ? "" : face_name};
    if (!resolve_font(*font)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const HFONT handle = new_handle<HFONT>();
    state().gdi_objects.emplace(handle, std::move(font));
    return handle;
}

BOOL wglUseFontBitmapsA(HDC dc, DWORD first, DWORD count, DWORD list_base) {
    if (call_fails("wglUseFontBitmapsA")) {
        return FALSE;
    }
    device_context* context = find_device_context(dc);
    gdi_object* font = context != nullptr ? find_gdi_object(context->font) : nullptr;
    if (font == nullptr || current().context == nullptr || !resolve_font(*font) || first > 0xFFFF ||
        count > 0x10000 - first || !lists_can_be_made(count, list_base)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    while (glGetError() != GL_NO_ERROR) {
    }
    bool made = true;
    std::vector<glyph_bitmap> glyphs(count);
    {
        const glyph_unpack_state unpack;
        // Characters are taken as Latin-1: the runtime only asks for the ASCII range.
        for (DWORD offset = 0; offset < count && made; ++offset) {
            made = render_glyph(*font->font, FT_ULong(first + offset), glyphs[offset]);
            if (made) {
                compile_glyph(glyphs[offset], GLuint(list_base + offset));
            }
        }
    }
    made = made && glGetError() == GL_NO_ERROR;
    if (made) {
        remember_glyph_lists(list_base, std::move(glyphs));
    }
    return made ? TRUE : FALSE;
}

} // namespace vuro::platform
