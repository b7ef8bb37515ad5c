// The replaced global operator new and delete behind alloc_counter.h.
#include "alloc/alloc_counter.h"

#include <execinfo.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>

namespace {

std::atomic<bool> counting{false};
std::atomic<long> counted{0};
// Compared with the running count, so after takeAllocations has set that to 0 the next counted
// calls print their stacks again.
std::atomic<int> stacksShown{3};

// The first few allocations while counting print where they came from (run the binary under
// addr2line or a debugger to read the frames).
void noteAllocation(size_t size) {
    if (!counting.load(std::memory_order_relaxed)) return;
    // fetch_add returns the count before this call, so with a limit of 3 the calls numbered 0, 1
    // and 2 print.
    const long n = counted.fetch_add(1, std::memory_order_relaxed);
    if (n >= stacksShown.load(std::memory_order_relaxed)) return;
    counting = false;  // backtrace_symbols allocates
    void* frames[24];
    const int depth = backtrace(frames, 24);
    std::fprintf(stderr, "allocation of %zu bytes while counting:\n", size);
    backtrace_symbols_fd(frames, depth, 2);
    counting = true;
}

void* allocate(size_t size) {
    noteAllocation(size);
    // malloc(0) may return null, which would look like exhausted memory here; asking for 1 byte
    // gives a zero-size request a real pointer.
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}

// The size is rounded up to a multiple of the alignment, as aligned_alloc expects: 100 bytes at 64
// become (100 + 63) / 64 * 64 = 128.
void* allocateAligned(size_t size, std::align_val_t al) {
    noteAllocation(size);
    const size_t a = size_t(al);
    if (void* p = std::aligned_alloc(a, (size + a - 1) / a * a)) return p;
    throw std::bad_alloc();
}

}  // namespace

namespace ztr::alloc {

void startCounting() {
    {
        void* frames[4];
        backtrace(frames, 4);  // loads the unwinder before counting
    }
    counting = true;
}
void stopCounting() { counting = false; }
long allocations() { return counted.load(); }
// Reads and clears in one atomic step, so no call counted in between is lost.
long takeAllocations() { return counted.exchange(0); }
void setStacksShown(int n) { stacksShown = n; }

}  // namespace ztr::alloc

void* operator new(size_t size) { return allocate(size); }
void* operator new[](size_t size) { return allocate(size); }
// Answers null on failure; allocate would throw, and an exception leaving a noexcept function ends
// the program.
void* operator new(size_t size, const std::nothrow_t&) noexcept { return std::malloc(size ? size : 1); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return std::malloc(size ? size : 1); }
void* operator new(size_t size, std::align_val_t al) { return allocateAligned(size, al); }
void* operator new[](size_t size, std::align_val_t al) { return allocateAligned(size, al); }
// Memory from both malloc and aligned_alloc goes back through free, so every form of delete can
// ignore its size and alignment arguments.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { std::free(p); }
