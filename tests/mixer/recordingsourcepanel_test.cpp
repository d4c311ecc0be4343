#include "mixer/recordingsourcepanel.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include "fakes/fake_dialogs.h"
#include "fakes/fake_mixer.h"
#include "fakes/fake_settingsstore.h"
#include "mixer/sourcechoice.h"
#include "visualiser/qtapp.h"

using namespace tarvo;
using namespace tarvo::platform;
using tarvo::fakes::FakeMixer;

namespace {

constexpr std::uint32_t kMic = MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE;
constexpr std::uint32_t kLine = MIXERLINE_COMPONENTTYPE_SRC_LINE;
constexpr std::uint32_t kCd = MIXERLINE_COMPONENTTYPE_SRC_COMPACTDISC;

class RecordingSourcePanelTest : public ::testing::Test {
protected:
    RecordingSourcePanelTest() {
        FakeMixer::Destination playback;
        playback.line = FakeMixer::volumeLine(MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, {7, 7});
        mixer.destinations.push_back(playback);
        mixer.destinations.push_back(FakeMixer::recording({kMic, kLine, kCd}));
        mixer.destinations[1].sources[0].volume = FakeMixer::Volume{0, 65535, {9}};
        mixer.destinations[1].sources[0].channels = 1;
        mixer.waveOutNames = {"Speakers"};
    }

    template <typename T>
    T* control(const char* name) {
        T* found = panel->findChild<T*>(name);
        EXPECT_TRUE(found) << name;
        return found;
    }
    void choose(const char* item) {
        for (QAction* action : control<QMenu>("munRec")->actions())
            if (action->text() == item) action->trigger();
    }
    std::vector<std::uint32_t>& items() { return mixer.destinations[1].items; }

    // The menu's recording lines (below its kinds and a separator), as it shows them.
    std::vector<QAction*> lineActions() {
        auto* menu = control<QMenu>("munRec");
        emit menu->aboutToShow();
        const QList<QAction*> actions = menu->actions();
        return {actions.begin() + std::min<qsizetype>(actions.size(), 10), actions.end()};
    }
    std::string storedChoice() {
        const auto it = store.values.find({"Tarvo", "Mixer", "RecordingSource"});
        return it == store.values.end() ? "" : it->second;
    }

    FakeMixer mixer;
    fakes::FakeDialogs dialogs;
    fakes::FakeSettingsStore store;
    std::unique_ptr<RecordingSourcePanel> panel =
        std::make_unique<RecordingSourcePanel>(mixer, dialogs, nullptr, &store);
};

// The load opens mixer device 0, listed by the wave output's name, and touches no level;
// the panel's end closes it.
TEST_F(RecordingSourcePanelTest, LoadOpensTheFirstDevice) {
    mixer.mixerDevices = 2;
    mixer.waveOutNames = {"Speakers", "Headphones"};
    panel->load();
    EXPECT_EQ(mixer.openedDevices, std::vector<std::uint32_t>{0});
    EXPECT_EQ(mixer.openHandles, 1);
    auto* devices = control<QComboBox>("cboDev");
    ASSERT_EQ(devices->count(), 2);
    EXPECT_EQ(devices->itemText(0), "Speakers");
    EXPECT_EQ(control<QScrollBar>("HSRecVolume")->value(), 0);
    EXPECT_TRUE(mixer.sets.empty());
    EXPECT_TRUE(dialogs.messageBoxes.empty());
    // Any device kind lists the mixer devices again and reopens device 0; loading again
    // does the same.
    control<QComboBox>("cboDevMode")->setCurrentIndex(0);
    panel->load();
    EXPECT_EQ(mixer.openedDevices, (std::vector<std::uint32_t>{0, 0, 0}));
    EXPECT_EQ(devices->count(), 2);
    EXPECT_EQ(mixer.openHandles, 1);
    panel.reset();
    EXPECT_EQ(mixer.openHandles, 0);
}

// A device that does not open is reported; without devices nothing is said. Either way
// the menu and the bar do nothing.
TEST_F(RecordingSourcePanelTest, DeviceFailures) {
    mixer.failOpen = true;
    panel->load();
    ASSERT_EQ(dialogs.messageBoxes.size(), 1u);
    EXPECT_EQ(dialogs.messageBoxes[0].text, "Couldn't open the device!");
    EXPECT_EQ(dialogs.messageBoxes[0].style, MB_OK | MB_ICONEXCLAMATION);
    EXPECT_EQ(dialogs.messageBoxes[0].title, "Tarvo");
    choose("LINE");
    control<QScrollBar>("HSRecVolume")->setValue(40);
    EXPECT_TRUE(mixer.sets.empty());

    FakeMixer none;
    none.mixerDevices = 0;
    fakes::FakeDialogs quiet;
    RecordingSourcePanel empty(none, quiet);
    empty.load();
    EXPECT_EQ(empty.findChild<QComboBox*>("cboDev")->count(), 0);
    EXPECT_TRUE(quiet.messageBoxes.empty());
    EXPECT_TRUE(none.openedDevices.empty());
}

// Each item selects its kind on the recording destination, LINE and MICROPHONE crossed;
// PCSPEAKER and kinds nobody offers change nothing.
TEST_F(RecordingSourcePanelTest, MenuSelectsSources) {
    panel->load();
    const std::pair<const char*, std::vector<std::uint32_t>> cases[] = {
        {"COMPACTDISC", {1, 0, 0}}, {"LINE", {0, 0, 1}},        {"MICROPHONE", {0, 1, 0}},
        {"PCSPEAKER", {0, 1, 0}},   {"SYNTHESIZER", {0, 1, 0}},
    };
    for (const auto& [item, expected] : cases) {
        choose(item);
        EXPECT_EQ(items(), expected) << item;
    }
    EXPECT_EQ(mixer.sets.size(), 3u);
}

// The bar sets every line with a volume to its position, the playback master included.
TEST_F(RecordingSourcePanelTest, BarSetsEveryVolume) {
    panel->load();
    control<QScrollBar>("HSRecVolume")->setValue(100);
    EXPECT_EQ(mixer.destinations[0].line.volume->values,
              (std::vector<std::uint32_t>{65535, 65535}));
    EXPECT_EQ(mixer.destinations[1].sources[0].volume->values, std::vector<std::uint32_t>{65535});
    control<QScrollBar>("HSRecVolume")->setValue(50);
    EXPECT_EQ(mixer.destinations[1].sources[0].volume->values, std::vector<std::uint32_t>{32768});
}

// Below its kinds the menu lists the server's lines as they are when it opens (the
// synthesiser's beside its monitor once), the recorded one checked; one chosen is recorded
// and kept in the settings; one the mixer refuses is told and not kept.
TEST_F(RecordingSourcePanelTest, MenuListsAndChoosesTheServersLines) {
    panel->load();
    mixer.recordingLines = std::vector<RecordingSource>{
        {"mic", "", "USB Microphone", kMic, false, true, true},
        {"out.monitor", "", "Monitor of Speakers", MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT, true},
        {"out.monitor", "", "Monitor of Speakers", MIXERLINE_COMPONENTTYPE_SRC_SYNTHESIZER, true},
    };
    auto lines = lineActions();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(lines[0]->isSeparator());
    EXPECT_EQ(lines[1]->text(), "USB Microphone");
    EXPECT_TRUE(lines[1]->isChecked());
    EXPECT_EQ(lines[2]->text(), "Monitor of Speakers");
    EXPECT_FALSE(lines[2]->isChecked());
    lines[2]->trigger();
    EXPECT_EQ(mixer.choices,
              (std::vector<std::pair<std::string, std::string>>{{"out.monitor", ""}}));
    EXPECT_EQ(storedChoice(), "out.monitor");
    EXPECT_TRUE(dialogs.messageBoxes.empty());

    // A line plugged in while the menu is open shows at once.
    auto* menu = control<QMenu>("munRec");
    panel->show();
    menu->popup(QPoint(0, 0));
    mixer.recordingLines->push_back({"headset", "", "Headset", kMic});
    mixer.changed();
    QCoreApplication::processEvents();
    const QList<QAction*> shown = menu->actions();
    ASSERT_EQ(shown.size(), 10 + 4);
    EXPECT_EQ(shown.back()->text(), "Headset");
    menu->hide();

    mixer.choiceResult = SourceChoice::Unplugged;
    lineActions()[3]->trigger();
    ASSERT_EQ(dialogs.messageBoxes.size(), 1u);
    EXPECT_EQ(dialogs.messageBoxes[0].text, SourceChoiceText("Headset", SourceChoice::Unplugged));
    EXPECT_EQ(storedChoice(), "out.monitor");
}

// A kind the mixer refuses (its jack unplugged, its input in another program's use) is
// told and changes nothing; a kind taken keeps the source recorded now.
TEST_F(RecordingSourcePanelTest, KindChoicesAreToldAndKept) {
    panel->load();
    mixer.selectResult = MIXERR_LINEUNPLUGGED;
    choose("LINE");
    ASSERT_EQ(dialogs.messageBoxes.size(), 1u);
    EXPECT_EQ(dialogs.messageBoxes[0].text, KindChoiceText("LINE", KindChoice::Unplugged));
    EXPECT_EQ(items(), (std::vector<std::uint32_t>{0, 0, 0}));
    mixer.selectResult = MIXERR_LINEINUSE;
    choose("MICROPHONE");
    ASSERT_EQ(dialogs.messageBoxes.size(), 2u);
    EXPECT_EQ(dialogs.messageBoxes[1].text, KindChoiceText("MICROPHONE", KindChoice::InUse));

    mixer.selectResult = MMSYSERR_NOERROR;
    mixer.recordingLines = std::vector<RecordingSource>{{"cd", "", "CD", kCd, false, false, true}};
    choose("COMPACTDISC");
    EXPECT_EQ(items(), (std::vector<std::uint32_t>{1, 0, 0}));
    EXPECT_EQ(storedChoice(), "cd");
    EXPECT_EQ(dialogs.messageBoxes.size(), 2u);
}

// A mixer device that was not there at the load (the sound server started later) is opened
// once the mixer reports the change.
TEST_F(RecordingSourcePanelTest, LateDeviceIsOpened) {
    mixer.mixerDevices = 0;
    panel->load();
    EXPECT_TRUE(mixer.openedDevices.empty());
    mixer.mixerDevices = 1;
    mixer.changed();
    QCoreApplication::processEvents();
    EXPECT_EQ(mixer.openedDevices, std::vector<std::uint32_t>{0});
    EXPECT_TRUE(dialogs.messageBoxes.empty());
    panel.reset();
    EXPECT_TRUE(mixer.listeners.empty());
}

// cmdRec pops the source menu up beside itself.
TEST_F(RecordingSourcePanelTest, ButtonPopsUpTheMenu) {
    panel->load();
    panel->show();
    auto* button = control<QPushButton>("cmdRec");
    auto* menu = control<QMenu>("munRec");
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(menu->isVisible());
    const QPoint corner = button->mapToGlobal(QPoint(button->width(), 0));
    EXPECT_LE((menu->geometry().topLeft() - corner).manhattanLength(), button->height());
    menu->hide();
}

}  // namespace
