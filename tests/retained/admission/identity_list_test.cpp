/*
 * Checks that lists built with identity_list::builder hold exactly the identity strings of the
 * records added, in the order they were added, by comparing each entry with the matching
 * build_*_identity of the same record.
 */
#include "retained/admission/identity_list.h"

#include "tests/retained/admission/admission_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vuro {
namespace {

// Copies every entry into a vector of strings by index, so that whole lists can be compared with
// one EXPECT_EQ.
std::vector<std::string> entries(const identity_list& list) {
    std::vector<std::string> out;
    for (size_t i = 0; i < list.size(); ++i) {
        out.emplace_back(list[i]);
    }
    return out;
}

// Sizes the builder to the record count and adds the records in vector order; an empty vector
// gives a list of size 0, as the last expectation checks.
template <typename Record> identity_list list_of(const std::vector<Record>& records) {
    identity_list::builder list(records.size());
    for (const Record& record : records) {
        list.add(record);
    }
    return list.finish();
}

// Lists built one after another, or with two builders alive at once, hold exactly their own
// identities, whatever the thread's buffer held before; a payload larger than the buffer kept between
// lists passes through too.
TEST(IdentityList, HoldsExactlyTheIdentitiesAdded) {
    const std::vector<paint_descriptor> paints = {make_paint("a"), make_paint("bb"), make_paint("")};
    image_descriptor large = make_image("big", 1);
    large.payload.assign(100000, 'f');
    const std::vector<image_descriptor> images = {large, make_image("small", 2)};

    const identity_list first = list_of(images);
    // outer stays unfinished while inner is created, filled and finished, so the two builders
    // interleave; outer must still hold paints 0, 2 and 1 in its own add order.
    identity_list::builder outer(2);
    outer.add(paints[0]);
    identity_list::builder inner(1);
    inner.add(images[1]);
    outer.add(paints[2]);
    const identity_list inner_list = inner.finish();
    outer.add(paints[1]);
    const identity_list outer_list = outer.finish();
    const identity_list last = list_of(paints);

    EXPECT_EQ(entries(first),
              (std::vector<std::string>{build_image_identity(images[0]), build_image_identity(images[1])}));
    EXPECT_EQ(entries(inner_list), (std::vector<std::string>{build_image_identity(images[1])}));
    EXPECT_EQ(entries(outer_list),
              (std::vector<std::string>{build_paint_identity(paints[0]), build_paint_identity(paints[2]),
                                        build_paint_identity(paints[1])}));
    EXPECT_EQ(entries(last),
              (std::vector<std::string>{build_paint_identity(paints[0]), build_paint_identity(paints[1]),
                                        build_paint_identity(paints[2])}));
    EXPECT_EQ(list_of(std::vector<clip_descriptor>{}).size(), 0u);
}

} // namespace
} // namespace vuro
