#pragma once

#include <cstdio>
#include <string>

#include "cli/console.h"

namespace tarvo::testing {

// What a stream received.
inline std::string contents(std::FILE* file) {
    std::fflush(file);
    std::rewind(file);
    std::string all;
    for (int c; (c = std::fgetc(file)) != EOF;) all += static_cast<char>(c);
    return all;
}

// A console over two temporary files.
struct ConsoleStreams {
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    cli::Console console{out, err};
    ~ConsoleStreams() {
        std::fclose(out);
        std::fclose(err);
    }
};

}  // namespace tarvo::testing
