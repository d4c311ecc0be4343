#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

#include "platform/debian/dpkgpackages.h"

namespace {

namespace fs = std::filesystem;
using tarvo::platform::debian::DpkgPackages;

// A scratch database read through dpkg-query: a package lists a program under a folder
// that is a link (as /bin is on a merged /usr), and a hard link of it by the same name
// matches too; a program moved aside by a diversion stays its package's, and the file put
// at its name is the diverting package's; files no package lists, or that are gone, belong
// to none; a missing database answers nothing.
TEST(DpkgPackages, FindsTheListingPackageUnderAnyName) {
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString();
    fs::create_directories(root + "/dpkg/info");
    fs::create_directories(root + "/usr/bin");
    fs::create_directory_symlink(root + "/usr/bin", root + "/bin");
    std::ofstream(root + "/usr/bin/tarvo") << "packaged";
    std::ofstream(root + "/usr/bin/other") << "not packaged";
    std::ofstream(root + "/usr/bin/rec") << "the diverting package's";
    std::ofstream(root + "/usr/bin/rec.distrib") << "the packaged original, moved aside";
    std::ofstream(root + "/usr/bin/we*ird") << "packaged, with a wildcard in its name";
    std::ofstream(root + "/usr/bin/weXird") << "not packaged";
    fs::create_directory(root + "/elsewhere");
    fs::create_hard_link(root + "/usr/bin/tarvo", root + "/elsewhere/tarvo");
    std::ofstream status(root + "/dpkg/status");
    for (const char* package : {"tarvo", "unrelated", "recorder", "divert-rec"})
        status << "Package: " << package
               << "\nStatus: install ok installed\nPriority: optional\nSection: sound\n"
                  "Architecture: all\nVersion: 1.0\nMaintainer: M <m@example.org>\n"
                  "Description: d\n\n";
    status.close();
    std::ofstream(root + "/dpkg/info/tarvo.list") << "/.\n"
                                                  << root << "/bin\n"
                                                  << root << "/bin/tarvo\n"
                                                  << root << "/bin/gone\n"
                                                  << root << "/bin/we*ird\n";
    std::ofstream(root + "/dpkg/info/unrelated.list") << "/.\n/nowhere/tarvo\n";
    std::ofstream(root + "/dpkg/info/recorder.list") << "/.\n" << root << "/usr/bin/rec\n";
    std::ofstream(root + "/dpkg/info/divert-rec.list") << "/.\n" << root << "/usr/bin/rec\n";
    std::ofstream(root + "/dpkg/diversions") << root << "/usr/bin/rec\n"
                                             << root << "/usr/bin/rec.distrib\ndivert-rec\n";
    std::ofstream(root + "/dpkg/info/tarvo.md5sums") << "0 " << root << "/usr/bin/other\n";

    DpkgPackages packages(root + "/dpkg");
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {root + "/usr/bin/tarvo", "tarvo"},
        {root + "/bin/tarvo", "tarvo"},
        {root + "/elsewhere/tarvo", "tarvo"},
        {root + "/usr/bin/rec.distrib", "divert-rec, recorder"},
        {root + "/usr/bin/rec", "divert-rec, recorder"},
        {root + "/usr/bin/we*ird", "tarvo"},
        {root + "/usr/bin/weXird", std::nullopt},
        {root + "/usr/bin/other", std::nullopt},
        {root + "/usr/bin/gone", std::nullopt},
    };
    // dpkg names the packages that list one path in an order of its own.
    const auto sorted = [](std::optional<std::string> names) {
        if (!names) return names;
        std::vector<std::string> parts;
        for (std::size_t start = 0;;) {
            const std::size_t comma = names->find(", ", start);
            parts.push_back(names->substr(start, comma - start));
            if (comma == std::string::npos) break;
            start = comma + 2;
        }
        std::sort(parts.begin(), parts.end());
        std::string joined;
        for (const std::string& part : parts) joined += (joined.empty() ? "" : ", ") + part;
        return std::optional<std::string>(joined);
    };
    for (const auto& [path, owner] : cases) EXPECT_EQ(sorted(packages.owner(path)), owner) << path;
    EXPECT_EQ(DpkgPackages(root + "/missing").owner(root + "/usr/bin/tarvo"), std::nullopt);
}

// The system's own database knows its own program, and the answer comes through the event
// loop, never to an object that is gone; the platform is "linux-" and what `uname -m` prints.
TEST(DpkgPackages, RealDatabaseAndPlatform) {
    static int argc = 1;
    static char name[] = "dpkgpackages_test";
    static char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    DpkgPackages packages;

    QProcess uname;
    uname.start("uname", {"-m"});
    ASSERT_TRUE(uname.waitForFinished(10000));
    EXPECT_EQ(packages.platformName(),
              "linux-" + uname.readAllStandardOutput().trimmed().toStdString());

    if (!fs::exists("/var/lib/dpkg/info/dpkg.list")) GTEST_SKIP() << "no dpkg database";
    std::optional<std::string> owner;
    bool answered = false;
    packages.findOwner("/usr/bin/dpkg", [&](const std::optional<std::string>& found) {
        owner = found;
        answered = true;
    });
    EXPECT_FALSE(answered);
    ASSERT_TRUE(QTest::qWaitFor([&] { return answered; }, 20000));
    EXPECT_EQ(owner, "dpkg");

    // Destroyed with a lookup under way: the lookup is awaited and its answer dropped.
    bool late = false;
    {
        DpkgPackages gone;
        gone.findOwner("/usr/bin/dpkg", [&](const std::optional<std::string>&) { late = true; });
    }
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(late);
}

}  // namespace
