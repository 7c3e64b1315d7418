/*
 * Pins the exact JSON text of the install status reply, and the poisoning rule of Guarded.
 * serialize_status_reply builds on serialize_stage_list, serialize_stage and
 * serialize_stage_status. It writes keys in fixed order and the error as null or a string. Its
 * result is an expected whose error mentions invalid UTF-8, rather than a thrown exception.
 * Guarded<T>::lock hands out an accessor; an exception while one is alive poisons the value, so
 * later locks throw PoisonedLock.
 */
#include <gtest/gtest.h>

#include "commands/install_state.hpp"

namespace {

using namespace commands;

TEST(StatusJson, EmptyReplyBeforeAnyInstall) {
    InstallState state;
    // Before any install the stage list is empty, done is false and error is null.
    EXPECT_EQ(serialize_status_reply(get_status(state)).value(), R"({"stages":[],"done":false,"error":null})");
}

TEST(StatusJson, FreshStageListInTableOrder) {
    // build_stage_list gives one pending stage per INSTALL_STEPS entry, with index equal to its
    // table position and an empty message.
    const auto stages = build_stage_list(INSTALL_STEPS);
    ASSERT_EQ(stages.size(), 7u);
    EXPECT_EQ(serialize_stage(stages[0]).value(), R"({"index":0,"name":"检测系统环境","status":"pending","message":""})");
    EXPECT_EQ(serialize_stage_list(stages).value(),
              R"([{"index":0,"name":"检测系统环境","status":"pending","message":""},)"
              R"({"index":1,"name":"解压 Node.js","status":"pending","message":""},)"
              R"({"index":2,"name":"设置环境变量","status":"pending","message":""},)"
              R"({"index":3,"name":"配置 npm 镜像","status":"pending","message":""},)"
              R"({"index":4,"name":"安装 Stelvane","status":"pending","message":""},)"
              R"({"index":5,"name":"写入配置文件","status":"pending","message":""},)"
              R"({"index":6,"name":"部署主程序","status":"pending","message":""}])");
    EXPECT_EQ(serialize_stage_list({}).value(), "[]");
}

TEST(StatusJson, StatusWords) {
    EXPECT_EQ(serialize_stage_status(StageStatus::pending), "pending");
    EXPECT_EQ(serialize_stage_status(StageStatus::running), "running");
    EXPECT_EQ(serialize_stage_status(StageStatus::done), "done");
    EXPECT_EQ(serialize_stage_status(StageStatus::failed), "failed");
}

TEST(StatusJson, EscapesOnlyQuotesBackslashesAndControls) {
    struct Case {
        std::string text;
        std::string json;
    };
    const Case cases[] = {
        {"say \"hi\"", R"("say \"hi\"")"},
        {"C:\\Users\\张三", R"("C:\\Users\\张三")"},
        {"line1\nline2\r\t\b\f", R"("line1\nline2\r\t\b\f")"},
        {std::string("\x01\x1f", 2), R"("\u0001\u001f")"},
        {"执行中… ✓ 🎉 \x7f", "\"执行中… ✓ 🎉 \x7f\""},
    };
    for (const auto& c : cases) {
        // The same text goes into a stage message and the reply error, so both string paths are
        // checked against the same expected JSON.
        StatusReply reply{{Stage{3, "n", StageStatus::failed, c.text}}, false, c.text};
        EXPECT_EQ(serialize_status_reply(reply).value(),
                  R"({"stages":[{"index":3,"name":"n","status":"failed","message":)" + c.json +
                      R"(}],"done":false,"error":)" + c.json + "}")
            << c.text;
    }
}

TEST(StatusJson, DoneReplyAndNumericIndex) {
    StatusReply reply{{Stage{6, "部署主程序", StageStatus::done, "✓"}}, true, std::nullopt};
    // index is written as a JSON number, done as true, and a missing error as null.
    EXPECT_EQ(serialize_status_reply(reply).value(),
              R"({"stages":[{"index":6,"name":"部署主程序","status":"done","message":"✓"}],"done":true,"error":null})");
}

TEST(StatusJson, InvalidUtf8AnywhereIsTheWritersErrorNotAThrow) {
    const std::string bad = "bad \xff";
    const Stage good{0, "检测系统环境", StageStatus::running, "执行中…"};
    struct Case {
        const char* where;
        StatusReply reply;
    };
    // Invalid UTF-8 in the error, a stage name or a stage message makes the whole reply fail, not
    // just that field.
    const Case cases[] = {
        {"error", {{good}, false, bad}},
        {"stage name", {{good, Stage{1, bad, StageStatus::pending, ""}}, false, std::nullopt}},
        {"stage message", {{good, Stage{1, "n", StageStatus::failed, bad}}, false, std::nullopt}},
    };
    for (const auto& c : cases) {
        const auto json = serialize_status_reply(c.reply);
        ASSERT_FALSE(json) << c.where;
        EXPECT_NE(json.error().find("invalid UTF-8"), std::string::npos) << c.where << ": " << json.error();
    }
    const Stage broken{2, "n", StageStatus::failed, bad};
    // The stage and stage-list writers report invalid UTF-8 the same way.
    EXPECT_NE(serialize_stage(broken).error().find("invalid UTF-8"), std::string::npos);
    EXPECT_NE(serialize_stage_list({good, broken}).error().find("invalid UTF-8"), std::string::npos);
}

// Poisoning is permanent: both later lock calls throw, so the 2 written before the throw can never
// be read back.
TEST(Guarded, AnExceptionInsideTheSectionPoisonsTheLockForGood) {
    Guarded<int> value(1);
    EXPECT_THROW(
        {
            auto access = value.lock();
            *access = 2;
            throw std::runtime_error("crash while holding the lock");
        },
        std::runtime_error);
    EXPECT_THROW(value.lock(), PoisonedLock);
    EXPECT_THROW(value.lock(), PoisonedLock);
}

// get_status locks the error field, so a poisoned field makes it throw PoisonedLock instead of
// returning a reply.
TEST(Guarded, GetStatusOnAPoisonedFieldEndsWithoutAnswer) {
    InstallState state;
    try {
        auto error = state.error.lock();
        throw std::runtime_error("crash");
    } catch (const std::runtime_error&) {
    }
    EXPECT_THROW(get_status(state), PoisonedLock);
}

}  // namespace
