#include <string>

#include <gtest/gtest.h>

#include "installer/powershell_literal.hpp"

namespace {

struct LiteralCase {
    std::string value;
    std::string literal;
};

void PrintTo(const LiteralCase& c, std::ostream* os) { *os << c.value; }

class PowershellLiteral : public testing::TestWithParam<LiteralCase> {};

TEST_P(PowershellLiteral, EnclosesInApostrophesAndDoublesEverySingleQuote) {
    EXPECT_EQ(installer::powershell_literal(GetParam().value), GetParam().literal);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PowershellLiteral,
    testing::Values(
        LiteralCase{"", "''"},
        LiteralCase{"C:\\Users\\li", "'C:\\Users\\li'"},
        LiteralCase{"O'Brien", "'O''Brien'"},
        LiteralCase{"''", "''''''"},
        LiteralCase{"\u2018a\u2019b\u201Ac\u201B", "'\u2018\u2018a\u2019\u2019b\u201A\u201Ac\u201B\u201B'"},
        // Double quotes, dollar signs and backticks mean nothing inside a single-quoted literal.
        LiteralCase{"$env:PATH `n \"x\"", "'$env:PATH `n \"x\"'"},
        // Neighbours of the quote characters in UTF-8 stay single: U+2017, U+201C, U+201D.
        LiteralCase{"\u2017\u201C\u201D", "'\u2017\u201C\u201D'"},
        LiteralCase{"用户 文件夹", "'用户 文件夹'"}));

}  // namespace
