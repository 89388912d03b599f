#include "platform/dos_time.h"

#include "support/engine_files.h"
#include "support/temp_dir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace ulvex {
namespace {

// localStamp gives local times on 2-second boundaries.
using test::localStamp;

TEST(DosTime, PacksLocalTimeIntoTheDosLayout)
{
    const DosDateTime expected = (44 << 25) | (5 << 21) | (17 << 16) | (13 << 11) | (45 << 5) | 15;
    EXPECT_EQ(toDosDateTime(localStamp(2024, 5, 17, 13, 45, 30) + 1), expected); // odd second halved
    std::time_t back = 0;
    ASSERT_TRUE(fromDosDateTime(expected, back));
    EXPECT_EQ(back, localStamp(2024, 5, 17, 13, 45, 30));
}

TEST(DosTime, ClampsToTheRangeOfTheLayout)
{
    EXPECT_EQ(toDosDateTime(localStamp(1975, 6, 1, 12, 0, 0)), (1 << 21) | (1 << 16));
    EXPECT_EQ(toDosDateTime(localStamp(2120, 1, 1, 0, 0, 0)),
              static_cast<DosDateTime>((127u << 25) | (12u << 21) | (31u << 16) | (23u << 11) | (59u << 5) | 29u));
    std::time_t ignored = 0;
    EXPECT_FALSE(fromDosDateTime(0, ignored)); // month 0 is no date
}

TEST(DosTime, SetsAndReadsTheLastWriteTimeOfAFile)
{
    test::TempDir dir;
    const std::string path = dir.write("a.txt", "x").string();
    const DosDateTime stamp = toDosDateTime(localStamp(2019, 12, 31, 23, 59, 58));
    const int fd = ::open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(setFileDosDateTime(fd, stamp));
    EXPECT_EQ(fileDosDateTime(fd), stamp);
    ::close(fd);
    EXPECT_EQ(fileDosDateTime(path), stamp);
    EXPECT_EQ(fileDosDateTime(dir.str() + "/missing"), -1);
}

} // namespace
} // namespace ulvex
