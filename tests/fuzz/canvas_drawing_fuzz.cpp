// Fuzzes the canvas drawing calls on a real window of SDL's offscreen driver (llvmpipe OpenGL): filled
// rectangles, straight lines along an axis, the scissor and 128 x 128 images with extreme coordinates,
// each read back and compared pixel by pixel with the area the call documents; bitmap text with odd
// strings, which must draw nothing when it starts far outside the window; and files dropped onto the
// window, whose recorded count and path must follow the drop rules.

#include "canvas/clipboard_drop.h"
#include "canvas/drawing.h"
#include "canvas/pixel_drawing.h"
#include "canvas/text.h"
#include "canvas/window_creation.h"
#include "canvas/window_procedure.h"
#include "canvas/window_registry.h"
#include "platform/gl.h"
#include "platform/test_clipboard_drop.h"
#include "platform/test_interface.h"
#include "platform/global_memory.h"
#include "platform/clipboard.h"
#include "platform/kernel32.h"
#include "platform/win32_constants.h"

#include "tests/fuzz/fuzz_bytes.h"
#include "tests/fuzz/utf_model.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <vector>

const char* const vuro::fuzz::target_name = "canvas_drawing_fuzz";

namespace {

using namespace vuro;

constexpr int window_width = 64;
constexpr int window_height = 48;
constexpr uint32_t cleared = 0xFF000000; // opaque black

using fuzz::check;
using fuzz::fail;

class reader : public fuzz::byte_reader {
  public:
    using byte_reader::byte_reader;

    // Coordinates and sizes: small ones about the window, the edges of the 16-, 24- and 32-bit ranges,
    // the largest 64-bit values, or any value.
    int64_t coordinate() {
        static constexpr int64_t edges[] = {0,
                                            1,
                                            -1,
                                            window_width,
                                            window_height,
                                            32767,
                                            32768,
                                            -32768,
                                            -32769,
                                            65536,
                                            16777216,
                                            -16777217,
                                            1'000'000'000,
                                            -1'000'000'000,
                                            1'000'000'001,
                                            std::numeric_limits<int32_t>::max(),
                                            std::numeric_limits<int32_t>::min(),
                                            std::numeric_limits<int64_t>::max(),
                                            std::numeric_limits<int64_t>::min(),
                                            int64_t(1) << 40,
                                            -(int64_t(1) << 40)};
        const uint8_t choice = byte();
        if (choice < 96) {
            return int64_t(choice % 100) - 20;
        }
        if (choice < 200) {
            // Wraps around at the ends of the 64-bit range.
            return int64_t(uint64_t(edges[choice % std::size(edges)]) + uint64_t(int64_t(byte() % 5) - 2));
        }
        return int64_t(wide());
    }

    int64_t channel() {
        static constexpr int64_t values[] = {0, 255, -1, 256, std::numeric_limits<int64_t>::min(),
                                             std::numeric_limits<int64_t>::max()};
        return values[byte() % std::size(values)];
    }

    std::string text() {
        static const char* const pieces[] = {"A", "w", " ", "?", "\xC3\xA9", "\xF0\x9F\x98\x80", "\xED\xA0\x80",
                                             "\x80", "\xFF", "\n", "\t", "", "~"};
        std::string result;
        const size_t count = byte() % 24;
        for (size_t i = 0; i < count; ++i) {
            const size_t piece = byte() % std::size(pieces);
            result += piece == 11 ? std::string(1, '\0') : std::string(pieces[piece]);
        }
        return result;
    }

};

// The colour the window reads back for clamped 0 or 255 channels (exact on sRGB and plain framebuffers).
uint32_t opaque(int64_t red, int64_t green, int64_t blue) {
    const auto clamp = [](int64_t channel) { return uint32_t(std::clamp<int64_t>(channel, 0, 255)); };
    return 0xFF000000u | clamp(red) << 16 | clamp(green) << 8 | clamp(blue);
}

window_record& window() {
    static window_record* record = [] {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        OpenWindow("fuzz", window_width, window_height);
        window_record* opened = find_window_record(get_window_runtime_state().primary_window_id);
        check(opened != nullptr && opened->client_width == window_width && opened->client_height == window_height,
              "the window opens with the asked size");
        BeginFrame("", "");
        return opened;
    }();
    return *record;
}

void clear_window() {
    ClearScissor();
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
}

std::vector<uint32_t> read_window() {
    std::vector<uint32_t> pixels = platform::test::read_pixels(window().window, 0, 0, window_width, window_height);
    check(pixels.size() == size_t(window_width) * window_height, "the whole window reads back");
    for (uint32_t& pixel : pixels) {
        pixel |= 0xFF000000u; // the framebuffer's alpha is not what is compared
    }
    return pixels;
}

// A half-open span of canvas pixels [low, high) in floats, as the vertices handed to OpenGL; a pixel is
// covered when its centre lies inside (centres are at .5, edges from whole numbers never meet them).
struct span {
    double low;
    double high;
    bool covers(int pixel) const { return low <= pixel + 0.5 && pixel + 0.5 < high; }
};

span ordered(float a, float b) {
    return a <= b ? span{a, b} : span{b, a};
}

void compare(const std::vector<uint32_t>& pixels, const std::optional<span>& across,
             const std::optional<span>& down, uint32_t colour, const char* what) {
    for (int y = 0; y < window_height; ++y) {
        for (int x = 0; x < window_width; ++x) {
            const bool inside = across && down && across->covers(x) && down->covers(y);
            const uint32_t expected = inside ? colour : cleared;
            const uint32_t actual = pixels[size_t(y) * window_width + size_t(x)];
            if (actual != expected) {
                std::fprintf(stderr, "pixel (%d, %d) is %08x, expected %08x; span x [%.17g, %.17g) y [%.17g, %.17g)\n",
                             x, y, actual, expected, across ? across->low : 0.0, across ? across->high : 0.0,
                             down ? down->low : 0.0, down ? down->high : 0.0);
                fail(what);
            }
        }
    }
}

float canvas_sum(int64_t a, int64_t b) {
    return float(double(a) + double(b));
}

// An opaque rectangle: a negative width draws nothing, a negative height draws above y.
void check_rectangle(reader& in) {
    const int64_t x = in.coordinate(), y = in.coordinate(), width = in.coordinate(), height = in.coordinate();
    const int64_t red = in.channel(), green = in.channel(), blue = in.channel();
    clear_window();
    DrawRectRgba(x, y, width, height, red, green, blue);
    const float left = float(x);
    const float right = canvas_sum(x, std::max<int64_t>(width, 0));
    compare(read_window(), ordered(left, right), ordered(float(y), canvas_sum(y, height)), opaque(red, green, blue),
            "a rectangle covers exactly its pixels");
}

// The scissor limits a rectangle over the whole window to its own rectangle (cut to the client area).
void check_scissor(reader& in) {
    const int64_t x = in.coordinate(), y = in.coordinate(), width = in.coordinate(), height = in.coordinate();
    clear_window();
    SetScissor(x, y, width, height);
    DrawRectRgba(-1, -1, window_width + 2, window_height + 2, 255, 255, 255);
    ClearScissor();
    // Edges are exact sums; only those near the window matter, and doubles hold those exactly.
    const std::optional<span> across =
        width < 0 ? std::nullopt : std::optional<span>(span{double(x), double(__int128(x) + width)});
    const std::optional<span> down =
        height < 0 ? std::nullopt : std::optional<span>(span{double(y), double(__int128(y) + height)});
    compare(read_window(), across, down, opaque(255, 255, 255), "the scissor keeps exactly its rectangle");
}

// A line along an axis with an even thickness is the rectangle around it, without end caps.
void check_axis_line(reader& in) {
    const bool horizontal = (in.byte() & 1) != 0;
    const int64_t along0 = in.coordinate(), along1 = in.coordinate(), across = in.coordinate();
    const int64_t thickness = 2 * int64_t(1 + in.byte() % 8);
    const int64_t red = in.channel(), green = in.channel(), blue = in.channel();
    if (along0 == along1) {
        return;
    }
    clear_window();
    if (horizontal) {
        DrawLineRgba(along0, across, along1, across, thickness, red, green, blue, 255);
    } else {
        DrawLineRgba(across, along0, across, along1, thickness, red, green, blue, 255);
    }
    const float half = float(thickness) / 2.0f;
    const span length = ordered(float(along0), float(along1));
    const span width = ordered(float(across) - half, float(across) + half);
    // Where the centre line lies beyond float's exact integers the band's edges round with it.
    if (std::fabs(float(across)) > 16777216.0f) {
        return;
    }
    compare(read_window(), horizontal ? length : width, horizontal ? width : length, opaque(red, green, blue),
            "an axis line covers exactly its band");
}

// A 128 x 128 image of one colour stretched over its rectangle, or nothing when the call refuses it.
void check_image(reader& in) {
    const int64_t x = in.coordinate(), y = in.coordinate(), width = in.coordinate(), height = in.coordinate();
    const uint8_t shape = in.byte();
    const uint32_t colour = opaque(in.channel(), in.channel(), in.channel());
    size_t count = drawn_image_pixels;
    if (shape % 8 == 1) {
        count = drawn_image_pixels - 1;
    } else if (shape % 8 == 2) {
        count = drawn_image_pixels + 1;
    } else if (shape % 8 == 3) {
        count = 0;
    }
    pixel_buffer image;
    image.pixels->assign(count, colour);
    if (shape % 8 == 4) {
        image.pixels.reset(); // a moved-from handle holds no pixels
    }
    const auto to32 = [](int64_t value) { return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX)); };
    const int32_t x32 = to32(x), y32 = to32(y), w32 = to32(width), h32 = to32(height);
    clear_window();
    DrawPixelsBgra8(image, x32, y32, w32, h32);
    const auto in_range = [](int32_t value, int32_t low) { return value >= low && value <= 1'000'000'000; };
    const bool drawn = count == size_t(drawn_image_pixels) && image.pixels && in_range(w32, 1) &&
                       in_range(h32, 1) && in_range(x32, -1'000'000'000) && in_range(y32, -1'000'000'000);
    if (!drawn) {
        compare(read_window(), std::nullopt, std::nullopt, colour, "a refused image draws nothing");
        return;
    }
    const float left = float(x32), top = float(y32);
    compare(read_window(), span{left, left + float(w32)}, span{top, top + float(h32)}, colour,
            "an image covers exactly its rectangle");
}

// Text that starts far beyond an edge of the window leaves every pixel as it was.
void check_text(reader& in) {
    const std::string text = in.text();
    const int64_t style_choice = in.byte();
    const int32_t style = style_choice % 3 == 0 ? 100 : style_choice % 3 == 1 ? 330 : 250;
    const uint8_t where = in.byte();
    const int32_t far = int32_t(in.coordinate() % 1'000'000);
    const int32_t reach = 60 * int32_t(text.size() + 1); // beyond any line's width or height
    int32_t x = int32_t(in.coordinate() % 200) - 50;
    int32_t y = int32_t(in.coordinate() % 200) - 50;
    switch (where % 5) {
    case 0:
        x = -reach - std::abs(far);
        break;
    case 1:
        x = window_width + 8 + std::abs(far);
        break;
    case 2:
        y = -reach - std::abs(far);
        break;
    case 3:
        y = window_height + 60 + std::abs(far);
        break;
    default:
        break; // anywhere: only survival is checked
    }
    clear_window();
    DrawTextStyled(text, x, y, style, 255, 255, 255);
    const std::vector<uint32_t> pixels = read_window();
    if (where % 5 != 4) {
        compare(pixels, std::nullopt, std::nullopt, 0, "text far outside the window draws nothing");
    }
}

// Files dropped onto the window: the count, and for one file its path in UTF-8 up to a NUL unit, lone
// surrogates as U+FFFD, kept when it is 1..32767 units long and converts to something.
std::string model_path(const std::u16string& path) {
    if (path.empty() || path.size() > 32767) {
        return "";
    }
    return *fuzz::utf16_to_utf8(std::u16string_view(path).substr(0, path.find(u'\0')), false);
}

void check_drop(reader& in) {
    static constexpr char16_t units[] = {u'a', u'/', 0x00E9, 0x20AC, 0xD83D, 0xDE00, 0xDC00, 0x0000, 0xFFFF};
    std::vector<std::u16string> paths(in.byte() % 4);
    for (std::u16string& path : paths) {
        const uint8_t length = in.byte();
        if (length >= 250) {
            path.assign(size_t(32767 - 1 + length % 3), u'x'); // around the longest kept path
        } else {
            for (size_t i = 0; i < length % 12; ++i) {
                path.push_back(units[in.byte() % std::size(units)]);
            }
        }
    }
    window_record& record = window();
    const platform::HDROP drop = platform::test::drop_files_utf16(record.window, paths);
    check(drop != nullptr, "the window accepts files");
    // DragQueryFileW copies at most capacity - 1 units and a terminator.
    if (!paths.empty()) {
        const platform::UINT capacity = in.byte() % 6;
        std::u16string buffer(capacity + 1, u'#');
        const platform::UINT copied = platform::DragQueryFileW(drop, 0, buffer.data(), capacity);
        const size_t expected = capacity == 0 ? 0 : std::min<size_t>(paths[0].size(), capacity - 1);
        check(copied == expected, "a query copies at most capacity - 1 units");
        check(buffer.compare(0, expected, paths[0], 0, expected) == 0, "a query copies the path's first units");
        check(capacity == 0 ? buffer[0] == u'#' : buffer[expected] == 0, "a query ends the copy with a terminator");
        check(buffer[capacity] == u'#', "a query writes within its capacity");
    }
    do {
        PumpMessages();
    } while (platform::test::queued_message_count() > 0);
    check(!platform::test::drop_handle_open(drop), "the drop is finished");
    check(record.event_kind == files_dropped_event, "a drop records its kind");
    check(record.event_detail == int64_t(paths.size()), "a drop records the number of files");
    const std::string expected = paths.size() == 1 ? model_path(paths[0]) : std::string();
    check(record.dropped_path == expected, "a single file's path is kept in UTF-8");
    check(record.event_code == (expected.empty() ? 0 : 1), "the event code says whether a path was kept");
    check(platform::DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0) == 0, "a finished handle answers 0");
}



// Unicode text through the clipboard: what the process puts there reaches the window system as UTF-8 (up
// to the first NUL unit, lone surrogates as U+FFFD), and another application's text (with its line ends)
// reaches the process as UTF-16 (invalid UTF-8 as U+FFFD).
std::u16string clipboard_units(const platform::HGLOBAL memory) {
    std::u16string units;
    if (const auto* text = static_cast<const char16_t*>(platform::GlobalLock(memory))) {
        const size_t capacity = platform::GlobalSize(memory) / sizeof(char16_t);
        units.assign(text, std::find(text, text + capacity, u'\0'));
        platform::GlobalUnlock(memory);
    }
    return units;
}

void check_clipboard(reader& in) {
    static constexpr char16_t units[] = {u'a', u'\r', u'\n', 0x00E9, 0x20AC, 0xD83D, 0xDE00, 0xDC00, 0x0000};
    const platform::HWND handle = window().window;
    std::u16string text;
    for (size_t i = in.byte() % 12; i > 0; --i) {
        text.push_back(units[in.byte() % std::size(units)]);
    }
    check(platform::OpenClipboard(handle) == platform::TRUE, "the clipboard opens");
    check(platform::EmptyClipboard() == platform::TRUE, "the clipboard empties");
    const platform::HGLOBAL memory = platform::GlobalAlloc(platform::GMEM_MOVEABLE, (text.size() + 1) * sizeof(char16_t));
    auto* target = static_cast<char16_t*>(platform::GlobalLock(memory));
    std::copy(text.begin(), text.end(), target);
    target[text.size()] = u'\0';
    platform::GlobalUnlock(memory);
    check(platform::SetClipboardData(platform::CF_UNICODETEXT, memory) == memory, "the clipboard takes the text");
    check(platform::CloseClipboard() == platform::TRUE, "the clipboard closes");
    const std::string expected = model_path(text.substr(0, text.find(u'\0')) + u"x");
    const std::string shared = expected.substr(0, expected.size() - 1);
    check(platform::test::system_clipboard_text() == shared, "the window system gets the text in UTF-8");
    check(platform::GetClipboardOwner() == handle, "the window owns the clipboard");

    std::string other;
    for (size_t i = 1 + in.byte() % 12; i > 0; --i) {
        static const char* const pieces[] = {"b", "\r\n", "\n", "\r", "\xC3\xA9", "\xF0\x9F\x98\x80", "\xED\xA0\x80",
                                             "\x80", "\xFF", "\xE2\x82"};
        other += pieces[in.byte() % std::size(pieces)];
    }
    if (other == shared) {
        return;
    }
    check(platform::test::copy_by_other_application(other), "another application copies");
    check(platform::GetClipboardOwner() == nullptr, "the window lost the clipboard");
    check(platform::OpenClipboard(nullptr) == platform::TRUE, "the clipboard opens without a window");
    const std::u16string read = clipboard_units(platform::GetClipboardData(platform::CF_UNICODETEXT));
    check(platform::CloseClipboard() == platform::TRUE, "the clipboard closes");
    // Valid text is compared unit for unit (the conversion call is checked against a model by
    // canvas_text); invalid sequences become U+FFFD, so such text still arrives.
    std::u16string valid(other.size(), u'\0');
    const int converted = platform::MultiByteToWideChar(platform::CP_UTF8, platform::MB_ERR_INVALID_CHARS,
                                                        other.data(), int(other.size()), valid.data(),
                                                        int(valid.size()));
    if (converted > 0) {
        valid.resize(size_t(converted));
        check(read == valid, "another application's text reaches the process unchanged");
        check(platform::test::paste_by_other_application() == other, "the text pastes back unchanged");
    } else {
        check(!read.empty(), "another application's invalid text still arrives");
    }
}

// Key and character messages sent to the window: the key press counts, the modifier mask, the repeat flag
// and the typed text follow the recording rules.
struct input_model {
    std::string text;
    uint64_t revision = 0;
    uint16_t pending = 0;
    int64_t modifiers = 0;
    std::array<uint8_t, 256> presses{};

    void code_point(uint64_t cp) {
        if (cp < 0x20 || cp == 0x7F || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            return;
        }
        const size_t length = cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
        if (text.size() + length > 512) {
            return;
        }
        if (length == 1) {
            text += char(cp);
        } else if (length == 2) {
            text += char(0xC0 | (cp >> 6));
            text += char(0x80 | (cp & 0x3F));
        } else if (length == 3) {
            text += char(0xE0 | (cp >> 12));
            text += char(0x80 | ((cp >> 6) & 0x3F));
            text += char(0x80 | (cp & 0x3F));
        } else {
            text += char(0xF0 | (cp >> 18));
            text += char(0x80 | ((cp >> 12) & 0x3F));
            text += char(0x80 | ((cp >> 6) & 0x3F));
            text += char(0x80 | (cp & 0x3F));
        }
        ++revision;
    }
};

void check_messages(reader& in) {
    window_record& record = window();
    const platform::HWND handle = record.window;
    record.text_input.clear();
    record.pending_high_surrogate = 0;
    record.key_press_counts.fill(0);
    record.modifier_mask = 0;
    input_model model;
    model.revision = record.text_input_revision;
    static constexpr uint64_t values[] = {0x41, 0x10, 0x11, 0x12, 0xFF, 0x100, 0x20AC, 0xD83D, 0xDE00, 0xDC00,
                                          0xFFFF, 0x10000, 0x10FFFF, 0x110000, 0xFFFFFFFF, 0x100000041,
                                          0x1F, 0x7F, 0x0D};
    const size_t steps = 1 + in.byte() % 24;
    for (size_t i = 0; i < steps && !in.done(); ++i) {
        const uint8_t kind = in.byte() % 6;
        const uint8_t choice = in.byte();
        const uint64_t wparam = choice < 200 ? values[choice % std::size(values)] : in.wide();
        const bool repeat = (in.byte() & 1) != 0;
        const platform::LPARAM lparam = repeat ? platform::LPARAM(0x40000001) : platform::LPARAM(1);
        if (kind == 0 || kind == 1) {
            const platform::UINT message = kind == 0 ? platform::WM_CHAR : platform::WM_IME_CHAR;
            platform::test::send(handle, message, platform::WPARAM(wparam), 0);
            const uint64_t unit = wparam;
            if (unit > 0xFFFF) {
                model.pending = 0;
            } else if (unit >= 0xD800 && unit <= 0xDBFF) {
                model.pending = uint16_t(unit);
            } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
                const uint16_t high = model.pending;
                model.pending = 0;
                if (high != 0) {
                    model.code_point(0x10000 + ((uint64_t(high) - 0xD800) << 10) + (unit - 0xDC00));
                }
            } else {
                model.pending = 0;
                model.code_point(unit);
            }
        } else if (kind == 2) {
            const platform::LRESULT answer = platform::test::send(handle, platform::WM_UNICHAR, platform::WPARAM(wparam), 0);
            check(answer == (wparam == 0xFFFF ? 1 : 0), "WM_UNICHAR answers 1 only for the probe");
            if (wparam != 0xFFFF) {
                model.pending = 0;
                model.code_point(std::min<uint64_t>(wparam, 0xFFFFFFFF));
            }
        } else {
            const bool down = kind != 5;
            const platform::UINT message = kind == 3 ? platform::WM_KEYDOWN : kind == 4 ? platform::WM_SYSKEYDOWN : platform::WM_KEYUP;
            platform::test::send(handle, message, platform::WPARAM(wparam), lparam);
            const int64_t bit = wparam == 0x10 ? 1 : wparam == 0x11 ? 2 : wparam == 0x12 ? 4 : 0;
            model.modifiers = down ? (model.modifiers | bit) : (model.modifiers & ~bit);
            if (down && !repeat && wparam <= 255 && model.presses[wparam] < 255) {
                ++model.presses[wparam];
            }
            check(record.event_code == int64_t(wparam) && record.event_detail == int64_t(wparam),
                  "a key event records its virtual key");
            check(record.event_repeat == (repeat ? 1 : 0), "a key event records whether it repeats");
            check(record.event_modifiers == model.modifiers, "a key event records the modifiers");
        }
        check(record.text_input == model.text, "typed text follows the recording rules");
        check(record.text_input_revision == model.revision, "the text revision counts kept code points");
        check(record.pending_high_surrogate == model.pending, "the pending high surrogate");
        check(record.modifier_mask == model.modifiers, "the modifier mask");
        check(record.key_press_counts == model.presses, "key presses are counted up to 255");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    window();
    reader in(data, size);
    for (int step = 0; step < 8 && !in.done(); ++step) {
        switch (in.byte() % 8) {
        case 0:
            check_rectangle(in);
            break;
        case 1:
            check_scissor(in);
            break;
        case 2:
            check_axis_line(in);
            break;
        case 3:
            check_image(in);
            break;
        case 4:
            check_text(in);
            break;
        case 5:
            check_drop(in);
            break;
        case 6:
            check_messages(in);
            break;
        case 7:
            check_clipboard(in);
            break;
        }
    }
    return 0;
}
