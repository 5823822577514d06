/*
 * Drives validate_owner_fragment and check_retained_geometry through tables of fragments and
 * compares the returned message exactly; an empty string means accepted. Every case is built from
 * valid_fragment with one or two deliberate breaks, so a row fails only for the rule it targets.
 * with_owner keeps the command owner in step with the fragment owner, so renaming alone does not
 * also trip the foreign-owner rule. The message constants are named by rule number and spell out
 * owner panel. The last tests pin the order in which rules are tried and show that owner ids are
 * inserted into messages verbatim.
 */
#include "retained/records/fragment_validation.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace vuro {
namespace {

constexpr int32_t int32_min = std::numeric_limits<int32_t>::min();
constexpr int32_t int32_max = std::numeric_limits<int32_t>::max();

command_descriptor command(const std::string& owner, const std::string& kind) {
    command_descriptor c;
    c.owner = owner;
    c.kind = kind;
    return c;
}

// A valid fragment of owner panel with one command.
fragment_descriptor valid_fragment() {
    fragment_descriptor f;
    f.ownerId = "panel";
    f.generation = 1;
    // Layout spans 10..100 on both axes, inside ink 0..100 and sharing its right and bottom edges.
    f.layout = {10, 10, 90, 90};
    f.ink = {0, 0, 100, 100};
    // Five nonempty keys followed by the signature source, the least the dependency rule accepts.
    f.dependencies = {"k1", "k2", "k3", "k4", "k5", "deps"};
    f.commands = {command("panel", "draw")};
    f.source = "ui";
    return f;
}

fragment_descriptor with_owner(const std::string& owner) {
    fragment_descriptor f = valid_fragment();
    f.ownerId = owner;
    // The command owner follows the new id; otherwise the rename would also make the single
    // command foreign.
    f.commands = {command(owner, "draw")};
    return f;
}

fragment_descriptor with_kinds(const std::vector<std::string>& kinds) {
    fragment_descriptor f = valid_fragment();
    // All commands are owned by panel, so only their kinds vary.
    f.commands.clear();
    for (const std::string& kind : kinds) {
        f.commands.push_back(command("panel", kind));
    }
    return f;
}

// Takes the fragment by value, so the change applies to a copy and the argument is left untouched.
fragment_descriptor changed(fragment_descriptor f, const std::function<void(fragment_descriptor&)>& change) {
    change(f);
    return f;
}

struct fragment_case {
    const char* name;
    fragment_descriptor fragment;
    std::string expected;
};

void expect_cases(const std::vector<fragment_case>& cases) {
    for (const fragment_case& row : cases) {
        // An empty expected string means the fragment must be accepted; any other string is the
        // exact refusal message.
        EXPECT_EQ(validate_owner_fragment(row.fragment), row.expected) << row.name;
    }
}

// Rules 2 and 3 are the layout and ink geometry messages; rule 8, the foreign command owner, names
// the owner, so its message is written out in each case.
const std::string rule_1 =
    "retained owner fragment requires bounded identity, positive generation, and source";
const std::string layout_out = "fragment panel layout bounds exceeds bounded retained geometry";
const std::string ink_out = "fragment panel ink bounds exceeds bounded retained geometry";
const std::string rule_4 = "fragment panel requires positive layout and ink bounds";
const std::string rule_5 = "fragment panel ink bounds must contain its layout bounds";
const std::string rule_6 =
    "fragment panel: retained fragment dependency signature requires five nonempty keys and a source";
const std::string rule_7 = "fragment panel requires 1..4096 commands";
const std::string rule_9 = "fragment panel contains an underflowing local stack";
const std::string rule_10 = "fragment panel must balance transform and clip state locally";

TEST(CheckRetainedGeometry, TestsEachBoundAtItsEdge) {
    // Coordinates must lie in [-1000000, 1000000] and sizes in [0, 1000000], inclusive at every
    // end; a zero size passes here and is left to the positive-bounds rule.
    const struct {
        retained_rect rect;
        bool inside;
    } cases[] = {
        {{-1000000, -1000000, 0, 0}, true},
        {{1000000, 1000000, 1000000, 1000000}, true},
        {{-1000001, 0, 1, 1}, false},
        {{1000001, 0, 1, 1}, false},
        {{0, -1000001, 1, 1}, false},
        {{0, 1000001, 1, 1}, false},
        {{0, 0, 1000001, 1}, false},
        {{0, 0, 1, 1000001}, false},
        {{0, 0, -1, 1}, false},
        {{0, 0, 1, -1}, false},
        {{int32_min, 0, 1, 1}, false},
        {{0, int32_max, 1, 1}, false},
        {{0, 0, int32_min, 1}, false},
        {{0, 0, 1, int32_max}, false},
    };
    for (const auto& row : cases) {
        // On failure the label is prefixed to a fixed suffix.
        EXPECT_EQ(check_retained_geometry(row.rect, "box"),
                  row.inside ? "" : "box exceeds bounded retained geometry")
            << row.rect.x << " " << row.rect.y << " " << row.rect.width << " " << row.rect.height;
    }
    // Braces in the label come back literally, so the label is not treated as a format pattern.
    EXPECT_EQ(check_retained_geometry({0, 0, -1, 0}, "{0} and {1}"),
              "{0} and {1} exceeds bounded retained geometry");
}

TEST(ValidateOwnerFragment, AcceptsAWellFormedFragment) {
    EXPECT_EQ(validate_owner_fragment(valid_fragment()), "");
}

TEST(ValidateOwnerFragment, IdentityRule) {
    // The owner id limit is 128 bytes, not characters: é takes two bytes in UTF-8, so 64 of them
    // fit and 65 (130 bytes) do not. Generation must be strictly positive, and the source
    // nonempty.
    expect_cases({
        {"owner id of 128 bytes", with_owner(std::string(128, 'o')), ""},
        {"owner id of 129 bytes", with_owner(std::string(129, 'o')), rule_1},
        {"owner id of 64 two-byte characters", with_owner([] {
             std::string id;
             for (int i = 0; i < 64; ++i) {
                 id += "é";
             }
             return id;
         }()),
         ""},
        {"owner id of 65 two-byte characters", with_owner([] {
             std::string id;
             for (int i = 0; i < 65; ++i) {
                 id += "é";
             }
             return id;
         }()),
         rule_1},
        {"empty owner id", with_owner(""), rule_1},
        {"generation 0", changed(valid_fragment(), [](auto& f) { f.generation = 0; }), rule_1},
        {"generation int32 min", changed(valid_fragment(), [](auto& f) { f.generation = int32_min; }),
         rule_1},
        {"empty source", changed(valid_fragment(), [](auto& f) { f.source = ""; }), rule_1},
    });
}

TEST(ValidateOwnerFragment, GeometryRules) {
    expect_cases({
        {"layout x -1000000",
         changed(valid_fragment(),
                 [](auto& f) {
                     // Ink x moves with layout x so the layout stays contained and only the
                     // geometry bound is under test.
                     f.layout.x = -1000000;
                     f.ink.x = -1000000;
                 }),
         ""},
        {"layout x -1000001", changed(valid_fragment(), [](auto& f) { f.layout.x = -1000001; }), layout_out},
        {"layout y 1000001", changed(valid_fragment(), [](auto& f) { f.layout.y = 1000001; }), layout_out},
        {"layout width -1", changed(valid_fragment(), [](auto& f) { f.layout.width = -1; }), layout_out},
        {"layout height 1000001", changed(valid_fragment(), [](auto& f) { f.layout.height = 1000001; }),
         layout_out},
        {"ink x 1000001", changed(valid_fragment(), [](auto& f) { f.ink.x = 1000001; }), ink_out},
        {"ink width int32 max", changed(valid_fragment(), [](auto& f) { f.ink.width = int32_max; }), ink_out},
        {"layout width 0", changed(valid_fragment(), [](auto& f) { f.layout.width = 0; }), rule_4},
        {"layout height 0", changed(valid_fragment(), [](auto& f) { f.layout.height = 0; }), rule_4},
        {"ink width 0", changed(valid_fragment(), [](auto& f) { f.ink.width = 0; }), rule_4},
        {"ink height 0", changed(valid_fragment(), [](auto& f) { f.ink.height = 0; }), rule_4},
        {"right edges equal",
         changed(valid_fragment(),
                 [](auto& f) {
                     // Layout ends at 10 + 90 = 100 on both axes, the same as ink's 0 + 100, so
                     // shared edges count as contained.
                     f.layout = {10, 10, 90, 90};
                 }),
         ""},
        {"layout one wider",
         changed(valid_fragment(),
                 [](auto& f) {
                     // A width of 91 puts the layout's right edge at 101, one past the ink's.
                     f.layout = {10, 10, 91, 90};
                 }),
         rule_5},
        {"layout one taller",
         changed(valid_fragment(),
                 [](auto& f) {
                     f.layout = {10, 10, 90, 91};
                 }),
         rule_5},
        {"layout left of ink", changed(valid_fragment(), [](auto& f) { f.layout.x = -1; }), rule_5},
        {"layout above ink", changed(valid_fragment(), [](auto& f) { f.layout.y = -1; }), rule_5},
        {"equal rectangles at the far corner",
         changed(valid_fragment(),
                 [](auto& f) {
                     // Each field sits at its bound, so the edges reach 2,000,000, beyond any
                     // single field's range, and the pair is still accepted.
                     f.layout = {1000000, 1000000, 1000000, 1000000};
                     f.ink = f.layout;
                 }),
         ""},
    });
}

TEST(ValidateOwnerFragment, SignatureAndCommandCountRules) {
    // An empty value in any of the five keys or in the signature source gives the same message,
    // prefixed with the owner and a colon. The command count must be 1 to 4096 inclusive.
    expect_cases({
        {"empty key1", changed(valid_fragment(), [](auto& f) { f.dependencies.key1 = ""; }), rule_6},
        {"empty key3", changed(valid_fragment(), [](auto& f) { f.dependencies.key3 = ""; }), rule_6},
        {"empty key5", changed(valid_fragment(), [](auto& f) { f.dependencies.key5 = ""; }), rule_6},
        {"empty signature source", changed(valid_fragment(), [](auto& f) { f.dependencies.source = ""; }),
         rule_6},
        {"no commands", changed(valid_fragment(), [](auto& f) { f.commands.clear(); }), rule_7},
        {"4096 commands", with_kinds(std::vector<std::string>(4096, "draw")), ""},
        {"4097 commands", with_kinds(std::vector<std::string>(4097, "draw")), rule_7},
    });
}

TEST(ValidateOwnerFragment, CommandOwnerRule) {
    // Appends a second command, owned by the given id, to an otherwise valid fragment.
    const auto owned_by = [](const std::string& owner) {
        return changed(valid_fragment(), [owner](auto& f) { f.commands.push_back(command(owner, "draw")); });
    };
    // A command owner passes when it equals the fragment owner or starts with it followed by a
    // dot, even with nothing after the dot. A bare prefix, a different case or a leading dot is
    // foreign. The message ends with the owner as given, so an empty owner leaves a trailing
    // space.
    expect_cases({
        {"panel.button", owned_by("panel.button"), ""},
        {"panel.x.y", owned_by("panel.x.y"), ""},
        {"panel.", owned_by("panel."), ""},
        {"panelx", owned_by("panelx"), "fragment panel contains foreign command owner panelx"},
        {"Panel", owned_by("Panel"), "fragment panel contains foreign command owner Panel"},
        {"pane", owned_by("pane"), "fragment panel contains foreign command owner pane"},
        {"empty owner", owned_by(""), "fragment panel contains foreign command owner "},
        {".panel", owned_by(".panel"), "fragment panel contains foreign command owner .panel"},
    });
}

TEST(ValidateOwnerFragment, StackRules) {
    // Transform and clip depths are tracked separately and checked after each command. A pop below
    // zero fails at that command even if a later push would balance the totals, while a push left
    // open fails only once all commands are seen. Only the exact kind spellings count; other
    // spellings act as ordinary commands.
    expect_cases({
        {"transformPop first", with_kinds({"transformPop", "transformPush"}), rule_9},
        {"clipPop below zero at the third command",
         with_kinds({"clipPush", "clipPop", "clipPop", "clipPush"}), rule_9},
        {"transformPush alone", with_kinds({"transformPush"}), rule_10},
        {"clipPush alone", with_kinds({"clipPush"}), rule_10},
        {"clipPush then clipPop", with_kinds({"clipPush", "clipPop"}), ""},
        {"interleaved scopes", with_kinds({"clipPush", "transformPush", "clipPop", "transformPop"}), ""},
        {"ClipPush has no effect", with_kinds({"ClipPush"}), ""},
        {"transformpop has no effect", with_kinds({"transformpop"}), ""},
        {"a clipPop cannot close a transform scope", with_kinds({"transformPush", "clipPop"}), rule_9},
    });
}

TEST(ValidateOwnerFragment, FirstBrokenRuleDecides) {
    // Rules are tried in this order: 1, layout geometry, ink geometry, 4, 5, 6, 7. A per-command
    // pass follows, in command order, checking each command's owner before its stack effect. The
    // unbalanced-state check comes after that pass, and a count of 4097 is reported before any
    // foreign owner.
    expect_cases({
        {"1 before 2",
         changed(valid_fragment(),
                 [](auto& f) {
                     f.generation = 0;
                     f.layout.x = int32_max;
                 }),
         rule_1},
        {"layout before ink",
         changed(valid_fragment(),
                 [](auto& f) {
                     f.layout.width = -1;
                     f.ink.width = -1;
                 }),
         layout_out},
        {"3 before 4",
         changed(valid_fragment(),
                 [](auto& f) {
                     // Width 0 would break rule 4, but the out-of-range ink y is reported first.
                     f.layout.width = 0;
                     f.ink.y = -1000001;
                 }),
         ink_out},
        {"4 before 5",
         changed(valid_fragment(),
                 [](auto& f) {
                     f.ink.height = 0;
                     f.layout.x = -5;
                 }),
         rule_4},
        {"5 before 6",
         changed(valid_fragment(),
                 [](auto& f) {
                     f.layout.x = -5;
                     f.dependencies.key2 = "";
                 }),
         rule_5},
        {"6 before 7",
         changed(valid_fragment(),
                 [](auto& f) {
                     f.dependencies.source = "";
                     f.commands.clear();
                 }),
         rule_6},
        {"7 before 8",
         changed(with_kinds(std::vector<std::string>(4097, "draw")),
                 [](auto& f) { f.commands[0].owner = "other"; }),
         rule_7},
        {"foreign owner in the third command before an unbalanced stack",
         changed(with_kinds({"transformPush", "draw", "draw"}),
                 [](auto& f) { f.commands[2].owner = "other"; }),
         "fragment panel contains foreign command owner other"},
        {"underflow in the second command before a foreign owner in the third",
         changed(with_kinds({"draw", "clipPop", "draw"}), [](auto& f) { f.commands[2].owner = "other"; }),
         rule_9},
        {"foreign owner of a command before its own underflow",
         changed(with_kinds({"draw", "transformPop"}), [](auto& f) { f.commands[1].owner = "other"; }),
         "fragment panel contains foreign command owner other"},
    });
}

TEST(ValidateOwnerFragment, OwnerIdIsPlacedIntoMessagesOnce) {
    // Owner ids shaped like placeholders come out literally, and prefixed command owners
    // containing braces, | or : are still recognized as owned, so the id is matched and inserted
    // as plain bytes.
    expect_cases({
        {"{0} layout", changed(with_owner("{0}"), [](auto& f) { f.layout.x = int32_min; }),
         "fragment {0} layout bounds exceeds bounded retained geometry"},
        {"{1} ink", changed(with_owner("{1}"), [](auto& f) { f.ink.x = int32_min; }),
         "fragment {1} ink bounds exceeds bounded retained geometry"},
        {"{1} signature", changed(with_owner("{1}"), [](auto& f) { f.dependencies.key4 = ""; }),
         "fragment {1}: retained fragment dependency signature requires five nonempty keys and a source"},
        {"{1} foreign owner",
         changed(with_owner("{1}"), [](auto& f) { f.commands.push_back(command("{0}", "d")); }),
         "fragment {1} contains foreign command owner {0}"},
        {"{0} prefix",
         changed(with_owner("{0}"), [](auto& f) { f.commands.push_back(command("{0}.a", "d")); }), ""},
        {"a|b:c prefix",
         changed(with_owner("a|b:c"), [](auto& f) { f.commands.push_back(command("a|b:c.d", "d")); }), ""},
    });
}

} // namespace
} // namespace vuro
