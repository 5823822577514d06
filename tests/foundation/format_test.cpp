#include "foundation/format.h"

#include <gtest/gtest.h>

namespace vuro {
namespace {

TEST(FormatPlaceholders, FillsNumberedPlaceholders) {
    EXPECT_EQ(format_placeholders("{0}-{1}", {"a", "b"}), "a-b");
}

} // namespace
} // namespace vuro
