/*
 * Routes log events through spdlog and back out. emit picks one of two loggers by target, and both
 * write into one ForwardingSink, which turns each record into an Event for the function
 * attach_sink installed.
 */
#include "log/log.hpp"

#include <memory>
#include <mutex>
#include <spdlog/logger.h>
#include <spdlog/sinks/base_sink.h>

namespace logging {
namespace {

// Forwards spdlog records to the attached function, if any.
class ForwardingSink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    void set(std::function<void(const Event&)> receiver) {
        std::lock_guard lock(mutex_);
        sink_ = std::move(receiver);
    }

protected:
    // base_sink holds mutex_ while calling this, and set takes the same mutex, so a receiver is
    // never replaced during a call.
    void sink_it_(const spdlog::details::log_msg& msg) override {
        if (!sink_) return;
        // Every level other than warn is reported as info; emit only produces these two.
        sink_(Event{msg.level == spdlog::level::warn ? Level::warn : Level::info,
                    std::string(msg.logger_name.data(), msg.logger_name.size()),
                    std::string(msg.payload.data(), msg.payload.size())});
    }
    void flush_() override {}

private:
    std::function<void(const Event&)> sink_;
};

struct Facade {
    std::shared_ptr<ForwardingSink> sink = std::make_shared<ForwardingSink>();
    spdlog::logger lib{std::string(TARGET_LIB), sink};
    spdlog::logger installer{std::string(TARGET_INSTALLER), sink};
};

Facade& facade() {
    static Facade instance;
    return instance;
}

}  // namespace

void emit(Level level, std::string_view target, std::string_view message) {
    auto& f = facade();
    // Any target other than TARGET_INSTALLER goes to the lib logger, and the Event carries that
    // logger's name: emit(info, "other", m) arrives with TARGET_LIB.
    auto& logger = target == TARGET_INSTALLER ? f.installer : f.lib;
    logger.log(level == Level::warn ? spdlog::level::warn : spdlog::level::info, message);
}

void attach_sink(std::function<void(const Event&)> sink) { facade().sink->set(std::move(sink)); }

}  // namespace logging
