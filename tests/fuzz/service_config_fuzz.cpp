// The service configuration loader on a damaged configuration file.

#include "fuzz_folder.h"

#include "common/file_names.h"
#include "common/service_config.h"

// Every path in the name set lies under the one shared fuzz folder. The input is written out as
// the configuration file before the loader reads it, so each run sees only this input.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto& folder = ulvex::fuzz::FuzzFolder::instance().path();
    ulvex::TFenP names;
    names.dataFolder = folder.string();
    names.serviceConfig = (folder / "ulvexbackupservice.cfg").string();
    names.reportFolder = (folder / "Reports").string();
    ulvex::fuzz::writeInput(names.serviceConfig, ulvex::fuzz::asText(data, size));

    // The loaded configuration is thrown away: a run fails only if loading crashes or aborts.
    const ulvex::ServiceConfig config = ulvex::LoadConfiguration(names);
    (void)config;
    return 0;
}
