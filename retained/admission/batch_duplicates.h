#pragma once

#include "retained/records/commands.h"
#include "retained/records/staging_tables.h"

#include <string>
#include <vector>

namespace vuro {

// The first duplicate owner id or command sequence of a batch, in item and command order, or "": the
// refusal "retained resource candidate batch duplicates owner {0}" or "... duplicates command sequence
// {0}". Each owner id and each "command-sequence" key is looked up in st.owner_ids and
// st.command_sequences and, when absent, added with the item's position; the chain nodes the lookups
// visit count in the indexes' probes.
std::string find_batch_duplicates(const std::vector<fragment_descriptor>& fragments, staging_tables& st);

// The same answer and the same probe counts in st.owner_ids and st.command_sequences, whose bucket
// counts it uses, without adding a key to either: for a batch whose indexes nobody reads but for their
// probes. The keys are the caller's owner ids and the sequences themselves, and each lookup's walk is
// counted from the length of its chain and the place of the key in it, so no key text is stored.
std::string count_batch_duplicates(const std::vector<fragment_descriptor>& fragments, staging_tables& st);

} // namespace vuro
