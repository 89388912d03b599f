#pragma once

#include "backup/run_report_lines.h"
#include "common/report_file.h"
#include "service/service_context.h"

#include <string>
#include <vector>

namespace ulvex {

// The report side of a disk or FTP run: lines into the service's report and
// language texts by number.
class RunReportWriter {
protected:
    explicit RunReportWriter(ServiceContext& context) : report_(*context.report), context_(context) {}

    void important(const std::string& line) { report_.WriteLog(true, line); }
    void important(const std::vector<std::string>& lines)
    {
        for (const std::string& line : lines)
            important(line);
    }
    void debug(const std::string& line) { report_.WriteLog(false, line); }
    // Text `number` as a padded label.
    std::string label(int number) const { return PadLabel(context_.Text(number)); }
    LanguageTextOf textOf() const
    {
        return [this](int number) -> const std::string& { return context_.Text(number); };
    }

    ServiceReport& report_;

private:
    const ServiceContext& context_;
};

} // namespace ulvex
