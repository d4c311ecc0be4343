#include <gtest/gtest.h>

#include <QDomDocument>
#include <QFile>
#include <filesystem>

#include "install/process.h"
#include "platform/test_folder.h"
#include "platform/xdg/xdgregistry.h"
#include "settings/registrations.h"

namespace tarvo {
namespace {

using testing::runProcess;
using testing::TestFolder;

const QString kData = QString(TARVO_SOURCE_DIR) + "/data/";
const QString kDesktopEntry = kData + TARVO_APP_ID ".desktop";
const QString kMetainfo = kData + TARVO_APP_ID ".metainfo.xml";

// desktop-file-validate's verdict: empty when the entry is valid (warnings and hints count).
std::string desktopEntryProblems(const QString& path) {
    const auto result = runProcess("desktop-file-validate", {path});
    if (result.exitCode == 0 && result.out.empty() && result.err.empty()) return {};
    return "exit " + std::to_string(result.exitCode) + ": " + result.out + result.err;
}

// The value of `key` in the entry's main group; "<none>" when it has none.
std::string entryValue(const QString& path, const std::string& key) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return "<unreadable>";
    bool mainGroup = false;
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const std::string line = raw.toStdString();
        if (line.starts_with("[")) mainGroup = line == "[Desktop Entry]";
        if (mainGroup && line.starts_with(key + "=")) return line.substr(key.size() + 1);
    }
    return "<none>";
}

// The shipped entry and both entries the options dialog's buttons write are valid desktop
// entries, named after the one application id and showing its icon.
TEST(DesktopFiles, EntriesValidate) {
    EXPECT_EQ(desktopEntryProblems(kDesktopEntry), "");
    EXPECT_EQ(entryValue(kDesktopEntry, "Icon"), TARVO_APP_ID);

    TestFolder home;
    platform::XdgRegistry registry("/opt/Tarvo Recorder/bin/tarvo",
                                   {home / "data", home / "config"});
    Registrations registrations(registry, "/opt/Tarvo Recorder/bin/tarvo");
    registrations.registerFileAssociation();
    registrations.registerStartWithSession();
    const std::string registered = home / "data/applications/" TARVO_APP_ID ".desktop";
    const std::string autostart = home / "config/autostart/" TARVO_APP_ID ".desktop";
    ASSERT_EQ(registry.applicationEntryPath(), registered);
    ASSERT_EQ(registry.autostartEntryPath(), autostart);
    for (const std::string& path : {registered, autostart}) {
        ASSERT_TRUE(std::filesystem::exists(path)) << path;
        EXPECT_EQ(desktopEntryProblems(QString::fromStdString(path)), "") << path;
    }
    EXPECT_EQ(entryValue(QString::fromStdString(registered), "Icon"), TARVO_APP_ID);
    EXPECT_EQ(entryValue(QString::fromStdString(registered), "MimeType"),
              entryValue(kDesktopEntry, "MimeType"));
}

// A broken entry is caught: the check above can fail.
TEST(DesktopFiles, BrokenEntryIsRefused) {
    TestFolder folder;
    const std::string path = folder / TARVO_APP_ID ".desktop";
    QFile broken(QString::fromStdString(path));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("[Desktop Entry]\nType=Application\nExec=tarvo %f %u\nCategories=Recorder;\n");
    broken.close();
    EXPECT_NE(desktopEntryProblems(QString::fromStdString(path)), "");
}

QDomDocument metainfo() {
    QFile file(kMetainfo);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    QDomDocument doc;
    EXPECT_TRUE(static_cast<bool>(doc.setContent(&file)));
    return doc;
}

// The AppStream data validates offline, names the application id, its desktop entry and
// icon, references a screenshot, and its newest release is the program's version.
TEST(DesktopFiles, MetainfoValidates) {
    const auto result =
        runProcess("appstreamcli", {"validate", "--no-net", "--explain", kMetainfo});
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;

    const QDomElement component = metainfo().documentElement();
    EXPECT_EQ(component.attribute("type"), "desktop-application");
    EXPECT_EQ(component.firstChildElement("id").text(), TARVO_APP_ID);
    EXPECT_EQ(component.firstChildElement("launchable").text(), TARVO_APP_ID ".desktop");
    EXPECT_EQ(component.firstChildElement("icon").text(), TARVO_APP_ID);
    const QDomElement image = component.firstChildElement("screenshots")
                                  .firstChildElement("screenshot")
                                  .firstChildElement("image");
    EXPECT_TRUE(image.text().startsWith("https://")) << image.text().toStdString();
    const QDomElement newest = component.firstChildElement("releases").firstChildElement("release");
    EXPECT_EQ(newest.attribute("version"), TARVO_VERSION);
}

// A metainfo file the validator must refuse (no summary, a release without version): the
// check above can fail.
TEST(DesktopFiles, BrokenMetainfoIsRefused) {
    TestFolder folder;
    const std::string path = folder / TARVO_APP_ID ".metainfo.xml";
    QFile broken(QString::fromStdString(path));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write(
        "<?xml version=\"1.0\"?>\n<component type=\"desktop-application\">\n"
        "<id>" TARVO_APP_ID
        "</id><name>Tarvo</name>\n"
        "<releases><release date=\"2026-01-01\"/></releases>\n</component>\n");
    broken.close();
    EXPECT_NE(
        runProcess("appstreamcli", {"validate", "--no-net", QString::fromStdString(path)}).exitCode,
        0);
}

}  // namespace
}  // namespace tarvo
