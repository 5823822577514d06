/*
 * Tests text_entry_buffer, an editable string with a saved copy for cancelling. begin_edit sets
 * both text and saved_text and arms a pending replace, so the first insert or erase replaces the
 * initial text. insert_text appends, dropping any input that would take the text past 4096 bytes.
 * erase_last removes one lead byte together with the continuation bytes after it, and cancel_edit
 * restores the saved text and stops input. Each case runs a script of operations on a fresh buffer
 * and compares a buffer_view snapshot.
 */
#include "foundation/text_entry_buffer.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace vuro {
namespace {

struct buffer_view {
    std::string text;
    std::string saved_text;
    // Cleared by cancel_edit. Insert is ignored while this is false, though erase still acts, as
    // the cancel cases show.
    bool active;
    // Set by begin_edit and cleared by the first non-empty insert or any erase. Cancel leaves it
    // as it is.
    bool replace_pending;

    bool operator==(const buffer_view&) const = default;
};

// Byte counts are printed because multi-byte and 4096-byte strings are hard to compare by eye.
void PrintTo(const buffer_view& view, std::ostream* out) {
    *out << "{text=\"" << view.text << "\" (" << view.text.size() << " bytes), saved=\"" << view.saved_text
         << "\", active=" << view.active << ", replace_pending=" << view.replace_pending << "}";
}

buffer_view view_of(const text_entry_buffer& buffer) {
    return {buffer.text, buffer.saved_text, buffer.active, buffer.replace_pending};
}

enum class op_kind { begin, insert, erase, cancel };

struct operation {
    op_kind kind;
    std::string argument;
};

operation begin(std::string initial) {
    return {op_kind::begin, std::move(initial)};
}
operation insert(std::string input) {
    return {op_kind::insert, std::move(input)};
}
// Erase and cancel take no input, so their argument is left empty.
const operation erase{op_kind::erase, ""};
const operation cancel{op_kind::cancel, ""};

// Maps each scripted step onto the matching buffer call.
void apply(text_entry_buffer& buffer, const operation& op) {
    switch (op.kind) {
    case op_kind::begin:
        buffer.begin_edit(op.argument);
        break;
    case op_kind::insert:
        buffer.insert_text(op.argument);
        break;
    case op_kind::erase:
        buffer.erase_last();
        break;
    case op_kind::cancel:
        buffer.cancel_edit();
        break;
    }
}

struct script_case {
    const char* name;
    std::vector<operation> operations;
    buffer_view expected;
};

void run_cases(const std::vector<script_case>& cases) {
    for (const script_case& c : cases) {
        // A fresh buffer for each case keeps the cases independent.
        text_entry_buffer buffer;
        for (const operation& op : c.operations) {
            apply(buffer, op);
        }
        EXPECT_EQ(view_of(buffer), c.expected) << c.name;
    }
}

// These hold one character of each UTF-8 length, to check that erase removes whole code points.
const std::string e_acute = "\xC3\xA9";               // two bytes
const std::string euro = "\xE2\x82\xAC";              // three bytes
const std::string grinning_face = "\xF0\x9F\x98\x80"; // four bytes

TEST(TextEntryBuffer, StartsEmptyAndInactiveAndIgnoresInputUntilAnEditBegins) {
    run_cases({
        {"fresh", {}, {"", "", false, false}},
        {"insert before begin", {insert("x")}, {"", "", false, false}},
        {"erase before begin", {erase}, {"", "", false, false}},
        {"cancel before begin", {cancel}, {"", "", false, false}},
    });
}

TEST(TextEntryBuffer, FirstInputOrEraseReplacesTheInitialText) {
    run_cases({
        {"begin", {begin("name")}, {"name", "name", true, true}},
        {"insert replaces", {begin("name"), insert("x")}, {"x", "name", true, false}},
        {"second insert appends", {begin("name"), insert("x"), insert("y")}, {"xy", "name", true, false}},
        {"erase clears", {begin("name"), erase}, {"", "name", true, false}},
        {"second erase keeps empty", {begin("name"), erase, erase}, {"", "name", true, false}},
        {"insert after erase", {begin("name"), erase, insert("q")}, {"q", "name", true, false}},
        {"empty input keeps the pending replace", {begin("ab"), insert("")}, {"ab", "ab", true, true}},
        {"begin again restarts",
         {begin("first"), insert("x"), begin("second")},
         {"second", "second", true, true}},
    });
}

TEST(TextEntryBuffer, CancelRestoresTheSavedTextAndStopsInput) {
    run_cases({
        {"cancel at once", {begin("abc"), cancel}, {"abc", "abc", false, true}},
        {"cancel after typing", {begin("abc"), insert("x"), cancel}, {"abc", "abc", false, false}},
        {"insert after cancel",
         {begin("abc"), insert("x"), cancel, insert("z")},
         {"abc", "abc", false, false}},
        {"erase after cancel", {begin("abc"), insert("x"), cancel, erase}, {"ab", "abc", false, false}},
        {"erase after cancel with replace pending", {begin("abc"), cancel, erase}, {"", "abc", false, false}},
        {"begin after cancel", {begin("abc"), cancel, begin("d")}, {"d", "d", true, true}},
    });
}

TEST(TextEntryBuffer, EraseRemovesTheLastCodePoint) {
    run_cases({
        {"ascii", {begin(""), insert("ab"), erase}, {"a", "", true, false}},
        {"two-byte character", {begin(""), insert("a" + e_acute), erase}, {"a", "", true, false}},
        {"three-byte character alone", {begin(""), insert(euro), erase}, {"", "", true, false}},
        {"four-byte character", {begin(""), insert("ab" + grinning_face), erase}, {"ab", "", true, false}},
        {"one code point at a time",
         {begin(""), insert("a" + euro + grinning_face), erase, erase},
         {"a", "", true, false}},
        {"erase until empty and beyond", {begin(""), insert(e_acute), erase, erase}, {"", "", true, false}},
        // A byte and the continuation bytes after it go together, even when they are not valid UTF-8.
        {"stray continuation bytes", {begin(""), insert("xa\x80\x80"), erase}, {"x", "", true, false}},
        {"only continuation bytes", {begin(""), insert("\x80\x80\x80"), erase}, {"", "", true, false}},
    });
}

TEST(TextEntryBuffer, DropsInputThatWouldPassTheLimitWhole) {
    // Here 4090 + 6 = 4096 fits, while 4090 + 7 = 4097 is dropped whole rather than cut.
    const std::string full_but_six(4090, 'a');
    run_cases({
        {"fills to 4096",
         {begin(""), insert(full_but_six), insert("bbbbbb")},
         {full_but_six + "bbbbbb", "", true, false}},
        {"one byte too many",
         {begin(""), insert(full_but_six), insert("bbbbbbb")},
         {full_but_six, "", true, false}},
        {"nothing fits at 4096",
         {begin(""), insert(std::string(4096, 'a')), insert("b")},
         {std::string(4096, 'a'), "", true, false}},
        {"multi-byte input is not cut",
         {begin(""), insert(std::string(4094, 'a')), insert(euro)},
         {std::string(4094, 'a'), "", true, false}},
        {"4096 bytes replace the initial text",
         {begin("name"), insert(std::string(4096, 'c'))},
         {std::string(4096, 'c'), "name", true, false}},
        {"too long input still clears a pending replace",
         {begin("name"), insert(std::string(4097, 'c'))},
         {"", "name", true, false}},
        {"a long initial text is replaced",
         {begin(std::string(5000, 'i')), insert("x")},
         {"x", std::string(5000, 'i'), true, false}},
    });
}

// The buffer's own strings may be passed as input, also while a replacement is pending.
TEST(TextEntryBuffer, TakesItsOwnTextsAsInput) {
    // Passing the buffer's own text while a replace is pending yields "name", not "". The input is
    // therefore read before the text is cleared.
    text_entry_buffer buffer;
    buffer.begin_edit("name");
    buffer.insert_text(buffer.text);
    EXPECT_EQ(view_of(buffer), (buffer_view{"name", "name", true, false}));
    buffer.insert_text(buffer.text);
    EXPECT_EQ(view_of(buffer), (buffer_view{"namename", "name", true, false}));
    buffer.insert_text(buffer.saved_text);
    EXPECT_EQ(view_of(buffer), (buffer_view{"namenamename", "name", true, false}));
}

} // namespace
} // namespace vuro
