/*
 * Tests modules registered with provide_module. Such a module loads by a name matched without
 * regard to case and without the .dll suffix, and its entry points are found by exact name. Every
 * load request is counted under its name, and after FreeLibrary no library is left loaded.
 */
#include "platform/test_modules.h"
#include "tests/platform/platform_fixture.h"

namespace vuro::testing {
namespace {

using namespace platform;
namespace pt = platform::test;

int answer() {
    return 42;
}

TEST_F(platform_test, AModuleProvidedByATestLoadsByNameWithItsEntryPoints) {
    // This load fails before the module is provided, but it is still counted, which is why the
    // count below is 2.
    EXPECT_EQ(LoadLibraryA("UIAutomationCore.dll"), nullptr);
    pt::provide_module("UIAutomationCore.dll", {{"Answer", reinterpret_cast<FARPROC>(&answer)}});
    const HMODULE module = LoadLibraryA("uiautomationcore");
    ASSERT_NE(module, nullptr);
    // The entry point is the address given to provide_module, so calling it returns 42.
    const auto entry = reinterpret_cast<int (*)()>(GetProcAddress(module, "Answer"));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry(), 42);
    EXPECT_EQ(GetProcAddress(module, "answer"), nullptr) << "entry points compare exactly";
    EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
    // OleAut32.dll was never provided, so loading it fails, and the failed request counts as the
    // one seen below.
    EXPECT_EQ(LoadLibraryA("OleAut32.dll"), nullptr);
    EXPECT_EQ(pt::library_requests("UIAUTOMATIONCORE.DLL"), 2);
    EXPECT_EQ(pt::library_requests("oleaut32"), 1);
    EXPECT_TRUE(FreeLibrary(module));
    EXPECT_EQ(pt::live_resources().loaded_libraries, 0);
}

} // namespace
} // namespace vuro::testing
