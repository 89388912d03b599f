/*
 * Tests the comma-separated table format. formatTableCell and formatTableRow quote a cell that is
 * empty or holds a comma or quote, doubling any quotes inside. parseTableRow and parseTable read
 * the format back and are lenient with broken quoting. readTableFile and writeTableFile move whole
 * tables through CRLF files and report a status, and the column-count helpers pad or cut rows.
 */
#include "common/table.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace ulvex {
namespace {

struct CellCase {
    const char* cell;
    const char* written;
};

TEST(TableFormat, CellsAreQuotedOnlyWhereNeededAndReadBack)
{
    const CellCase cases[] = {
        {"plain", "plain"},
        {"", "\"\""},
        {"/data/a,b", "\"/data/a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"\"", "\"\"\"\""},
        {"a b", "a b"},
        {",", "\",\""},
    };
    for (const CellCase& c : cases) {
        SCOPED_TRACE(c.cell);
        EXPECT_EQ(formatTableCell(c.cell), c.written);
        // Read back in the middle and at the end of a line.
        TableRow row = parseTableRow(std::string(c.written) + "," + c.written);
        ASSERT_EQ(row.size(), 2u);
        EXPECT_EQ(row[0], c.cell);
        EXPECT_EQ(row[1], c.cell);
    }
}

TEST(TableFormat, BareStyleWritesEmptyCellsAsNothing)
{
    TableRow row{"Y", "", "a,b", ""};
    // In BareEmpty style an empty cell is written as nothing. Parsing still gives four cells
    // because of the trailing comma.
    std::string line = formatTableRow(row, 0, TableStyle::BareEmpty);
    EXPECT_EQ(line, "Y,,\"a,b\",");
    EXPECT_EQ(parseTableRow(line), row);
}

struct LineCase {
    const char* line;
    TableRow cells;
};

TEST(TableFormat, ReadsLinesAsStated)
{
    // An empty line is one empty cell, and a trailing comma adds an empty cell. An unclosed quote
    // runs to the line end, commas included. Text after a closing quote joins the cell, and a
    // quote inside an unquoted cell is kept.
    const LineCase cases[] = {
        {"", {""}},
        {"a,b,c", {"a", "b", "c"}},
        {"a,,c", {"a", "", "c"}},
        {"a,b,", {"a", "b", ""}},
        {"\"x\"\"y\",z", {"x\"y", "z"}},
        {"a,\"last\"", {"a", "last"}},
        {"a,\"unterminated, still one cell", {"a", "unterminated, still one cell"}},
        {"\"open", {"open"}},
        {"\"q\"tail,b", {"qtail", "b"}},
        {"a,b\"c", {"a", "b\"c"}},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(parseTableRow(c.line), c.cells);
    }
    // A NUL byte is an ordinary byte of a cell.
    TableRow withNul = parseTableRow(std::string_view("n\0l,x", 5));
    ASSERT_EQ(withNul.size(), 2u);
    EXPECT_EQ(withNul[0], std::string("n\0l", 3));
}

TEST(TableFormat, TableRoundTripsThroughFileWithCrLf)
{
    test::TempDir dir;
    Table table{{"Active", "Name", "Folder"},
                {"Y", "Job, one", "/srv/a\"b"},
                {"N", "", "/home/sam"}};
    auto file = dir.path() / "Disk.csv";
    ASSERT_EQ(writeTableFile(file, table), TableFileStatus::Ok);
    // Every line, the last included, ends in CRLF. The empty cell is written as "".
    EXPECT_EQ(test::readFile(file),
              "Active,Name,Folder\r\n"
              "Y,\"Job, one\",\"/srv/a\"\"b\"\r\n"
              "N,\"\",/home/sam\r\n");
    Table back;
    ASSERT_EQ(readTableFile(file, back), TableFileStatus::Ok);
    EXPECT_EQ(back, table);
}

TEST(TableFormat, ShortRowsArePaddedWhenWritten)
{
    Table table{{"a", "b", "c"}, {"x"}};
    // Shorter rows are padded with written "" cells up to the widest row.
    EXPECT_EQ(formatTable(table), "a,b,c\r\nx,\"\",\"\"\r\n");
}

TEST(TableFormat, AcceptsAnyLineEnd)
{
    // \n, \r and \r\n each end a line, and a last line with no line end still counts as a row.
    Table table = parseTable("h1,h2\nA,B\rC,D\r\nE,F");
    ASSERT_EQ(table.size(), 4u);
    EXPECT_EQ(table[1], (TableRow{"A", "B"}));
    EXPECT_EQ(table[2], (TableRow{"C", "D"}));
    EXPECT_EQ(table[3], (TableRow{"E", "F"}));
}

TEST(TableFormat, MissingFileLeavesTableAlone)
{
    test::TempDir dir;
    Table table{{"keep"}};
    EXPECT_EQ(readTableFile(dir.path() / "none.csv", table), TableFileStatus::Missing);
    EXPECT_EQ(table, (Table{{"keep"}}));
    // A directory gives Failed rather than Missing, and neither status changes the table.
    EXPECT_EQ(readTableFile(dir.path(), table), TableFileStatus::Failed);
    EXPECT_EQ(table, (Table{{"keep"}}));
}

TEST(TableFormat, DamagedInputIsReadWithinBounds)
{
    // A 10 MB line of commas keeps a bounded number of cells.
    std::string commas(10 * 1024 * 1024, ',');
    Table table = parseTable("h\r\n" + commas + "\r\nlast,row");
    ASSERT_EQ(table.size(), 3u);
    // Commas beyond kMaxTableCells are dropped without swallowing the next line.
    EXPECT_EQ(table[1].size(), kMaxTableCells);
    EXPECT_EQ(table[2], (TableRow{"last", "row"}));

    // A 10 MB single cell is read whole.
    std::string big(10 * 1024 * 1024, 'x');
    // The cap counts cells, not cell size: an unclosed quote followed by 10 MB is one whole cell.
    Table one = parseTable("\"" + big);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0][0], big);
}

TEST(TableFormat, ColumnCountFollowsWidestRow)
{
    Table table{{"a", "b"}, {"1", "2", "3"}};
    EXPECT_EQ(tableColumnCount(table), 3u);
    // Shrinking cuts cells off each row, and growing pads every row with empty cells.
    setTableColumnCount(table, 2);
    EXPECT_EQ(table[1], (TableRow{"1", "2"}));
    setTableColumnCount(table, 4);
    EXPECT_EQ(table[0], (TableRow{"a", "b", "", ""}));
}

} // namespace
} // namespace ulvex
