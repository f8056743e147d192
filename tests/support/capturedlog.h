#pragma once
// Makes a logger that keeps its lines in memory the process's default logger while it lives.
// Header-only: a test executable that uses it links spdlog itself, so that the registry it
// swaps is the one the library logs through.

#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include <memory>
#include <string>
#include <vector>

namespace tsupport {

class CapturedLog
{
public:
    CapturedLog()
        : sink_(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(64)), previous_(spdlog::default_logger())
    {
        auto logger = std::make_shared<spdlog::logger>("captured", sink_);
        logger->set_pattern("%v");
        spdlog::set_default_logger(logger);
    }
    ~CapturedLog() { spdlog::set_default_logger(previous_); }
    CapturedLog(const CapturedLog&) = delete;
    CapturedLog& operator=(const CapturedLog&) = delete;

    std::vector<std::string> Lines() const { return sink_->last_formatted(); }
    // Lines holding text.
    int Count(const std::string& text) const
    {
        int n = 0;
        for (const auto& line : Lines())
            if (line.find(text) != std::string::npos)
                ++n;
        return n;
    }
    bool Contains(const std::string& text) const { return Count(text) > 0; }

private:
    std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_;
    std::shared_ptr<spdlog::logger> previous_;
};

} // namespace tsupport
