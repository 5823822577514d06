/*
 * Checks one owner fragment descriptor against fixed limits and returns the message of the first
 * rule it breaks, or "" when it passes. validate_owner_fragment runs the checks in a fixed order:
 * identity, bounded layout and ink, positive sizes, ink containing layout, the dependency
 * signature, the command count, and last check_commands. That last check walks the commands once,
 * tracking transform and clip depth. Each message is built by format_placeholders, with {0} filled
 * by the owner id and {1} by an extra value.
 */
#include "retained/records/fragment_validation.h"

#include "foundation/format.h"

#include <cstdint>

namespace vuro {

namespace {

// Used by bounded: x and y must lie within -1000000..1000000.
constexpr int64_t max_position = 1000000;
// Width and height must lie within 0..1000000; zero passes here and is refused later by
// has_positive_bounds.
constexpr int64_t max_extent = 1000000;
// An owner id longer than 128 bytes is refused, and so is an empty one.
constexpr size_t max_owner_id_bytes = 128;
// The refusal message spells out this limit as "1..4096", so the two must change together.
constexpr size_t max_commands = 4096;

bool within(int64_t value, int64_t low, int64_t high) {
    return value >= low && value <= high;
}

// When value is omitted, {1} is filled with an empty string.
std::string owner_message(std::string_view text, const fragment_descriptor& fragment,
                          const std::string& value = {}) {
    return format_placeholders(text, {fragment.ownerId, value});
}

bool has_identity(const fragment_descriptor& fragment) {
    return !fragment.ownerId.empty() && fragment.ownerId.size() <= max_owner_id_bytes &&
           !fragment.source.empty() && fragment.generation > 0;
}

bool has_positive_bounds(const fragment_descriptor& fragment) {
    return fragment.layout.width >= 1 && fragment.layout.height >= 1 && fragment.ink.width >= 1 &&
           fragment.ink.height >= 1;
}

// Equal rectangles count as contained; the sums are taken in 64 bits.
bool ink_contains_layout(const retained_rect& ink, const retained_rect& layout) {
    // Example: ink {0,0,10,10} contains layout {2,2,8,8}, since 2+8 = 10 ≤ 0+10; a layout width of
    // 9 gives 11 > 10 and is refused.
    return layout.x >= ink.x && layout.y >= ink.y &&
           int64_t{ink.x} + ink.width >= int64_t{layout.x} + layout.width &&
           int64_t{ink.y} + ink.height >= int64_t{layout.y} + layout.height;
}

bool has_complete_signature(const dependency_signature& d) {
    return !d.key1.empty() && !d.key2.empty() && !d.key3.empty() && !d.key4.empty() && !d.key5.empty() &&
           !d.source.empty();
}

struct stack_depths {
    int64_t transform = 0;
    int64_t clip = 0;
};

// A command of any other kind leaves both depths unchanged.
void apply_stack_effect(const std::string& kind, stack_depths& depths) {
    if (kind == "transformPush") {
        ++depths.transform;
    } else if (kind == "transformPop") {
        --depths.transform;
    } else if (kind == "clipPush") {
        ++depths.clip;
    } else if (kind == "clipPop") {
        --depths.clip;
    }
}

// Rules 8 and 9: every command belongs to the owner (the owner itself or a name under "<owner>."), and
// neither stack goes below zero.
std::string check_commands(const fragment_descriptor& fragment) {
    // The dot means that for owner "a", "a.b" is accepted but "ab" is not.
    const std::string owner_prefix = fragment.ownerId + ".";
    stack_depths depths;
    for (const command_descriptor& command : fragment.commands) {
        if (command.owner != fragment.ownerId && !starts_with(command.owner, owner_prefix)) {
            return owner_message("fragment {0} contains foreign command owner {1}", fragment, command.owner);
        }
        apply_stack_effect(command.kind, depths);
        // Depth is checked after every command, so a pop followed by a push fails at -1 even
        // though the totals balance.
        if (depths.transform < 0 || depths.clip < 0) {
            return owner_message("fragment {0} contains an underflowing local stack", fragment);
        }
    }
    // Any push still open at the end fails here.
    if (depths.transform != 0 || depths.clip != 0) {
        return owner_message("fragment {0} must balance transform and clip state locally", fragment);
    }
    return "";
}

bool bounded(const retained_rect& rect) {
    return within(rect.x, -max_position, max_position) && within(rect.y, -max_position, max_position) &&
           within(rect.width, 0, max_extent) && within(rect.height, 0, max_extent);
}

} // namespace

std::string check_retained_geometry(const retained_rect& rect, std::string_view label) {
    if (bounded(rect)) {
        return "";
    }
    return format_placeholders("{0} exceeds bounded retained geometry", {std::string(label)});
}

std::string validate_owner_fragment(const fragment_descriptor& fragment) {
    if (!has_identity(fragment)) {
        return "retained owner fragment requires bounded identity, positive generation, and source";
    }
    // The labels are written only for a refusal.
    if (!bounded(fragment.layout)) {
        return check_retained_geometry(fragment.layout,
                                       owner_message("fragment {0} layout bounds", fragment));
    }
    if (!bounded(fragment.ink)) {
        return check_retained_geometry(fragment.ink, owner_message("fragment {0} ink bounds", fragment));
    }
    // Runs after the bounded checks, which still allow a width or height of zero.
    if (!has_positive_bounds(fragment)) {
        return owner_message("fragment {0} requires positive layout and ink bounds", fragment);
    }
    if (!ink_contains_layout(fragment.ink, fragment.layout)) {
        return owner_message("fragment {0} ink bounds must contain its layout bounds", fragment);
    }
    if (!has_complete_signature(fragment.dependencies)) {
        return owner_message(
            "fragment {0}: {1}", fragment,
            "retained fragment dependency signature requires five nonempty keys and a source");
    }
    // The count is checked before check_commands, so an empty list is refused here and never
    // reaches the walk.
    if (fragment.commands.empty() || fragment.commands.size() > max_commands) {
        return owner_message("fragment {0} requires 1..4096 commands", fragment);
    }
    return check_commands(fragment);
}

} // namespace vuro
