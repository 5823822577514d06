#pragma once

// Bitmap text: one line drawn with the window's display-list fonts. Printable ASCII (0x20..0x7E) is drawn
// as it is; every other character is shown as one "?" (a valid UTF-8 sequence as a whole, every byte of
// an invalid one on its own).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vuro {

// Draws one line of UTF-8 text whose top is at y and whose first glyph starts at x. The style selects
// the size: below 250 the 15 px font, exactly 330 the 28 px font, anything else the 20 px font; the
// bold member is used when it was made.
void DrawTextStyled(const std::string& text, int32_t x, int32_t y, int32_t style, int32_t red, int32_t green,
                    int32_t blue);
// A heading in the header colour: the 20 px font below size 150, else the 28 px font.
void DrawHeading(const std::string& text, int32_t x, int32_t y, int32_t size);
// A caption in the caption colour with the 15 px font.
void DrawCaption(const std::string& text, int32_t x, int32_t y);

// The font slots (indices into window_record::fonts) and the baseline of a style.
struct text_style {
    size_t regular_slot;
    size_t bold_slot;
    int32_t baseline_offset; // pixels below the top of the line
};
text_style text_style_for(int32_t style);

// True when the byte k places after position exists and is a UTF-8 continuation byte (10xxxxxx).
bool is_continuation_byte_at(std::string_view text, size_t position, size_t k);
// How many bytes one "?" stands for at a byte that is not printable ASCII: the whole sequence when it is
// valid UTF-8 (2 to 4 bytes), else 1.
size_t replaced_sequence_length(std::string_view text, size_t position);

} // namespace vuro
