// tarvoq's output formats: the aligned table, CSV, JSON and JSON lines of a
// result set. JSON is built with nlohmann-json.
#include "query/tarvoq/output.h"

#include <algorithm>
#include <cwchar>
#include <nlohmann/json.hpp>

namespace {

using Json = nlohmann::ordered_json;

constexpr std::string_view kColumnGap = "  ";
constexpr char kRuleChar = '-';

// Two lowercase digits per byte, high half first: the byte 0xAF gives "af". The loop variable is
// unsigned so that bytes from 0x80 up do not turn into negative indexes.
std::string BlobHex(const Blob& blob) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : blob.bytes) {
        out += kDigits[c >> 4];
        out += kDigits[c & 0x0f];
    }
    return out;
}

// The text of a value for the table and CSV. NULL gives an empty string, so there it looks the
// same as an empty text.
std::string ValueText(const Value& v) {
    if (const auto* i = std::get_if<std::int64_t>(&v)) return std::to_string(*i);
    if (const auto* d = std::get_if<double>(&v)) {
        // Seventeen significant digits let a double be read back unchanged, so 0.1 shows as
        // 0.10000000000000001. With sign, point and exponent the longest such text has 24
        // characters.
        char text[32];
        std::snprintf(text, sizeof text, "%.17g", *d);
        return text;
    }
    if (const auto* s = std::get_if<std::string>(&v)) return *s;
    if (const auto* b = std::get_if<Blob>(&v)) return BlobHex(*b);
    return {};
}

bool IsNumber(const Value& v) {
    return std::holds_alternative<std::int64_t>(v) || std::holds_alternative<double>(v);
}

// Numbers stay JSON numbers and NULL becomes null; a blob has no JSON type and goes out as its hex
// text.
Json ValueJson(const Value& v) {
    if (const auto* i = std::get_if<std::int64_t>(&v)) return *i;
    if (const auto* d = std::get_if<double>(&v)) return *d;
    if (const auto* s = std::get_if<std::string>(&v)) return *s;
    if (const auto* b = std::get_if<Blob>(&v)) return BlobHex(*b);
    return nullptr;
}

// Members keep the order of the columns. Of two columns with one name the later value stays:
// SELECT 1 AS a, 2 AS a gives {"a":2}.
Json RowJson(const ResultSet& result, const std::vector<Value>& row) {
    Json object = Json::object();
    for (std::size_t c = 0; c < result.columns.size(); ++c)
        object[result.columns[c]] = ValueJson(row[c]);
    return object;
}

// Bytes that are not UTF-8 are written as the replacement character; the library's default would
// throw. An indent of -1 gives a single line.
std::string Dump(const Json& j, int indent) {
    return j.dump(indent, ' ', false, Json::error_handler_t::replace);
}

void Put(std::FILE* out, std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), out);
}

void Pad(std::string& line, std::size_t cells) {
    line.append(cells, ' ');
}

// A table row stays one line: line ends and tabs in a value show as blanks
// (CSV and JSON keep them).
std::string OnOneLine(std::string text) {
    std::replace_if(
        text.begin(), text.end(), [](char c) { return c == '\n' || c == '\r' || c == '\t'; }, ' ');
    return text;
}

// Goes over the rows twice: first to make the cell texts and find each column's width, then to
// print, since even the header needs the final widths.
void PrintTable(std::FILE* out, const ResultSet& result) {
    const std::size_t n = result.columns.size();
    std::vector<std::size_t> width(n);
    // A column counts as numeric until a text or blob turns up. NULL does not change that, so 5,
    // NULL, 12 is still right-aligned.
    std::vector<bool> numeric(n, true);
    std::vector<std::vector<std::string>> cells;
    cells.reserve(result.rows.size());
    for (std::size_t c = 0; c < n; ++c) width[c] = DisplayWidth(result.columns[c]);
    for (const auto& row : result.rows) {
        std::vector<std::string>& texts = cells.emplace_back();
        for (std::size_t c = 0; c < n; ++c) {
            texts.push_back(OnOneLine(ValueText(row[c])));
            width[c] = std::max(width[c], DisplayWidth(texts.back()));
            if (!IsNumber(row[c]) && !std::holds_alternative<std::monostate>(row[c]))
                numeric[c] = false;
        }
    }
    // Without rows nothing has cleared the flags, so the headers are set left here.
    if (result.rows.empty()) numeric.assign(n, false);
    const auto print_line = [&](const std::vector<std::string>& texts) {
        std::string line;
        for (std::size_t c = 0; c < n; ++c) {
            if (c > 0) line += kColumnGap;
            // The subtraction is unsigned and cannot wrap: each width is the largest of the header
            // and the cells, and the rule is exactly as wide.
            const std::size_t fill = width[c] - DisplayWidth(texts[c]);
            if (numeric[c]) Pad(line, fill);
            line += texts[c];
            // The last column gets no padding on its right, so lines do not end in filler blanks.
            if (!numeric[c] && c + 1 < n) Pad(line, fill);
        }
        line += '\n';
        Put(out, line);
    };
    print_line(result.columns);
    std::vector<std::string> rule;
    // Builds one string of dashes per column, as long as the column is wide.
    for (std::size_t c = 0; c < n; ++c) rule.emplace_back(width[c], kRuleChar);
    print_line(rule);
    for (const auto& texts : cells) print_line(texts);
}

// A field is quoted when it holds a comma, a quote or a line end, and quotes inside are doubled:
// a"b becomes "a""b".
std::string CsvField(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

// Shared by the header and the rows; `text_of` turns an element into its text before the quoting.
template <typename T, typename TextOf>
void PrintCsvLine(std::FILE* out, const std::vector<T>& values, TextOf text_of) {
    std::string line;
    for (std::size_t c = 0; c < values.size(); ++c) {
        if (c > 0) line += ',';
        line += CsvField(text_of(values[c]));
    }
    line += "\r\n";
    Put(out, line);
}

void PrintCsvHeader(std::FILE* out, const std::vector<std::string>& columns) {
    PrintCsvLine(out, columns, [](const std::string& s) { return s; });
}

// Prints one row at once, for CSV and JSON lines; the header is the caller's part.
void PrintRow(std::FILE* out, OutputFormat format, const ResultSet& result,
              const std::vector<Value>& row) {
    if (format == OutputFormat::kCsv) {
        PrintCsvLine(out, row, ValueText);
    } else {
        Put(out, Dump(RowJson(result, row), -1) + '\n');
    }
}

}  // namespace

// On an unknown name `format` is left as it was.
int ParseOutputFormat(std::string_view name, OutputFormat& format) {
    struct Name {
        std::string_view name;
        OutputFormat format;
    };
    static constexpr Name kNames[] = {{"table", OutputFormat::kTable},
                                      {"csv", OutputFormat::kCsv},
                                      {"json", OutputFormat::kJson},
                                      {"jsonl", OutputFormat::kJsonLines}};
    for (const Name& n : kNames) {
        if (n.name == name) {
            format = n.format;
            return 1;
        }
    }
    return 0;
}

// Decodes by the LC_CTYPE locale of the process, which main sets to UTF-8 at the start. There a
// two-byte "é" counts one cell.
std::size_t DisplayWidth(std::string_view text) {
    std::mbstate_t state{};
    std::size_t cells = 0;
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
        wchar_t wc = 0;
        const std::size_t n = std::mbrtowc(&wc, p, static_cast<std::size_t>(end - p), &state);
        // An invalid sequence, one cut off at the end and a NUL byte each count one cell and
        // advance one byte. The state is reset because it cannot be used after a failed
        // conversion.
        if (n == static_cast<std::size_t>(-1) || n == static_cast<std::size_t>(-2) || n == 0) {
            state = {};
            ++cells;
            ++p;
            continue;
        }
        // wcwidth gives -1 for a control character, which counts as no cell, like a combining
        // mark.
        const int w = ::wcwidth(wc);
        cells += w > 0 ? static_cast<std::size_t>(w) : 0;
        p += n;
    }
    return cells;
}

// An empty result still prints a header as a table or CSV and [] as JSON, but nothing as JSON
// lines.
void PrintResult(std::FILE* out, OutputFormat format, const ResultSet& result) {
    switch (format) {
        case OutputFormat::kTable:
            PrintTable(out, result);
            break;
        case OutputFormat::kCsv:
            PrintCsvHeader(out, result.columns);
            for (const auto& row : result.rows) PrintRow(out, format, result, row);
            break;
        case OutputFormat::kJson: {
            Json array = Json::array();
            for (const auto& row : result.rows) array.push_back(RowJson(result, row));
            Put(out, Dump(array, 2) + '\n');
            break;
        }
        case OutputFormat::kJsonLines:
            for (const auto& row : result.rows) PrintRow(out, format, result, row);
            break;
    }
}

ResultPrinter::ResultPrinter(std::FILE* out, OutputFormat format, std::vector<std::string> columns)
    : out_(out), format_(format) {
    kept_.columns = std::move(columns);
    // Written before any row comes, so a query without rows still has its header.
    if (format_ == OutputFormat::kCsv) PrintCsvHeader(out_, kept_.columns);
}

// Streamed rows are not kept, so large results in those two formats need no memory for them.
void ResultPrinter::Row(std::vector<Value> row) {
    if (format_ == OutputFormat::kCsv || format_ == OutputFormat::kJsonLines) {
        PrintRow(out_, format_, kept_, row);
    } else {
        kept_.rows.push_back(std::move(row));
    }
}

// Must be called after the last Row: until then the table and JSON have printed nothing.
void ResultPrinter::End() {
    if (format_ == OutputFormat::kTable || format_ == OutputFormat::kJson)
        PrintResult(out_, format_, kept_);
}
