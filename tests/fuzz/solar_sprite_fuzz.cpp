// Fuzzes the solar navigator's software rendering and model with extreme values: the lane sine and cosine
// against the one-value functions, the planet sprite on every path this machine runs against the
// reference (bit for bit) and against its documented shape, the angle helpers' documented ranges, and the
// environment lookup against a literal model of its rules.

#include "examples/solar/environment.h"
#include "examples/solar/planet_model.h"
#include "examples/solar/sprite_frame.h"
#include "examples/solar/sprite_kernels.h"
#include "examples/solar/sprite_renderer.h"
#include "examples/solar/trigonometry.h"

#include "tests/fuzz/fuzz_bytes.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A libFuzzer entry point reads its input as one byte stream, and each leading byte picks one of
// four checks; each check draws its own further values from the same reader. The trigonometry
// check compares every supported lane kernel with the one-value sine and cosine, bit for bit. The
// model check tests the value ranges of frac, orbit angles and planet offsets. The sprite check
// renders one planet on the reference path and on one other path and compares every pixel. The
// environment check sets variables and compares get_environment_utf8 with getenv filtered through
// a strict UTF-8 length model.
const char* const vuro::fuzz::target_name = "solar_sprite_fuzz";

namespace {

using namespace vuro;

using fuzz::check;
using fuzz::fail;

// Comparing bit patterns instead of floats tells -0 apart from +0 and lets NaNs compare at all,
// since NaN == NaN is false.
uint32_t bits(float value) {
    uint32_t word;
    std::memcpy(&word, &value, sizeof word);
    return word;
}

// Adds float and int32 draws on top of byte and word; both use the same split, where a first byte
// below 160 picks a fixed edge value and any larger byte spends a whole word on raw bits.
class reader : public fuzz::byte_reader {
  public:
    using byte_reader::byte_reader;

    // Mostly the edges that matter (zeros, signs, the wrap limit, multiples of 2 pi, the largest and
    // smallest floats, infinities, NaN), else any bit pattern.
    float real() {
        // The two nextafter entries sit one step past the wrap limit and one step below 2 pi, so
        // both sides of each boundary get tested.
        static const float edges[] = {0.0f,
                                      -0.0f,
                                      1.0f,
                                      -1.0f,
                                      WRAP_LIMIT,
                                      -WRAP_LIMIT,
                                      std::nextafter(WRAP_LIMIT, 1e9f),
                                      TWO_PI,
                                      std::nextafter(TWO_PI, 0.0f),
                                      -TWO_PI,
                                      PI,
                                      HALF_PI,
                                      -1e-9f,
                                      1e-30f,
                                      std::numeric_limits<float>::denorm_min(),
                                      std::numeric_limits<float>::max(),
                                      -std::numeric_limits<float>::max(),
                                      std::numeric_limits<float>::infinity(),
                                      -std::numeric_limits<float>::infinity(),
                                      std::numeric_limits<float>::quiet_NaN(),
                                      -std::numeric_limits<float>::quiet_NaN(),
                                      2147483648.0f,
                                      -2147483648.0f,
                                      16777216.0f,
                                      365.25f,
                                      0.99727f,
                                      177.36f,
                                      90.0f,
                                      3.0e7f};
        // With 29 edges, choices 0..159 give the first 15 entries six chances each (160 = 5 * 29 +
        // 15) and the other 14 five chances; choices 160..255 reinterpret a word as float bits,
        // which also yields denormals and NaN payloads.
        const uint8_t choice = byte();
        if (choice < 160) {
            return edges[choice % std::size(edges)];
        }
        const uint32_t word_value = word();
        float value;
        std::memcpy(&value, &word_value, sizeof value);
        return value;
    }

    // The same 160-of-256 split over 11 edges: 160 = 14 * 11 + 6, so the first six edges get 15
    // chances and the rest 14.
    int32_t integer() {
        static const int32_t edges[] = {0, 1, -1, 255, 256, 128, -255, std::numeric_limits<int32_t>::max(),
                                        std::numeric_limits<int32_t>::min(), 1000000, 2833};
        const uint8_t choice = byte();
        return choice < 160 ? edges[choice % std::size(edges)] : int32_t(word());
    }

};

// ---- Trigonometry ---------------------------------------------------------------------------------------

void check_trigonometry(reader& in) {
    // Sixteen floats fill exactly one AVX-512 register, two AVX2 registers or four SSE2 registers.
    constexpr int count = 16;
    float x[count];
    for (float& value : x) {
        value = in.real();
    }
    for (int i = 0; i < count; ++i) {
        const float wrapped = wrap_angle(x[i]);
        // Bits are compared because -0.0f == 0.0f is true.
        check(bits(wrapped) != bits(-0.0f), "wrap_angle never gives -0");
        // A NaN result fails both comparisons, so this also checks that NaN never comes out.
        check(wrapped >= 0.0f && wrapped < TWO_PI, "wrap_angle lies in [0, 2pi)");
        if (std::isnan(x[i]) || std::fabs(x[i]) > WRAP_LIMIT) {
            check(bits(wrapped) == 0 && bits(deterministic_sin(x[i])) == 0 && bits(deterministic_cos(x[i])) == 0,
                  "NaN and arguments beyond the wrap limit give 0");
        }
        check(std::isfinite(deterministic_sin(x[i])) && std::isfinite(deterministic_cos(x[i])),
              "sine and cosine are finite");
    }
    // The one-value functions serve as the oracle for every lane path that this machine supports.
    std::vector<sprite_path> paths = supported_sprite_paths();
    for (bool cosine : {false, true}) {
        float expected[count];
        for (int i = 0; i < count; ++i) {
            expected[i] = cosine ? deterministic_cos(x[i]) : deterministic_sin(x[i]);
        }
        for (sprite_path path : paths) {
            float result[count];
            switch (path) {
            case sprite_path::reference:
                // This continue applies to the enclosing for loop, so the reference path skips the
                // comparison entirely.
                continue;
            case sprite_path::sse2:
                trigonometry_sse2(cosine, x, result, count);
                break;
            case sprite_path::avx2:
                trigonometry_avx2(cosine, x, result, count);
                break;
            case sprite_path::avx512:
                trigonometry_avx512(cosine, x, result, count);
                break;
            }
            for (int i = 0; i < count; ++i) {
                if (bits(result[i]) != bits(expected[i])) {
                    // %a prints the exact binary value, so a one-ulp difference shows in the log.
                    std::fprintf(stderr, "%s %s(%a [0x%08x]) = %a, one-value %a\n", sprite_path_name(path),
                                 cosine ? "cos" : "sin", double(x[i]), bits(x[i]), double(result[i]),
                                 double(expected[i]));
                    fail("the lanes give the bits of the one-value functions");
                }
            }
        }
    }
}

// ---- Model helpers --------------------------------------------------------------------------------------

void check_model(reader& in) {
    const float v = in.real();
    // A NaN v must stay NaN, and a finite v must land in [0, 1]; infinities are not checked.
    const float f = frac(v);
    if (std::isnan(v)) {
        check(std::isnan(f), "frac keeps NaN");
    } else if (std::isfinite(v)) {
        // v - floor(v) rounded to float: a tiny negative v rounds up to exactly 1.
        check(std::isfinite(f) && f >= 0.0f && f <= 1.0f, "frac of a finite value lies in [0, 1]");
    }
    const float period = in.real();
    const float phase = in.real();
    const float years = in.real();
    // The check below holds for any period, phase and years, including NaN and infinities, because
    // NaN fails >= 0.
    const float orbit = compute_orbit_angle(period, phase, years);
    check(orbit >= 0.0f && orbit < TWO_PI && bits(orbit) != bits(-0.0f), "an orbit angle lies in [0, 2pi)");
    const float distance = in.real();
    const int32_t size = in.integer();
    planet_record planet = make_planet("Fuzz", distance, period, size, 0, 0, 0, "");
    planet.phase = phase;
    const float x = compute_planet_x(planet, years);
    const float y = compute_planet_y(planet, years);
    // The not-greater form lets a NaN offset pass. The 1.0001 factor allows for rounding, and the
    // 1e-30 term keeps a zero distance from failing on a tiny offset.
    if (std::isfinite(planet.orbit_distance)) {
        // cos and sin of a wrapped angle are at most about 1 in size.
        check(!(std::fabs(x) > std::fabs(planet.orbit_distance) * 1.0001f + 1e-30f),
              "an orbit offset stays within the orbit distance");
        check(!(std::fabs(y) > std::fabs(planet.orbit_distance) * 1.0001f + 1e-30f),
              "an orbit offset stays within the orbit distance");
    }
}

// ---- The sprite -----------------------------------------------------------------------------------------

void check_sprite(reader& in) {
    static const char* const names[] = {"Fuzz", "Earth", "Venus", "Uranus", "Saturn", "earth"};
    const char* name = names[in.byte() % std::size(names)];
    const int32_t red = in.integer();
    const int32_t green = in.integer();
    const int32_t blue = in.integer();
    planet_record planet = make_planet(name, 100.0f, 1.0f, 10, red, green, blue, "");
    if ((in.byte() & 1) != 0) {
        const float spin = in.real();
        planet.spin_period = spin;
        planet.axial_tilt = in.real();
    }
    const float days = in.real();
    // The reference against one lane path, or against the path render_planet_sprite picks.
    const std::vector<sprite_path> paths = supported_sprite_paths();
    const uint8_t pick = in.byte();
    // When pick modulo the path count is 0, render_planet_sprite chooses its own path, and other
    // names fastest_sprite_path only for the log. Otherwise pick selects a path by index: with
    // three paths, pick 4 gives index 1.
    const bool fastest = pick % paths.size() == 0;
    const sprite_path other = fastest ? fastest_sprite_path() : paths[pick % paths.size()];
    const pixel_buffer reference = render_planet_sprite_on(sprite_path::reference, planet, days);
    const pixel_buffer lanes = fastest ? render_planet_sprite(planet, days) : render_planet_sprite_on(other, planet, days);
    check(reference.pixel_count() == SPRITE_PIXELS && lanes.pixel_count() == SPRITE_PIXELS,
          "a sprite holds 128 x 128 pixels");
    // Comparing the pixels members checks that the two renders do not share storage.
    check(reference.pixels != lanes.pixels, "every sprite is a new buffer");
    for (int row = 0; row < SPRITE_SIDE; ++row) {
        for (int column = 0; column < SPRITE_SIDE; ++column) {
            const uint64_t index = uint64_t(row) * SPRITE_SIDE + uint64_t(column);
            const uint32_t pixel = *reference.pixel_at(index);
            if (pixel != *lanes.pixel_at(index)) {
                std::fprintf(stderr, "pixel (%d, %d): reference %08x, %s %08x\n", row, column, pixel,
                             sprite_path_name(other), *lanes.pixel_at(index));
                fail("every path gives the reference's pixels");
            }
            // e and f are the row and column offsets in units of the radius, so a pixel is inside
            // when it lies within the unit circle.
            const float e = float(row - SPRITE_CENTRE) / SPRITE_RADIUS;
            const float f = float(column - SPRITE_CENTRE) / SPRITE_RADIUS;
            const bool inside = f * f + e * e <= 1.0f;
            // The top byte is alpha: fully opaque inside the disk, and the whole pixel is zero
            // outside it.
            check(inside ? (pixel >> 24) == 0xFF : pixel == 0, "an opaque disk in a transparent square");
            if (inside) {
                // The brightness is positive, so a channel at or below 0 stays 0.
                const int32_t channels[3] = {planet.red, planet.green, planet.blue};
                for (int c = 0; c < 3; ++c) {
                    // c = 0, 1 and 2 shift by 16, 8 and 0, so red sits in bits 16..23, green in
                    // 8..15 and blue in 0..7.
                    const uint32_t value = (pixel >> (16 - 8 * c)) & 0xFF;
                    check(channels[c] > 0 || value == 0, "a channel of at most 0 draws 0");
                }
            }
        }
    }
}

// ---- The environment ------------------------------------------------------------------------------------

// Strict UTF-8: its UTF-16 length, or nullopt.
std::optional<size_t> model_utf16_units(std::string_view text) {
    size_t units = 0;
    for (size_t at = 0; at < text.size();) {
        const unsigned char lead = static_cast<unsigned char>(text[at]);
        size_t length;
        // By default the first continuation byte may be 80..BF. The narrower bounds for E0, ED, F0
        // and F4 reject overlong forms, surrogates and values above the four-byte limit; leads C0,
        // C1 and F5..FF fall through to rejection.
        unsigned char low = 0x80, high = 0xBF;
        if (lead < 0x80) {
            length = 1;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            low = lead == 0xE0 ? 0xA0 : 0x80;
            high = lead == 0xED ? 0x9F : 0xBF;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            low = lead == 0xF0 ? 0x90 : 0x80;
            high = lead == 0xF4 ? 0x8F : 0xBF;
        } else {
            return std::nullopt;
        }
        // A sequence cut short by the end of the text is rejected.
        if (text.size() - at < length) {
            return std::nullopt;
        }
        for (size_t k = 1; k < length; ++k) {
            const unsigned char b = static_cast<unsigned char>(text[at + k]);
            // Only the first continuation byte has the tightened range; the later ones just need
            // the 10xxxxxx form.
            if (k == 1 ? (b < low || b > high) : (b & 0xC0) != 0x80) {
                return std::nullopt;
            }
        }
        // Four-byte sequences need a UTF-16 surrogate pair, so they count as two units.
        units += length == 4 ? 2 : 1;
        at += length;
    }
    return units;
}

std::string env_text(reader& in) {
    // The pieces mix plain ASCII, '=', space and multibyte sequences, some of which
    // model_utf16_units accepts and some it rejects.
    static const char* const pieces[] = {"a", "Z", "=", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xED\xA0\x80",
                                         "\xC0\xAF", "\x80", "\xF4\x90\x80\x80", "\xE0\x9F\xBF", "_", " "};
    std::string text;
    const uint8_t choice = in.byte();
    if (choice >= 240) {
        // Long texts around the 32767-unit limit, in 1-, 2-, 3- and 4-byte characters.
        const char* piece = pieces[std::size_t(choice % 4 == 0 ? 0 : choice % 4 == 1 ? 3 : choice % 4 == 2 ? 4 : 5)];
        const size_t piece_units = choice % 4 == 3 ? 2 : 1;
        // The target length is 32765..32769 units. For example, with the two-unit piece and 32767
        // units, 16383 pieces give 32766 units, and the "a" appended below brings the text to
        // 32767.
        const size_t units = 32767 - 2 + in.byte() % 5;
        for (size_t u = 0; u + piece_units <= units; u += piece_units) {
            text += piece;
        }
        if (units % piece_units != 0) {
            text += "a";
        }
        return text;
    }
    // Short texts hold 0 to 7 pieces, each picked by its own byte.
    const size_t count = choice % 8;
    for (size_t i = 0; i < count; ++i) {
        text += pieces[in.byte() % std::size(pieces)];
    }
    return text;
}

void check_environment(reader& in) {
    const std::string suffix = env_text(in);
    const std::string value = env_text(in);
    // Shape 0 gives an empty name, shape 1 a name with an embedded NUL, and shape 2 a plain name.
    // Shape 3 sets a plain name first, then swaps in a name ending in '='.
    const uint8_t shape = in.byte() % 4;
    std::string name;
    if (shape == 0) {
        name = "";
    } else if (shape == 1) {
        name = std::string("VURO_FZ_") + suffix + std::string(1, '\0') + "X";
    } else {
        name = "VURO_FZ_" + suffix;
    }
    // setenv rejects empty names and names with '=', and c_str would cut a name at its first NUL,
    // so only names without these are set. set_name keeps the set name for unsetenv, because shape
    // 3 rewrites name.
    const bool name_settable = !name.empty() && name.find('=') == std::string::npos &&
                               name.find('\0') == std::string::npos;
    const std::string set_name = name;
    if (name_settable) {
        check(setenv(name.c_str(), value.c_str(), 1) == 0, "setenv");
    }
    // A name that contains "=" must not find the tail of another entry.
    if (shape == 3) {
        const std::string prefix = "VURO_FZ_X";
        // The stored entry reads VURO_FZ_X==value. A lookup of "VURO_FZ_X=" that matched raw entry
        // prefixes would wrongly return "value".
        setenv(prefix.c_str(), ("=" + value).c_str(), 1);
        name = prefix + "=";
    }

    std::string expected;
    const std::optional<size_t> name_units = model_utf16_units(name);
    // The model accepts a name only if it is non-empty, free of NUL and '=', at most 131068 bytes
    // long (4 * 32767) and at most 32767 UTF-16 units; only then is getenv consulted.
    const bool name_ok = !name.empty() && name.find('\0') == std::string::npos && name.find('=') == std::string::npos &&
                         name.size() <= 131068 && name_units && *name_units <= 32767;
    if (name_ok) {
        const char* set = std::getenv(name.c_str());
        if (set != nullptr) {
            const std::string_view text(set);
            const std::optional<size_t> value_units = model_utf16_units(text);
            // The expected result stays empty for a missing, empty, malformed or too-long value.
            if (!text.empty() && text.size() <= 131068 && value_units && *value_units <= 32767) {
                expected = std::string(text);
            }
        }
    }
    const std::string got = get_environment_utf8(name);
    if (got != expected) {
        std::fprintf(stderr, "name of %zu bytes, value of %zu bytes: got %zu bytes, expected %zu\n", name.size(),
                     value.size(), got.size(), expected.size());
        fail("the environment lookup follows its rules");
    }
    if (name_settable) {
        // Both variables are removed so later checks in the same process do not see stale entries;
        // VURO_FZ_X is unset even when shape 3 did not set it.
        unsetenv(set_name.c_str());
    }
    unsetenv("VURO_FZ_X");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    reader in(data, size);
    bool sprite_drawn = false;
    // Each check draws as many values as it needs from the shared reader, so the loop runs until
    // the input is used up.
    while (!in.done()) {
        switch (in.byte() % 4) {
        case 0:
            check_trigonometry(in);
            break;
        case 1:
            check_model(in);
            break;
        case 2:
            // One sprite per input keeps each run short.
            if (!sprite_drawn) {
                sprite_drawn = true;
                check_sprite(in);
            }
            break;
        case 3:
            check_environment(in);
            break;
        }
    }
    return 0;
}
