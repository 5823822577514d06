#include "foundation/format.h"

#include "foundation/decimal_writer.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <functional>

namespace vuro {

namespace {

constexpr bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

bool all_digits(std::string_view body) {
    return !body.empty() && std::all_of(body.begin(), body.end(), is_digit);
}

} // namespace

std::string format_placeholders(std::string_view text, const std::vector<std::string>& arguments) {
    std::string result;
    result.reserve(text.size());
    // The first "}" at or after the last search start. Positions only grow, so a cached answer that
    // still lies ahead of the current brace is still the first one after it; this keeps a template
    // of many "{" without a "}" linear instead of rescanning to the end for each brace.
    size_t close = 0;
    bool close_known = false;
    size_t pos = 0;
    while (pos < text.size()) {
        if (text[pos] == '{') {
            if (!close_known || (close != std::string_view::npos && close <= pos)) {
                close = text.find('}', pos + 1);
                close_known = true;
            }
            if (close != std::string_view::npos) {
                const std::string_view body = text.substr(pos + 1, close - pos - 1);
                if (all_digits(body)) {
                    const unsigned long long index = std::stoull(std::string(body));
                    if (index < arguments.size()) {
                        result.append(arguments[index]);
                    } else {
                        result.append(text.substr(pos, close - pos + 1));
                    }
                    pos = close + 1;
                    continue;
                }
            }
        }
        result.push_back(text[pos]);
        ++pos;
    }
    return result;
}

std::string format_length_prefixed(std::string_view text) {
    std::string result = std::to_string(text.size());
    result.reserve(result.size() + 1 + text.size());
    result.push_back(':');
    result.append(text);
    return result;
}

namespace {

char* put_bytes(char* out, std::string_view bytes) {
    if (!bytes.empty()) {
        std::memcpy(out, bytes.data(), bytes.size());
    }
    return out + bytes.size();
}

// The key's characters from out on: two lengths of up to 20 digits, a number of up to 11 characters,
// four ":" and the two texts.
constexpr size_t key_room_beyond_texts = 2 * decimal_room<size_t> + decimal_room<int32_t> + 4;

// Whether any byte of text lies in the storage of out.
bool lies_in(std::string_view text, const std::string& out) {
    const std::less<const char*> before;
    const char* const begin = out.data();
    const char* const end = begin + out.capacity();
    return !text.empty() && before(text.data(), end) && before(begin, text.data() + text.size());
}

char* put_identity_key(char* out, std::string_view kind, std::string_view id, int32_t number) {
    out = write_decimal(out, kind.size());
    *out++ = ':';
    out = put_bytes(out, kind);
    *out++ = ':';
    out = write_decimal(out, id.size());
    *out++ = ':';
    out = put_bytes(out, id);
    *out++ = ':';
    return write_decimal(out, number);
}

} // namespace

// The store builds one such key for every lookup and registration: a short key is written on the stack
// and appended in one piece, a long one straight into out, sized once for its widest rendering.
void append_identity_key(std::string& out, std::string_view kind, std::string_view id, int32_t number) {
    char buffer[192];
    if (kind.size() + id.size() <= sizeof(buffer) - key_room_beyond_texts) {
        const char* end = put_identity_key(buffer, kind, id, number);
        out.append(buffer, static_cast<size_t>(end - buffer));
        return;
    }
    // Growing out would move texts that are views of out itself, so such a key is written elsewhere first.
    if (lies_in(kind, out) || lies_in(id, out)) {
        std::string key;
        append_identity_key(key, kind, id, number);
        out.append(key);
        return;
    }
    const size_t start = out.size();
    out.resize(start + kind.size() + id.size() + key_room_beyond_texts);
    const char* end = put_identity_key(out.data() + start, kind, id, number);
    out.resize(static_cast<size_t>(end - out.data()));
}

std::string format_identity_key(std::string_view kind, std::string_view id, int32_t number) {
    std::string result;
    append_identity_key(result, kind, id, number);
    return result;
}

std::string format_bool(bool value) {
    return value ? "true" : "false";
}

bool starts_with(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

bool is_hex_text(std::string_view text) {
    // A table keeps the loop free of data-dependent branches: payloads of random hex digits would
    // otherwise mispredict on almost every byte.
    static constexpr auto hex_digit = [] {
        std::array<bool, 256> table{};
        for (int c = 0; c < 256; ++c) {
            table[c] = is_digit(static_cast<char>(c)) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
        }
        return table;
    }();
    for (size_t start = 0; start < text.size(); start += 64) {
        const size_t end = std::min(text.size(), start + 64);
        bool all_hex = true;
        for (size_t i = start; i < end; ++i) {
            all_hex &= hex_digit[static_cast<unsigned char>(text[i])];
        }
        if (!all_hex) {
            return false;
        }
    }
    return true;
}

} // namespace vuro
