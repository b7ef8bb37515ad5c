// Counts operator new calls between start and stop. Linking alloc_counter.cpp replaces the
// global operator new and delete of the whole binary, so only binaries of their own link it:
// the no-allocation tests and the kinds benchmark.
#pragma once

namespace ztr::alloc {

// Counting on (the count kept) and off.
void startCounting();
void stopCounting();
// Calls counted so far; `take` also sets the count back to 0.
long allocations();
long takeAllocations();
// How many of the first counted calls print their stack to stderr (3 by default; 0: none).
void setStacksShown(int n);

}  // namespace ztr::alloc
