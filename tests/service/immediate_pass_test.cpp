// The immediate pass run in this process, its monitors' events delivered by
// the test: what happens to changes that come during a pass, and to a pass
// whose catalogue cannot be written.
#include "common/table.h"
#include "backup/version_archive.h"
#include "service/immediate_backup.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <fstream>

namespace ulvex::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Keeps what the monitors post until the test runs it.
class PostedTasks : public TOwnerDispatcher {
public:
    void post(std::function<void()> task) override
    {
        const std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
        arrived_.notify_all();
    }

    // Waits until something was posted, then runs everything posted until
    // the monitors stay quiet for a moment. False when nothing came.
    bool runAll(std::chrono::milliseconds limit = 10s)
    {
        std::unique_lock lock(mutex_);
        if (!arrived_.wait_for(lock, limit, [&] { return !tasks_.empty(); }))
            return false;
        do {
            while (!tasks_.empty()) {
                auto task = std::move(tasks_.front());
                tasks_.pop_front();
                lock.unlock();
                task();
                lock.lock();
            }
        } while (arrived_.wait_for(lock, 200ms, [&] { return !tasks_.empty(); }));
        return true;
    }

private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<std::function<void()>> tasks_;
};

class ImmediatePass : public ::testing::Test {
protected:
    TempDir dir;
    fs::path watch = dir.path() / "watch";
    fs::path target = dir.path() / "versions";
    ServiceContext context;
    PostedTasks owner;
    std::unique_ptr<ImmediateBackup> backup;

    void SetUp() override
    {
        fs::create_directories(watch);
        fs::create_directories(target);
        context.config.imTarget = target.string();
        context.config.imRemove = 60;
        context.config.imFolders = {{"Active", "Name", "Source", "SubDirs"}, {"Y", "Watch", watch.string(), "N"}};
        backup = std::make_unique<ImmediateBackup>(context);
        backup->CreateMonitors(owner);
        ASSERT_EQ(backup->WatchedFolders(), 1);
    }

    void TearDown() override { backup->DestroyMonitors(); }

    void change(const std::string& name, const std::string& content)
    {
        std::ofstream(watch / name) << content;
    }

    Table catalogue() const { return ReadCatalogue(target.string(), CatalogueHeader::Service); }
};

TEST_F(ImmediatePass, AChangeThatComesDuringAPassIsSavedByTheNextPass)
{
    context.gate.BeginImmediatePass();  // a pass is running
    change("during.doc", "changed while the pass ran");
    ASSERT_TRUE(owner.runAll());
    context.gate.EndImmediate();

    EXPECT_TRUE(backup->RunPass().empty());
    const Table saved = catalogue();
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_EQ(saved[1][0], (watch / "during.doc").string());
}

TEST_F(ImmediatePass, ACatalogueThatCannotBeWrittenIsReportedAndTheQueueKeepsItsFiles)
{
    fs::create_directories(target / kCatalogueFileName);  // stands where the catalogue goes
    change("report.doc", "version 1");
    ASSERT_TRUE(owner.runAll());
    ASSERT_EQ(backup->Queue().size(), 1u);

    const auto problems = backup->RunPass();
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find("catalogue"), std::string::npos) << problems[0];
    EXPECT_EQ(backup->Queue(), std::vector<std::string>{(watch / "report.doc").string()});
    EXPECT_EQ(std::distance(fs::directory_iterator(target), fs::directory_iterator()), 1)
        << "no version is left that the catalogue does not name";

    fs::remove(target / kCatalogueFileName);
    EXPECT_TRUE(backup->RunPass().empty());
    EXPECT_EQ(catalogue().size(), 2u);
    EXPECT_TRUE(backup->Queue().empty());
}

} // namespace
} // namespace ulvex::test
