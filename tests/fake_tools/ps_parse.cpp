/*
 * Recognises three PowerShell command forms by scanning them with a small cursor type that
 * consumes the text from the front. Each parse function builds a Scanner and chains its matchers;
 * any failed match gives nullopt, and the whole text must be consumed, so extra or reordered
 * parameters are refused. literal() decodes single-quoted values, treating the ASCII quote and the
 * three-byte UTF-8 forms of U+2018..U+201B alike. The shortcut parser splits the script into lines
 * first and matches each line with its own Scanner, reusing the variable names read from the first
 * two lines.
 */
#include "ps_parse.hpp"

#include <cctype>

namespace fake {

namespace {

// Length of the single quote character at the start of `s`, or 0.
std::size_t quote_length(std::string_view s) {
    if (!s.empty() && s[0] == '\'') return 1;
    // The quotes U+2018..U+201B are three bytes each in UTF-8; they share the two leading bytes
    // checked here and differ only in the third.
    if (s.size() >= 3 && static_cast<unsigned char>(s[0]) == 0xE2 &&
        static_cast<unsigned char>(s[1]) == 0x80) {
        auto third = static_cast<unsigned char>(s[2]);
        if (third >= 0x98 && third <= 0x9B) return 3;
    }
    return 0;
}

// Holds only a view, so the text must outlive the Scanner. Copying a Scanner copies the position,
// which lets progress_preference try a match on a copy and commit it only on success.
class Scanner {
public:
    explicit Scanner(std::string_view text) : rest_(text) {}

    bool at_end() const { return rest_.empty(); }

    // Skips only spaces and tabs, not line feeds, so a text with a line break never matches the
    // single-line forms.
    void blanks() {
        while (!rest_.empty() && (rest_[0] == ' ' || rest_[0] == '\t')) rest_.remove_prefix(1);
    }

    // Requires at least one blank.
    bool gap() {
        if (rest_.empty() || (rest_[0] != ' ' && rest_[0] != '\t')) return false;
        blanks();
        return true;
    }

    bool word(std::string_view w) {
        if (!rest_.starts_with(w)) return false;
        rest_.remove_prefix(w.size());
        return true;
    }

    // Compares byte by byte after the unsigned cast, so 'invoke-webrequest' matches
    // 'Invoke-WebRequest'. On a mismatch nothing is consumed.
    bool word_ci(std::string_view w) {
        if (rest_.size() < w.size()) return false;
        for (std::size_t i = 0; i < w.size(); ++i) {
            if (std::tolower(static_cast<unsigned char>(rest_[i])) !=
                std::tolower(static_cast<unsigned char>(w[i])))
                return false;
        }
        rest_.remove_prefix(w.size());
        return true;
    }

    // Example: 'it''s' gives it's. After the opening quote, i and t are copied; the doubled quote
    // yields one quote and consumes both; s is copied; and the last quote, with nothing after it,
    // closes. A curly quote followed by an ASCII one yields the ASCII one. If the text ends inside
    // the literal, the result is nullopt with the position left at the end.
    std::optional<std::string> literal() {
        std::size_t open = quote_length(rest_);
        if (open == 0) return std::nullopt;
        rest_.remove_prefix(open);
        std::string value;
        while (!rest_.empty()) {
            std::size_t q = quote_length(rest_);
            if (q == 0) {
                value.push_back(rest_[0]);
                rest_.remove_prefix(1);
                continue;
            }
            std::size_t second = quote_length(rest_.substr(q));
            if (second == 0) {
                rest_.remove_prefix(q);
                return value;
            }
            value.append(rest_.substr(q, second));
            rest_.remove_prefix(q + second);
        }
        return std::nullopt;  // unterminated
    }

    // The returned name keeps its leading '$', so later lines can match uses of it with word(). A
    // lone '$' is refused.
    std::optional<std::string> variable() {
        if (rest_.empty() || rest_[0] != '$') return std::nullopt;
        std::size_t n = 1;
        while (n < rest_.size() &&
               (std::isalnum(static_cast<unsigned char>(rest_[n])) || rest_[n] == '_'))
            ++n;
        if (n == 1) return std::nullopt;
        std::string name(rest_.substr(0, n));
        rest_.remove_prefix(n);
        return name;
    }

    // Allows blanks on either side of '=' but requires none.
    bool assign() {
        blanks();
        if (!word("=")) return false;
        blanks();
        return true;
    }

private:
    std::string_view rest_;
};

// The optional "$ProgressPreference = '...';" statement in front of a cmdlet.
bool progress_preference(Scanner& s) {
    s.blanks();
    // Matching on a copy means an absent statement consumes nothing but leading blanks. A present
    // but malformed statement fails the whole command instead of being skipped.
    Scanner probe = s;
    if (!probe.word_ci("$ProgressPreference")) return true;
    if (!probe.assign() || !probe.literal()) return false;
    probe.blanks();
    if (!probe.word(";")) return false;
    probe.blanks();
    s = probe;
    return true;
}

std::optional<std::string> parameter(Scanner& s, std::string_view name) {
    // Needs at least one blank before and after the name, and the value must be a quoted literal;
    // a bare word or variable is refused.
    if (!s.gap() || !s.word_ci(name) || !s.gap()) return std::nullopt;
    return s.literal();
}

bool last_switch(Scanner& s, std::string_view name) {
    // The switch must be the last token: only blanks may follow it.
    if (!s.gap() || !s.word_ci(name)) return false;
    s.blanks();
    return s.at_end();
}

// Splits on line feeds only and keeps a final empty piece, so "a\n" gives two lines. A shortcut
// script ending in a line feed therefore counts eight lines and is refused.
std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (;;) {
        std::size_t lf = text.find('\n', start);
        lines.push_back(text.substr(start, lf == std::string_view::npos ? text.npos : lf - start));
        if (lf == std::string_view::npos) return lines;
        start = lf + 1;
    }
}

// "$shortcut.<property> = '<literal>'"
std::optional<std::string> property_line(std::string_view line, const std::string& var,
                                         std::string_view property) {
    Scanner s(line);
    // Neither leading blanks nor anything after the closing quote is allowed on the line.
    if (!s.word(var) || !s.word(".") || !s.word_ci(property) || !s.assign()) return std::nullopt;
    auto value = s.literal();
    if (!s.at_end()) return std::nullopt;
    return value;
}

}  // namespace

std::optional<DownloadCommand> parse_download(std::string_view text) {
    Scanner s(text);
    if (!progress_preference(s) || !s.word_ci("Invoke-WebRequest")) return std::nullopt;
    DownloadCommand c;
    // Parameters are matched in this fixed order, -Uri before -OutFile, and neither may repeat.
    auto uri = parameter(s, "-Uri");
    if (!uri) return std::nullopt;
    auto out = parameter(s, "-OutFile");
    if (!out || !last_switch(s, "-UseBasicParsing")) return std::nullopt;
    c.uri = *uri;
    c.out_file = *out;
    return c;
}

std::optional<ExpandCommand> parse_expand(std::string_view text) {
    Scanner s(text);
    if (!progress_preference(s) || !s.word_ci("Expand-Archive")) return std::nullopt;
    auto path = parameter(s, "-Path");
    if (!path) return std::nullopt;
    auto destination = parameter(s, "-DestinationPath");
    if (!destination || !last_switch(s, "-Force")) return std::nullopt;
    return ExpandCommand{*path, *destination};
}

bool looks_like_shortcut(std::string_view text) {
    return text.find("WScript.Shell") != std::string_view::npos;
}

std::optional<ShortcutScript> parse_shortcut(std::string_view text) {
    auto lines = split_lines(text);
    // The seven lines are the object creation, CreateShortcut, four property assignments in fixed
    // order, and Save().
    if (lines.size() != 7) return std::nullopt;

    Scanner first(lines[0]);
    auto shell = first.variable();
    if (!shell || !first.assign() || !first.word_ci("New-Object") || !first.gap() ||
        !first.word_ci("-ComObject") || !first.gap() || !first.word_ci("WScript.Shell"))
        return std::nullopt;
    first.blanks();
    if (!first.at_end()) return std::nullopt;

    Scanner second(lines[1]);
    auto link = second.variable();
    // Unlike the first line, which tolerates trailing blanks, this line allows no blanks inside
    // "$var.CreateShortcut(", around its literal or after the closing parenthesis.
    if (!link || !second.assign() || !second.word(*shell) || !second.word(".") ||
        !second.word_ci("CreateShortcut(") )
        return std::nullopt;
    auto shortcut_path = second.literal();
    if (!shortcut_path || !second.word(")") || !second.at_end()) return std::nullopt;

    auto target = property_line(lines[2], *link, "TargetPath");
    auto description = property_line(lines[3], *link, "Description");
    auto working = property_line(lines[4], *link, "WorkingDirectory");
    auto icon = property_line(lines[5], *link, "IconLocation");
    if (!target || !description || !working || !icon) return std::nullopt;

    Scanner last(lines[6]);
    if (!last.word(*link) || !last.word(".") || !last.word_ci("Save()") || !last.at_end())
        return std::nullopt;

    return ShortcutScript{*shortcut_path, *target, *description, *working, *icon};
}

}  // namespace fake
