#pragma once

#include <cstddef>
#include <thread>

namespace moorline {

// Gets the memory the window's first paint writes to ready on another core while the window is
// built. Memory a process touches for the first time costs a page fault per 4 KB page, about
// 10 µs each on the virtual machines the app is measured on; the first paint touches megabytes
// (the window's backing store, the caches of glyphs and icons), which held back the first
// paint by some 15 ms. With the GNU C library: the allocator keeps large blocks in its heap
// until `restore`, a block of the heap is touched by a helper thread, and `handOver` gives it
// back to the allocator, whose next blocks reuse the touched pages. Elsewhere it does nothing.
class FirstPaintMemory {
  public:
    FirstPaintMemory();
    ~FirstPaintMemory();
    FirstPaintMemory(const FirstPaintMemory &) = delete;
    FirstPaintMemory &operator=(const FirstPaintMemory &) = delete;

    // Waits for the helper (it has had the window's construction to do its part) and frees the block.
    void handOver();
    // After the first paint: large blocks are mapped on their own again and the heap's free pages
    // go back to the system.
    void restore();

    static constexpr std::size_t blockSize = std::size_t(6) << 20;

  private:
    char *m_block = nullptr;
    std::thread m_toucher;
    bool m_restored = false;
};

} // namespace moorline
