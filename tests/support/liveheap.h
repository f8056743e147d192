#pragma once
// The bytes a process holds on its heap, for tests that bound the memory an input may take. Under
// AddressSanitizer it is the allocator's own count, which leaves out its quarantine of freed
// blocks; otherwise glibc's count of blocks in use.

#include <algorithm>
#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's runtime has it; GCC ships no header that declares it.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

namespace tsupport {

inline std::size_t LiveHeapBytes()
{
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

// The largest growth of the heap, over what it held at construction, among the samples taken.
class HeapPeak
{
public:
    HeapPeak() : m_start(LiveHeapBytes()), m_peak(m_start) {}
    void sample() { m_peak = std::max(m_peak, LiveHeapBytes()); }
    std::size_t growth() const { return m_peak > m_start ? m_peak - m_start : 0; }

private:
    std::size_t m_start;
    std::size_t m_peak;
};

} // namespace tsupport
