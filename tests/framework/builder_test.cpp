// The application builder's own failures: a state type registered twice, and a window system
// that cannot start.

#include <gtest/gtest.h>

#include <memory>

#include "framework/builder.hpp"
#include "framework/page_api_scripts.hpp"
#include "support/scoped_env.hpp"

namespace {

// A state type with no other use, so that two registrations of it are certain to clash.
struct Counter {
    int value = 0;
};

TEST(BuilderDeathTest, SecondRegistrationOfAStateTypeIsFatalAndNamesTheType) {
    // EXPECT_EXIT runs the block in a child process. The second manage of the same type must end
    // that process with code 101, and standard error must match a pattern naming std::shared_ptr
    // of Counter, with any namespace prefix allowed.
    EXPECT_EXIT(
        {
            framework::Builder builder;
            builder.manage(std::make_shared<Counter>());
            builder.manage(std::make_shared<Counter>());
        },
        testing::ExitedWithCode(101), "std::shared_ptr<.*Counter>");
}

TEST(BuilderTest, BuildFailsWithTheFrameworksDescriptionWhenThereIsNoDisplay) {
    // With DISPLAY and WAYLAND_DISPLAY unset and the backend forced to x11, GTK has no display to
    // open, so build must return the error text instead of an application.
    test_support::ScopedEnv display("DISPLAY", std::nullopt);
    test_support::ScopedEnv wayland("WAYLAND_DISPLAY", std::nullopt);
    test_support::ScopedEnv backend("GDK_BACKEND", "x11");
    framework::AppContext context{{}, {}, {}, framework::Authority({}, {}), nullptr,
                                  framework::PAGE_API_SCRIPTS};
    auto app = framework::Builder().build(std::move(context));
    ASSERT_FALSE(app.has_value());
    EXPECT_EQ(app.error(), "failed to initialise GTK: cannot open the display");
}

}  // namespace
