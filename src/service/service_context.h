#pragma once

#include "common/file_names.h"
#include "common/service_config.h"
#include "engine/backup_file.h"
#include "platform/archive_flag_store.h"
#include "service/run_gate.h"
#include "service/service_clock.h"
#include "service/service_options.h"
#include "service/service_report.h"
#include "service/status_board.h"

#include <memory>
#include <string>

namespace ulvex {

// Everything the service holds for its lifetime: its settings and lists, the
// shared flags and status record, the archive engine and the report. The
// runs, the dispatcher and the main loop work on it.
struct ServiceContext {
    ServiceOptions options;
    ServiceClock clock;
    ServiceClock::time_point serviceStart{};
    TFenP names;
    ServiceConfig config;
    RunGate gate;
    StatusBoard board;
    std::unique_ptr<ArchiveFlagStore> flagStore;
    TBackupFile engine;
    std::unique_ptr<ServiceReport> report;

    // Language text `number` of the configuration; empty when there is none.
    const std::string& Text(int number) const
    {
        static const std::string none;
        if (number < 0 || static_cast<std::size_t>(number) >= config.languageTexts.size())
            return none;
        return config.languageTexts[static_cast<std::size_t>(number)];
    }
};

// Reads the configuration and sets up the context: file names, settings, the
// archive-attribute store, the report with its retry list.
void LoadServiceContext(ServiceContext& context);

} // namespace ulvex
