#include "foundation/text_entry_buffer.h"

namespace vuro {

namespace {

bool is_continuation_byte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

} // namespace

void text_entry_buffer::begin_edit(const std::string& initial) {
    text = initial;
    saved_text = initial;
    active = true;
    replace_pending = true;
}

void text_entry_buffer::insert_text(const std::string& input) {
    if (!active || input.empty()) {
        return;
    }
    // Input that does not fit is dropped whole; nothing is cut to fit. Input may be the text itself, so
    // a pending replacement assigns it rather than clearing the text first.
    if (replace_pending) {
        replace_pending = false;
        if (input.size() <= max_bytes) {
            text = input;
        } else {
            text.clear();
        }
        return;
    }
    if (text.size() + input.size() <= max_bytes) {
        text += input;
    }
}

void text_entry_buffer::erase_last() {
    if (replace_pending) {
        text.clear();
        replace_pending = false;
        return;
    }
    if (text.empty()) {
        return;
    }
    size_t cut = text.size() - 1;
    while (cut > 0 && is_continuation_byte(text[cut])) {
        --cut;
    }
    text.resize(cut);
}

void text_entry_buffer::cancel_edit() {
    text = saved_text;
    active = false;
}

} // namespace vuro
