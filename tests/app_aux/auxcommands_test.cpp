#include "app/auxcommands.h"

#include <gtest/gtest.h>

#include "fakes/fake_dialogs.h"
#include "fakes/fake_shell.h"

namespace tarvo {
namespace {

using Strings = std::vector<std::string>;

// Logs what the encoder dialog is asked to do.
class LoggingEncoderWindow : public EncoderWindow {
public:
    explicit LoggingEncoderWindow(Strings& log) : log_(log) {}
    void showForSave(const std::string& sourceName) override {
        log_.push_back("save " + sourceName);
    }
    void showForEncodeFile() override { log_.push_back("showForEncodeFile"); }

private:
    Strings& log_;
};

class AuxCommandsTest : public ::testing::Test {
protected:
    AuxCommands commands() {
        return AuxCommands(
            shell, dialogs, "/opt/tarvo/bin/help/index.html", &encoder,
            {.refreshLanguageAndFont = [this] { log.push_back("refresh"); },
             .setEncoderCaption = [this](const std::string& c) { log.push_back("caption " + c); },
             .applyEncoderCaptionText = [this] { log.push_back("caption text"); },
             .showAbout = [this] { log.push_back("about"); }});
    }

    fakes::FakeShell shell;
    fakes::FakeDialogs dialogs;
    Strings log;
    LoggingEncoderWindow encoder{log};
};

// The help page beside the program opens maximised. When nothing could open it - no opener
// started, or the opener found no program later - a message says where the page is.
TEST_F(AuxCommandsTest, HelpFiles) {
    const std::string told =
        "The help page could not be shown: no program on this computer could open it.\r\n"
        "It is the file /opt/tarvo/bin/help/index.html; open it in a web browser.";
    AuxCommands aux = commands();
    aux.HelpFiles();
    ASSERT_EQ(shell.opened.size(), 1u);
    EXPECT_EQ(shell.opened[0].argv, Strings{"/opt/tarvo/bin/help/index.html"});
    EXPECT_EQ(shell.opened[0].showStyle, platform::SW_SHOWMAXIMIZED);
    EXPECT_TRUE(dialogs.messageBoxes.empty());
    ASSERT_TRUE(shell.notOpened);
    shell.notOpened();
    ASSERT_EQ(dialogs.messages(), Strings{told});
    EXPECT_EQ(dialogs.messageBoxes[0].title, "Tarvo");

    shell.openResult = false;
    aux.HelpFiles();
    EXPECT_EQ(dialogs.messages(), (Strings{told, told}));
}

// The bug-report link is the address with the exact subject, opened normally.
TEST_F(AuxCommandsTest, Mail) {
    commands().Mail();
    ASSERT_EQ(shell.opened.size(), 1u);
    EXPECT_EQ(shell.opened[0].argv,
              Strings{"mailto:bugs@tarvo.invalid?subject=Bug in TarvoV1.145"});
    EXPECT_EQ(shell.opened[0].showStyle, platform::SW_SHOWNORMAL);
    EXPECT_EQ(AuxCommands::mailLink(), "mailto:bugs@tarvo.invalid?subject=Bug in TarvoV1.145");
}

// The volume tools start the first installed program of their list with their arguments and
// window style; nothing else is started and nothing is shown.
TEST_F(AuxCommandsTest, VolumeToolsStartTheFirstInstalledProgram) {
    struct Case {
        bool equipments;
        std::set<std::string> installed;
        Strings argv;
        int style;
    };
    const Case cases[] = {
        {false, {"pavucontrol", "kmix"}, {"pavucontrol"}, platform::SW_SHOWNORMAL},
        {false,
         {"kmix", "gnome-control-center"},
         {"gnome-control-center", "sound"},
         platform::SW_SHOWNORMAL},
        {false, {"mate-volume-control"}, {"mate-volume-control"}, platform::SW_SHOWNORMAL},
        {true, {"pavucontrol"}, {"pavucontrol", "--tab=4"}, platform::SW_SHOWMINIMIZED},
        {true,
         {"pavucontrol-qt", "systemsettings"},
         {"pavucontrol-qt", "--tab=4"},
         platform::SW_SHOWMINIMIZED},
        {true,
         {"systemsettings"},
         {"systemsettings", "kcm_pulseaudio"},
         platform::SW_SHOWMINIMIZED},
    };
    for (const Case& c : cases) {
        shell = {};
        shell.installed = c.installed;
        if (c.equipments)
            commands().ControlEquipments();
        else
            commands().VolumeControl();
        ASSERT_EQ(shell.started.size(), 1u) << c.argv[0];
        EXPECT_EQ(shell.started[0].argv, c.argv);
        EXPECT_EQ(shell.started[0].showStyle, c.style);
        EXPECT_TRUE(dialogs.messageBoxes.empty());
    }
}

// Without any of the programs the user learns what was looked for and what to install.
TEST_F(AuxCommandsTest, NoVolumeToolInstalled) {
    commands().VolumeControl();
    commands().ControlEquipments();
    EXPECT_TRUE(shell.started.empty());
    ASSERT_EQ(dialogs.messageBoxes.size(), 2u);
    EXPECT_EQ(dialogs.messageBoxes[0].text,
              "Tarvo could not open a sound mixer.\r\n"
              "None of these programs is installed: pavucontrol, pavucontrol-qt, "
              "gnome-control-center, kmix, mate-volume-control.\r\n"
              "Install the package pavucontrol (PulseAudio Volume Control) and try again.");
    EXPECT_EQ(dialogs.messageBoxes[0].title, "Tarvo");
    EXPECT_EQ(dialogs.messageBoxes[0].style, platform::MB_OK | platform::MB_ICONEXCLAMATION);
    EXPECT_NE(dialogs.messageBoxes[1].text.find("the sound device settings"), std::string::npos);
}

// A program that is installed but does not start is named, and the next one is tried.
TEST_F(AuxCommandsTest, InstalledProgramThatFailsToStart) {
    struct RefusingShell : fakes::FakeShell {
        bool startProgram(const std::vector<std::string>& argv, int style) override {
            started.push_back({argv, style});
            return false;
        }
    } refusing;
    refusing.installed = {"pavucontrol", "kmix"};
    AuxCommands(refusing, dialogs, "/opt/tarvo/bin/help/index.html", nullptr, {}).VolumeControl();
    ASSERT_EQ(refusing.started.size(), 2u);
    EXPECT_EQ(refusing.started[1].argv, Strings{"kmix"});
    ASSERT_EQ(dialogs.messageBoxes.size(), 1u);
    EXPECT_NE(
        dialogs.messageBoxes[0].text.find("Installed but failed to start: pavucontrol, kmix."),
        std::string::npos);
}

// Encode File: the caption first, then the language and fonts, then the dialog for a file of
// the user's choice with the language's own caption; About refreshes before it shows.
TEST_F(AuxCommandsTest, EncodeFileAndAboutOrder) {
    commands().EncodeFile();
    EXPECT_EQ(log,
              (Strings{"caption Encode File...", "refresh", "showForEncodeFile", "caption text"}));
    log.clear();
    commands().About();
    EXPECT_EQ(log, (Strings{"refresh", "about"}));
}

}  // namespace
}  // namespace tarvo
