/*
 * Tests that the platform layer's Win32 calls behave as Windows does for UTF-8/UTF-16 conversion,
 * dynamic library loading, window registrations and device contexts. Each case works on windows
 * from the platform_test fixture. It checks results through the returned values and GetLastError,
 * and through the layer's own record of a window and of live resources, read with describe_window
 * and live_resources. fail_call makes a named call fail so that the failure path can be checked.
 */
#include "tests/platform/platform_fixture.h"

#include <cstring>
#include <string>

namespace vuro::testing {
namespace {

using namespace platform;
namespace pt = platform::test;

// An empty strict string marks input that the strict call must refuse; the lenient string is still
// compared for every case.
struct utf8_case {
    std::string text;
    std::u16string strict;  // empty when strict conversion refuses it
    std::u16string lenient; // with U+FFFD for each maximal invalid subpart
};

TEST(text_conversion, Utf8ToUtf16StrictAndLenient) {
    const utf8_case cases[] = {
        {"plain", u"plain", u"plain"},
        {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", u"\u00E9\u20AC\U0001F600", u"\u00E9\u20AC\U0001F600"},
        {"a\xC3(b", u"", u"a\uFFFD(b"},
        {"\xC0\xAF", u"", u"\uFFFD\uFFFD"},
        {"\xED\xA0\x80", u"", u"\uFFFD\uFFFD\uFFFD"},
        {"\xF4\x90\x80\x80", u"", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"\xE2\x82", u"", u"\uFFFD"},
    };
    for (const utf8_case& wanted : cases) {
        SCOPED_TRACE(wanted.text);
        // An explicit byte count keeps the terminator out of both conversions, so the results
        // compare without one.
        const int length = int(wanted.text.size());
        char16_t buffer[32] = {};
        const int strict =
            MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, wanted.text.data(), length, buffer, 32);
        // A refused strict conversion must return 0 and set ERROR_NO_UNICODE_TRANSLATION, not give
        // a partial result.
        if (wanted.strict.empty()) {
            EXPECT_EQ(strict, 0);
            EXPECT_EQ(GetLastError(), ERROR_NO_UNICODE_TRANSLATION);
        } else {
            EXPECT_EQ(std::u16string(buffer, size_t(strict)), wanted.strict);
        }
        // The same buffer is reused; only the first lenient units are read, so leftovers from the
        // strict call don't matter.
        const int lenient = MultiByteToWideChar(CP_UTF8, 0, wanted.text.data(), length, buffer, 32);
        EXPECT_EQ(std::u16string(buffer, size_t(lenient)), wanted.lenient);
    }
}

TEST(text_conversion, LengthsTerminatorsAndSmallBuffers) {
    // With a length of -1 the terminator is counted, so "abc" needs 4 units; a null buffer of size
    // 0 only asks for the count.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", -1, nullptr, 0), 4) << "with the terminator";
    char16_t small[2] = {};
    // Two units cannot hold four, so the call fails with 0 instead of truncating.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", -1, small, 2), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(MultiByteToWideChar(1252, 0, "abc", -1, nullptr, 0), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // An empty input with an explicit length of 0 also returns 0.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", 0, nullptr, 0), 0);
    char bytes[16] = {};
    // 2 bytes for U+00E9, 4 for U+1F600 and 1 for the terminator give 7.
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"\u00E9\U0001F600", -1, bytes, 16, nullptr, nullptr), 7);
    EXPECT_STREQ(bytes, "\xC3\xA9\xF0\x9F\x98\x80");
    const char16_t lone[] = {u'a', char16_t(0xDC00), 0};
    // A lone low surrogate makes the strict call fail.
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, lone, -1, bytes, 16, nullptr, nullptr), 0);
    // Lenient output is 'a', a 3-byte replacement character and the terminator: 1 + 3 + 1 = 5.
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, lone, -1, bytes, 16, nullptr, nullptr), 5);
    EXPECT_STREQ(bytes, "a\xEF\xBF\xBD");
}

TEST_F(platform_test, OnlyTheWindowAttributeModuleLoadsAndItRecordsAttributes) {
    const HWND window = make_window();
    EXPECT_EQ(LoadLibraryA("UIAutomationCore.dll"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
    EXPECT_EQ(LoadLibraryA("OleAut32.dll"), nullptr);
    const HMODULE module = LoadLibraryA("DWMAPI.DLL");
    ASSERT_NE(module, nullptr);
    // Another spelling of the same module gives the same handle and a second reference, so it
    // takes two FreeLibrary calls to unload it.
    EXPECT_EQ(LoadLibraryA("dwmapi"), module);
    EXPECT_EQ(GetProcAddress(module, "DwmFlush"), nullptr);
    const auto set_attribute =
        reinterpret_cast<PFNDWMSETWINDOWATTRIBUTE>(GetProcAddress(module, "DwmSetWindowAttribute"));
    ASSERT_NE(set_attribute, nullptr);
    const DWORD colour = 0x181412;
    EXPECT_EQ(set_attribute(window, DWMWA_CAPTION_COLOR, &colour, sizeof(colour)), S_OK);
    EXPECT_EQ(set_attribute(window, DWMWA_CAPTION_COLOR, nullptr, 4), E_INVALIDARG);
    EXPECT_EQ(set_attribute(pt::other_application_window(), DWMWA_CAPTION_COLOR, &colour, 4), E_HANDLE);
    const auto snapshot = pt::describe_window(window);
    // Only the call that succeeded is recorded; the null-value and foreign-window calls leave no
    // entry.
    ASSERT_EQ(snapshot->dwm_attributes.size(), 1u);
    EXPECT_EQ(snapshot->dwm_attributes[0].attribute, DWMWA_CAPTION_COLOR);
    // The DWORD is kept as its little-endian bytes: 0x181412 gives 12 14 18 00.
    EXPECT_EQ(snapshot->dwm_attributes[0].value, (std::vector<uint8_t>{0x12, 0x14, 0x18, 0x00}));
    EXPECT_EQ(pt::live_resources().loaded_libraries, 1);
    EXPECT_TRUE(FreeLibrary(module));
    EXPECT_TRUE(FreeLibrary(module));
    EXPECT_EQ(pt::live_resources().loaded_libraries, 0);
    EXPECT_FALSE(FreeLibrary(module));
    // After fail_call, even a module that loaded before cannot be loaded.
    pt::fail_call("LoadLibraryA");
    EXPECT_EQ(LoadLibraryA("dwmapi.dll"), nullptr);
}

TEST_F(platform_test, TouchSessionAndDropRegistrationsAreRecorded) {
    const HWND window = make_window();
    EXPECT_TRUE(RegisterTouchWindow(window, 0));
    // A flag outside the accepted bits is refused.
    EXPECT_FALSE(RegisterTouchWindow(window, 0x100));
    EXPECT_TRUE(WTSRegisterSessionNotification(window, NOTIFY_FOR_THIS_SESSION));
    DragAcceptFiles(window, TRUE);
    auto snapshot = pt::describe_window(window);
    EXPECT_TRUE(snapshot->touch_registered);
    EXPECT_TRUE(snapshot->session_registered);
    EXPECT_TRUE(snapshot->accepts_files);
    EXPECT_TRUE(WTSUnRegisterSessionNotification(window));
    EXPECT_FALSE(pt::describe_window(window)->session_registered);
    // The refused call must not register the window again.
    EXPECT_FALSE(WTSRegisterSessionNotification(window, 2)) << "neither this session nor all of them";
    EXPECT_FALSE(pt::describe_window(window)->session_registered);
    EXPECT_TRUE(RegisterTouchWindow(window, TWF_FINETOUCH | TWF_WANTPALM));
    EXPECT_EQ(pt::describe_window(window)->touch_flags, ULONG(TWF_FINETOUCH | TWF_WANTPALM));
    DragAcceptFiles(window, FALSE);
    snapshot = pt::describe_window(window);
    EXPECT_FALSE(snapshot->accepts_files);
    // Turning file drops off also clears WS_EX_ACCEPTFILES from the extended style.
    EXPECT_EQ(snapshot->ex_style & WS_EX_ACCEPTFILES, 0u);
    pt::fail_call("RegisterTouchWindow");
    pt::fail_call("WTSRegisterSessionNotification");
    EXPECT_FALSE(RegisterTouchWindow(window, 0));
    EXPECT_FALSE(WTSRegisterSessionNotification(window, NOTIFY_FOR_THIS_SESSION));
}

TEST_F(platform_test, DeviceContextsOfOwnDcWindowsLiveWithTheWindow) {
    const HWND window = make_window();
    const HDC dc = GetDC(window);
    EXPECT_EQ(GetDC(window), dc);
    EXPECT_EQ(WindowFromDC(dc), window);
    // ReleaseDC reports success, yet an own DC stays with its window.
    EXPECT_EQ(ReleaseDC(window, dc), 1);
    EXPECT_EQ(GetDC(window), dc) << "releasing an own DC keeps it";
    const HBRUSH brush = CreateSolidBrush(RGB(10, 11, 13));
    const HGDIOBJ previous = SelectObject(dc, brush);
    // A brush that is selected into a DC cannot be deleted until it is selected out.
    EXPECT_FALSE(DeleteObject(brush)) << "still selected";
    SelectObject(dc, previous);
    EXPECT_TRUE(DeleteObject(brush));
    EXPECT_EQ(SelectObject(dc, brush), nullptr) << "deleted";
    DestroyWindow(window);
    // Destroying the window frees its DC, so the handle no longer maps to a window and no DC stays
    // live.
    EXPECT_EQ(WindowFromDC(dc), nullptr);
    EXPECT_EQ(pt::live_resources().device_contexts, 0);
}

} // namespace
} // namespace vuro::testing
