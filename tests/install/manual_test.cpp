#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <map>
#include <set>

#include "install/process.h"

namespace tarvo {
namespace {

using testing::runProcess;
using Names = std::set<std::string>;

const QString kManual = QString(TARVO_SOURCE_DIR) + "/data/man/";

// The manual page rendered as `man` shows it; warnings go to `warnings`.
std::string render(const QString& page, std::string& warnings) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LC_ALL", "C.UTF-8");
    env.insert("MANWIDTH", "80");
    env.insert("MAN_DISABLE_SECCOMP", "1");
    const auto result = runProcess("man", {"--warnings", "-E", "UTF-8", "-l", page}, env);
    warnings = result.err;
    if (result.exitCode != 0) warnings += "man exited with " + std::to_string(result.exitCode);
    return result.out;
}

// Both pages render without a warning from man or groff; the check catches an unknown macro.
TEST(Manual, PagesRenderWithoutWarnings) {
    for (const char* page : {"tarvo.1", "tarvo-cli.1"}) {
        std::string warnings;
        const std::string text = render(kManual + page, warnings);
        EXPECT_EQ(warnings, "") << page;
        EXPECT_NE(text.find("NAME"), std::string::npos) << page;
    }
    QFile broken(kManual + "tarvo.1");
    ASSERT_TRUE(broken.open(QIODevice::ReadOnly));
    const QByteArray source = broken.readAll() + ".XQ not a macro\n";
    QTemporaryDir folder;
    const QString copy = folder.filePath("broken.1");
    QFile out(copy);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(source);
    out.close();
    std::string warnings;
    render(copy, warnings);
    EXPECT_NE(warnings, "");
}

Names longOptions(const std::string& text) {
    static const QRegularExpression option("--[a-z][a-z-]*");
    Names names;
    for (const auto& match : option.globalMatch(QString::fromStdString(text)))
        names.insert(match.captured().toStdString());
    return names;
}

std::string help(const QStringList& args) {
    const auto result = runProcess(TARVO_CLI, args);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    return result.out;
}

// The commands listed under "Commands:" in `tarvo-cli --help`.
Names helpCommands() {
    Names names;
    bool inList = false;
    for (const QString& line : QString::fromStdString(help({"--help"})).split('\n')) {
        if (line == "Commands:") {
            inList = true;
        } else if (inList && line.isEmpty()) {
            break;
        } else if (inList && line.startsWith("  ") && !line.startsWith("   ")) {
            names.insert(line.trimmed().section(' ', 0, 0).toStdString());
        }
    }
    return names;
}

// The manual page's source as text: "\-" as "-", font changes and quotes resolved; then the
// text of each ".SS" subsection under ".SH COMMANDS" by name, and of ".SH OPTIONS" under "".
std::map<std::string, std::string> manualSections() {
    QFile file(kManual + "tarvo-cli.1");
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    QString source = QString::fromUtf8(file.readAll());
    source.replace("\\-", "-").replace("\\(dq", "\"");
    source.remove(QRegularExpression(R"(\\f[BIRP])"));
    std::map<std::string, std::string> sections;
    QString section;
    std::string current;
    bool keep = false;
    for (const QString& line : source.split('\n')) {
        if (line.startsWith(".SH ")) {
            keep = line == ".SH OPTIONS";
            current.clear();
            section = line.mid(4);
            continue;
        }
        if (line.startsWith(".SS ") && section == "COMMANDS") {
            keep = true;
            current = line.mid(4).trimmed().toStdString();
            sections[current];
            continue;
        }
        if (keep) sections[current] += line.toStdString() + "\n";
    }
    return sections;
}

// Every command and option that tarvo-cli's help prints has its place in the manual page,
// and the manual documents nothing the program does not offer. "--help", which every
// command takes, is checked only for the program.
TEST(Manual, DocumentsWhatTheHelpPrints) {
    const std::map<std::string, std::string> manual = manualSections();
    Names manualCommands;
    for (const auto& [name, text] : manual)
        if (!name.empty()) manualCommands.insert(name);
    const Names commands = helpCommands();
    ASSERT_FALSE(commands.empty());
    EXPECT_EQ(manualCommands, commands);

    ASSERT_TRUE(manual.count(""));
    EXPECT_EQ(longOptions(manual.at("")), longOptions(help({"--help"})));
    for (const std::string& command : commands) {
        Names fromHelp = longOptions(help({QString::fromStdString(command), "--help"}));
        Names fromManual = manual.count(command) ? longOptions(manual.at(command)) : Names{};
        fromHelp.erase("--help");
        fromManual.erase("--help");
        EXPECT_EQ(fromManual, fromHelp) << "tarvo-cli " << command;
    }
}

}  // namespace
}  // namespace tarvo
