#pragma once
// Step 5: the environment-variable template. The step itself is declared in steps.hpp.

#include <algorithm>
#include <array>
#include <string_view>

#include "installer/settings.hpp"

namespace installer {

namespace detail {
inline constexpr std::string_view ENV_TEMPLATE_HEAD =
    "# Stelvane 环境变量配置\n"
    "# 复制为 .env 并填入你的 API Key\n"
    "# 也可在管理器的「配置」面板中可视化填写\n"
    "\n"
    "# DeepSeek API Key（必填）\n"
    "# 获取地址: ";
inline constexpr std::string_view ENV_TEMPLATE_TAIL =
    "/api_keys\n"
    "# DEEPSEEK_API_KEY=\"sk-在此填入你的密钥\"\n";

// The template is one block of bytes in the executable, so the step writes it without building it.
inline constexpr auto ENV_TEMPLATE_BYTES = [] {
    std::array<char, ENV_TEMPLATE_HEAD.size() + settings::MODEL_CONSOLE_URL.size() +
                         ENV_TEMPLATE_TAIL.size()>
        bytes{};
    auto end = std::copy(ENV_TEMPLATE_HEAD.begin(), ENV_TEMPLATE_HEAD.end(), bytes.begin());
    end = std::copy(settings::MODEL_CONSOLE_URL.begin(), settings::MODEL_CONSOLE_URL.end(), end);
    std::copy(ENV_TEMPLATE_TAIL.begin(), ENV_TEMPLATE_TAIL.end(), end);
    return bytes;
}();
}  // namespace detail

// Seven lines, each ending in a line feed; UTF-8 without a byte-order mark.
inline constexpr std::string_view ENV_TEMPLATE_TEXT{detail::ENV_TEMPLATE_BYTES.data(),
                                                    detail::ENV_TEMPLATE_BYTES.size()};

}  // namespace installer
