// The refusal of mapping_filter.h where there is no seccomp filter to play it.
#include "mapping_filter.h"

namespace testing_support {

constinit const char* const kMappingFilterMissing =
    "no seccomp filter (Linux's) here to refuse an anonymous mapping with a descriptor";

bool RefuseAnonymousMappingsWithADescriptor()
{
    return false;
}

} // namespace testing_support
