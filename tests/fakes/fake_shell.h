#pragma once

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/shell.h"

namespace tarvo::fakes {

// Logs documents opened and programs started; `installed` names the programs that exist.
class FakeShell : public platform::Shell {
public:
    struct Call {
        std::vector<std::string> argv;  // for openDocument: the one path or URL
        int showStyle;
    };
    using platform::Shell::openDocument;
    bool openDocument(const std::string& pathOrUrl, int showStyle,
                      std::function<void()> notOpened) override {
        opened.push_back({{pathOrUrl}, showStyle});
        this->notOpened = std::move(notOpened);
        return openResult;
    }
    bool startProgram(const std::vector<std::string>& argv, int showStyle) override {
        started.push_back({argv, showStyle});
        return !argv.empty() && installed.count(argv[0]) > 0;
    }
    bool programExists(const std::string& program) override { return installed.count(program) > 0; }

    std::vector<Call> opened;
    std::vector<Call> started;
    std::set<std::string> installed;
    bool openResult = true;
    // What the last openDocument asked to run when the opener finds no program.
    std::function<void()> notOpened;
};

}  // namespace tarvo::fakes
