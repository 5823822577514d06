#pragma once

// A canvas test that opens its window on an sRGB-encoding framebuffer or on a plain one (the driver
// without the ARB pixel-format extension), as the test parameter says.

#include "tests/canvas/canvas_fixture.h"
#include "tests/canvas/frame_probe.h"

#include <string>

namespace vuro::testing {

enum class framebuffer_kind { srgb, plain };

inline std::string framebuffer_name(const ::testing::TestParamInfo<framebuffer_kind>& info) {
    return info.param == framebuffer_kind::srgb ? "Srgb" : "Plain";
}

class framebuffer_test : public canvas_test, public ::testing::WithParamInterface<framebuffer_kind> {
  protected:
    window_record& open_framebuffer(int64_t width = 320, int64_t height = 200) {
        if (GetParam() == framebuffer_kind::plain) {
            platform::test::fail_call("wglGetProcAddress(wglChoosePixelFormatARB)",
                                      platform::test::fault_mode::always);
        }
        window_record& record = open_window(width, height);
        EXPECT_EQ(record.srgb_framebuffer, GetParam() == framebuffer_kind::srgb);
        return record;
    }
};

} // namespace vuro::testing
