#include "platform/qt/qtsettingsstore.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace tarvo::platform {
namespace {

// The store lives in the file it was given, its folder made when missing, and nothing else
// is left there.
TEST(QtSettingsStore, FileLocation) {
    QTemporaryDir config;
    {
        QtSettingsStore store(config.filePath("tarvo/settings.ini").toStdString());
        EXPECT_EQ(store.filePath(), config.filePath("tarvo/settings.ini").toStdString());
        store.saveSetting("frmRec", "StartUp", "Rate", "44100");
        QFile file(config.filePath("tarvo/settings.ini"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray content = file.readAll();
        EXPECT_TRUE(content.contains("[frmRec]")) << content.toStdString();
        EXPECT_TRUE(content.contains("StartUp\\Rate=44100")) << content.toStdString();
        EXPECT_EQ(QDir(config.filePath("tarvo")).entryList(QDir::Files | QDir::Hidden),
                  QStringList{"settings.ini"});
    }
}

// Saved texts come back unchanged from a new instance, whatever characters they hold;
// a missing key gives the default, and keys of other sections stay apart.
TEST(QtSettingsStore, RoundTripThroughANewInstance) {
    QTemporaryDir dir;
    const std::string path = dir.filePath("tarvo/settings.ini").toStdString();
    const std::pair<std::string, std::string> values[] = {
        {"Rate", "22050"},
        {"WaveFileName", "C:\\Temp.wav"},
        {"Listed", "a, b, c"},
        {"Marked", "@Variant(x)"},
        {"Spaced", "  two  blanks  "},
        {"Signs", "key=value;#not a comment\"quoted\""},
        {"Accents", "Aufnahme Ä ö ß 録音"},
        {"Empty", ""},
    };
    {
        QtSettingsStore store(path);
        for (const auto& [key, value] : values) store.saveSetting("frmRec", "StartUp", key, value);
        store.saveSetting("frmRec", "Other", "Rate", "8000");
    }
    QtSettingsStore again(path);
    for (const auto& [key, value] : values)
        EXPECT_EQ(again.getSetting("frmRec", "StartUp", key, "default"), value) << key;
    EXPECT_EQ(again.getSetting("frmRec", "Other", "Rate", "x"), "8000");
    EXPECT_EQ(again.getSetting("frmRec", "StartUp", "Missing", "default"), "default");
    EXPECT_EQ(again.getSetting("other", "StartUp", "Rate", "default"), "default");
}

// A value saved by one instance is seen by another that was open before, and a hand-edited
// unquoted list reads back as its text.
TEST(QtSettingsStore, SeesOtherWritersAndHandEditedLists) {
    QTemporaryDir dir;
    const std::string path = dir.filePath("settings.ini").toStdString();
    QtSettingsStore reader(path);
    QtSettingsStore writer(path);
    EXPECT_EQ(reader.getSetting("frmRec", "StartUp", "Rate", "22050"), "22050");
    writer.saveSetting("frmRec", "StartUp", "Rate", "48000");
    EXPECT_EQ(reader.getSetting("frmRec", "StartUp", "Rate", "22050"), "48000");

    const QString edited = dir.filePath("edited.ini");
    QFile file(edited);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[frmRec]\nStartUp\\WaveFileName=a, b\n");
    file.close();
    EXPECT_EQ(
        QtSettingsStore(edited.toStdString()).getSetting("frmRec", "StartUp", "WaveFileName", ""),
        "a, b");
}

}  // namespace
}  // namespace tarvo::platform
