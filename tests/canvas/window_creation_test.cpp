/*
 * Tests opening and closing canvas windows against the platform test double. Each test opens
 * windows with the fixture's open_window or with OpenWindow, often after planning call failures
 * with pt::fail_call. It then checks the window_record, the shared window_runtime_state and the
 * live-resource counts the double keeps. A fault is planned by call name, by once or always mode,
 * and by how many calls succeed before the failing one, and pt::clear_faults removes it. Many
 * tests set primary_window_id to 0 so that the next OpenWindow makes a new window instead of
 * reactivating the primary. CloseWindow keeps records in the registry with their handles cleared,
 * so tests still read a record after closing it.
 */
#include "canvas/pixel_format_choice.h"
#include "canvas/window_creation.h"
#include "canvas/window_procedure.h"
#include "foundation/runtime_exception.h"
#include "platform/gdi32.h"
#include "platform/gl.h"
#include "platform/shell32.h"
#include "platform/user32.h"
#include "platform/wgl.h"
#include "tests/canvas/canvas_fixture.h"

#include <algorithm>
#include <cstring>

namespace vuro::testing {
namespace {

using namespace platform;
namespace pt = platform::test;

// Reads the bytes the double recorded for one DWM attribute as a DWORD, after checking that
// exactly sizeof(DWORD) bytes were passed to the window system.
DWORD dword_of(const pt::dwm_attribute& attribute) {
    DWORD value = 0;
    EXPECT_EQ(attribute.value.size(), sizeof(value));
    std::memcpy(&value, attribute.value.data(), sizeof(value));
    return value;
}

// The first window takes id 1 and becomes both primary and active, and next_window_id moves on to
// 2. The ARB path gives an sRGB-capable format, and GL_FRAMEBUFFER_SRGB is enabled in the context
// that OpenWindow leaves current.
TEST_F(canvas_test, OpensAnSrgbWindowThroughTheArbFormat) {
    window_record& record = open_window(640, 360);
    const window_runtime_state& state = get_window_runtime_state();
    EXPECT_EQ(record.id, 1);
    EXPECT_EQ(state.next_window_id, 2);
    EXPECT_EQ(state.primary_window_id, 1);
    EXPECT_EQ(state.active_window_id, 1);
    EXPECT_TRUE(record.alive);
    EXPECT_TRUE(record.visible);
    EXPECT_TRUE(record.focused) << "showing the window activates it";
    EXPECT_TRUE(record.caption_buttons);
    EXPECT_TRUE(record.custom_frame);
    EXPECT_FALSE(record.translucent);
    EXPECT_EQ(record.client_width, 640);
    EXPECT_EQ(record.client_height, 360);
    EXPECT_EQ(record.dpi_percent, 100);
    EXPECT_EQ(record.monitor_ordinal, 1);
    EXPECT_TRUE(record.srgb_capable_format);
    EXPECT_TRUE(record.srgb_framebuffer);
    EXPECT_TRUE(glIsEnabled(GL_FRAMEBUFFER_SRGB));
    EXPECT_EQ(wglGetCurrentContext(), record.gl_context);
    EXPECT_EQ(wglGetCurrentDC(), record.device_context);
    // Checks the format actually set on the device context, not only the format that was chosen.
    EXPECT_TRUE(verify_pixel_format(record.device_context, GetPixelFormat(record.device_context)));

    // describe_window gives the double's view of the native window and is empty once that window
    // no longer exists.
    const auto window = pt::describe_window(record.window);
    ASSERT_TRUE(window);
    EXPECT_EQ(window->class_name, "vuro_window_input_canvas_window");
    EXPECT_EQ(window->title, "canvas test");
    EXPECT_EQ(window->style, WS_OVERLAPPEDWINDOW);
    EXPECT_EQ(window->ex_style, WS_EX_APPWINDOW | WS_EX_ACCEPTFILES);
    EXPECT_TRUE(window->visible);
    EXPECT_TRUE(window->accepts_files);
    EXPECT_TRUE(window->touch_registered);
    EXPECT_EQ(window->touch_flags, 0u);
    EXPECT_TRUE(window->session_registered);
    EXPECT_EQ(window->real_width, 640);
    EXPECT_EQ(window->real_height, 360);
    EXPECT_EQ(pt::process_dpi_awareness(), DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    // Both classes are registered on the first open, the normal class before the translucent one,
    // even though this window uses only the normal class.
    EXPECT_EQ(pt::registered_class_names(),
              (std::vector<std::string>{"vuro_window_input_canvas_window",
                                        "vuro_window_input_canvas_translucent_window"}));
    // A count of 0 means every library loaded during creation was freed again before OpenWindow
    // returned.
    EXPECT_EQ(pt::live_resources().loaded_libraries, 0) << "dwmapi.dll is freed again";
}

// The attributes are compared index by index, so both the order of the calls and each DWORD value
// must match.
TEST_F(canvas_test, SetsTheFiveCaptionAttributesInOrder) {
    window_record& record = open_window();
    const auto window = pt::describe_window(record.window);
    ASSERT_TRUE(window);
    const std::vector<std::pair<DWORD, DWORD>> expected = {
        {20, 1}, {19, 1}, {35, 0x181412}, {34, 0x362F2B}, {36, 0xE2E8E8}};
    ASSERT_EQ(window->dwm_attributes.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(window->dwm_attributes[i].attribute, expected[i].first) << i;
        EXPECT_EQ(dword_of(window->dwm_attributes[i]), expected[i].second) << i;
    }
}

// Each of the ten font slots holds a font handle and the first display-list name built from its
// bitmaps. The lists start at character 32, so the list for 'A' (65) is list_base + 33.
TEST_F(canvas_test, BuildsTheTenFontsWithTheirDisplayLists) {
    window_record& record = open_window();
    for (size_t slot = 0; slot < record.fonts.size(); ++slot) {
        EXPECT_NE(record.fonts[slot].font, nullptr) << slot;
        EXPECT_NE(record.fonts[slot].list_base, 0u) << slot;
        EXPECT_TRUE(glIsList(record.fonts[slot].list_base + ('A' - 32))) << slot;
    }
    EXPECT_EQ(pt::live_resources().fonts, 10);
}

TEST_F(canvas_test, AFontThatCannotBeMadeLeavesItsSlotEmpty) {
    // The third CreateFontA call fails, so slot 2 gets no font. Slot 2 then makes no bitmap call,
    // so the fourth wglUseFontBitmapsA call, after slots 0, 1 and 3, belongs to slot 4.
    pt::fail_call("CreateFontA", pt::fault_mode::once, 2);
    pt::fail_call("wglUseFontBitmapsA", pt::fault_mode::once, 3); // slot 2 makes no lists
    window_record& record = open_window();
    EXPECT_EQ(record.fonts[2].font, nullptr);
    EXPECT_EQ(record.fonts[2].list_base, 0u);
    EXPECT_NE(record.fonts[4].font, nullptr) << "the font exists, only its bitmaps failed";
    EXPECT_EQ(record.fonts[4].list_base, 0u);
    // Slot 5 builds its lists again, which shows each once-mode fault hits a single call and the
    // window still opens.
    EXPECT_NE(record.fonts[5].list_base, 0u);
    EXPECT_TRUE(record.alive);
}

// One planned fault: the platform call that fails, whether it fails once or on every call, how
// many calls succeed before it fails, and the message OpenWindow must throw.
struct creation_failure {
    const char* call;
    pt::fault_mode mode;
    int successes_before;
    const char* message;
};

TEST_F(canvas_test, EveryCreationFailureThrowsItsMessageAndReleasesWhatWasMade) {
    // With successes_before 1, the first call of that function goes through and only the second
    // one fails, so the later call site is checked as well. An always-mode entry makes every call
    // of that function fail.
    const creation_failure failures[] = {
        {"CreateWindowExW", pt::fault_mode::once, 0, "failed to create window/canvas window"},
        {"GetDC", pt::fault_mode::once, 0, "failed to acquire window/canvas device context"},
        {"DescribePixelFormat", pt::fault_mode::once, 0,
         "failed to describe strict sRGB window/canvas pixel format"},
        {"SetPixelFormat", pt::fault_mode::always, 0,
         "failed to configure window/canvas OpenGL pixel format"},
        {"SetPixelFormat", pt::fault_mode::once, 1, "failed to configure window/canvas OpenGL pixel format"},
        {"ChoosePixelFormat", pt::fault_mode::always, 0,
         "failed to configure window/canvas OpenGL pixel format"},
        {"wglCreateContext", pt::fault_mode::once, 1, "failed to activate window/canvas OpenGL context"},
        {"wglCreateContext", pt::fault_mode::always, 0, "failed to activate window/canvas OpenGL context"},
        {"wglMakeCurrent", pt::fault_mode::once, 1, "failed to activate window/canvas OpenGL context"},
    };
    for (const creation_failure& failure : failures) {
        // Labels any failure with the call and its success count, because several entries share
        // the same call name.
        SCOPED_TRACE(std::string(failure.call) + " after " + std::to_string(failure.successes_before));
        // An always-mode fault would otherwise carry over into the next iteration.
        pt::clear_faults();
        pt::fail_call(failure.call, failure.mode, failure.successes_before);
        try {
            OpenWindow("failing", 320, 200);
            // Reached only when OpenWindow returned normally instead of throwing.
            ADD_FAILURE() << "OpenWindow did not throw";
        } catch (const qorn_runtime_exception& error) {
            // what() is the domain, then ": ", then the message, and the record carries the same
            // parts separately.
            EXPECT_EQ(std::string(error.what()), std::string("window.canvas: ") + failure.message);
            EXPECT_EQ(error.record.domain, "window.canvas");
            EXPECT_EQ(error.record.message, failure.message);
            EXPECT_EQ(error.record.code, 0);
            EXPECT_EQ(error.record.module_id, "qorn_window_input_canvas");
            EXPECT_EQ(error.record.detail, "");
        }
        const window_runtime_state& state = get_window_runtime_state();
        EXPECT_TRUE(state.registry.empty());
        // A failed open takes no id and sets no primary, so the next successful window is still id
        // 1.
        EXPECT_EQ(state.next_window_id, 1);
        EXPECT_EQ(state.primary_window_id, 0);
        const pt::resource_counts left = pt::live_resources();
        EXPECT_EQ(left.windows, 0);
        EXPECT_EQ(left.device_contexts, 0);
        EXPECT_EQ(left.gl_contexts, 0);
    }
    pt::clear_faults();
    // The last always-mode fault is cleared first. The successful open proves that the failures
    // left no half-made state behind.
    EXPECT_EQ(open_window().id, 1) << "a later OpenWindow still succeeds";
}

// A window class that could not be registered is registered by the next OpenWindow (successes_before 0: the
// window class, 1: the translucent window class); the class registered before keeps its one brush.
void register_again_after_a_failed_registration(int successes_before) {
    // Fails call number successes_before + 1 of RegisterClassExW. The GDI object count taken next
    // is the baseline for the class brushes.
    pt::fail_call("RegisterClassExW", pt::fault_mode::once, successes_before);
    const int gdi_objects = pt::live_resources().other_gdi_objects;
    // Without the normal class no window can be created, so OpenWindow throws. A failure of the
    // translucent class alone still lets the window open.
    if (successes_before == 0) {
        try {
            OpenWindow("failing", 320, 200);
            ADD_FAILURE() << "OpenWindow did not throw";
        } catch (const qorn_runtime_exception& error) {
            EXPECT_EQ(std::string(error.what()), "window.canvas: failed to create window/canvas window");
        }
        EXPECT_EQ(pt::live_resources().other_gdi_objects, gdi_objects) << "no brush left behind";
    } else {
        // The open succeeds without the translucent class. After the close one GDI object remains,
        // because the registered class keeps its brush after its window is gone.
        OpenWindow("without the translucent class", 320, 200);
        CloseWindow(get_window_runtime_state().primary_window_id);
        EXPECT_EQ(pt::live_resources().other_gdi_objects, gdi_objects + 1) << "the window class's brush";
    }
    pt::clear_faults();
    // With the fault cleared, this open registers the class that failed before.
    OpenWindow("registered", 320, 200);
    const window_record* record = find_window_record(get_window_runtime_state().primary_window_id);
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(record->alive);
    // Sorted so that the check does not depend on the order in which the two classes were finally
    // registered.
    std::vector<std::string> names = pt::registered_class_names();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"vuro_window_input_canvas_translucent_window",
                                               "vuro_window_input_canvas_window"}));
    CloseWindow(record->id);
    // Registering the missing class again adds no second brush for the normal class.
    EXPECT_EQ(pt::live_resources().other_gdi_objects, gdi_objects + 1) << "one brush for the window class";
}

TEST_F(canvas_test, TheWindowClassIsRegisteredAgainByTheNextOpenWindowAfterItFailed) {
    register_again_after_a_failed_registration(0);
}

TEST_F(canvas_test, TheTranslucentClassIsRegisteredAgainByTheNextOpenWindowAfterItFailed) {
    register_again_after_a_failed_registration(1);
}

// The monitor list is filled at creation already, before any move or size of the window is heard of.
TEST_F(canvas_test, OpeningAWindowRecordsItsMonitor) {
    window_record& record = open_window();
    // The nearest monitor of the new window must already be the only entry in the monitors list,
    // and ordinal 1 is its 1-based position there.
    const HMONITOR monitor = MonitorFromWindow(record.window, MONITOR_DEFAULTTONEAREST);
    ASSERT_NE(monitor, nullptr);
    EXPECT_EQ(get_window_runtime_state().monitors, std::vector<HMONITOR>{monitor});
    EXPECT_EQ(record.monitor_ordinal, 1);
}

TEST_F(canvas_test, TheClassesAreRegisteredOnceAndTheWindowOwnsItsDeviceContext) {
    window_record& first = open_window();
    // Because the class gives each window one device context, a later GetDC returns the same
    // handle stored in the record.
    EXPECT_EQ(GetDC(first.window), first.device_context) << "the class gives each window one device context";
    CloseWindow(first.id);
    open_window();
    // Counted over the whole test: the second open registers nothing and does not set the DPI
    // awareness again.
    EXPECT_EQ(pt::call_count("RegisterClassExW"), 2) << "two classes, registered by the first window only";
    EXPECT_EQ(pt::call_count("SetProcessDpiAwarenessContext"), 1);
}

// The ARB format is chosen with the probe window's context current; when the context that was current
// before cannot be made current again, the ARB format is given up for the legacy one.
TEST_F(canvas_test, AnArbFormatIsGivenUpWhenThePreviousContextCannotBeRestored) {
    window_record& first = open_window();
    ASSERT_TRUE(first.srgb_capable_format);
    // Clearing the primary makes OpenWindow create a second window instead of reactivating the
    // first.
    get_window_runtime_state().primary_window_id = 0;
    // Resets the call counts so that the counts below cover only the second open.
    pt::clear_calls();
    pt::fail_call("wglMakeCurrent", pt::fault_mode::once, 1); // the probe's context, then the restore
    window_record& second = open_window();
    ASSERT_NE(&second, &first);
    EXPECT_TRUE(second.alive);
    // The ARB format was chosen once and then dropped when the restore of the previous context
    // failed.
    EXPECT_EQ(pt::call_count("wglChoosePixelFormatARB"), 1);
    EXPECT_FALSE(second.srgb_capable_format);
    EXPECT_FALSE(second.srgb_framebuffer);
    // The legacy descriptor fed to ChoosePixelFormat gives the index the legacy path sets, so
    // equal indices show the fallback format is the one in use.
    const PIXELFORMATDESCRIPTOR legacy = legacy_pixel_format(32);
    EXPECT_EQ(GetPixelFormat(second.device_context), ChoosePixelFormat(second.device_context, &legacy));
}

TEST_F(canvas_test, OpensWithTheLegacyFormatWithoutTheArbExtension) {
    // With the extension entry point not found on any lookup, no ARB choice is attempted at all.
    pt::fail_call("wglGetProcAddress(wglChoosePixelFormatARB)", pt::fault_mode::always);
    window_record& record = open_window();
    EXPECT_TRUE(record.alive);
    EXPECT_FALSE(record.srgb_capable_format);
    EXPECT_FALSE(record.srgb_framebuffer);
    EXPECT_FALSE(glIsEnabled(GL_FRAMEBUFFER_SRGB));
    const PIXELFORMATDESCRIPTOR legacy = legacy_pixel_format(32);
    EXPECT_EQ(GetPixelFormat(record.device_context), ChoosePixelFormat(record.device_context, &legacy));
    EXPECT_EQ(pt::call_count("wglChoosePixelFormatARB"), 0);
}

TEST_F(canvas_test, AnArbFormatThatFailsVerificationFallsBackToTheLegacyFormat) {
    // One failing attribute query makes the ARB format fail verification, even though it was
    // chosen once.
    pt::fail_call("wglGetPixelFormatAttribivARB", pt::fault_mode::once);
    window_record& record = open_window();
    EXPECT_FALSE(record.srgb_capable_format);
    EXPECT_FALSE(record.srgb_framebuffer);
    EXPECT_EQ(pt::call_count("wglChoosePixelFormatARB"), 1);
}

// Each probe fails once so that it reports another format. The format stays sRGB-capable, but the
// framebuffer is not switched to sRGB encoding.
TEST_F(canvas_test, AnSrgbProbeReportingAnotherFormatLeavesEncodingOff) {
    const char* probes[] = {"glGetTexLevelParameteriv(GL_TEXTURE_INTERNAL_FORMAT)",
                            "glIsEnabled(GL_FRAMEBUFFER_SRGB)"};
    for (const char* probe : probes) {
        SCOPED_TRACE(probe);
        pt::fail_call(probe, pt::fault_mode::once);
        // Cleared on each pass so that every probe gets a newly created window.
        get_window_runtime_state().primary_window_id = 0;
        window_record& record = open_window();
        EXPECT_TRUE(record.srgb_capable_format);
        EXPECT_FALSE(record.srgb_framebuffer);
        EXPECT_FALSE(glIsEnabled(GL_FRAMEBUFFER_SRGB));
        CloseWindow(record.id);
    }
}

// A requested 64-bit size together with the client size the window must end up with.
struct size_case {
    int64_t width;
    int64_t height;
    int32_t client_width;
    int32_t client_height;
};

// Sizes beyond 32 bits are clamped to the largest window the platform makes, never cut to their low bits.
TEST_F(canvas_test, ClientSizesAreClampedToWhatThePlatformCreates) {
    // Caps the double's windows at 900 by 700. Setting (0, 0) at the end removes the cap for later
    // tests.
    pt::set_max_window_size(900, 700);
    // Zero and negative sizes become 1. (1 << 32) + 300 has 300 as its low 32 bits but clamps to
    // 900, and INT64_MAX and INT64_MIN become 900 and 1.
    const size_case cases[] = {
        {0, 0, 1, 1},
        {-5, 7, 1, 7},
        {(int64_t(1) << 32) + 300, 200, 900, 200},
        {300, (int64_t(1) << 32) + 5, 300, 700},
        {INT64_MAX, INT64_MIN, 900, 1},
        {900, 700, 900, 700},
    };
    for (const size_case& wanted : cases) {
        SCOPED_TRACE(std::to_string(wanted.width) + " x " + std::to_string(wanted.height));
        get_window_runtime_state().primary_window_id = 0;
        window_record& record = open_window(wanted.width, wanted.height);
        EXPECT_EQ(record.client_width, wanted.client_width);
        EXPECT_EQ(record.client_height, wanted.client_height);
        const auto window = pt::describe_window(record.window);
        ASSERT_TRUE(window);
        EXPECT_EQ(window->real_width, wanted.client_width);
        EXPECT_EQ(window->real_height, wanted.client_height);
        CloseWindow(record.id);
    }
    pt::set_max_window_size(0, 0);
}

TEST_F(canvas_test, AClampedSizeThePlatformStillCannotMakeFailsWithTheCreationMessage) {
    pt::set_max_window_size(40000, 40000); // more than the window system makes
    try {
        // 2^40 is clamped only down to the 40000 cap, which the double's window system still
        // refuses, so creation fails with the window creation message.
        OpenWindow("too large", int64_t(1) << 40, 100);
        ADD_FAILURE() << "OpenWindow did not throw";
    } catch (const qorn_runtime_exception& error) {
        EXPECT_EQ(std::string(error.what()), "window.canvas: failed to create window/canvas window");
    }
    pt::set_max_window_size(0, 0);
    // The failed open leaves no record behind.
    EXPECT_TRUE(get_window_runtime_state().registry.empty());
}

// Valid multibyte UTF-8 is passed through unchanged. A bad continuation byte, an overlong form or
// an encoded surrogate empties the whole title instead of replacing bytes, and an empty title
// stays empty.
TEST_F(canvas_test, AnInvalidUtf8TitleGivesAnEmptyTitle) {
    const std::pair<std::string, std::string> titles[] = {
        {"Vandrel / Solar navigator", "Vandrel / Solar navigator"},
        {"caf\xC3\xA9 \xF0\x9F\x9A\x80", "caf\xC3\xA9 \xF0\x9F\x9A\x80"},
        {"bad \xC3\x28 byte", ""},
        {"overlong \xC0\xAF", ""},
        {"surrogate \xED\xA0\x80", ""},
        {"", ""},
    };
    for (const auto& [title, shown] : titles) {
        get_window_runtime_state().primary_window_id = 0;
        OpenWindow(title, 200, 100);
        window_record* record = find_window_record(get_window_runtime_state().primary_window_id);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(pt::describe_window(record->window)->title, shown);
        CloseWindow(record->id);
    }
}

// Opening again while the primary is alive creates nothing: the new title and size are ignored,
// and only the active id and the current context are restored.
TEST_F(canvas_test, OpeningTwiceOnlyReactivatesThePrimaryWindow) {
    window_record& record = open_window(400, 300);
    window_runtime_state& state = get_window_runtime_state();
    // Clears the active id and the current context so that the reactivation by the second
    // OpenWindow can be seen.
    state.active_window_id = 0;
    wglMakeCurrent(nullptr, nullptr);
    OpenWindow("ignored", 10, 10);
    EXPECT_EQ(state.registry.size(), 1u);
    EXPECT_EQ(state.next_window_id, 2);
    EXPECT_EQ(state.active_window_id, 1);
    EXPECT_EQ(wglGetCurrentContext(), record.gl_context);
    EXPECT_EQ(record.client_width, 400);
    EXPECT_EQ(pt::live_resources().windows, 1);
}

// A user close leaves the primary not alive, so the next open makes window 2 and makes it primary.
TEST_F(canvas_test, OpeningAfterTheUserClosedThePrimaryMakesANewWindow) {
    window_record& first = open_window();
    SendMessageW(first.window, WM_CLOSE, 0, 0);
    ASSERT_FALSE(first.alive);
    window_record& second = open_window();
    EXPECT_EQ(second.id, 2);
    EXPECT_EQ(get_window_runtime_state().primary_window_id, 2);
    EXPECT_NE(second.window, first.window);
}

// Ids 1 to 16 are each used once. Closed records stay registered, so the registry reaches 16 and
// the seventeenth open neither throws nor creates anything.
TEST_F(canvas_test, TheSeventeenthWindowIsSilentlyNotMade) {
    window_runtime_state& state = get_window_runtime_state();
    for (int32_t id = 1; id <= 16; ++id) {
        ASSERT_EQ(open_window(40, 30).id, id);
        CloseWindow(id);
    }
    ASSERT_EQ(state.next_window_id, 17);
    EXPECT_NO_THROW(OpenWindow("seventeenth", 40, 30));
    EXPECT_EQ(state.registry.size(), 16u);
    EXPECT_EQ(state.next_window_id, 17);
    // The ignored open leaves no window current.
    EXPECT_EQ(find_current_window(), nullptr);
    EXPECT_EQ(pt::live_resources().windows, 0);
}

// Records stay registered after CloseWindow, with every handle cleared and every resource released.
TEST_F(canvas_test, CloseWindowReleasesEverythingAndKeepsTheRecord) {
    window_record& record = open_window();
    const HWND window = record.window;
    // A nonzero press count, checked below to be cleared by the close.
    record.key_press_counts[0x20] = 3;
    // Minimized, then closed by its user.
    SendMessageW(window, WM_SIZE, SIZE_MINIMIZED, 0);
    SendMessageW(window, WM_CLOSE, 0, 0);
    ASSERT_TRUE(record.minimized);
    ASSERT_TRUE(record.close_requested);
    // CloseWindow also resets the minimized and close-requested flags that the two messages set.
    CloseWindow(record.id);
    // The same record stays in the registry under id 1, with its fields cleared.
    EXPECT_EQ(find_window_record(1), &record);
    EXPECT_FALSE(record.alive);
    EXPECT_FALSE(record.visible);
    EXPECT_FALSE(record.focused);
    EXPECT_FALSE(record.minimized);
    EXPECT_FALSE(record.close_requested);
    EXPECT_EQ(record.window, nullptr);
    EXPECT_EQ(record.device_context, nullptr);
    EXPECT_EQ(record.gl_context, nullptr);
    EXPECT_EQ(record.client_width, 0);
    EXPECT_EQ(record.client_height, 0);
    EXPECT_EQ(record.key_press_counts[0x20], 0);
    for (const font_slot& slot : record.fonts) {
        EXPECT_EQ(slot.font, nullptr);
        EXPECT_EQ(slot.list_base, 0u);
    }
    // The native window is destroyed, not only hidden.
    EXPECT_FALSE(pt::describe_window(window));
    const pt::resource_counts left = pt::live_resources();
    EXPECT_EQ(left.windows, 0);
    EXPECT_EQ(left.device_contexts, 0);
    EXPECT_EQ(left.gl_contexts, 0);
    EXPECT_EQ(left.fonts, 0);
    EXPECT_FALSE(pt::describe_window(window));
    EXPECT_EQ(get_window_runtime_state().active_window_id, 0);
    EXPECT_EQ(wglGetCurrentContext(), nullptr);
}

// Nothing in the runtime fills the texture caches; whatever is put there is deleted with the window and
// counted off the live-texture tallies, and the caches are left empty.
TEST_F(canvas_test, CloseWindowEmptiesTheTextureCachesAndCountsTheirTexturesOff) {
    window_record& record = open_window();
    // Real texture names, so that the close has textures in the GL double to delete.
    GLuint names[3] = {};
    glGenTextures(3, names);
    // The second entry has no texture (name 0), so only the first entry counts against the keyed
    // tally.
    record.keyed_texture_cache.entries = {{"key", "variant", 4, 4, names[0]}, {"empty", "", 0, 0, 0}};
    record.keyed_texture_cache.hits = 3;
    record.keyed_texture_cache.misses = 4;
    record.named_texture_cache.entries = {{"name", 8, 8, names[1]}};
    record.named_texture_cache.hits = 5;
    record.named_texture_cache.misses = 6;
    record.spare_texture.texture = names[2];
    record.spare_texture.width = 2;
    record.spare_texture.metadata[0] = 7;
    canvas_resource_tallies& tallies = resource_tallies();
    // One texture per cache, so that a close which counts each texture off brings every tally to
    // 0.
    tallies.keyed_textures = 1;
    tallies.named_textures = 1;
    tallies.spare_textures = 1;
    CloseWindow(record.id);
    EXPECT_TRUE(record.keyed_texture_cache.entries.empty());
    EXPECT_EQ(record.keyed_texture_cache.hits, 0u);
    EXPECT_EQ(record.keyed_texture_cache.misses, 0u);
    EXPECT_TRUE(record.named_texture_cache.entries.empty());
    EXPECT_EQ(record.named_texture_cache.hits, 0u);
    EXPECT_EQ(record.named_texture_cache.misses, 0u);
    EXPECT_EQ(record.spare_texture.texture, 0u);
    EXPECT_EQ(record.spare_texture.width, 0);
    EXPECT_EQ(record.spare_texture.metadata[0], 0);
    EXPECT_EQ(tallies.keyed_textures, 0) << "the entry without a texture is not counted";
    EXPECT_EQ(tallies.named_textures, 0);
    EXPECT_EQ(tallies.spare_textures, 0);
}

// Two windows at once: the first is opened, then marked not primary so that OpenWindow makes another.
struct two_windows {
    window_record* first;
    window_record* second;
};

// After the first open the primary is cleared so the second open makes a new window. When this
// returns, window 2 is primary and its context is current.
two_windows open_two_windows() {
    OpenWindow("first", 200, 100);
    window_record* first = find_window_record(get_window_runtime_state().primary_window_id);
    get_window_runtime_state().primary_window_id = 0;
    OpenWindow("second", 200, 100);
    window_record* second = find_window_record(get_window_runtime_state().primary_window_id);
    return {first, second};
}

// Owned windows are closed before their owner, in ascending id order. The last_event_sequence
// values show the order 2, then 3, then 1.
TEST_F(canvas_test, CloseWindowClosesOwnedWindowsFirstInAscendingOrder) {
    const two_windows made = open_two_windows();
    get_window_runtime_state().primary_window_id = 0;
    OpenWindow("third", 200, 100);
    window_record* third = find_window_record(3);
    ASSERT_NE(third, nullptr);
    // The ownership is set by hand on the records. The primary is set back to 1 so that window 1
    // is the owner being closed.
    made.second->owner_window_id = 1;
    third->owner_window_id = 1;
    get_window_runtime_state().primary_window_id = 1;
    CloseWindow(1);
    for (window_record* record : {made.first, made.second, third}) {
        EXPECT_FALSE(record->alive);
        EXPECT_EQ(record->window, nullptr);
    }
    EXPECT_LT(made.second->last_event_sequence, third->last_event_sequence);
    EXPECT_LT(third->last_event_sequence, made.first->last_event_sequence);
    EXPECT_EQ(pt::live_resources().windows, 0);
}

// An owned window that was closed before its owner is not released again with the owner.
TEST_F(canvas_test, AnOwnedWindowClosedBeforeItsOwnerIsLeftAsItWas) {
    const two_windows made = open_two_windows();
    made.second->owner_window_id = made.first->id;
    CloseWindow(made.second->id);
    // The sequence of window 2's close, which must not move when its owner closes later.
    const int64_t closed_at = made.second->last_event_sequence;
    get_window_runtime_state().primary_window_id = made.first->id;
    CloseWindow(made.first->id);
    EXPECT_FALSE(made.first->alive);
    EXPECT_EQ(made.second->last_event_sequence, closed_at);
}

// Closing the active window falls back to the live primary, and the primary's context becomes
// current.
TEST_F(canvas_test, ClosingTheActiveWindowMakesThePrimaryActiveAgain) {
    const two_windows made = open_two_windows();
    window_runtime_state& state = get_window_runtime_state();
    state.primary_window_id = made.first->id;
    state.active_window_id = made.second->id;
    CloseWindow(made.second->id);
    EXPECT_EQ(state.active_window_id, made.first->id);
    EXPECT_EQ(wglGetCurrentContext(), made.first->gl_context);
    EXPECT_TRUE(made.first->alive);
}

TEST_F(canvas_test, ClosingTheActiveWindowWithThePrimaryGoneLeavesNoCurrentContext) {
    const two_windows made = open_two_windows();
    window_runtime_state& state = get_window_runtime_state();
    CloseWindow(made.first->id);
    // Pointing the primary at the window already closed means there is no live window to fall back
    // to.
    state.primary_window_id = made.first->id;
    state.active_window_id = made.second->id;
    CloseWindow(made.second->id);
    EXPECT_EQ(state.active_window_id, 0);
    EXPECT_EQ(wglGetCurrentContext(), nullptr);
    EXPECT_EQ(find_current_window(), nullptr);
}

// Display-list and texture names are per context: releasing a window whose context cannot be made
// current any more must not delete the same names in the context that is current instead.
TEST_F(canvas_test, ClosingAWindowWhoseContextCannotBeMadeCurrentLeavesOtherWindowsFontsAlone) {
    const two_windows made = open_two_windows();
    ASSERT_EQ(wglGetCurrentContext(), made.second->gl_context);
    // Both contexts gave their font lists the same names, because list names are counted per
    // context.
    const uint32_t shared_base = made.first->fonts[0].list_base;
    ASSERT_EQ(made.second->fonts[0].list_base, shared_base);
    DestroyWindow(made.first->window); // the device context goes with the window
    CloseWindow(made.first->id);
    EXPECT_EQ(made.first->gl_context, nullptr);
    EXPECT_EQ(made.first->fonts[0].list_base, 0u);
    // The first window's context is deleted even though it could not be made current, which leaves
    // only the second one.
    EXPECT_EQ(pt::live_resources().gl_contexts, 1);
    ASSERT_TRUE(wglMakeCurrent(made.second->device_context, made.second->gl_context));
    // The second context's list with the same name survives the first window's release.
    EXPECT_TRUE(glIsList(shared_base + ('A' - 32)));
}

TEST_F(canvas_test, ClosingIdZeroOrAnUnknownIdLeavesOpenWindowsAlone) {
    window_record& record = open_window();
    // Zero, an unknown id, an id whose low 32 bits are 1, and -1. None of them closes window 1, so
    // ids are not cut to 32 bits.
    for (int64_t id : {int64_t(0), int64_t(7), int64_t(1) << 32 | 1, int64_t(-1)}) {
        SCOPED_TRACE(id);
        CloseWindow(id);
        EXPECT_TRUE(record.alive);
        EXPECT_NE(record.window, nullptr);
        EXPECT_EQ(get_window_runtime_state().active_window_id, 1);
        EXPECT_EQ(wglGetCurrentContext(), record.gl_context);
    }
}

// What reset_viewport clears to on a resize is read back from the framebuffer: RGB (10, 11, 13),
// written in linear light and encoded back to sRGB bytes.
TEST_F(canvas_test, AResizeByTheUserClearsTheNewSurfaceToTheBackground) {
    window_record& record = open_window(120, 80);
    // The double queues the resize as a window-system event, and PumpMessages delivers it to the
    // procedure.
    pt::resize_by_user(record.window, 200, 150);
    PumpMessages();
    EXPECT_EQ(record.client_width, 200);
    EXPECT_EQ(record.client_height, 150);
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{199, 149}, std::pair{150, 100}}) {
        const uint32_t pixel = pt::read_pixel(record.window, x, y);
        // The pixel is read as 0x00RRGGBB. A tolerance of 1 allows for rounding when the linear
        // value is encoded back to sRGB.
        EXPECT_NEAR(int((pixel >> 16) & 0xFF), 10, 1) << x << "," << y;
        EXPECT_NEAR(int((pixel >> 8) & 0xFF), 11, 1) << x << "," << y;
        EXPECT_NEAR(int(pixel & 0xFF), 13, 1) << x << "," << y;
    }
}

} // namespace
} // namespace vuro::testing
