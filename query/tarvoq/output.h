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

// Prints one result set to the stream in the format. The table shows the
// header, a rule and the rows (numbers right-aligned, columns as wide as the
// widest text in terminal cells); CSV a header row and CRLF-ended rows;
// JSON one array of objects; JSON lines one object per row.
void PrintResult(std::FILE* out, OutputFormat format, const ResultSet& result);

// The same, row by row: CSV and JSON lines print each row as it comes, the
// table and JSON (which need every row) at End.
class ResultPrinter {
  public:
    ResultPrinter(std::FILE* out, OutputFormat format, std::vector<std::string> columns);
    void Row(std::vector<Value> row);
    void End();

  private:
    std::FILE* out_;
    OutputFormat format_;
    ResultSet kept_;
};

// Terminal cells taken by UTF-8 text (wide characters count two, combining
// marks none, a byte that is not UTF-8 one).
std::size_t DisplayWidth(std::string_view text);
