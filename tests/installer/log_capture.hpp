#pragma once
// Collects the log events emitted while it lives.

#include <functional>
#include <mutex>
#include <vector>

#include "log/log.hpp"

namespace installer_tests {

class LogCapture {
public:
    // `on_event` runs for each event on the emitting thread, e.g. to note what had happened then.
    explicit LogCapture(std::function<void(const logging::Event&)> on_event = {})
        : on_event_(std::move(on_event)) {
        logging::attach_sink([this](const logging::Event& event) {
            const std::lock_guard lock(mutex_);
            events_.push_back(event);
            if (on_event_) on_event_(event);
        });
    }
    ~LogCapture() { logging::attach_sink({}); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<logging::Event> events() const {
        const std::lock_guard lock(mutex_);
        return events_;
    }

private:
    std::function<void(const logging::Event&)> on_event_;
    mutable std::mutex mutex_;
    std::vector<logging::Event> events_;
};

}  // namespace installer_tests
