#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vuro {

// Replaces each "{N}" (N: one or more ASCII digits) by arguments[N]. An index past the end, empty
// braces and braces around anything else are copied as written; inserted arguments are never scanned
// again. Throws std::out_of_range ("stoull") when N does not fit in 64 bits.
std::string format_placeholders(std::string_view text, const std::vector<std::string>& arguments);

// "<byte length>:<text>", e.g. "5:paint".
std::string format_length_prefixed(std::string_view text);

// "<len(kind)>:<kind>:<len(id)>:<id>:<number>", e.g. "5:paint:2:p1:3".
std::string format_identity_key(std::string_view kind, std::string_view id, int32_t number);

// The same key appended to out, for callers that build many keys in one reused buffer.
void append_identity_key(std::string& out, std::string_view kind, std::string_view id, int32_t number);

// "true" or "false".
std::string format_bool(bool value);

bool starts_with(std::string_view text, std::string_view prefix);

// True when every byte is 0-9, A-F or a-f; true for the empty text.
bool is_hex_text(std::string_view text);

} // namespace vuro
