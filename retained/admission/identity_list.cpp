#include "retained/admission/identity_list.h"

namespace vuro {

void identity_list::reserve(size_t entries) {
    ends_.reserve(entries);
}

void identity_list::add_text(std::string_view identity) {
    bytes_.append(identity);
    close_entry();
}

std::string_view identity_list::operator[](size_t i) const {
    const size_t begin = i == 0 ? 0 : ends_[i - 1];
    return std::string_view(bytes_).substr(begin, ends_[i] - begin);
}

void identity_list::close_entry() {
    ends_.push_back(bytes_.size());
}

} // namespace vuro
