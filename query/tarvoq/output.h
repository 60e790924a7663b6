// tarvoq's output: result sets (column names and typed values) printed as an
// aligned table, RFC 4180 CSV, one JSON array or JSON lines.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

enum class OutputFormat { kTable, kCsv, kJson, kJsonLines };

// Parses the --format value; 0 for an unknown name.
int ParseOutputFormat(std::string_view name, OutputFormat& format);

// A value of a result: NULL, an integer, a real, text (UTF-8) or a blob.
struct Blob {
    std::string bytes;
};
using Value = std::variant<std::monostate, std::int64_t, double, std::string, Blob>;

struct ResultSet {
    std::vector<std::string> columns;
    std::vector<std::vector<Value>> rows;
};

// How the table and CSV show a result: with or without their header (the
// column names, and the table's rule), and the text of a NULL.
struct OutputStyle {
    bool header = true;
    std::string null_text;
};

// Prints one result set to the stream in the format. The table shows the
// header, a rule and the rows (numbers right-aligned, columns as wide as the
// widest text in terminal cells); CSV a header row and CRLF-ended rows;
// JSON one array of objects; JSON lines one object per row.
void PrintResult(std::FILE* out, OutputFormat format, const ResultSet& result,
                 const OutputStyle& style = {});

// The results of the statements of one run, statement by statement and row
// by row: CSV and JSON lines print each row as it comes, the table each
// result at its end (a blank line between two). JSON makes one document: a
// run of one statement prints its array of objects, a run of several an
// array with one array per statement (empty for a statement without rows),
// at Finish.
class OutputDocument {
  public:
    OutputDocument(std::FILE* out, OutputFormat format, OutputStyle style);
    // A statement begins; no columns: one that returns no rows.
    void Begin(std::vector<std::string> columns);
    void Row(std::vector<Value> row);
    void End();
    void Finish();

  private:
    std::FILE* out_;
    OutputFormat format_;
    OutputStyle style_;
    ResultSet kept_;
    std::vector<ResultSet> statements_;  // JSON: every statement's result
    bool printed_ = false;               // the table: a result printed already
};

// Terminal cells taken by UTF-8 text (wide characters count two, combining
// marks none, a byte that is not UTF-8 one).
std::size_t DisplayWidth(std::string_view text);
