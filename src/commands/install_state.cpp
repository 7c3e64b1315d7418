/*
 * Turns the shared install state into the JSON text the page receives. get_status copies the
 * stages, done and error out of their locks. The serializers then build the reply from one object
 * per stage, stop at the first JSON writer error and pass its message up unchanged.
 */
#include "commands/install_state.hpp"

#include <nlohmann/json.hpp>

namespace commands {
namespace {

using ordered = nlohmann::ordered_json;

// The writer refuses text that is not valid UTF-8 by throwing; here that becomes its message.
std::expected<std::string, std::string> dump(const ordered& value) {
    try {
        return value.dump();
    } catch (const nlohmann::json::exception& e) {
        return std::unexpected(std::string(e.what()));
    }
}

}  // namespace

std::vector<Stage> build_stage_list(std::span<const InstallStep> steps) {
    std::vector<Stage> stages;
    stages.reserve(steps.size());
    for (const auto& step : steps) {
        // Each stage starts pending with an empty message, in the table's order, and keeps the
        // step's own index.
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
    // Reached only for a value outside the four enumerators, which then reads as pending.
    return "pending";
}

std::expected<std::string, std::string> serialize_stage(const Stage& stage) {
    ordered object = ordered::object();
    object["index"] = stage.index;
    object["name"] = stage.name;
    object["status"] = serialize_stage_status(stage.status);
    object["message"] = stage.message;
    return dump(object);
}

std::expected<std::string, std::string> serialize_stage_list(const std::vector<Stage>& stages) {
    std::string text = "[";
    for (const auto& stage : stages) {
        auto object = serialize_stage(stage);
        if (!object) return object;
        // A length above one means an object already follows the bracket, so commas go only
        // between objects: no stages gives "[]", two give "[{...},{...}]".
        if (text.size() > 1) text += ',';
        text += *object;
    }
    return text + ']';
}

std::expected<std::string, std::string> serialize_status_reply(const StatusReply& reply) {
    auto stages = serialize_stage_list(reply.stages);
    if (!stages) return stages;
    // An absent error is written as null; a present one is dumped as a quoted, escaped JSON
    // string.
    auto error = dump(reply.error ? ordered(*reply.error) : ordered(nullptr));
    if (!error) return error;
    return R"({"stages":)" + *stages + R"(,"done":)" + (reply.done ? "true" : "false") + R"(,"error":)" +
           *error + '}';
}

}  // namespace commands
