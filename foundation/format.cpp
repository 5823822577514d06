#include "foundation/format.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>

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

// Written straight into out, sized once for the whole key: the store builds one such key for every
// lookup and registration, so the key's five parts cost no append each.
void append_identity_key(std::string& out, std::string_view kind, std::string_view id, int32_t number) {
    char kind_length[24];
    char id_length[24];
    char number_text[16];
    const char* const kind_length_end = std::to_chars(kind_length, kind_length + 24, kind.size()).ptr;
    const char* const id_length_end = std::to_chars(id_length, id_length + 24, id.size()).ptr;
    const char* const number_end = std::to_chars(number_text, number_text + 16, number).ptr;
    const size_t start = out.size();
    out.resize(start + static_cast<size_t>(kind_length_end - kind_length) + kind.size() +
               static_cast<size_t>(id_length_end - id_length) + id.size() +
               static_cast<size_t>(number_end - number_text) + 4);
    char* cursor = out.data() + start;
    const auto put = [&cursor](const char* bytes, size_t size) {
        if (size != 0) {
            std::memcpy(cursor, bytes, size);
            cursor += size;
        }
    };
    put(kind_length, static_cast<size_t>(kind_length_end - kind_length));
    *cursor++ = ':';
    put(kind.data(), kind.size());
    *cursor++ = ':';
    put(id_length, static_cast<size_t>(id_length_end - id_length));
    *cursor++ = ':';
    put(id.data(), id.size());
    *cursor++ = ':';
    put(number_text, static_cast<size_t>(number_end - number_text));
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
