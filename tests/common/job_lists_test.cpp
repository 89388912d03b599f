/*
 * Tests how the job tables, the ignore list and the notes are read, upgraded, saved and edited.
 * The fixture sets ULVEXBACKUP_DATA_DIR to a fresh temporary folder and only then lets
 * InitFileNames fill the set of file names, so every load and save in a TEST_F touches only that
 * folder. Each load starts from DefaultJobLists. The result is then compared table by table with
 * empty defaults, upgraded rows or what was saved. The plain TEST cases do not use the fixture:
 * they cover the service table writer, naming a new disk job, weekday translation and the
 * ignore-list helpers.
 */
#include "common/job_lists.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace ulvex {
namespace {

namespace fs = std::filesystem;

// A data folder of its own for each test.
class JobListFiles : public ::testing::Test {
protected:
    // Members are built in declaration order, so dir_ exists before env_ puts its path into
    // ULVEXBACKUP_DATA_DIR. InitFileNames runs in the constructor body only after both, with an
    // empty string as its second argument.
    JobListFiles() : env_("ULVEXBACKUP_DATA_DIR", dir_.str()) { InitFileNames(names_, ""); }

    test::TempDir dir_;
    test::ScopedEnv env_;
    // File names of the lists, filled by InitFileNames; the tests read diskJobsFile and
    // ftpJobsFile from it directly.
    TFenP names_;
};

// Language texts where text n reads "tN".
std::vector<std::string> numberedTexts()
{
    // Numbers 0 through 382 give 383 texts, enough for every number the column titles and the
    // weekday translation look up; for example, text 211 reads "t211".
    std::vector<std::string> texts;
    for (int n = 0; n <= 382; ++n)
        texts.push_back("t" + std::to_string(n));
    return texts;
}

TEST_F(JobListFiles, FirstStartHasTheDesignedLists)
{
    // With no files in the folder, LoadJobLists still succeeds and keeps the defaults. Every table
    // holds two rows of empty cells except the schedule, which holds four. Widths are 7, 6, 4, 3
    // and 10 cells.
    JobLists lists = DefaultJobLists();
    ASSERT_TRUE(LoadJobLists(names_, lists));
    EXPECT_EQ(lists.diskJobs, Table(2, TableRow(7)));
    EXPECT_EQ(lists.ftpJobs, Table(2, TableRow(6)));
    EXPECT_EQ(lists.imFolders, Table(2, TableRow(4)));
    EXPECT_EQ(lists.imQueue, Table(2, TableRow(3)));
    EXPECT_EQ(lists.schedule, Table(4, TableRow(10)));
    EXPECT_EQ(lists.ignoreList, DefaultIgnoreList());
    EXPECT_TRUE(lists.notes.empty());
}

// One Disk.csv content and the table it must load into; name is printed by SCOPED_TRACE when a
// case fails.
struct LayoutCase {
    const char* name;
    const char* fileText;
    Table expected;
};

TEST_F(JobListFiles, OlderLayoutsAreUpgradedWhenRead)
{
    // A five-column file gains two cells at indices 3 and 4: data rows get "*.*" and "Y", while
    // the title row gets empty cells. Rows wider than seven cells are cut to seven, shorter ones
    // are padded with empty cells, and an empty file still yields one empty seven-cell row.
    const LayoutCase diskCases[] = {
        {"five columns gain mask and subfolders",
         "A,N,S,T,L\r\nY,job,/src,/dst,01 Jan 2020 10:00\r\nN,two,/s2,/d2,-\r\n",
         {{"A", "N", "S", "", "", "T", "L"},
          {"Y", "job", "/src", "*.*", "Y", "/dst", "01 Jan 2020 10:00"},
          {"N", "two", "/s2", "*.*", "Y", "/d2", "-"}}},
        {"seven columns stay as they are",
         "a,b,c,d,e,f,g\r\nY,j,/s,*.doc,N,/t,-\r\n",
         {{"a", "b", "c", "d", "e", "f", "g"}, {"Y", "j", "/s", "*.doc", "N", "/t", "-"}}},
        {"extra columns are dropped, missing ones empty",
         "a,b,c,d,e,f,g,h\r\nY,j\r\n",
         {{"a", "b", "c", "d", "e", "f", "g"}, {"Y", "j", "", "", "", "", ""}}},
        {"an empty file keeps a title row", "", {TableRow(7)}},
    };
    for (const LayoutCase& c : diskCases) {
        SCOPED_TRACE(c.name);
        // Each case overwrites Disk.csv and loads into fresh defaults, so no case sees another's
        // table.
        dir_.write("Disk.csv", c.fileText);
        JobLists lists = DefaultJobLists();
        ASSERT_TRUE(LoadJobLists(names_, lists));
        EXPECT_EQ(lists.diskJobs, c.expected);
    }

    // FTP.csv upgrades the same way, from four columns to six, with "*.*" and "Y" inserted at
    // indices 3 and 4.
    dir_.write("FTP.csv", "A,N,S,L\r\nY,web,/www,yesterday\r\n");
    JobLists lists = DefaultJobLists();
    ASSERT_TRUE(LoadJobLists(names_, lists));
    EXPECT_EQ(lists.ftpJobs, (Table{{"A", "N", "S", "", "", "L"},
                                    {"Y", "web", "/www", "*.*", "Y", "yesterday"}}));
}

TEST_F(JobListFiles, SavedListsReadBackUnchanged)
{
    JobLists lists = DefaultJobLists();
    // Column titles come from the numbered texts, so the saved title row shows which text number
    // heads each disk column: t211, t17, t18, t284, t285, t19, t20.
    ApplyColumnTitles(lists, numberedTexts());
    // Cells holding a comma or double quotes check the quoting: such a cell is wrapped in quotes
    // and each inner quote is doubled, as the expected file text shows.
    lists.diskJobs[1] = {"Y", "Docs, all", "/home/sam/My \"docs\"", "*.*", "Y", "/mnt/b", "-"};
    lists.schedule[1] = {"Y", "t354", "02:00", "Y", "N", "N", "N", "N", "1102:0010000", ""};
    lists.notes = {"first line", "", "third, with comma"};
    IgnoreListInsert(lists.ignoreList, "/cache/");
    // Tables and the ignore list with notes go through two separate calls; both must succeed
    // before anything is read back.
    ASSERT_TRUE(SaveJobTables(names_, lists));
    ASSERT_TRUE(SaveIgnoreListAndNotes(names_, lists));

    // Lines end in CRLF, and only the title row and the one job row are written.
    EXPECT_EQ(test::readFile(names_.diskJobsFile),
              "t211,t17,t18,t284,t285,t19,t20\r\n"
              "Y,\"Docs, all\",\"/home/sam/My \"\"docs\"\"\",*.*,Y,/mnt/b,-\r\n");
    // Reloading into fresh defaults must give back every list. imQueue is compared too, although
    // it was left at its default, and so is an empty line inside the notes.
    JobLists back = DefaultJobLists();
    ASSERT_TRUE(LoadJobLists(names_, back));
    EXPECT_EQ(back.diskJobs, lists.diskJobs);
    EXPECT_EQ(back.schedule, lists.schedule);
    EXPECT_EQ(back.imQueue, lists.imQueue);
    EXPECT_EQ(back.notes, lists.notes);
    EXPECT_EQ(back.ignoreList, lists.ignoreList);
}

TEST_F(JobListFiles, UnreadableFileIsAnError)
{
    // A folder in place of FTP.csv cannot be read as a file. LoadJobLists returns false, puts the
    // file name in the error text and leaves ftpJobs at its two empty default rows.
    fs::create_directory(names_.ftpJobsFile);
    JobLists lists = DefaultJobLists();
    std::string error;
    EXPECT_FALSE(LoadJobLists(names_, lists, &error));
    EXPECT_NE(error.find("FTP.csv"), std::string::npos);
    EXPECT_EQ(lists.ftpJobs, Table(2, TableRow(6)));
}

TEST_F(JobListFiles, IgnoreListFileReplacesDefaultsSortedWithoutBlanks)
{
    // Blank lines are dropped, CRLF and bare LF both end a line, and the file replaces the
    // defaults entirely, sorted without regard to case ("Alpha" before "beta").
    dir_.write("Ignorelist.txt", "zeta\r\n\r\nAlpha\nbeta\r\n");
    JobLists lists = DefaultJobLists();
    ASSERT_TRUE(LoadJobLists(names_, lists));
    EXPECT_EQ(lists.ignoreList, (std::vector<std::string>{"Alpha", "beta", "zeta"}));
}

TEST(ServiceJobTable, WrittenBareAndOnlyWithJobs)
{
    test::TempDir dir;
    auto file = dir.path() / "Disk.csv";
    // A table holding only its title row writes no file at all and still returns true.
    EXPECT_TRUE(SaveServiceJobTable(file, Table{TableRow(7, "title")}));
    EXPECT_FALSE(fs::exists(file));
    // An empty cell is written as nothing between commas. A comma or quote is quoted as in the job
    // files, and readTableFile reads back the same table.
    Table jobs{{"A", "N", "S", "M", "D", "T", "L"}, {"Y", "a,b", "", "*.*", "Y", "/t", "x\"y"}};
    ASSERT_TRUE(SaveServiceJobTable(file, jobs));
    EXPECT_EQ(test::readFile(file), "A,N,S,M,D,T,L\r\nY,\"a,b\",,*.*,Y,/t,\"x\"\"y\"\r\n");
    Table back;
    ASSERT_EQ(readTableFile(file, back), TableFileStatus::Ok);
    EXPECT_EQ(back, jobs);
}

struct NamingCase {
    std::vector<std::string> existing;
    const char* expected;
};

TEST(NewDiskJobName, TakesTheFirstCharacterNoJobNameContains)
{
    // The suffix is the first character, counting up from '1', that appears in no job name. "Job
    // 12" holds both '1' and '2', so the result is "Job 3". After '9' comes ':', the next
    // character code. The title row is skipped even though its text holds '1'.
    const NamingCase cases[] = {
        {{}, "Job 1"},
        {{"Job 1", "Job 2"}, "Job 3"},
        {{"Job 1", "Job 3"}, "Job 2"},
        {{"Job 12"}, "Job 3"},
        {{"my JOB 1 copy"}, "Job 2"},
        {{"Job 1", "Job 2", "Job 3", "Job 4", "Job 5", "Job 6", "Job 7", "Job 8", "Job 9"},
         "Job :"},
    };
    for (const NamingCase& c : cases) {
        Table jobs{{"A", "Job 1 title row is not a job"}};
        for (const std::string& name : c.existing)
            jobs.push_back({"Y", name});
        EXPECT_EQ(NewDiskJobName(jobs, "Job "), c.expected);
    }
    Table jobs = DefaultJobLists().diskJobs;
    // AddDiskJob appends a row that starts inactive ("N") with the given name, source and target,
    // mask "*.*", "Y" in the fifth cell and "-" as the last cell.
    AddDiskJob(jobs, "Job 2", "choose a folder", "/backup");
    EXPECT_EQ(jobs.back(), (TableRow{"N", "Job 2", "choose a folder", "*.*", "Y", "/backup", "-"}));
}

TEST(ScheduleDays, EnglishAndDutchNamesBecomeTheLanguageText)
{
    // Weekday names in Dutch or English, in any case, become that day's language text: Sunday is
    // 360, Monday 354 and Wednesday 356. A cell that is no weekday name stays as it is.
    Table schedule{TableRow(10),
                   {"Y", "Zondag"},
                   {"Y", "monday"},
                   {"Y", "Woensdag"},
                   {"Y", "every day"}};
    TranslateScheduleDays(schedule, numberedTexts());
    EXPECT_EQ(schedule[1][scDay], "t360");
    EXPECT_EQ(schedule[2][scDay], "t354");
    EXPECT_EQ(schedule[3][scDay], "t356");
    EXPECT_EQ(schedule[4][scDay], "every day");
}

TEST(IgnoreList, EditingKeepsItSortedAndUnique)
{
    std::vector<std::string> list = DefaultIgnoreList();
    // Insert trims blanks, returns -1 for an all-blank entry, and otherwise returns the index
    // where the entry ends up.
    EXPECT_EQ(IgnoreListInsert(list, "   "), -1);
    int at = IgnoreListInsert(list, "  .BAK ");
    ASSERT_GE(at, 0);
    EXPECT_EQ(list[static_cast<std::size_t>(at)], ".BAK");
    // An entry equal to an existing one apart from case returns the existing index instead of
    // adding a duplicate.
    EXPECT_EQ(IgnoreListInsert(list, ".bak"), at);
    // Both strings are lowered before comparing, because the list is kept sorted without regard to
    // case.
    EXPECT_TRUE(std::is_sorted(list.begin(), list.end(), [](const auto& a, const auto& b) {
        std::string x = a, y = b;
        for (auto* s : {&x, &y})
            for (char& ch : *s)
                ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        return x < y;
    }));
    // Delete returns the removed text, and an empty string for an index past the end.
    EXPECT_EQ(IgnoreListDelete(list, static_cast<std::size_t>(at)), ".BAK");
    EXPECT_EQ(list, DefaultIgnoreList());
    EXPECT_EQ(IgnoreListDelete(list, 999), "");

    // Matching ignores case, yet "temperature.txt" must not be caught by whatever entry catches
    // the TEMP folder, and an empty entry must match no path.
    EXPECT_TRUE(IsIgnoredPath("/home/sam/Data.TMP", list));
    EXPECT_TRUE(IsIgnoredPath("/var/TEMP/a.txt", list));
    EXPECT_FALSE(IsIgnoredPath("/home/sam/temperature.txt", list));
    EXPECT_FALSE(IsIgnoredPath("/home/sam/a.txt", std::vector<std::string>{""}));
}

} // namespace
} // namespace ulvex
