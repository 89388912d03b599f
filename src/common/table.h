#pragma once

// Table files: rows of text cells, one line per row, cells separated by
// commas and quoted where needed, every line ended by CR LF. Row 0 of a table
// is its header row (the column titles); rows 1..n are the records.

#include "platform/atomic_file.h"

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace ulvex {

using TableRow = std::vector<std::string>;
using Table = std::vector<TableRow>;

// A line holding more cells than this keeps only the first ones; it protects
// the reader against damaged files made of commas.
inline constexpr std::size_t kMaxTableCells = 4096;

// How empty cells are written. Both forms read back as an empty cell.
enum class TableStyle {
    QuoteEmpty, // an empty cell is written as "" (the desktop program's form)
    BareEmpty,  // an empty cell is written as nothing (the service's form)
};

enum class TableFileStatus {
    Ok,      // the file was read (or written)
    Missing, // the file does not exist; the table is left unchanged
    Failed,  // the file exists but could not be read or written
};

// One cell in file form: doubled quotes, enclosed in quotes when it then
// holds a comma or a quote.
std::string formatTableCell(std::string_view cell, TableStyle style = TableStyle::QuoteEmpty);

// One row in file form, without the line end. The row is padded with empty
// cells up to `columns` when it is shorter.
std::string formatTableRow(const TableRow& row, std::size_t columns = 0,
                           TableStyle style = TableStyle::QuoteEmpty);

// The whole table in file form: every row padded to the table's column count
// and ended by CR LF.
std::string formatTable(const Table& table, TableStyle style = TableStyle::QuoteEmpty);

// Splits one line (without its line end) into cells.
TableRow parseTableRow(std::string_view line);

// Splits text into lines (CR, LF and CR LF end a line) and each line into
// cells. A final line end does not start another row.
Table parseTable(std::string_view text);

// Number of columns: the cell count of the widest row.
std::size_t tableColumnCount(const Table& table);

// Gives every row exactly `columns` cells: extra cells are dropped, missing
// ones are empty.
void setTableColumnCount(Table& table, std::size_t columns);

// Reads a table file into `table`. On Missing and Failed `table` is left
// unchanged; on Failed `error` (when given) tells why.
TableFileStatus readTableFile(const std::filesystem::path& file, Table& table,
                              std::string* error = nullptr);

// Rewrites a table file whole. The new content goes to a temporary file
// beside it first, so a failed write leaves the old file intact.
TableFileStatus writeTableFile(const std::filesystem::path& file, const Table& table,
                               TableStyle style = TableStyle::QuoteEmpty,
                               std::string* error = nullptr,
                               FilePermissions permissions = FilePermissions::Kept);

} // namespace ulvex
