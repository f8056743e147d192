/*
 * Judges at each engine interrupt whether the script must end, and words the error afterwards. The
 * engine calls onInterrupt with the hook, whose owner pointer leads back to stopRequested; that
 * method and addOutput both set m_stop, from which message() picks its wording.
 */
#include "posts/PostScriptLimits.h"

#include <type_traits>

namespace {

std::string durationText(PostScriptLimits::Clock::duration d)
{
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
    // 10000 ms reads "10 s", while 1500 ms stays "1500 ms" rather than being rounded.
    if (ms % 1000 == 0)
        return std::to_string(ms / 1000) + " s";
    return std::to_string(ms) + " ms";
}

std::string bytesText(std::uint64_t bytes)
{
    constexpr std::uint64_t kMiB = 1024 * 1024;
    if (bytes >= kMiB && bytes % kMiB == 0)
        return std::to_string(bytes / kMiB) + " MB";
    return std::to_string(bytes) + " bytes";
}

} // namespace

PostScriptLimits::PostScriptLimits() : m_hook{&PostScriptLimits::onInterrupt, this, nullptr}
{
    // Only in a standard-layout struct does a pointer to the struct also point to its first
    // member.
    static_assert(std::is_standard_layout_v<Hook>, "the engine reads the hook's first member");
    setClock({});
}

void PostScriptLimits::setClock(ClockFunction clock)
{
    // Calling an empty std::function throws, so stopRequested relies on m_clock never being empty.
    m_clock = clock ? std::move(clock) : ClockFunction([] { return Clock::now(); });
}

void PostScriptLimits::clear()
{
    m_stop = Stop::None;
    m_output = 0;
    m_timing = false;
}

int PostScriptLimits::onInterrupt(void* hook)
{
    return static_cast<Hook*>(hook)->owner->stopRequested() ? 1 : 0;
}

bool PostScriptLimits::stopRequested()
{
    if (m_stop != Stop::None)
        return true;
    const Clock::time_point now = m_clock();
    if (!m_timing) {
        m_timing = true;
        m_started = now;
        return false;
    }
    // Reaching the limit exactly counts as a stop: with 10 s and a first interrupt at 3 s, the
    // first interrupt at or after 13 s ends the script.
    if (now - m_started < m_timeLimit)
        return false;
    m_stop = Stop::Time;
    return true;
}

std::string PostScriptLimits::message() const
{
    if (m_stop == Stop::None)
        return {};
    const std::string what = m_accessor ? "the accessor of the global " + m_global : std::string(m_function);
    std::string text = "Post \"" + m_postName + "\" stopped: " + what;
    if (m_stop == Stop::Time)
        text += " ran longer than the limit of " + durationText(m_timeLimit);
    else
        text += " wrote more than the limit of " + bytesText(m_outputLimit);
    return text;
}
