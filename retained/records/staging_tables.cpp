/*
 * Builds the three staging indexes with one shared bucket count and reports their combined probe
 * counters, saturated at each addition before clamping to int32.
 */
#include "retained/records/staging_tables.h"

#include "retained/records/saturating.h"

namespace vuro {

staging_tables::staging_tables(int32_t bucket_count)
    : resource_keys(bucket_count), owner_ids(bucket_count), command_sequences(bucket_count) {}

int32_t staging_tables::sum_probes() const {
    return saturate_to_int32(
        saturating_add(saturating_add(owner_ids.probes, resource_keys.probes), command_sequences.probes));
}

} // namespace vuro
