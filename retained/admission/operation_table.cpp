// The store's destructor, the key function of its table of virtual operations: the table is emitted
// here, in the library that defines the owner-admission operations, so that the store library below
// never refers to this one.

#include "retained/store/retained_resource_store.h"

namespace vuro {

retained_resource_store::~retained_resource_store() = default;

} // namespace vuro
