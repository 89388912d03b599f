/*
 * Reads and writes comma-separated table text. formatTable pads each row to the widest row and
 * quotes cells through formatTableCell. parseTable splits the text into lines and hands each to
 * parseTableRow, which undoes the quoting with closingQuote, undoubleQuotes and lastCell.
 * readTableFile and writeTableFile wrap this in whole-file reading and atomic replacement, and the
 * caller's table is only replaced once a read succeeded.
 */
#include "common/table.h"

#include "common/text_file_io.h"

#include <algorithm>

namespace ulvex {

namespace {

// Turns every "" into ".
std::string undoubleQuotes(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        out += text[i];
        // The loop keeps the first quote of a pair and steps over the second, so a""b becomes a"b,
        // while a lone quote is kept as it is.
        if (text[i] == '"' && i + 1 < text.size() && text[i + 1] == '"')
            ++i;
    }
    return out;
}

// The last cell of a line: one leading and one trailing quote go, doubled
// quotes become single ones.
std::string lastCell(std::string_view raw)
{
    // Each end is stripped on its own, so an unquoted cell ending in a quote also loses it, and an
    // unterminated quoted cell keeps everything after its opening quote.
    if (!raw.empty() && raw.front() == '"')
        raw.remove_prefix(1);
    if (!raw.empty() && raw.back() == '"')
        raw.remove_suffix(1);
    return undoubleQuotes(raw);
}

// Finds the quote that closes a quoted cell starting at `open`; npos when
// the line ends first.
std::size_t closingQuote(std::string_view line, std::size_t open)
{
    std::size_t i = open + 1;
    while (i < line.size()) {
        if (line[i] == '"') {
            // A doubled quote is an escaped quote inside the cell, so the scan skips both
            // characters and goes on.
            if (i + 1 < line.size() && line[i + 1] == '"') {
                i += 2;
                continue;
            }
            return i;
        }
        ++i;
    }
    return std::string_view::npos;
}

} // namespace

std::string formatTableCell(std::string_view cell, TableStyle style)
{
    if (cell.empty())
        return style == TableStyle::QuoteEmpty ? "\"\"" : "";
    std::string doubled;
    doubled.reserve(cell.size() + 2);
    bool needsQuotes = false;
    for (char c : cell) {
        if (c == '"') {
            doubled += '"';
            needsQuotes = true;
        } else if (c == ',') {
            needsQuotes = true;
        }
        doubled += c;
    }
    // Quotes are only added when a comma or quote appears: a,b becomes "a,b", and say "hi" becomes
    // "say ""hi""" (quotes doubled, then enclosed).
    if (!needsQuotes)
        return doubled;
    return '"' + doubled + '"';
}

std::string formatTableRow(const TableRow& row, std::size_t columns, TableStyle style)
{
    // A row wider than `columns` is written whole; only shorter rows are padded with empty cells.
    std::size_t count = std::max(columns, row.size());
    std::string line;
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0)
            line += ',';
        line += formatTableCell(i < row.size() ? std::string_view(row[i]) : std::string_view(),
                                style);
    }
    return line;
}

std::string formatTable(const Table& table, TableStyle style)
{
    std::size_t columns = tableColumnCount(table);
    std::string text;
    for (const TableRow& row : table) {
        text += formatTableRow(row, columns, style);
        text += "\r\n";
    }
    return text;
}

TableRow parseTableRow(std::string_view line)
{
    TableRow cells;
    std::size_t pos = 0;
    for (;;) {
        // The limit is checked before each cell, so everything past 4096 cells on a line is
        // dropped without a trace.
        if (cells.size() == kMaxTableCells)
            break;
        // The extent of this cell: a quoted cell runs past its closing quote
        // to the next comma, a bare cell to the next comma.
        std::size_t searchFrom = pos;
        std::size_t close = std::string_view::npos;
        if (pos < line.size() && line[pos] == '"') {
            close = closingQuote(line, pos);
            // An unterminated quote makes the cell run to the end of the line, so no comma inside
            // it splits it.
            searchFrom = close == std::string_view::npos ? line.size() : close + 1;
        }
        std::size_t comma = line.find(',', searchFrom);
        if (comma == std::string_view::npos) {
            // With no comma left, the rest of the line is the last cell, so an empty line gives a
            // row of one empty cell.
            cells.push_back(lastCell(line.substr(pos)));
            break;
        }
        if (close != std::string_view::npos) {
            // Quoted cell; anything between the closing quote and the comma
            // is kept as it stands.
            std::string cell = undoubleQuotes(line.substr(pos + 1, close - pos - 1));
            cell.append(line.substr(close + 1, comma - close - 1));
            cells.push_back(std::move(cell));
        } else {
            cells.emplace_back(line.substr(pos, comma - pos));
        }
        pos = comma + 1;
    }
    return cells;
}

Table parseTable(std::string_view text)
{
    Table table;
    for (std::string_view line : splitLines(text))
        table.push_back(parseTableRow(line));
    return table;
}

std::size_t tableColumnCount(const Table& table)
{
    std::size_t columns = 0;
    for (const TableRow& row : table)
        columns = std::max(columns, row.size());
    return columns;
}

void setTableColumnCount(Table& table, std::size_t columns)
{
    for (TableRow& row : table)
        row.resize(columns);
}

TableFileStatus readTableFile(const std::filesystem::path& file, Table& table, std::string* error)
{
    std::string content;
    switch (readWholeFile(file, content, error)) {
    case FileReadStatus::Missing:
        return TableFileStatus::Missing;
    case FileReadStatus::Failed:
        return TableFileStatus::Failed;
    case FileReadStatus::Ok:
        break;
    }
    // The table is only replaced here, after a successful read, so Missing and Failed leave it as
    // it was.
    table = parseTable(content);
    return TableFileStatus::Ok;
}

TableFileStatus writeTableFile(const std::filesystem::path& file, const Table& table,
                               TableStyle style, std::string* error, FilePermissions permissions)
{
    return writeFileAtomically(file, formatTable(table, style), error, permissions) ? TableFileStatus::Ok
                                                                       : TableFileStatus::Failed;
}

} // namespace ulvex
