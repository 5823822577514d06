#pragma once

#include "retained/records/commands.h"
#include "retained/records/preflight_result.h"
#include "retained/records/staging_tables.h"
#include "retained/store/retained_resource_store.h"

namespace vuro {

// The reference step of the owner preflight: for each command of the fragment in list order, its
// paint, image, glyph, clip and transform references are resolved through the store's resolution
// operations, and the command with its five rows is appended to pf's binding. At the first reference
// that exists nowhere pf's message names it and the answer is false; the binding then holds the
// commands before the failing one. Without copy_commands only the rows are appended, for a caller
// that reads nothing of the binding's commands.
bool resolve_command_references(retained_resource_store& store, preflight_result& pf, staging_tables& st,
                                const fragment_descriptor& fragment, bool copy_commands = true);

} // namespace vuro
