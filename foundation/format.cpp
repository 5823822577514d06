#include "foundation/format.h"

#include <algorithm>
#include <array>
#include <charconv>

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

// Written in one allocation: the store builds one such key for every lookup and registration.
void append_identity_key(std::string& out, std::string_view kind, std::string_view id, int32_t number) {
    char kind_length[24];
    char id_length[24];
    char number_text[16];
    const std::string_view kind_prefix(
        kind_length,
        static_cast<size_t>(std::to_chars(kind_length, kind_length + 24, kind.size()).ptr - kind_length));
    const std::string_view id_prefix(
        id_length, static_cast<size_t>(std::to_chars(id_length, id_length + 24, id.size()).ptr - id_length));
    const std::string_view number_part(
        number_text,
        static_cast<size_t>(std::to_chars(number_text, number_text + 16, number).ptr - number_text));
    out.reserve(out.size() + kind_prefix.size() + kind.size() + id_prefix.size() + id.size() +
                number_part.size() + 4);
    out.append(kind_prefix).append(1, ':').append(kind).append(1, ':');
    out.append(id_prefix).append(1, ':').append(id).append(1, ':');
    out.append(number_part);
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
