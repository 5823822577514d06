#pragma once

#include <cstddef>
#include <string>

namespace vuro {

// The editing model of a single-line text field. An edit starts from a text that the first input or
// erase replaces whole; input is appended up to 4096 bytes; cancel restores the starting text.
class text_entry_buffer {
  public:
    static constexpr size_t max_bytes = 4096;

    virtual ~text_entry_buffer() = default;

    virtual void begin_edit(const std::string& initial);
    virtual void insert_text(const std::string& input);
    virtual void erase_last();
    virtual void cancel_edit();

    std::string text;
    std::string saved_text;
    bool active = false;
    bool replace_pending = false;
};

} // namespace vuro
