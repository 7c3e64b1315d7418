#pragma once
// The install progress shared by the page commands and the install thread.
//
// Lock order: `stages` before `error`, held together only by the install thread when it records
// a failure; `done` is always taken alone; page commands never hold two locks at once.

#include <array>
#include <atomic>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "commands/guarded.hpp"

namespace commands {

enum class StageStatus : std::uint8_t { pending = 0, running = 1, done = 2, failed = 3 };

struct Stage {
    std::uint8_t index = 0;
    std::string name;
    StageStatus status = StageStatus::pending;
    std::string message;

    friend bool operator==(const Stage&, const Stage&) = default;
};

struct InstallStep {
    std::uint8_t index;
    std::string_view name;
};

inline constexpr std::array<InstallStep, 7> INSTALL_STEPS{{
    {0, "检测系统环境"},
    {1, "解压 Node.js"},
    {2, "设置环境变量"},
    {3, "配置 npm 镜像"},
    {4, "安装 Stelvane"},
    {5, "写入配置文件"},
    {6, "部署主程序"},
}};

inline constexpr std::string_view RUNNING_MESSAGE = "执行中…";
inline constexpr std::string_view DONE_MESSAGE = "✓";

struct InstallState {
    Guarded<std::vector<Stage>> stages;
    Guarded<bool> done;
    Guarded<std::optional<std::string>> error;
    // Set while an install thread runs, so that a second start leaves that install alone.
    std::atomic<bool> install_running{false};
};

struct StatusReply {
    std::vector<Stage> stages;
    bool done = false;
    std::optional<std::string> error;
};

std::vector<Stage> build_stage_list(std::span<const InstallStep> steps);

// Copies the three fields one after the other, never holding two locks.
StatusReply get_status(InstallState& state);

// Compact JSON, the reply built from the stage list and each stage from its own writer. The only
// error is the JSON writer's own message (text that is not valid UTF-8).
std::expected<std::string, std::string> serialize_status_reply(const StatusReply& reply);
std::expected<std::string, std::string> serialize_stage_list(const std::vector<Stage>& stages);
std::expected<std::string, std::string> serialize_stage(const Stage& stage);
std::string_view serialize_stage_status(StageStatus status);

}  // namespace commands
