// tarvoq's statements read from a file or standard input, and the scan of a
// statement's text for its keywords at the top level (outside parentheses,
// strings, quoted names and comments).
#include "query/tarvoq/sql_input.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

bool IsWordChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           static_cast<unsigned char>(c) >= 0x80;
}

std::string Upper(std::string_view word) {
    std::string out(word);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// The words of the statement at parenthesis depth 0, upper case.
std::vector<std::string> TopLevelWords(std::string_view s) {
    std::vector<std::string> words;
    int depth = 0;
    std::size_t i = 0;
    const auto skip_to = [&](std::string_view end) {
        const std::size_t at = s.find(end, i);
        i = at == std::string_view::npos ? s.size() : at + end.size();
    };
    while (i < s.size()) {
        const char c = s[i];
        if (c == '\'' || c == '"' || c == '`') {
            // A doubled quote inside stays inside: the search goes on after it.
            ++i;
            while (i < s.size()) {
                if (s[i] == c && (i + 1 >= s.size() || s[i + 1] != c)) break;
                i += s[i] == c ? 2 : 1;
            }
            ++i;
        } else if (c == '[') {
            skip_to("]");
        } else if (c == '-' && i + 1 < s.size() && s[i + 1] == '-') {
            skip_to("\n");
        } else if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') {
            i += 2;
            skip_to("*/");
        } else if (c == '(') {
            ++depth;
            ++i;
        } else if (c == ')') {
            --depth;
            ++i;
        } else if (IsWordChar(c)) {
            const std::size_t start = i;
            while (i < s.size() && IsWordChar(s[i])) ++i;
            if (depth == 0) words.push_back(Upper(s.substr(start, i - start)));
        } else {
            ++i;
        }
    }
    return words;
}

}  // namespace

int ReadSqlFile(const std::string& path, std::string& sql, std::string& error) {
    std::unique_ptr<std::FILE, FileCloser> owned;
    std::FILE* in = stdin;
    if (path != "-") {
        owned.reset(std::fopen(path.c_str(), "rb"));
        if (!owned) {
            error = "cannot read " + path + ": " + std::strerror(errno);
            return 0;
        }
        in = owned.get();
    }
    sql.clear();
    char buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) sql.append(buffer, n);
    if (std::ferror(in)) {
        error = "cannot read " + (path == "-" ? std::string("standard input") : path);
        return 0;
    }
    return 1;
}

bool ChangesEveryRow(std::string_view statement) {
    const std::vector<std::string> words = TopLevelWords(statement);
    // WITH ... AS (...) UPDATE: the common table expressions sit in
    // parentheses, so the first top-level verb is the statement's.
    bool changing = false;
    for (const std::string& w : words) {
        if (!changing) {
            if (w == "UPDATE" || w == "DELETE")
                changing = true;
            else if (w == "SELECT" || w == "INSERT" || w == "REPLACE" || w == "VALUES")
                return false;
            continue;
        }
        if (w == "WHERE") return false;
    }
    return changing;
}
