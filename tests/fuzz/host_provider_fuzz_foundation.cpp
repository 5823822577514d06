// The foundation subjects of the host provider fuzz target: the text entry buffer and the transition
// state machine, each compared after every call with a plain model of its algorithm.

#include "foundation/state_machine.h"
#include "foundation/text_entry_buffer.h"
#include "tests/fuzz/host_provider_fuzz_support.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace vuro::fuzz {

namespace {

// ---------------------------------------------------------------------------------------------------
// Text entry buffer

struct buffer_model {
    // The model's copy of the edited text, compared byte for byte with the buffer's own text after
    // every step.
    std::string text;
    // The text given to the last begin_edit; cancel_edit restores it.
    std::string saved_text;
    bool active = false;
    // Set by begin_edit so that the next insert or erase first discards the whole initial text
    // instead of editing it.
    bool replace_pending = false;

    // Starts an edit from any state, even one already active; the initial text may exceed
    // max_bytes because no limit is checked here.
    void begin_edit(const std::string& initial) {
        text = initial;
        saved_text = initial;
        active = true;
        replace_pending = true;
    }
    void insert_text(const std::string& input) {
        // Inserts are ignored outside an edit, and an empty input leaves a pending replace
        // pending.
        if (!active || input.empty())
            return;
        if (replace_pending) {
            text.clear();
            replace_pending = false;
        }
        // An input that would push the text past max_bytes is dropped whole, not cut; a pending
        // replace has already emptied the text by this point, so the result is empty text.
        if (text.size() + input.size() <= vuro::text_entry_buffer::max_bytes)
            text = text + input;
    }
    // Unlike insert_text, this does not look at active, so erasing after cancel_edit still changes
    // the text.
    void erase_last() {
        // The first erase after begin_edit clears the whole initial text in one step.
        if (replace_pending) {
            text.clear();
            replace_pending = false;
            return;
        }
        if (text.empty())
            return;
        size_t cut = text.size() - 1;
        // Steps back over UTF-8 continuation bytes (10xxxxxx) to the lead byte of the last code
        // point; for 4 bytes whose last two are a lead and one continuation byte, cut goes 3 to 2
        // and 2 bytes remain. Text made only of continuation bytes stops at 0 and becomes empty.
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
            --cut;
        text = text.substr(0, cut);
    }
    // replace_pending is left as it was, so a cancelled edit that never typed still has it set.
    void cancel_edit() {
        text = saved_text;
        active = false;
    }
};

// Strict UTF-8 decoding: nullopt for anything but well-formed text (no overlong forms, no surrogates).
std::optional<std::u32string> decode_utf8(const std::string& text) {
    // Decodes one code point per pass; the lead byte fixes the length and its payload bits, and
    // each continuation byte adds six more bits.
    std::u32string out;
    size_t i = 0;
    while (i < text.size()) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        size_t length = 0;
        char32_t value = 0;
        if (lead < 0x80) {
            length = 1;
            value = lead;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            value = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            value = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            value = lead & 0x07;
        } else {
            return std::nullopt;
        }
        // A sequence cut short by the end of the text is malformed.
        if (i + length > text.size())
            return std::nullopt;
        for (size_t k = 1; k < length; ++k) {
            const unsigned char c = static_cast<unsigned char>(text[i + k]);
            if ((c & 0xC0) != 0x80)
                return std::nullopt;
            value = (value << 6) | (c & 0x3F);
        }
        // Rejects overlong three- and four-byte forms, values above U+10FFFF and UTF-16
        // surrogates; for example 0xE0 0x80 0x80 decodes to 0 and fails the 0x800 check.
        if ((length == 3 && value < 0x800) || (length == 4 && (value < 0x10000 || value > 0x10FFFF)) ||
            (value >= 0xD800 && value <= 0xDFFF)) {
            return std::nullopt;
        }
        out.push_back(value);
        i += length;
    }
    return out;
}

// Builds the one-line summary printed on a mismatch; shorten keeps long strings readable in the
// report.
std::string buffer_fields(bool active, bool pending, const std::string& text, const std::string& saved) {
    return "active=" + std::to_string(active) + " pending=" + std::to_string(pending) +
           " text=" + shorten(text) + " saved=" + shorten(saved);
}

} // namespace

// Runs up to 64 operations, each fed to the model and to the real buffer with equal arguments, and
// checks after each that the two agree.
void run_buffer(reader& in) {
    vuro::text_entry_buffer buffer;
    buffer_model model;
    for (int step = 0; step < 64 && !in.done(); ++step) {
        const uint8_t op = in.byte();
        // Captured before the operation so the erase check below can decode the text as it was.
        const std::string text_before = buffer.text;
        const bool pending_before = buffer.replace_pending;
        bool erased = false;
        switch (op % 8) {
        case 0: {
            const std::string initial = in.text();
            model.begin_edit(initial);
            buffer.begin_edit(initial);
            break;
        }
        case 1:
        case 2: {
            const std::string input = in.text();
            model.insert_text(input);
            buffer.insert_text(input);
            break;
        }
        case 3: {
            // Input sized to land just below, on or just above the byte limit.
            const size_t base = model.replace_pending ? 0 : model.text.size();
            const size_t room =
                base >= vuro::text_entry_buffer::max_bytes ? 0 : vuro::text_entry_buffer::max_bytes - base;
            // Gives room minus one, room or room plus one bytes: with room 10 the extra byte 0, 1
            // or 2 yields 9, 10 or 11. With room 0 it yields 1, 1 or 2, so the input is never
            // empty.
            const size_t length = std::max<size_t>(1, room + (in.byte() % 3)) - (room > 0 ? 1 : 0);
            // Repeats a single byte chosen from three, so the input can be ASCII or made only of
            // lead or only of continuation bytes.
            const std::string input(length, static_cast<char>("a\xc3\xa9"[in.byte() % 3]));
            model.insert_text(input);
            buffer.insert_text(input);
            break;
        }
        case 4:
        case 5:
            model.erase_last();
            buffer.erase_last();
            erased = true;
            break;
        case 6:
            model.cancel_edit();
            buffer.cancel_edit();
            break;
        default: {
            // The buffer's own strings as arguments.
            const uint8_t which = in.byte() % 4;
            // The model gets a copy while the buffer gets a reference to its own member, so the
            // buffer must behave correctly when its argument aliases text or saved_text; which
            // picks insert or begin_edit and text or saved_text.
            const std::string copy = which % 2 == 0 ? model.text : model.saved_text;
            if (which < 2) {
                model.insert_text(copy);
                buffer.insert_text(which == 0 ? buffer.text : buffer.saved_text);
            } else {
                model.begin_edit(copy);
                buffer.begin_edit(which == 2 ? buffer.text : buffer.saved_text);
            }
            break;
        }
        }
        const std::string expected =
            buffer_fields(model.active, model.replace_pending, model.text, model.saved_text);
        const std::string actual =
            buffer_fields(buffer.active, buffer.replace_pending, buffer.text, buffer.saved_text);
        // The raw strings are compared too, since the shortened summaries could hide a difference
        // in a long text.
        if (expected != actual || model.text != buffer.text || model.saved_text != buffer.saved_text) {
            fail("text_entry_buffer after op " + std::to_string(op % 8), expected, actual);
        }
        // The limit can be exceeded only by text that begin_edit set and no edit has changed yet,
        // or once the edit is no longer active.
        expect(buffer.text.size() <= vuro::text_entry_buffer::max_bytes || buffer.text == buffer.saved_text ||
                   !buffer.active,
               "edited text stays within 4096 bytes");
        // Only an erase that took the normal path is checked: a pending erase clears everything
        // and an empty text has nothing to remove.
        if (erased && !pending_before && !text_before.empty()) {
            // On well-formed text an erase removes exactly the last code point.
            const std::optional<std::u32string> was = decode_utf8(text_before);
            // Malformed text before the erase has no code point meaning, so the check is skipped.
            if (was) {
                const std::optional<std::u32string> now = decode_utf8(buffer.text);
                expect(now.has_value() && *now == was->substr(0, was->size() - 1),
                       "erase_last removes exactly the last code point");
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------------
// Transition state machine

namespace {

// A plain model of the transition table: a linear scan over the rows replaces whatever lookup the
// real machine uses.
struct machine_model {
    std::string current_state;
    std::string previous_state;
    std::string last_event;
    int32_t transition_count = 0;
    // Holds "ok" or the ambiguity message; a fire that matches no row leaves it unchanged.
    std::string status = "ok";
    std::vector<vuro::state_transition> transitions;

    // Counts rows leaving the current state on this event; none gives false with no change, more
    // than one gives false with an ambiguity status, and exactly one moves to that row's target.
    bool fire(const std::string& event) {
        size_t matches = 0;
        size_t last = 0;
        for (size_t i = 0; i < transitions.size(); ++i) {
            if (transitions[i].from == current_state && transitions[i].event == event) {
                ++matches;
                // With exactly one match, last ends up as the index of that single row.
                last = i;
            }
        }
        if (matches == 0)
            return false;
        if (matches > 1) {
            status = "Ambiguous state transition";
            return false;
        }
        previous_state = current_state;
        current_state = transitions[last].to;
        last_event = event;
        // The count stops at the largest int32 value instead of wrapping.
        transition_count = saturating_inc(transition_count);
        status = "ok";
        return true;
    }
};

// Bytes below 240 choose from a fixed set of words, including an empty one and a case variant, so
// rows and events collide often; higher bytes take arbitrary text from the reader.
std::string machine_word(reader& in) {
    static const char* const words[] = {"idle", "running", "start", "stop", "", "Idle", "a", "b"};
    const uint8_t pick = in.byte();
    return pick < 240 ? words[pick % 8] : in.text();
}

std::string machine_fields(const std::string& current, const std::string& previous, const std::string& event,
                           int32_t count, const std::string& status, size_t rows) {
    return "current=" + shorten(current) + " previous=" + shorten(previous) + " event=" + shorten(event) +
           " count=" + std::to_string(count) + " status=" + status + " rows=" + std::to_string(rows);
}

} // namespace

// Builds 0 to 6 transition rows from the input, constructs the real machine from the same start
// state and rows, then fires up to 64 events at both and compares every field.
void run_machine(reader& in) {
    machine_model model;
    model.current_state = machine_word(in);
    // previous_state starts equal to the start state.
    model.previous_state = model.current_state;
    const size_t rows = in.byte() % 7;
    for (size_t i = 0; i < rows; ++i) {
        vuro::state_transition row;
        row.from = machine_word(in);
        row.event = machine_word(in);
        row.to = machine_word(in);
        model.transitions.push_back(row);
    }
    vuro::transition_state_machine machine(model.current_state, model.transitions);
    for (int step = 0; step < 64 && !in.done(); ++step) {
        const uint8_t op = in.byte();
        bool expected = false;
        bool actual = false;
        // Raises the count to one below the largest value in both, so the next one or two
        // successful fires test saturation; continue skips the comparison for this step.
        if (op % 8 == 7) {
            // Counts near the end of the int32 range.
            model.transition_count = std::max(model.transition_count, int_max - 1);
            machine.transition_count = model.transition_count;
            continue;
        }
        if (op % 8 == 6) {
            // The machine's own fields as the event.
            const uint8_t which = in.byte() % 4;
            // The model fires a copy while the machine fires a reference into its own fields, so
            // fire must handle an event that aliases a field it is about to overwrite.
            const std::string* fields[] = {&model.current_state, &model.previous_state, &model.last_event,
                                           &model.status};
            const std::string copy = *fields[which];
            expected = model.fire(copy);
            const std::string* own[] = {&machine.current_state, &machine.previous_state, &machine.last_event,
                                        &machine.status};
            actual = machine.fire(*own[which]);
        } else {
            const std::string event = machine_word(in);
            expected = model.fire(event);
            actual = machine.fire(event);
        }
        const std::string want =
            machine_fields(model.current_state, model.previous_state, model.last_event,
                           model.transition_count, model.status, model.transitions.size());
        const std::string got =
            machine_fields(machine.current_state, machine.previous_state, machine.last_event,
                           machine.transition_count, machine.status, machine.transitions.size());
        // The fields are compared raw as well, since the shortened summaries could hide a
        // difference.
        if (expected != actual || want != got || model.current_state != machine.current_state ||
            model.previous_state != machine.previous_state || model.last_event != machine.last_event) {
            fail("transition_state_machine fire", want + (expected ? " -> true" : " -> false"),
                 got + (actual ? " -> true" : " -> false"));
        }
        // With saturating increments, the count stays non-negative even after the near-limit
        // steps.
        expect(machine.transition_count >= 0, "transition count never negative");
    }
}

} // namespace vuro::fuzz
