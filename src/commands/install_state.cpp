#include "commands/install_state.hpp"

#include <nlohmann/json.hpp>

namespace commands {
namespace {

using ordered = nlohmann::ordered_json;

ordered stage_json(const Stage& stage) {
    ordered object = ordered::object();
    object["index"] = stage.index;
    object["name"] = stage.name;
    object["status"] = serialize_stage_status(stage.status);
    object["message"] = stage.message;
    return object;
}

ordered stage_list_json(const std::vector<Stage>& stages) {
    ordered array = ordered::array();
    for (const auto& stage : stages) array.push_back(stage_json(stage));
    return array;
}

}  // namespace

std::vector<Stage> build_stage_list(std::span<const InstallStep> steps) {
    std::vector<Stage> stages;
    stages.reserve(steps.size());
    for (const auto& step : steps) {
        stages.push_back(Stage{step.index, std::string(step.name), StageStatus::pending, {}});
    }
    return stages;
}

StatusReply get_status(InstallState& state) {
    StatusReply reply;
    reply.stages = *state.stages.lock();
    reply.done = *state.done.lock();
    reply.error = *state.error.lock();
    return reply;
}

std::string_view serialize_stage_status(StageStatus status) {
    switch (status) {
        case StageStatus::pending: return "pending";
        case StageStatus::running: return "running";
        case StageStatus::done: return "done";
        case StageStatus::failed: return "failed";
    }
    return "pending";
}

std::string serialize_stage(const Stage& stage) { return stage_json(stage).dump(); }

std::string serialize_stage_list(const std::vector<Stage>& stages) { return stage_list_json(stages).dump(); }

std::expected<std::string, std::string> serialize_status_reply(const StatusReply& reply) {
    ordered object = ordered::object();
    object["stages"] = stage_list_json(reply.stages);
    object["done"] = reply.done;
    object["error"] = reply.error ? ordered(*reply.error) : ordered(nullptr);
    try {
        return object.dump();
    } catch (const nlohmann::json::exception& e) {
        return std::unexpected(std::string(e.what()));
    }
}

}  // namespace commands
