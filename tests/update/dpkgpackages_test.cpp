#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "platform/debian/dpkgpackages.h"

namespace {

namespace fs = std::filesystem;
using tarvo::platform::debian::DpkgPackages;

// A scratch database: a package lists a program under a folder that is a link (as /bin is
// on a merged /usr), and a hard link of it by the same name; files it does not list, or that are
// gone, belong to none; a missing database answers nothing.
TEST(DpkgPackages, FindsTheListingPackageUnderAnyName) {
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString();
    fs::create_directories(root + "/dpkg/info");
    fs::create_directories(root + "/usr/bin");
    fs::create_directory_symlink(root + "/usr/bin", root + "/bin");
    std::ofstream(root + "/usr/bin/tarvo") << "packaged";
    std::ofstream(root + "/usr/bin/other") << "not packaged";
    fs::create_directory(root + "/elsewhere");
    fs::create_hard_link(root + "/usr/bin/tarvo", root + "/elsewhere/tarvo");
    std::ofstream(root + "/dpkg/info/tarvo:amd64.list") << "/.\n"
                                                        << root << "/bin\n"
                                                        << root << "/bin/tarvo\n"
                                                        << root << "/bin/gone\n";
    std::ofstream(root + "/dpkg/info/unrelated.list") << "/.\n/nowhere/tarvo\n";
    std::ofstream(root + "/dpkg/info/tarvo.md5sums") << "0 " << root << "/usr/bin/other\n";

    DpkgPackages packages(root + "/dpkg");
    EXPECT_EQ(packages.owner(root + "/usr/bin/tarvo"), "tarvo:amd64");
    EXPECT_EQ(packages.owner(root + "/bin/tarvo"), "tarvo:amd64");
    EXPECT_EQ(packages.owner(root + "/elsewhere/tarvo"), "tarvo:amd64");
    EXPECT_EQ(packages.owner(root + "/usr/bin/other"), std::nullopt);
    EXPECT_EQ(packages.owner(root + "/usr/bin/gone"), std::nullopt);
    EXPECT_EQ(DpkgPackages(root + "/missing").owner(root + "/usr/bin/tarvo"), std::nullopt);
}

// The system's own database knows its own program, and the answer comes through the event
// loop; the platform is "linux-" and what `uname -m` prints.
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
}

}  // namespace
