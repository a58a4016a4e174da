// A stand-in for the systems that refuse an anonymous mapping whose descriptor is not -1: FreeBSD
// refuses every other (EINVAL), and macOS one that sets bits outside its Mach VM flags, such as -2.
// Linux ignores the descriptor, so the tests play the refusal: a seccomp filter, set in the child
// before it starts its program, makes such an mmap fail with EINVAL. One implementation per kind
// of system: mapping_filter_seccomp.cpp where Linux's seccomp filters are found at configure,
// mapping_filter_none.cpp elsewhere.
#pragma once

namespace testing_support {

// Why this build cannot play the refusal; nullptr where it can.
extern const char* const kMappingFilterMissing;

// From here on, in this process and those it starts, an mmap of MAP_ANONYMOUS with a descriptor
// other than -1 fails with EINVAL. Gives false where the system did not take the filter.
// Async-signal-safe: for the child of fork.
bool RefuseAnonymousMappingsWithADescriptor();

} // namespace testing_support
