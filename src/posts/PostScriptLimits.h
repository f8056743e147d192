#pragma once
// What a post script may take from the program: the time of each entry into the script (its top
// level, a callback, an accessor of a global) and the bytes it writes. A post from a forum can
// loop for ever or print without end; either would freeze the export or fill the memory.
//
// The engine asks stopRequested() at its interrupts, every 16 K bytecode instructions;
// starting an entry costs two stores, so a move costs what it did. The clock is read at those
// interrupts only, and the time of an entry counts from its first interrupt. Once stopped, every
// interrupt answers yes, so a script's try/catch cannot swallow the stop.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

class PostScriptLimits
{
public:
    using Clock = std::chrono::steady_clock;
    using ClockFunction = std::function<Clock::time_point()>;

    // The built-in posts spend microseconds in a call; ten seconds is far beyond any honest script
    // and short enough that a user waiting for the export gets an error rather than a frozen
    // window.
    static constexpr std::chrono::milliseconds kDefaultTimeLimit{10000};
    // A large relief job writes a few hundred MB of G-code. More than 1 GiB is a runaway script,
    // and the text is held in memory until it is saved.
    static constexpr std::uint64_t kDefaultOutputLimit = std::uint64_t(1) << 30;

    enum class Stop
    {
        None,
        Time,
        Output
    };

    PostScriptLimits();
    PostScriptLimits(const PostScriptLimits&) = delete;
    PostScriptLimits& operator=(const PostScriptLimits&) = delete;

    void setTimeLimit(Clock::duration limit) { m_timeLimit = limit; }
    Clock::duration timeLimit() const { return m_timeLimit; }
    void setOutputLimit(std::uint64_t bytes) { m_outputLimit = bytes; }
    std::uint64_t outputLimit() const { return m_outputLimit; }
    // Tests give a clock of their own; an empty function restores the steady clock.
    void setClock(ClockFunction clock);

    // The name the error texts give the post: its file name.
    void setPostName(std::string name) { m_postName = std::move(name); }

    // Starts one entry into a callback; `function` names it in the error text and must outlive
    // the entry. After a stop the names stay those of the entry that was stopped.
    void enter(const char* function)
    {
        if (m_stop != Stop::None)
            return;
        m_function = function;
        m_accessor = false;
        m_timing = false;
    }
    // Starts one entry into a getter or setter the script may have put on a global.
    void enterAccessor(const std::string& global)
    {
        if (m_stop != Stop::None)
            return;
        m_global = global;
        m_accessor = true;
        m_timing = false;
    }
    // Counts bytes the script wrote. False, and stopped, once the total passes the limit: the
    // text that would pass it is to be dropped.
    bool addOutput(std::size_t bytes)
    {
        m_output += bytes;
        if (m_output <= m_outputLimit)
            return true;
        m_output = m_outputLimit + 1; // no wrap, however much follows
        if (m_stop == Stop::None)
            m_stop = Stop::Output;
        return false;
    }
    // A new output starts counting from zero; a stop stays.
    void resetOutput() { m_output = 0; }
    // A new script: no stop, no output.
    void clear();

    Stop stopped() const { return m_stop; }
    // The error text of a stop, naming the post and the entry; empty when not stopped.
    std::string message() const;

    // The engine's interrupt check: true to stop the script.
    bool stopRequested();

    // The heap's user data. Its first member is the function the engine calls at an interrupt,
    // with this pointer; the engine's build (cmake/QuarvelDuktape.cmake) relies on that layout.
    void* engineHook() { return &m_hook; }
    // The object the host functions of that heap work for, found from its user data without a
    // property lookup per call.
    void setHost(void* host) { m_hook.host = host; }
    static void* hostOf(void* engineHook) { return static_cast<Hook*>(engineHook)->host; }

private:
    struct Hook
    {
        int (*check)(void* hook);
        PostScriptLimits* owner;
        void* host;
    };
    static int onInterrupt(void* hook);

    Hook m_hook;
    ClockFunction m_clock;
    Clock::duration m_timeLimit = kDefaultTimeLimit;
    std::uint64_t m_outputLimit = kDefaultOutputLimit;
    std::uint64_t m_output = 0;
    Stop m_stop = Stop::None;
    const char* m_function = "";
    std::string m_global; // of an accessor entry
    bool m_accessor = false;
    bool m_timing = false; // the entry's start has been read
    Clock::time_point m_started;
    std::string m_postName;
};
