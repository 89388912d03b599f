// The INI reader: a damaged file loaded from disk, every section and key
// looked up, values read as numbers and flags, one value changed and the
// text written out and parsed again.

#include "fuzz_folder.h"

#include "common/ini_file.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto file = ulvex::fuzz::FuzzFolder::instance().path() / "Fuzz.ini";
    ulvex::fuzz::writeInput(file, ulvex::fuzz::asText(data, size));

    ulvex::IniFile ini;
    if (ini.load(file) != ulvex::FileReadStatus::Ok)
        return 0;
    for (const std::string& section : ini.sectionNames()) {
        if (!ini.hasSection(section))
            std::abort();
        for (const auto& [key, value] : ini.sectionEntries(section)) {
            (void)ini.readInt(section, key, 0);
            (void)ini.readBool(section, key, false);
            (void)value;
        }
        (void)ini.keyCount(section);
    }
    ini.writeString("General", "Fuzz", " changed value ");
    ini.writeInt("Fuzz", "Number", -42);
    const ulvex::IniFile again = ulvex::IniFile::parse(ini.text());
    if (again.readString("General", "Fuzz") != " changed value " || again.readInt("Fuzz", "Number", 0) != -42)
        std::abort();
    ini.eraseSection("General");
    ini.eraseKey("Fuzz", "Number");
    (void)ini.text();
    return 0;
}
