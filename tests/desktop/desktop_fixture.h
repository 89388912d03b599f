#pragma once

// A desktop window on a temporary data folder: its own per-user settings
// folder, every message box answered (and recorded) instead of shown, the
// service left alone unless a test asks for it.

#include "desktop/main_window.h"
#include "support/temp_dir.h"

#include <QStringList>

#include <filesystem>
#include <memory>
#include <string>

namespace ulvex::test {

class DesktopFixture {
public:
    DesktopFixture()
        : data_(dir_.path() / "data"),
          dataDir_("ULVEXBACKUP_DATA_DIR", data_.string()),
          config_("XDG_CONFIG_HOME", (dir_.path() / "config").string())
    {
        std::filesystem::create_directories(data_);
    }

    const std::filesystem::path& data() const { return data_; }
    const TempDir& dir() const { return dir_; }

    // Writes a file into the data folder.
    void writeData(const std::string& relative, const std::string& content)
    {
        dir_.write("data/" + relative, content);
    }

    desktop::MainWindowOptions options(QStringList arguments = {})
    {
        desktop::MainWindowOptions o;
        o.arguments = std::move(arguments);
        o.serviceControl = false;
        o.answerer = [this](const desktop::MessageRequest& request) {
            shown.append(request.text);
            return answer;
        };
        return o;
    }

    // A window made and shown with `o`.
    desktop::MainWindow& open(desktop::MainWindowOptions o)
    {
        window_ = std::make_unique<desktop::MainWindow>(std::move(o));
        window_->show();
        return *window_;
    }

    desktop::MainWindow& window() { return *window_; }

    void closeWindow()
    {
        if (!window_)
            return;
        window_->context().state.setSettingsChanged(false);
        window_->close();
        window_.reset();
    }

    ~DesktopFixture() { closeWindow(); }

    QStringList shown;                       // texts of the message boxes
    desktop::Answer answer = desktop::Answer::Ok;

private:
    TempDir dir_;
    std::filesystem::path data_;
    ScopedEnv dataDir_;
    ScopedEnv config_;
    std::unique_ptr<desktop::MainWindow> window_;
};

} // namespace ulvex::test
