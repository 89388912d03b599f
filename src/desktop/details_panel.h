#pragma once

// The details panel beside the pages: what the current run does (action,
// source and target, jobs done, current backup, status, current file, totals,
// time, mode, result). Every value shows "-" until a run sets it.

#include <QWidget>

#include <array>

class QLabel;

namespace ulvex::desktop {

struct DesktopContext;

enum class Detail {
    Action, ToFrom, JobsDone, CurrentBackup, Status, CurrentFile, TotalFiles, TotalBytes,
    Time, Mode, Result,
};
inline constexpr int kDetailCount = 11;

class DetailsPanel : public QWidget {
    Q_OBJECT
public:
    explicit DetailsPanel(DesktopContext& context, QWidget* parent = nullptr);

    void applyLanguage();
    void set(Detail detail, const QString& value);
    QString value(Detail detail) const;
    // Every value back to "-".
    void clear();

private:
    DesktopContext& context_;
    std::array<QLabel*, kDetailCount> captions_{};
    std::array<QLabel*, kDetailCount> values_{};
};

} // namespace ulvex::desktop
