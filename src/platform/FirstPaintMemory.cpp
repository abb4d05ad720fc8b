#include "platform/FirstPaintMemory.h"

#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#include <unistd.h>
#endif

namespace moorline {

#if defined(__GLIBC__)

namespace {

// The allocator's defaults (mmap above 128 KB, trim above 128 KB of free top).
constexpr int defaultThreshold = 128 * 1024;

} // namespace

FirstPaintMemory::FirstPaintMemory()
{
    // Large blocks (the backing store) come from the heap, and freed heap stays mapped, until restore().
    mallopt(M_MMAP_THRESHOLD, int(blockSize * 4));
    mallopt(M_TRIM_THRESHOLD, int(blockSize * 8));
    m_block = static_cast<char *>(std::malloc(blockSize));
    if (!m_block)
        return;
    char *block = m_block;
    const auto page = std::size_t(sysconf(_SC_PAGESIZE));
    m_toucher = std::thread([block, page] {
        for (std::size_t at = 0; at < blockSize; at += page)
            static_cast<volatile char *>(block)[at] = 0;
    });
}

FirstPaintMemory::~FirstPaintMemory()
{
    handOver();
    restore();
}

void FirstPaintMemory::handOver()
{
    if (m_toucher.joinable())
        m_toucher.join();
    std::free(m_block);
    m_block = nullptr;
}

void FirstPaintMemory::restore()
{
    if (m_restored)
        return;
    m_restored = true;
    mallopt(M_MMAP_THRESHOLD, defaultThreshold);
    mallopt(M_TRIM_THRESHOLD, defaultThreshold);
    malloc_trim(0);
}

#else

FirstPaintMemory::FirstPaintMemory() = default;
FirstPaintMemory::~FirstPaintMemory() = default;
void FirstPaintMemory::handOver() {}
void FirstPaintMemory::restore() {}

#endif

} // namespace moorline
