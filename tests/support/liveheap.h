#pragma once
// The bytes a process holds on its heap, for tests that bound the memory an input may take. Under
// AddressSanitizer it is the allocator's own count, which leaves out its quarantine of freed
// blocks; otherwise glibc's count of blocks in use.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <thread>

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

// The same, sampled on a thread of its own from construction until stop(), for a call that does
// not return between its allocations. Blocks held for less than a sampling interval may be missed,
// so it bounds a peak from below: good for telling that a call stayed under a limit it must keep
// well clear of.
class HeapWatch
{
public:
    HeapWatch()
        : m_start(LiveHeapBytes()), m_peak(m_start), m_thread([this] {
              while (!m_stop.load()) {
                  std::size_t now = LiveHeapBytes();
                  std::size_t seen = m_peak.load();
                  while (now > seen && !m_peak.compare_exchange_weak(seen, now)) {
                  }
                  std::this_thread::sleep_for(std::chrono::microseconds(200));
              }
          })
    {}
    ~HeapWatch() { stop(); }
    HeapWatch(const HeapWatch&) = delete;
    HeapWatch& operator=(const HeapWatch&) = delete;

    // Ends the sampling; the growth over the start is then fixed.
    std::size_t stop()
    {
        if (m_thread.joinable()) {
            m_stop = true;
            m_thread.join();
        }
        const std::size_t peak = m_peak.load();
        return peak > m_start ? peak - m_start : 0;
    }

private:
    std::size_t m_start;
    std::atomic<std::size_t> m_peak;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace tsupport
