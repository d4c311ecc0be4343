#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Folders = std::set<std::string>;

// The layers: which source folders a folder's files may include with #include "folder/...".
// A folder may always include its own files. "platform" means the service headers at the top
// of src/platform/; "platform/*" the real backends below it. That widget-free code (core,
// cli) includes no Qt Widgets header is enforced by the link dependencies, not here.
const std::map<std::string, Folders>& allowedIncludes() {
    static const std::map<std::string, Folders> rules = {
        {"common", {}},
        {"platform", {}},
        {"platform/*", {"platform", "common"}},
        {"widgets", {"platform", "common"}},
        {"settings", {"platform", "common", "widgets"}},
        {"capture", {"platform", "common", "settings"}},
        {"encode", {"platform", "common", "settings", "widgets"}},
        {"visualiser", {"platform", "common", "settings"}},
        {"mixer", {"platform", "common", "settings", "widgets"}},
        {"update", {"platform", "common", "settings", "widgets"}},
        {"session", {"platform", "common", "settings", "capture", "encode", "visualiser"}},
        // The one place that builds the real backends for both programs: the programs reach
        // the backends only through it.
        {"services", {"platform", "platform/*", "common", "settings"}},
        {"app",
         {"platform", "common", "widgets", "settings", "capture", "encode", "visualiser", "mixer",
          "update", "session", "services"}},
        {"cli",
         {"platform", "common", "widgets", "settings", "capture", "encode", "visualiser", "mixer",
          "update", "session", "services"}},
    };
    return rules;
}

// The layer of a path relative to src/ ("platform/pulse/x.h" -> "platform/*").
std::string layerOf(const std::string& relative) {
    const auto slash = relative.find('/');
    if (slash == std::string::npos) return {};
    const std::string top = relative.substr(0, slash);
    if (top == "platform" && relative.find('/', slash + 1) != std::string::npos)
        return "platform/*";
    return top;
}

struct Include {
    std::string file;  // relative to src/
    int line;
    std::string target;  // as written
};

// Every #include "..." of the files under `root`.
std::vector<Include> quotedIncludes(const fs::path& root) {
    static const std::regex includeLine(R"re(^\s*#\s*include\s*"([^"]+)")re");
    std::vector<Include> out;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        const std::string ext = entry.path().extension().string();
        if (ext != ".h" && ext != ".cpp") continue;
        std::ifstream in(entry.path());
        std::string text;
        int number = 0;
        while (std::getline(in, text)) {
            ++number;
            std::smatch match;
            if (std::regex_search(text, match, includeLine))
                out.push_back(
                    {fs::relative(entry.path(), root).generic_string(), number, match[1].str()});
        }
    }
    return out;
}

// The includes of `files` that break the rules, one line each.
std::vector<std::string> violations(const std::vector<Include>& includes) {
    std::vector<std::string> out;
    for (const Include& include : includes) {
        const std::string from = layerOf(include.file);
        const std::string to = layerOf(include.target);
        const auto rule = allowedIncludes().find(from);
        const std::string where = include.file + ":" + std::to_string(include.line) + ": ";
        if (rule == allowedIncludes().end()) {
            out.push_back(where + "folder '" + from + "' has no rule");
            continue;
        }
        if (to.empty() || to == from) continue;
        if (rule->second.count(to) == 0)
            out.push_back(where + from + "/ must not include " + include.target);
    }
    return out;
}

// Every include under src/ follows the layers.
TEST(IncludeDirections, SourcesFollowTheLayers) {
    const fs::path src = fs::path(TARVO_SOURCE_DIR) / "src";
    const std::vector<Include> includes = quotedIncludes(src);
    ASSERT_GT(includes.size(), 100u);
    std::string report;
    for (const std::string& line : violations(includes)) report += line + "\n";
    EXPECT_EQ(report, "");
}

// The rules themselves: forbidden directions are caught, allowed ones and a folder's own
// files pass, and a folder without a rule is reported.
TEST(IncludeDirections, RulesCatchForbiddenIncludes) {
    struct Case {
        const char* file;
        const char* target;
        bool allowed;
    };
    const Case cases[] = {
        {"settings/optionsdialog.cpp", "capture/captureengine.h", false},
        {"settings/optionsdialog.cpp", "app/mainwindow.h", false},
        {"settings/optionsdialog.cpp", "session/session.h", false},
        {"settings/optionsdialog.cpp", "mixer/recordingsourcepanel.h", false},
        {"settings/optionsdialog.cpp", "update/updatepage.h", false},
        {"settings/optionsdialog.cpp", "widgets/formbuilder.h", true},
        {"settings/generalpage.cpp", "settings/fonts.h", true},
        {"platform/dialogs.h", "common/parseinteger.h", false},
        {"platform/pulse/pulsesound.cpp", "common/parseinteger.h", true},
        {"platform/pulse/pulsesound.cpp", "platform/pulse/pulsesound.h", true},
        {"platform/pulse/pulsesound.cpp", "settings/settings.h", false},
        {"common/parseinteger.h", "platform/clock.h", false},
        {"cli/main.cpp", "app/mainwindow.h", false},
        {"app/main.cpp", "cli/usage.h", false},
        {"app/main.cpp", "platform/pulse/pulsesound.h", false},
        {"cli/recordcommand.cpp", "platform/pulse/pulsemixer.h", false},
        {"app/main.cpp", "platform/sound.h", true},
        {"session/session.cpp", "mixer/recordingsourcepanel.h", false},
        {"session/saveflow.cpp", "encode/encoderwindow.h", true},
        {"session/programmedrecording.cpp", "app/mainwindow.h", false},
        {"session/soundtakes.h", "cli/consolesessionview.h", false},
        {"capture/captureengine.cpp", "session/session.h", false},
        {"cli/main.cpp", "services/linuxservices.h", true},
        {"app/main.cpp", "services/windowservices.h", true},
        {"services/linuxservices.cpp", "platform/pulse/pulsemixer.h", true},
        {"services/linuxservices.cpp", "session/session.h", false},
        {"services/windowservices.cpp", "app/mainwindow.h", false},
        {"session/session.cpp", "services/services.h", false},
        {"capture/captureengine.cpp", "services/services.h", false},
        {"widgets/sliderbar.cpp", "settings/fonts.h", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(violations({{c.file, 1, c.target}}).empty(), c.allowed)
            << c.file << " -> " << c.target;
    }
    EXPECT_EQ(violations({{"newfolder/x.cpp", 3, "platform/clock.h"}}),
              std::vector<std::string>{"newfolder/x.cpp:3: folder 'newfolder' has no rule"});
}

}  // namespace
