#include "platform/xdg/xdgregistry.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdlib>

#include "settings/registrations.h"

namespace tarvo::platform {
namespace {

class XdgRegistryTest : public ::testing::Test {
protected:
    XdgRegistry::Folders folders() const {
        return {dir.filePath("data").toStdString(), dir.filePath("config").toStdString()};
    }
    static std::string read(const std::string& path) {
        QFile file(QString::fromStdString(path));
        if (!file.open(QIODevice::ReadOnly)) return "<missing>";
        return file.readAll().toStdString();
    }
    static void put(const std::string& path, const std::string& text) {
        QFile file(QString::fromStdString(path));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.data(), static_cast<qint64>(text.size()));
    }
    static std::string applicationEntry(const std::string& exec) {
        return "[Desktop Entry]\n"
               "Type=Application\n"
               "Name=Tarvo\n"
               "GenericName=Sound Recorder\n"
               "Comment=Record sound, listen to it, save it as WAVE and convert it\n"
               "Exec=" +
               exec +
               "\n"
               "Icon=io.github.tarvo.Tarvo\n"
               "Terminal=false\n"
               "StartupWMClass=Tarvo\n"
               "Categories=AudioVideo;Audio;Recorder;\n"
               "MimeType=audio/x-wav;audio/wav;\n";
    }

    QTemporaryDir dir;
};

// The association gives the desktop entry of the running executable and the default of both
// WAVE types; pressing again gives byte-identical files.
TEST_F(XdgRegistryTest, FileAssociationFiles) {
    XdgRegistry registry("/opt/tarvo/bin/tarvo", folders());
    Registrations registrations(registry, "/opt/tarvo/bin/tarvo");
    registrations.registerFileAssociation();
    const std::string entry = read(registry.applicationEntryPath());
    const std::string mimeApps = read(registry.mimeAppsPath());
    EXPECT_EQ(entry, applicationEntry("/opt/tarvo/bin/tarvo %f"));
    EXPECT_EQ(mimeApps,
              "[Default Applications]\n"
              "audio/x-wav=io.github.tarvo.Tarvo.desktop\n"
              "audio/wav=io.github.tarvo.Tarvo.desktop\n");
    registrations.registerFileAssociation();
    EXPECT_EQ(read(registry.applicationEntryPath()), entry);
    EXPECT_EQ(read(registry.mimeAppsPath()), mimeApps);
    EXPECT_EQ(read(registry.autostartEntryPath()), "<missing>");
}

// Other applications' entries, groups and comments stay; another default for WAVE is
// replaced, as xdg-mime default replaces it, and Tarvo leaves the removed list.
TEST_F(XdgRegistryTest, KeepsOtherMimeAppsEntries) {
    XdgRegistry registry("/opt/tarvo/bin/tarvo", folders());
    ASSERT_TRUE(QDir().mkpath(dir.filePath("config")));
    put(registry.mimeAppsPath(),
        "# mine\n"
        "[Default Applications]\n"
        "text/plain=org.gnome.TextEditor.desktop\n"
        "audio/x-wav=vlc.desktop\n"
        "\n"
        "[Added Associations]\n"
        "audio/x-wav=vlc.desktop;audacity.desktop;\n"
        "\n"
        "[Removed Associations]\n"
        "audio/wav=io.github.tarvo.Tarvo.desktop;rhythmbox.desktop;\n"
        "audio/x-wav=io.github.tarvo.Tarvo.desktop;\n");
    Registrations(registry, "/opt/tarvo/bin/tarvo").registerFileAssociation();
    EXPECT_EQ(read(registry.mimeAppsPath()),
              "# mine\n"
              "[Default Applications]\n"
              "text/plain=org.gnome.TextEditor.desktop\n"
              "audio/x-wav=io.github.tarvo.Tarvo.desktop\n"
              "audio/wav=io.github.tarvo.Tarvo.desktop\n"
              "\n"
              "[Added Associations]\n"
              "audio/x-wav=vlc.desktop;audacity.desktop;\n"
              "\n"
              "[Removed Associations]\n"
              "audio/wav=rhythmbox.desktop;\n");
}

// The start entry starts the program with the session; pressing again gives the same file.
TEST_F(XdgRegistryTest, AutostartEntry) {
    XdgRegistry registry("/opt/tarvo/bin/tarvo", folders());
    Registrations registrations(registry, "/opt/tarvo/bin/tarvo");
    registrations.registerStartWithSession();
    const std::string entry = read(registry.autostartEntryPath());
    EXPECT_EQ(entry,
              "[Desktop Entry]\n"
              "Type=Application\n"
              "Name=Tarvo\n"
              "Comment=Start Tarvo when the session starts\n"
              "Exec=/opt/tarvo/bin/tarvo\n"
              "Terminal=false\n"
              "X-GNOME-Autostart-enabled=true\n");
    registrations.registerStartWithSession();
    EXPECT_EQ(read(registry.autostartEntryPath()), entry);
    EXPECT_EQ(read(registry.applicationEntryPath()), "<missing>");
}

// The start entry reads back as present exactly while its file exists; removing it deletes
// that file only. Keys without a desktop counterpart read back as absent and stay untouched.
TEST_F(XdgRegistryTest, AutostartEntryReadBackAndRemoved) {
    XdgRegistry registry("/opt/tarvo/bin/tarvo", folders());
    Registrations registrations(registry, "/opt/tarvo/bin/tarvo");
    registrations.registerFileAssociation();
    EXPECT_FALSE(registrations.startsWithSession());
    registrations.registerStartWithSession();
    EXPECT_TRUE(registrations.startsWithSession());
    EXPECT_FALSE(registry.hasDefaultValue(RegistryRoot::ClassesRoot, "MyApp", ""));
    registry.removeKey(RegistryRoot::ClassesRoot, "MyApp", "shell\\open\\command");
    registrations.unregisterStartWithSession();
    EXPECT_FALSE(registrations.startsWithSession());
    EXPECT_EQ(read(registry.autostartEntryPath()), "<missing>");
    EXPECT_EQ(read(registry.applicationEntryPath()), applicationEntry("/opt/tarvo/bin/tarvo %f"));
    registrations.unregisterStartWithSession();
    EXPECT_FALSE(registrations.startsWithSession());
}

// Executable paths with reserved characters are quoted and escaped as the desktop entry
// format wants, so that the path reaches the program as one argument.
TEST_F(XdgRegistryTest, ExecQuoting) {
    const std::pair<const char*, const char*> cases[] = {
        {"/opt/my apps/tarvo", "\"/opt/my apps/tarvo\" %f"},
        {"/opt/100%/tarvo", "/opt/100%%/tarvo %f"},
        {"/opt/$HOME/tarvo", "\"/opt/\\\\$HOME/tarvo\" %f"},
        {"/opt/a\"b/tarvo", "\"/opt/a\\\\\"b/tarvo\" %f"},
        {"/opt/back\\slash/tarvo", "\"/opt/back\\\\\\\\slash/tarvo\" %f"},
    };
    for (const auto& [executable, exec] : cases) {
        QTemporaryDir fresh;
        XdgRegistry registry(
            executable, {fresh.filePath("d").toStdString(), fresh.filePath("c").toStdString()});
        Registrations(registry, executable).registerFileAssociation();
        EXPECT_EQ(read(registry.applicationEntryPath()), applicationEntry(exec)) << executable;
    }
}

// A program a package installed (an entry of its id in a system data folder that starts this
// executable, by path or by name on the PATH) is registered through the package's entry: no
// copy goes to the user's applications folder, the WAVE default names the id, and the start
// entry is written as always. An entry of that id starting another program is not the
// program's: the copy is written.
TEST_F(XdgRegistryTest, PackagedProgramWritesNoEntryCopy) {
    const QString bin = dir.filePath("usr/bin");
    ASSERT_TRUE(QDir().mkpath(bin));
    const std::string program = (bin + "/tarvo").toStdString();
    put(program, "#!/bin/sh\n");
    QFile::setPermissions(QString::fromStdString(program),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const std::string savedPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (bin.toStdString() + ":" + savedPath).c_str(), 1);
    const struct {
        const char* exec;
        bool packaged;
    } cases[] = {{"tarvo %f", true}, {"@PROGRAM@ %f", true}, {"/usr/bin/other %f", false}};
    for (const auto& c : cases) {
        QTemporaryDir home;
        XdgRegistry::Folders f{
            home.filePath("data").toStdString(),
            home.filePath("config").toStdString(),
            {home.filePath("empty").toStdString(), dir.filePath("usr/share").toStdString()}};
        ASSERT_TRUE(QDir().mkpath(dir.filePath("usr/share/applications")));
        std::string exec = c.exec;
        if (exec.starts_with("@PROGRAM@")) exec.replace(0, 9, program);
        put(dir.filePath("usr/share/applications/io.github.tarvo.Tarvo.desktop").toStdString(),
            "[Desktop Entry]\nType=Application\nName=Tarvo\nExec=" + exec + "\n");
        XdgRegistry registry(program, f);
        EXPECT_EQ(registry.packageEntryPath().empty(), !c.packaged) << exec;
        Registrations registrations(registry, program);
        registrations.registerFileAssociation();
        registrations.registerStartWithSession();
        EXPECT_EQ(read(registry.applicationEntryPath()) == "<missing>", c.packaged) << exec;
        EXPECT_EQ(read(registry.mimeAppsPath()),
                  "[Default Applications]\n"
                  "audio/x-wav=io.github.tarvo.Tarvo.desktop\n"
                  "audio/wav=io.github.tarvo.Tarvo.desktop\n")
            << exec;
        EXPECT_NE(read(registry.autostartEntryPath()), "<missing>") << exec;
    }
    ::setenv("PATH", savedPath.c_str(), 1);
}

// Writes that have no desktop counterpart leave no file behind.
TEST_F(XdgRegistryTest, UntranslatedWrites) {
    XdgRegistry registry("/opt/tarvo/bin/tarvo", folders());
    registry.setDefaultValue(RegistryRoot::LocalMachine, "Software\\Other", "", "/bin/true");
    registry.setDefaultValue(RegistryRoot::ClassesRoot, ".mp3", "", "MyApp");
    registry.setDefaultValue(RegistryRoot::ClassesRoot, "MyApp", "shell\\print\\command", "x");
    EXPECT_FALSE(QFile::exists(dir.filePath("data")));
    EXPECT_FALSE(QFile::exists(dir.filePath("config")));
}

// The folders follow the XDG variables; relative values count as unset, relative entries of
// XDG_DATA_DIRS are left out and each folder is listed once; without XDG_DATA_DIRS the
// system's folders are /usr/local/share and /usr/share.
TEST(XdgRegistryFolders, FromEnvironment) {
    const std::string home = QDir::homePath().toStdString();
    ::setenv("XDG_DATA_HOME", "/x/data", 1);
    ::setenv("XDG_CONFIG_HOME", "relative/config", 1);
    ::setenv("XDG_CACHE_HOME", "/x/cache", 1);
    ::setenv("XDG_DATA_DIRS", "/x/share:share:/y/share/:/x/share", 1);
    const XdgFolders folders = xdgFolders();
    EXPECT_EQ(folders.dataHome, "/x/data");
    EXPECT_EQ(folders.configHome, home + "/.config");
    EXPECT_EQ(folders.cacheHome, "/x/cache");
    EXPECT_EQ(folders.dataDirs, (std::vector<std::string>{"/x/share", "/y/share"}));
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("XDG_CONFIG_HOME");
    ::unsetenv("XDG_CACHE_HOME");
    ::unsetenv("XDG_DATA_DIRS");
    const XdgFolders defaults = xdgFolders();
    EXPECT_EQ(defaults.dataHome, home + "/.local/share");
    EXPECT_EQ(defaults.configHome, home + "/.config");
    EXPECT_EQ(defaults.cacheHome, home + "/.cache");
    EXPECT_EQ(defaults.dataDirs, (std::vector<std::string>{"/usr/local/share", "/usr/share"}));
}

// The desktop's own tool finds Tarvo as the default application for both WAVE types.
TEST_F(XdgRegistryTest, DesktopToolsSeeTheDefault) {
    const QString xdgMime = QStandardPaths::findExecutable("xdg-mime");
    ASSERT_FALSE(xdgMime.isEmpty()) << "xdg-mime (package xdg-utils) is needed";
    XdgRegistry registry("/opt/tarvo/bin/tarvo", folders());
    Registrations(registry, "/opt/tarvo/bin/tarvo").registerFileAssociation();
    for (const char* type : {"audio/x-wav", "audio/wav"}) {
        QProcess query;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_DATA_HOME", dir.filePath("data"));
        env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
        env.insert("XDG_DATA_DIRS", dir.filePath("none"));
        env.insert("XDG_CONFIG_DIRS", dir.filePath("none"));
        env.remove("XDG_CURRENT_DESKTOP");
        env.remove("DESKTOP_SESSION");
        env.remove("KDE_FULL_SESSION");
        env.remove("GNOME_DESKTOP_SESSION_ID");
        query.setProcessEnvironment(env);
        query.start(xdgMime, {"query", "default", type});
        ASSERT_TRUE(query.waitForFinished(30000));
        EXPECT_EQ(query.readAllStandardOutput().trimmed().toStdString(),
                  "io.github.tarvo.Tarvo.desktop")
            << type;
    }
}

}  // namespace
}  // namespace tarvo::platform
