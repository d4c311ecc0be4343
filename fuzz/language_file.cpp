// The language file reader: the input is the file's content.
#include <QString>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "fuzz_folder.h"
#include "settings/language.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string path = tarvo::fuzz::scratchFolder() + "/Fuzz.lng";
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    tarvo::LanguageTable table;
    if (!table.read(path)) __builtin_trap();
    for (int i = 0; i < tarvo::LanguageTable::kSize; ++i) {
        const std::string& text = table.text(i);
        // One line per entry, stored as UTF-8 whatever the file's encoding.
        if (text.find('\n') != std::string::npos) __builtin_trap();
        if (QString::fromUtf8(text).toUtf8().toStdString() != text) __builtin_trap();
    }
    // A second read of the same file over the filled table gives the same texts.
    tarvo::LanguageTable again = table;
    if (!again.read(path)) __builtin_trap();
    for (int i = 0; i < tarvo::LanguageTable::kSize; ++i)
        if (again.text(i) != table.text(i)) __builtin_trap();
    for (const auto& [entry, text] : table.captions())
        if (!entry || text.empty()) __builtin_trap();
    return 0;
}
