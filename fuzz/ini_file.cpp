// The INI reader: the input is the file's content.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "fuzz_folder.h"
#include "settings/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string path = tarvo::fuzz::scratchFolder() + "/Tarvo.ini";
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    tarvo::SharedValues values;
    tarvo::LoadIniFile(path, values);
    // What was read is written back and read again unchanged.
    tarvo::SaveIniFile(path, values);
    tarvo::SharedValues again;
    tarvo::LoadIniFile(path, again);
    if (again.LanguageFile != values.LanguageFile || again.FontName != values.FontName) {
        // Texts with line breaks cannot survive a line-based file, and a value that reads
        // as a header is taken as one; anything else must.
        const auto survives = [](const std::string& v) {
            return v.find_first_of("\r\n") == std::string::npos && v != "[Language]" &&
                   v != "[Font]" && v != "[path]";
        };
        if (survives(values.LanguageFile) && survives(values.FontName)) __builtin_trap();
    }
    return 0;
}
