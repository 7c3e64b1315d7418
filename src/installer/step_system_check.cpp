/*
 * Checks whether the machine is fit for the install. check_system runs `cmd /c ver` and the two
 * PowerShell queries, trims what each printed, and turns each output into one CheckItem. The
 * memory and disk checks share read_figure, then round to a tenth before comparing with their
 * minimum. A check whose program could not run, or that printed no figure, passes as UNKNOWN. Only
 * the messages of failing items are joined into the step's error text.
 */
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

#include "installer/services.hpp"
#include "installer/steps.hpp"
#include "installer/step_system_check.hpp"

namespace installer {

namespace {

// Shown for a check whose value could not be obtained; such an item counts as passed.
constexpr std::string_view UNKNOWN = "未知";

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// `lower_word` must already be lower case. Only ASCII A–Z in `text` are folded, so every other
// byte must match exactly.
bool equals_ignoring_case(std::string_view text, std::string_view lower_word) {
    if (text.size() != lower_word.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != lower_word[i]) return false;
    }
    return true;
}

// Whether `body` (sign removed) is digits with an optional point and an optional exponent.
// `above_one` tells whether the figure is at least one, which decides between infinity and
// zero for figures beyond the range of a double.
bool decimal_form(std::string_view body, bool& above_one) {
    std::size_t i = 0;
    std::size_t digits = 0;
    bool significant = false;
    long long lead = 0;  // significant integer digits, or minus the fraction's leading zeros
    while (i < body.size() && is_digit(body[i])) {
        if (significant || body[i] != '0') {
            significant = true;
            ++lead;
        }
        ++digits;
        ++i;
    }
    if (i < body.size() && body[i] == '.') {
        ++i;
        while (i < body.size() && is_digit(body[i])) {
            if (!significant) {
                if (body[i] == '0') {
                    --lead;
                } else {
                    significant = true;
                }
            }
            ++digits;
            ++i;
        }
    }
    // A lone point or an empty body has no digit and is rejected.
    if (digits == 0) return false;
    long long exponent = 0;
    if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
        ++i;
        bool negative = false;
        if (i < body.size() && (body[i] == '+' || body[i] == '-')) negative = body[i++] == '-';
        // An exponent mark needs at least one digit, so "1e" and "1e+" are rejected here even
        // though from_chars would have stopped before the mark.
        if (i == body.size() || !is_digit(body[i])) return false;
        while (i < body.size() && is_digit(body[i])) {
            // Once the exponent reaches a million, further digits are skipped, so it cannot
            // overflow; any such size is already far beyond a double's range.
            if (exponent < 1'000'000) exponent = exponent * 10 + (body[i] - '0');
            ++i;
        }
        if (negative) exponent = -exponent;
    }
    if (i != body.size()) return false;
    // Traced: for "0.001e5", the fraction's two zeros leave lead at -2 and the exponent adds 5, so
    // 3 > 0 marks it above one. For "0.5e-400", 0 - 400 marks it below one.
    above_one = significant && lead + exponent > 0;
    return true;
}

// The figure taken to the nearest tenth, halves away from zero.
double to_tenth(double figure) { return std::round(figure * 10.0) / 10.0; }

// Fixed-point with one decimal; NaN is spelled as the check messages show it.
std::string tenth_text(double x) {
    if (std::isnan(x)) return "NaN";
    char buffer[512];
    // Even the largest double needs only about 311 characters in fixed form with one decimal,
    // which fits the buffer; infinity comes out as "inf".
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::fixed, 1);
    return std::string(buffer, written.ptr);
}

// The shown disk figure: the fraction dropped, saturated to an unsigned 32-bit whole number.
std::uint32_t whole_gigabytes(double x) {
    // Example: 12.7 shows 12. NaN, zero and negatives show 0, and infinity saturates to
    // 4294967295.
    if (std::isnan(x) || x <= 0.0) return 0;
    if (x >= 4294967295.0) return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(x);
}

// The exit status is not consulted: a program that ran yields its trimmed standard output whatever
// status it ended with. Only a failure to run gives none.
std::optional<std::string> trimmed_stdout(const RunResult& run) {
    if (!run) return std::nullopt;
    return trimmed_text(run->out);
}

}  // namespace

std::vector<std::string> failed_check_messages(std::span<const CheckItem> items) {
    std::vector<std::string> messages;
    for (const CheckItem& item : items) {
        if (!item.ok) messages.push_back(item.message);
    }
    return messages;
}

std::optional<double> read_figure(std::string_view text) {
    bool negative = false;
    std::string_view body = text;
    // from_chars takes no leading '+', so the sign is stripped here and applied at the end; NaN is
    // returned without it.
    if (body.starts_with('+') || body.starts_with('-')) {
        negative = body.front() == '-';
        body.remove_prefix(1);
    }
    const double sign = negative ? -1.0 : 1.0;
    if (equals_ignoring_case(body, "inf") || equals_ignoring_case(body, "infinity")) {
        return sign * std::numeric_limits<double>::infinity();
    }
    if (equals_ignoring_case(body, "nan")) return std::numeric_limits<double>::quiet_NaN();
    bool above_one = false;
    // The whole body is validated first, which also tells which side of one the figure lies on;
    // from_chars does not report this when it overflows.
    if (!decimal_form(body, above_one)) return std::nullopt;
    double value = 0.0;
    const auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), value);
    // On out of range, from_chars leaves `value` untouched, so decimal_form's answer picks
    // infinity for "1e400" and zero for "1e-400".
    if (ec == std::errc::result_out_of_range) {
        value = above_one ? std::numeric_limits<double>::infinity() : 0.0;
    } else if (ec != std::errc() || end != body.data() + body.size()) {
        return std::nullopt;
    }
    return sign * value;
}

CheckItem windows_item(const std::optional<std::string>& ver_output) {
    if (!ver_output) return {std::string(UNKNOWN), true};
    const std::string& t = *ver_output;
    // Any "11" anywhere in the text, even inside a build number, is read as Windows 11; otherwise
    // any "10" is read as Windows 10. All other text fails, and the text is shown.
    const bool has_11 = t.find("11") != std::string::npos;
    if (has_11 || t.find("10") != std::string::npos) {
        return {std::string("✓ Windows ") + (has_11 ? "11" : "10"), true};
    }
    return {"✗ 需要 Windows 10+，当前: " + t, false};
}

CheckItem memory_item(const std::optional<std::string>& query_output) {
    std::optional<double> figure = query_output ? read_figure(*query_output) : std::nullopt;
    if (!figure) return {std::string(UNKNOWN), true};
    // Rounding happens before the comparison: 3.96 becomes 4.0 and passes, while 3.94 becomes 3.9
    // and fails.
    const double x = to_tenth(*figure);
    if (x >= MIN_MEMORY_GB) return {"✓ " + tenth_text(x) + " GB", true};
    return {"✗ 仅 " + tenth_text(x) + " GB，需要 ≥ 4 GB", false};
}

CheckItem disk_item(const std::optional<std::string>& query_output) {
    std::optional<double> figure = query_output ? read_figure(*query_output) : std::nullopt;
    if (!figure) return {std::string(UNKNOWN), true};
    const double x = to_tenth(*figure);
    // The shown number drops the tenth that the check uses: 1.96 rounds to 2.0, passes and shows
    // "2 GB", while 1.94 rounds to 1.9, fails and shows "1 GB".
    const std::uint32_t n = whole_gigabytes(x);
    if (x >= MIN_FREE_DISK_GB) return {"✓ " + std::to_string(n) + " GB 可用", true};
    return {"✗ 仅 " + std::to_string(n) + " GB，需要 ≥ 2 GB", false};
}

StepResult check_system() {
    const std::string ver_args[] = {"/c", "ver"};
    // All three programs run, one after another, before any result is judged, so the error lists
    // every failing check.
    const CheckItem items[] = {
        windows_item(trimmed_stdout(platform::run_captured("cmd", ver_args))),
        memory_item(trimmed_stdout(run_powershell(std::string(MEMORY_QUERY)))),
        disk_item(trimmed_stdout(run_powershell(std::string(DISK_QUERY)))),
    };
    const std::vector<std::string> failed = failed_check_messages(items);
    if (failed.empty()) return {};
    // The failed messages follow this prefix in check order, separated by ", ".
    std::string text = "硬件不满足: ";
    for (std::size_t i = 0; i < failed.size(); ++i) {
        if (i > 0) text += ", ";
        text += failed[i];
    }
    return step_failure(std::move(text));
}

}  // namespace installer
