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

// Two lowercase digits per byte, high half first: the byte 0xAF gives "af". The loop reads
// unsigned char so that a byte of 0x80 or more can't index kDigits with a negative number.
std::string BlobHex(const Blob& blob) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : blob.bytes) {
        out += kDigits[c >> 4];
        out += kDigits[c & 0x0f];
    }
    return out;
}

// The text the table and CSV share; a NULL falls through the tests to style.null_text.
std::string ValueText(const Value& v, const OutputStyle& style) {
    if (const auto* i = std::get_if<std::int64_t>(&v)) return std::to_string(*i);
    if (const auto* d = std::get_if<double>(&v)) {
        char text[32];
        // 17 significant digits let a double be read back unchanged, at the price of 0.1 showing
        // as 0.10000000000000001. The longest result has 24 characters, so 32 bytes hold it.
        std::snprintf(text, sizeof text, "%.17g", *d);
        return text;
    }
    if (const auto* s = std::get_if<std::string>(&v)) return *s;
    if (const auto* b = std::get_if<Blob>(&v)) return BlobHex(*b);
    return style.null_text;
}

bool IsNumber(const Value& v) {
    return std::holds_alternative<std::int64_t>(v) || std::holds_alternative<double>(v);
}

// Numbers stay JSON numbers and a blob becomes its hex string. NULL falls through to JSON null,
// whatever the style's null_text says.
Json ValueJson(const Value& v) {
    if (const auto* i = std::get_if<std::int64_t>(&v)) return *i;
    if (const auto* d = std::get_if<double>(&v)) return *d;
    if (const auto* s = std::get_if<std::string>(&v)) return *s;
    if (const auto* b = std::get_if<Blob>(&v)) return BlobHex(*b);
    return nullptr;
}

// The row needs a value for each column. Keys keep column order because Json is ordered_json; a
// repeated column name keeps its first place and takes the last value.
Json RowJson(const ResultSet& result, const std::vector<Value>& row) {
    Json object = Json::object();
    for (std::size_t c = 0; c < result.columns.size(); ++c)
        object[result.columns[c]] = ValueJson(row[c]);
    return object;
}

Json ArrayJson(const ResultSet& result) {
    Json array = Json::array();
    for (const auto& row : result.rows) array.push_back(RowJson(result, row));
    return array;
}

// An indent of -1 puts the value on one line, which JSON lines rely on. With the replace handler,
// bytes that are not UTF-8 come out as U+FFFD; the default handler would throw.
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

// Works in two passes, since no line can be padded before the widest text of its column is known:
// first the cell texts and widths, then the printing. Columns id and name with the row 7, Ann get
// widths 2 and 4 and print as "id  name", "--  ----" and " 7  Ann".
void PrintTable(std::FILE* out, const ResultSet& result, const OutputStyle& style) {
    const std::size_t n = result.columns.size();
    std::vector<std::size_t> width(n);
    std::vector<bool> numeric(n, true);
    std::vector<std::vector<std::string>> cells;
    cells.reserve(result.rows.size());
    for (std::size_t c = 0; c < n; ++c)
        width[c] = style.header ? DisplayWidth(result.columns[c]) : 0;
    for (const auto& row : result.rows) {
        std::vector<std::string>& texts = cells.emplace_back();
        for (std::size_t c = 0; c < n; ++c) {
            texts.push_back(OnOneLine(ValueText(row[c], style)));
            width[c] = std::max(width[c], DisplayWidth(texts.back()));
            // One text or blob makes the whole column left-aligned; NULLs don't count, so numbers
            // with gaps stay right-aligned.
            if (!IsNumber(row[c]) && !std::holds_alternative<std::monostate>(row[c]))
                numeric[c] = false;
        }
    }
    // Without rows nothing has cleared the flags, and the header would be right-aligned.
    if (result.rows.empty()) numeric.assign(n, false);
    const auto print_line = [&](const std::vector<std::string>& texts) {
        std::string line;
        for (std::size_t c = 0; c < n; ++c) {
            if (c > 0) line += kColumnGap;
            // Can't go below zero: width[c] is the maximum over the cells, and over the column
            // names when the header is printed.
            const std::size_t fill = width[c] - DisplayWidth(texts[c]);
            if (numeric[c]) Pad(line, fill);
            line += texts[c];
            // The last column gets no fill on its right, so lines don't end in padding.
            if (!numeric[c] && c + 1 < n) Pad(line, fill);
        }
        line += '\n';
        Put(out, line);
    };
    if (style.header) {
        print_line(result.columns);
        std::vector<std::string> rule;
        for (std::size_t c = 0; c < n; ++c) rule.emplace_back(width[c], kRuleChar);
        print_line(rule);
    }
    for (const auto& texts : cells) print_line(texts);
}

// Quotes a field only when it holds a comma, a quote or a line end, and doubles the quotes inside:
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

// Prints one row for the two formats that can stream. Any format but CSV comes out as a JSON line,
// so callers pass just these two; the result serves for its column names, and its rows are not
// read.
void PrintRow(std::FILE* out, OutputFormat format, const ResultSet& result,
              const std::vector<Value>& row, const OutputStyle& style) {
    if (format == OutputFormat::kCsv) {
        PrintCsvLine(out, row, [&](const Value& v) { return ValueText(v, style); });
    } else {
        Put(out, Dump(RowJson(result, row), -1) + '\n');
    }
}

}  // namespace

// Names match exactly, case included; for an unknown one `format` is left as it was.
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

// mbrtowc and wcwidth follow the LC_CTYPE locale in force, so counting UTF-8 characters needs a
// UTF-8 locale set beforehand.
std::size_t DisplayWidth(std::string_view text) {
    std::mbstate_t state{};
    std::size_t cells = 0;
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
        wchar_t wc = 0;
        const std::size_t n = std::mbrtowc(&wc, p, static_cast<std::size_t>(end - p), &state);
        // -1 is an invalid sequence, -2 one cut off by the end of the text, 0 a NUL character.
        // Each steps one byte on, so the loop ends, and the state is reset because a failed call
        // leaves it unusable for the next.
        if (n == static_cast<std::size_t>(-1) || n == static_cast<std::size_t>(-2) || n == 0) {
            state = {};
            ++cells;
            ++p;
            continue;
        }
        const int w = ::wcwidth(wc);
        // wcwidth gives -1 for a control character; cast to size_t that would be a huge width, so
        // it counts as none.
        cells += w > 0 ? static_cast<std::size_t>(w) : 0;
        p += n;
    }
    return cells;
}

void PrintResult(std::FILE* out, OutputFormat format, const ResultSet& result,
                 const OutputStyle& style) {
    switch (format) {
        case OutputFormat::kTable:
            PrintTable(out, result, style);
            break;
        case OutputFormat::kCsv:
            if (style.header) PrintCsvHeader(out, result.columns);
            for (const auto& row : result.rows) PrintRow(out, format, result, row, style);
            break;
        case OutputFormat::kJson:
            Put(out, Dump(ArrayJson(result), 2) + '\n');
            break;
        case OutputFormat::kJsonLines:
            for (const auto& row : result.rows) PrintRow(out, format, result, row, style);
            break;
    }
}

OutputDocument::OutputDocument(std::FILE* out, OutputFormat format, OutputStyle style)
    : out_(out), format_(format), style_(std::move(style)) {}

// Calls go Begin, Row for each row, End, once per statement, then Finish. The columns stay in
// kept_ because Row needs them for the JSON keys.
void OutputDocument::Begin(std::vector<std::string> columns) {
    kept_ = ResultSet{};
    kept_.columns = std::move(columns);
    if (format_ == OutputFormat::kCsv && style_.header && !kept_.columns.empty())
        PrintCsvHeader(out_, kept_.columns);
}

// Streamed rows are not kept, so memory doesn't grow with the result; the table and JSON hold
// theirs until End or Finish.
void OutputDocument::Row(std::vector<Value> row) {
    if (format_ == OutputFormat::kCsv || format_ == OutputFormat::kJsonLines) {
        PrintRow(out_, format_, kept_, row, style_);
    } else {
        kept_.rows.push_back(std::move(row));
    }
}

void OutputDocument::End() {
    if (format_ == OutputFormat::kJson) {
        // A statement without columns is kept too, so that the document has one array per
        // statement, in their order.
        statements_.push_back(std::move(kept_));
    } else if (format_ == OutputFormat::kTable && !kept_.columns.empty()) {
        // Written ahead of each table but the first, so the output doesn't end in a blank line.
        if (printed_) std::fputc('\n', out_);
        PrintTable(out_, kept_, style_);
        printed_ = true;
    }
    kept_ = ResultSet{};
}

// JSON prints nothing before this call, so a run that returns early on an error, as RunStatements
// does, leaves no half document on the stream.
void OutputDocument::Finish() {
    if (format_ != OutputFormat::kJson) return;
    if (statements_.size() == 1) {
        // One statement: its rows, as the statement alone would print them
        // (nothing for one that returns no rows).
        if (!statements_.front().columns.empty()) PrintResult(out_, format_, statements_.front());
    } else if (statements_.size() > 1) {
        Json document = Json::array();
        // Two statements, the second without rows, give [[{...}], []].
        for (const ResultSet& result : statements_) document.push_back(ArrayJson(result));
        Put(out_, Dump(document, 2) + '\n');
    }
    statements_.clear();
}
