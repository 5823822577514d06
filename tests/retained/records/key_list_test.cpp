#include "retained/records/key_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vuro {
namespace {

// Keys of every shape read back byte for byte after the buffer has grown many times, and after a copy;
// a cleared list starts again from its first key.
TEST(KeyList, ReadsBackEveryKeyAfterTheBufferGrows) {
    std::vector<std::string> keys = {"", "5:paint:2:p1:0", std::string("a\0b", 3), std::string(300, 'x'), ""};
    for (int i = 0; i < 5000; ++i) {
        keys.push_back("16:command-sequence:0:" + std::to_string(i));
    }
    key_list list;
    list.reserve(2, 4);
    for (const std::string& key : keys) {
        list.push_back(key);
    }
    const key_list copy = list;
    ASSERT_EQ(list.size(), keys.size());
    ASSERT_EQ(copy.size(), keys.size());
    size_t bytes = 0;
    for (size_t i = 0; i < keys.size(); ++i) {
        ASSERT_EQ(list[i], keys[i]) << i;
        ASSERT_EQ(copy[i], keys[i]) << i;
        bytes += keys[i].size();
    }
    EXPECT_EQ(list.byte_count(), bytes);

    list.clear();
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(list.byte_count(), 0u);
    list.push_back("k");
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0], "k");
}

} // namespace
} // namespace vuro
