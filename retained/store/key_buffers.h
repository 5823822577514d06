#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

namespace vuro {

// Buffers for the identity keys a store builds for each lookup and registration, lent for one call
// and kept between calls, so that building a key allocates nothing once its buffer has room. A call
// made while another holds a buffer (an operation of a derived store calling back into the store)
// gets a buffer of its own.
class key_buffers {
  public:
    // The key format_identity_key(kind, id, number) would return, held until the end of the scope.
    class lent {
      public:
        lent(key_buffers& pool, std::string_view kind, std::string_view id, int32_t number);
        ~lent() { --pool_.in_use_; }
        lent(const lent&) = delete;
        lent& operator=(const lent&) = delete;

        const std::string& key() const { return key_; }

      private:
        key_buffers& pool_;
        std::string& key_;
    };

  private:
    std::string& take();

    std::deque<std::string> buffers_;
    size_t in_use_ = 0;
};

} // namespace vuro
