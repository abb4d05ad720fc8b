#include "platform/FirstPaintMemory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include <sys/resource.h>
#include <unistd.h>

using namespace moorline;

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool glibcAllocator = false; // the sanitizer brings its own allocator
#elif defined(__GLIBC__)
constexpr bool glibcAllocator = true;
#else
constexpr bool glibcAllocator = false;
#endif

long threadPageFaults()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

// The page faults of writing a block of `size` bytes, one byte per page.
long faultsOfFreshBlock(std::size_t size)
{
    auto *block = static_cast<char *>(std::malloc(size));
    const auto page = std::size_t(sysconf(_SC_PAGESIZE));
    const long before = threadPageFaults();
    for (std::size_t at = 0; at < size; at += page)
        static_cast<volatile char *>(block)[at] = 1;
    const long faults = threadPageFaults() - before;
    std::free(block);
    return faults;
}

} // namespace

// A block the size of a window's backing store, taken after the hand-over, is written without
// faulting its pages in on this thread; after restore() a block of that size is fresh memory again.
TEST(FirstPaintMemory, TheNextLargeBlockReusesTouchedPagesUntilRestored)
{
    if (!glibcAllocator)
        GTEST_SKIP() << "only the GNU C library's allocator is prepared";
    constexpr std::size_t backingStore = std::size_t(4) << 20;
    const long pages = long(backingStore / std::size_t(sysconf(_SC_PAGESIZE)));

    FirstPaintMemory memory;
    memory.handOver();
    EXPECT_LT(faultsOfFreshBlock(backingStore), pages / 10);
    memory.restore();
    EXPECT_GT(faultsOfFreshBlock(backingStore), pages / 2);
}
