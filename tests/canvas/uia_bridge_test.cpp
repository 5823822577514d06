// The accessibility bridge: object requests, the one-time loading of the UI Automation libraries (made
// loadable here through test modules, since they do not exist on this platform), and the reset of a
// destroyed window's slot and nodes.

#include "canvas/uia_bridge.h"
#include "canvas/window_procedure.h"
#include "platform/test_modules.h"
#include "platform/win32.h"
#include "tests/canvas/canvas_fixture.h"

#include <ostream>

namespace vuro::platform::test {

// Lets GoogleTest print a default_procedure_call when the vector comparisons below fail. It sits
// in the platform::test namespace so that argument-dependent lookup finds it beside the type.
void PrintTo(const default_procedure_call& call, std::ostream* out) {
    *out << "{window " << call.window << ", wParam " << call.wparam << ", lParam " << call.lparam << "}";
}

} // namespace vuro::platform::test

namespace vuro::testing {
namespace {

using namespace platform;
namespace pt = platform::test;

// The lparam sent with the WM_GETOBJECT requests that an active slot is expected to answer. The
// earlier test also sends other lparam values, and those fall through just the same.
constexpr LPARAM object_id_client = -4;

// Holds the arguments of one call into return_raw_element_provider, so a test can check what the
// bridge passed on.
struct provider_call {
    HWND window;
    WPARAM wparam;
    LPARAM lparam;
    void* provider;
};

// A function-local static, so every test in this file shares one vector. The checks for size 2 and
// for an empty vector count on it holding only the calls made during the current test.
std::vector<provider_call>& provider_calls() {
    static std::vector<provider_call> calls;
    return calls;
}

// Exported as UiaReturnRawElementProvider by the provided core module. It records each call and
// returns 0x5150, which the tests then expect both from SendMessageW and in last_provider_result.
LRESULT return_raw_element_provider(HWND window, WPARAM wparam, LPARAM lparam, void* provider) {
    provider_calls().push_back({window, wparam, lparam, provider});
    return 0x5150;
}

// A distinct entry point per name, for checking which name fills which pointer.
template <int N> void entry_point() {}

// The N of each entry_point<N> matches its position in the expected array of the provider test.
// For example, UiaRaiseAutomationEvent is entry_point<7> and must land in raise_automation_event,
// the seventh pointer checked.
const std::vector<std::pair<std::string, FARPROC>> core_entry_points = {
    {"UiaReturnRawElementProvider", reinterpret_cast<FARPROC>(&return_raw_element_provider)},
    {"UiaHostProviderFromHwnd", &entry_point<1>},
    {"UiaRaiseAutomationEvent", &entry_point<7>},
    {"UiaRaiseAutomationPropertyChangedEvent", &entry_point<8>},
    {"UiaRaiseStructureChangedEvent", &entry_point<9>},
};

// Numbers 2 to 6 fill the places between the host-provider pointer (1) and the three raise-event
// pointers (7 to 9), so both modules together cover every checked pointer exactly once.
const std::vector<std::pair<std::string, FARPROC>> automation_entry_points = {
    {"SysAllocString", &entry_point<2>},        {"SysFreeString", &entry_point<3>},
    {"SafeArrayCreateVector", &entry_point<4>}, {"SafeArrayAccessData", &entry_point<5>},
    {"SafeArrayUnaccessData", &entry_point<6>},
};

// Window ids start at 1, so id 3 maps to window_slots[2]. There is no range check here, so callers
// pass only ids 1 to 16.
uia_node& slot_of(int32_t id) {
    return get_uia_bridge_state().window_slots[size_t(id - 1)];
}

// Marking a slot active and binding it to the window is what these tests use to make a request go
// to the provider instead of falling through.
void activate(uia_node& node, HWND window) {
    node.active = 1;
    node.window = window;
}

// The default procedure's own answer to WM_GETOBJECT is 0 here; a planned one tells its answer apart.
constexpr LRESULT default_object_answer = 0x600D;

// With no active slot, each request only raises object_requests by one. The default procedure then
// receives the same wparam and lparam. Neither library is requested, and provider_requested and
// libraries_loaded both stay 0.
TEST_F(canvas_test, WithoutAnActiveSlotObjectRequestsOnlyCountAndFallThrough) {
    window_record& record = open_window();
    const uia_bridge_state& bridge = get_uia_bridge_state();
    const uint64_t requests = bridge.object_requests;
    pt::set_default_procedure_answer(WM_GETOBJECT, default_object_answer);
    const std::vector<pt::default_procedure_call> expected = {
        {record.window, 0, object_id_client}, {record.window, 5, LPARAM(-25)}, {record.window, 9, LPARAM(1)}};
    for (const pt::default_procedure_call& request : expected) {
        EXPECT_EQ(SendMessageW(record.window, WM_GETOBJECT, request.wparam, request.lparam),
                  default_object_answer);
    }
    EXPECT_EQ(pt::default_procedure_calls(WM_GETOBJECT), expected);
    EXPECT_EQ(bridge.object_requests, requests + 3);
    EXPECT_EQ(bridge.provider_requested, 0);
    EXPECT_EQ(bridge.libraries_loaded, 0);
    EXPECT_EQ(pt::library_requests("UIAutomationCore.dll"), 0);
    EXPECT_EQ(pt::library_requests("OleAut32.dll"), 0);
}

// Both modules are provided before the first request. Two requests reach the provider, yet each
// library is requested only once, because libraries_loaded stays set after the first load.
TEST_F(canvas_test, AnActiveSlotAnswersThroughTheLoadedProvider) {
    window_record& record = open_window();
    pt::provide_module("UIAutomationCore.dll", core_entry_points);
    pt::provide_module("OleAut32.dll", automation_entry_points);
    uia_node& slot = slot_of(record.id);
    activate(slot, record.window);
    for (int request = 0; request < 2; ++request) {
        EXPECT_EQ(SendMessageW(record.window, WM_GETOBJECT, 7, object_id_client), 0x5150);
    }
    const uia_bridge_state& bridge = get_uia_bridge_state();
    ASSERT_EQ(provider_calls().size(), 2u);
    EXPECT_EQ(provider_calls()[0].window, record.window);
    EXPECT_EQ(provider_calls()[0].wparam, 7u);
    EXPECT_EQ(provider_calls()[0].lparam, object_id_client);
    // The provider argument is the address of the window's own slot, not a copy of it.
    EXPECT_EQ(provider_calls()[0].provider, &slot);
    EXPECT_EQ(bridge.last_provider_result, 0x5150);
    EXPECT_EQ(bridge.provider_requested, 1);
    EXPECT_EQ(bridge.libraries_loaded, 1);
    EXPECT_EQ(pt::library_requests("UIAutomationCore.dll"), 1) << "loaded once";
    EXPECT_EQ(pt::library_requests("OleAut32.dll"), 1);
    const uia_entry_points& entry = bridge.entry_points;
    const FARPROC resolved[] = {
        reinterpret_cast<FARPROC>(entry.host_provider_from_hwnd),
        reinterpret_cast<FARPROC>(entry.sys_alloc_string),
        reinterpret_cast<FARPROC>(entry.sys_free_string),
        reinterpret_cast<FARPROC>(entry.safe_array_create_vector),
        reinterpret_cast<FARPROC>(entry.safe_array_access_data),
        reinterpret_cast<FARPROC>(entry.safe_array_unaccess_data),
        reinterpret_cast<FARPROC>(entry.raise_automation_event),
        reinterpret_cast<FARPROC>(entry.raise_property_changed_event),
        reinterpret_cast<FARPROC>(entry.raise_structure_changed_event),
    };
    const FARPROC expected[] = {&entry_point<1>, &entry_point<2>, &entry_point<3>,
                                &entry_point<4>, &entry_point<5>, &entry_point<6>,
                                &entry_point<7>, &entry_point<8>, &entry_point<9>};
    for (size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(resolved[i], expected[i]) << "entry point " << i + 1;
    }
}

// No module is provided before the first request, so both module handles stay null.
// libraries_loaded is still set to 1, so a module provided afterwards is never loaded, and every
// later request falls through.
TEST_F(canvas_test, MissingLibrariesAreLookedForOnceAndTheDefaultProcedureAnswers) {
    window_record& record = open_window();
    activate(slot_of(record.id), record.window);
    pt::set_default_procedure_answer(WM_GETOBJECT, default_object_answer);
    EXPECT_EQ(SendMessageW(record.window, WM_GETOBJECT, 3, object_id_client), default_object_answer);
    const uia_bridge_state& bridge = get_uia_bridge_state();
    EXPECT_EQ(bridge.provider_requested, 1);
    EXPECT_EQ(bridge.libraries_loaded, 1);
    EXPECT_EQ(bridge.core_module, nullptr);
    EXPECT_EQ(bridge.automation_module, nullptr);
    pt::provide_module("UIAutomationCore.dll", core_entry_points);
    EXPECT_EQ(SendMessageW(record.window, WM_GETOBJECT, 4, object_id_client), default_object_answer);
    EXPECT_EQ(pt::library_requests("UIAutomationCore.dll"), 1) << "no second attempt";
    EXPECT_TRUE(provider_calls().empty());
    const std::vector<pt::default_procedure_call> expected = {{record.window, 3, object_id_client},
                                                              {record.window, 4, object_id_client}};
    EXPECT_EQ(pt::default_procedure_calls(WM_GETOBJECT), expected);
}

// Names the module lacks resolve to null. With no raw-provider pointer, the request answers 0,
// which is also the default procedure's unplanned answer, and last_provider_result is left at 0.
TEST_F(canvas_test, AnOnlyPartlyLoadedLibraryLeavesTheMissingEntryPointsNull) {
    window_record& record = open_window();
    pt::provide_module("UIAutomationCore.dll", {{"UiaHostProviderFromHwnd", &entry_point<1>}});
    activate(slot_of(record.id), record.window);
    EXPECT_EQ(SendMessageW(record.window, WM_GETOBJECT, 0, object_id_client), 0);
    const uia_bridge_state& bridge = get_uia_bridge_state();
    EXPECT_NE(bridge.core_module, nullptr);
    EXPECT_EQ(reinterpret_cast<FARPROC>(bridge.entry_points.host_provider_from_hwnd), &entry_point<1>);
    EXPECT_EQ(bridge.entry_points.return_raw_element_provider, nullptr);
    EXPECT_EQ(bridge.entry_points.sys_alloc_string, nullptr);
    EXPECT_EQ(bridge.last_provider_result, 0);
}

// Three paths fall through here. The first is a window with no record, whose id 0 selects no slot.
// The second is a window whose slot is bound to a different window. The third is a direct call
// with id 17, which returns nullopt. The direct call still counts as a request, which makes three.
TEST_F(canvas_test, ASlotAnswersOnlyForItsOwnWindow) {
    window_record& record = open_window();
    pt::provide_module("UIAutomationCore.dll", core_entry_points);
    uia_bridge_state& bridge = get_uia_bridge_state();
    const HWND bare = CreateWindowExW(0, opaque_window_class, u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                      GetModuleHandleW(nullptr), nullptr);
    for (uia_node& slot : bridge.window_slots) {
        activate(slot, bare); // bound to a window without a record, whose id is 0
    }
    pt::set_default_procedure_answer(WM_GETOBJECT, default_object_answer);
    EXPECT_EQ(SendMessageW(bare, WM_GETOBJECT, 0, object_id_client), default_object_answer);
    EXPECT_EQ(SendMessageW(record.window, WM_GETOBJECT, 0, object_id_client), default_object_answer);
    window_record beyond;
    beyond.id = 17;
    beyond.window = bare;
    EXPECT_EQ(answer_object_request(&beyond, bare, 0, object_id_client), std::nullopt);
    EXPECT_EQ(bridge.object_requests, 3u);
    EXPECT_EQ(bridge.provider_requested, 0);
    EXPECT_TRUE(provider_calls().empty());
    DestroyWindow(bare);
}

// Marks a node as a live one with everything a reset may clear set.
void fill(uia_node& node, int32_t window_id) {
    // The values set below are non-zero, so a reset shows which fields it zeroes. first_word gets
    // 13 to show that a reset leaves it alone.
    node.window_id = window_id;
    node.active = 1;
    node.second_flag = 1;
    node.cleared_words = {11, 12};
    node.first_word = 13;
    node.texts = {u"name", u"value", u"help", u"class"};
}

// Ids keep rising after windows close, so opening and closing two windows first makes the next one
// get id 3. The nodes are tagged i % 4 + 1, which gives windows 1 to 4 nodes each, and only the
// nodes tagged 3 may change.
TEST_F(canvas_test, DestroyingWindowThreeResetsSlotThreeAndItsNodesOnly) {
    for (int i = 0; i < 2; ++i) {
        CloseWindow(open_window().id);
    }
    window_record& third = open_window();
    ASSERT_EQ(third.id, 3);
    uia_bridge_state& bridge = get_uia_bridge_state();
    for (int32_t id = 1; id <= 16; ++id) {
        fill(slot_of(id), id);
        bridge.window_words[size_t(id - 1)] = 100 + uint64_t(id);
        bridge.window_counts[size_t(id - 1)] = 200 + id;
    }
    for (size_t i = 0; i < bridge.nodes.size(); ++i) {
        fill(bridge.nodes[i], int32_t(i % 4) + 1);
    }
    bridge.slot_reset_word = 99;
    // A full copy of the state, taken before the close, used to check that the texts of the other
    // slots are unchanged.
    const uia_bridge_state before = bridge;
    CloseWindow(third.id);

    const uia_node& slot = slot_of(3);
    EXPECT_EQ(slot.active, 0);
    EXPECT_EQ(slot.second_flag, 0);
    EXPECT_EQ(slot.cleared_words, (std::array<uint64_t, 2>{0, 0}));
    // A slot loses only its first two texts; the third and fourth survive. A node tagged 3 keeps
    // all its texts and words and loses only its two flags.
    EXPECT_EQ(slot.texts, (std::array<std::u16string, 4>{u"", u"", u"help", u"class"}));
    EXPECT_EQ(slot.first_word, 13u) << "not cleared";
    EXPECT_EQ(bridge.window_words[2], 0u);
    EXPECT_EQ(bridge.window_counts[2], 0);
    EXPECT_EQ(bridge.slot_reset_word, 0u);
    for (int32_t id = 1; id <= 16; ++id) {
        if (id != 3) {
            SCOPED_TRACE(id);
            EXPECT_EQ(slot_of(id).active, 1);
            EXPECT_EQ(slot_of(id).texts, before.window_slots[size_t(id - 1)].texts);
            EXPECT_EQ(bridge.window_words[size_t(id - 1)], 100 + uint64_t(id));
            EXPECT_EQ(bridge.window_counts[size_t(id - 1)], 200 + id);
        }
    }
    for (const uia_node& node : bridge.nodes) {
        const bool tagged = node.window_id == 3;
        EXPECT_EQ(node.active, tagged ? 0 : 1);
        EXPECT_EQ(node.second_flag, tagged ? 0 : 1);
        EXPECT_EQ(node.cleared_words, (std::array<uint64_t, 2>{11, 12})) << "a node keeps its words";
        EXPECT_EQ(node.texts[0], u"name");
    }
}

// The first and the last window a process can have reset their own slots when they are destroyed.
TEST_F(canvas_test, DestroyingTheFirstAndTheSixteenthWindowResetsTheirSlots) {
    // Each window is closed as soon as it is opened, yet the ids still climb to 16. This shows
    // that closing a window does not free its id for reuse.
    for (int32_t id = 1; id <= 16; ++id) {
        window_record& record = open_window();
        ASSERT_EQ(record.id, id);
        fill(slot_of(id), id);
        get_uia_bridge_state().window_counts[size_t(id - 1)] = 7;
        CloseWindow(id);
        if (id == 1 || id == 16) {
            SCOPED_TRACE(id);
            EXPECT_EQ(slot_of(id).active, 0);
            EXPECT_EQ(slot_of(id).texts[0], u"");
            EXPECT_EQ(get_uia_bridge_state().window_counts[size_t(id - 1)], 0);
        }
    }
}

// reset_uia_slot with 0, -1 or 17 changes nothing at all. slot_reset_word stays at 5, and even
// nodes tagged 0 keep their active flag.
TEST_F(canvas_test, IdsOutsideOneToSixteenNeverTouchASlot) {
    uia_bridge_state& bridge = get_uia_bridge_state();
    for (int32_t id = 1; id <= 16; ++id) {
        fill(slot_of(id), id);
    }
    for (uia_node& node : bridge.nodes) {
        fill(node, 0);
    }
    bridge.slot_reset_word = 5;
    for (const int32_t id : {0, -1, 17}) {
        reset_uia_slot(id);
    }
    EXPECT_EQ(bridge.slot_reset_word, 5u);
    for (const uia_node& slot : bridge.window_slots) {
        EXPECT_EQ(slot.active, 1);
    }
    for (const uia_node& node : bridge.nodes) {
        EXPECT_EQ(node.active, 1) << "nodes tagged 0 belong to no window";
    }
}

// Checks the start values of the bridge state, then destroy_uia_bridge_state. The state stays
// reachable through the same reference afterwards, so its strings can be inspected.
TEST(uia_bridge_state_test, StartsWithTheDocumentedValuesAndFreesItsTextsAtExit) {
    uia_bridge_state& bridge = get_uia_bridge_state();
    const uia_node& slot = bridge.window_slots[0];
    EXPECT_EQ(slot.first_word, 0u);
    EXPECT_EQ(slot.second_word, 1);
    EXPECT_EQ(slot.window_id, 0);
    EXPECT_EQ(slot.control_type, 50032);
    EXPECT_EQ(slot.first_flag, 1);
    EXPECT_EQ(slot.active, 0);
    EXPECT_EQ(slot.second_flag, 0);
    EXPECT_EQ(slot.fourth_flag, 1);
    EXPECT_EQ(slot.third_word, 1);
    EXPECT_EQ(bridge.object_requests, 0u);
    bridge.text.assign(100, 'x');
    bridge.nodes[255].texts[3].assign(100, u'y');
    bridge.window_slots[15].texts[0].assign(100, u'z');
    destroy_uia_bridge_state();
    EXPECT_TRUE(bridge.text.empty());
    // The capacity matches a default-constructed string, so the buffer was released. Emptying the
    // string alone would have kept room for at least 100 characters.
    EXPECT_EQ(bridge.text.capacity(), std::string().capacity()) << "freed, not only emptied";
    EXPECT_TRUE(bridge.nodes[255].texts[3].empty());
    EXPECT_TRUE(bridge.window_slots[15].texts[0].empty());
}

} // namespace
} // namespace vuro::testing
