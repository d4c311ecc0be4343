#include "settings/optionsdialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProxyStyle>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>

#include "app/optionsparts.h"
#include "capture/captureengine.h"
#include "fakes/fake_clock.h"
#include "fakes/fake_dialogs.h"
#include "fakes/fake_mixer.h"
#include "fakes/fake_mci.h"
#include "fakes/fake_registry.h"
#include "platform/stdfs/stdfilesystem.h"
#include "settings/optionsdialoghost.h"

namespace tarvo {
namespace {

using Strings = std::vector<std::string>;

QDateTime at(int hour, int minute, int second = 0) {
    return QDateTime(QDate(2007, 5, 1), QTime(hour, minute, second));
}

class OptionsDialogTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "optionsdialog_test";
        static char* argv[] = {name, nullptr};
        if (!qApp) new QApplication(argc, argv);
    }
    void SetUp() override {
        clock.set(at(15, 0));
        values.StartTime = at(15, 15);
        values.StopTime = at(15, 30);
        dialogs.fonts = {"Font A", "Font B", "Font C", "Font D", "Font E"};
    }
    OptionsDialogServices services() {
        return {values,
                dialogs,
                clock,
                dates,
                [this](const std::string& path) { return wave.ShortPathOf(path); },
                registrations};
    }
    OptionsDialogCallbacks callbacks() {
        return {.setRecordEnabled = [this](bool on) { record.push_back(on); },
                .fontBoxChanged = [this](const std::string& t) { fontBox.push_back(t); },
                .languageChosen = [this](const std::string& n) { languages.push_back(n); }};
    }
    // A dialog in its layout state, then loaded.
    OptionsDialog& load() {
        dialog = std::make_unique<OptionsDialog>(services(), callbacks(), makeOptionsDialogParts(mixer, dialogs));
        dialog->load();
        dialog->show();
        return *dialog;
    }
    template <typename T = QWidget>
    T* control(const char* name) const {
        T* found = dialog->findChild<T*>(name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    bool checked(const char* name) const { return control<QRadioButton>(name)->isChecked(); }
    // Clicks the control as the user does (on any page).
    void click(const char* name) const { control<QAbstractButton>(name)->click(); }
    // The checked option of each group of the recording page.
    Strings recordingChoice() const {
        Strings out;
        for (const char* group : {"Frame1", "Frame2", "Frame3", "Frame4"})
            for (QRadioButton* option : control(group)->findChildren<QRadioButton*>())
                if (option->isChecked()) out.push_back(option->objectName().toStdString());
        return out;
    }
    bool programmedFramesVisible() const {
        bool times = !control("frmTimes")->isHidden();
        EXPECT_EQ(!control("frmManualAuto")->isHidden(), times);
        EXPECT_EQ(!control("frmInfo")->isHidden(), times);
        return times;
    }

    fakes::FakeMci mci;
    fakes::FakeDialogs dialogs;
    fakes::FakeMixer mixer;
    fakes::FakeClock clock;
    fakes::FakeRegistry registry;
    platform::StdFileSystem files;
    SharedValues values;
    SessionState state;
    CaptureEngine wave{mci, dialogs, files, values, state};
    DateText dates{"yyyy-M-d", "H:mm:ss"};
    Registrations registrations{registry, "/opt/tarvo/bin/tarvo"};
    std::vector<bool> record;
    Strings fontBox;
    Strings languages;
    std::unique_ptr<OptionsDialog> dialog;
};

// The load procedure selects the options of the shared values; values the dialog does not
// offer leave the layout's choice selected and the value unchanged.
TEST_F(OptionsDialogTest, LoadSelectsTheSharedValues) {
    struct Case {
        std::int32_t rate;
        std::int16_t channels, bits;
        Strings selected;
    };
    const Case cases[] = {
        {16000, 1, 16, {"optWave", "optRate16000", "optMono", "opt16bits"}},
        {12000, 2, 8, {"optWave", "optRate12000", "optStereo", "opt8bits"}},
        {24000, 1, 8, {"optWave", "optRate24000", "optMono", "opt8bits"}},
        {32000, 2, 16, {"optWave", "optRate32000", "optStereo", "opt16bits"}},
        {20000, 3, 12, {"optWave", "optRate22050", "optStereo", "opt8bits"}},
    };
    for (const Case& c : cases) {
        values.SampleRate = c.rate;
        values.ChannelCount = c.channels;
        values.BitsPerSample = c.bits;
        load();
        EXPECT_EQ(recordingChoice(), c.selected) << c.rate;
        EXPECT_EQ(std::tuple(values.SampleRate, values.ChannelCount, values.BitsPerSample),
                  std::tuple(c.rate, c.channels, c.bits))
            << c.rate;
    }
}

// After the load: page 0 shown with tab 1, the programmed frames hidden whatever mode was
// selected, the save mode, the version, the background, the clock running and showing the time.
TEST_F(OptionsDialogTest, LoadShowsPageZeroAndState) {
    values.RecordImmediately = false;
    values.AutoSave = false;
    values.StartTime = at(14, 0);
    load();
    EXPECT_TRUE(checked("optRecordProgrammed"));
    EXPECT_EQ(record, std::vector<bool>{false});
    EXPECT_EQ(values.StartTime, at(15, 15));
    EXPECT_FALSE(programmedFramesVisible());
    EXPECT_TRUE(checked("OptManual"));
    EXPECT_FALSE(values.AutoSave);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(dialog->page(i)->isVisibleTo(dialog.get()), i == 0);
    EXPECT_EQ(control<QTabBar>("xpWTab")->currentIndex(), 0);
    EXPECT_EQ(control<QLabel>("lblVer")->text(), "Version: 1.145");
    EXPECT_EQ(dialog->palette().color(QPalette::Window), QColor(239, 235, 222));
    EXPECT_EQ(dialog->windowTitle(), "Options");
    EXPECT_EQ(dialog->font().family(), "Verdana");
    EXPECT_EQ(dialog->font().pointSize(), 9);
    EXPECT_EQ(control<QComboBox>("cboDevMode")->currentText(), "Mixer");
    EXPECT_TRUE(dialog->clockTimer().isActive());
    EXPECT_EQ(dialog->clockTimer().interval(), 1000);
    EXPECT_EQ(control<QLabel>("Lbltime")->text(), "15:00:00");
    clock.set(at(15, 0, 7));
    dialog->tickClock();
    EXPECT_EQ(control<QLabel>("Lbltime")->text(), "15:00:07");
}

// Choosing a tab hides all pages and shows its own.
TEST_F(OptionsDialogTest, TabsChoosePages) {
    load();
    auto* tabs = control<QTabBar>("xpWTab");
    for (int tab : {2, 3, 1, 0}) {
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(tab).center());
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(dialog->page(i)->isVisibleTo(dialog.get()), i == tab) << tab << " " << i;
    }
}

// The two presets force their format through the options' own handlers and switch the three
// format frames on and off; the single options set their value.
TEST_F(OptionsDialogTest, FormatPresetsAndOptions) {
    load();
    dialog->selectTab(1);
    click("optEnc");
    EXPECT_EQ(std::tuple(values.SampleRate, values.ChannelCount, values.BitsPerSample),
              std::tuple(44100, 2, 16));
    EXPECT_EQ(recordingChoice(), (Strings{"optEnc", "optRate44100", "optStereo", "opt16bits"}));
    for (const char* frame : {"Frame2", "Frame3", "Frame4"})
        EXPECT_FALSE(control(frame)->isEnabled());
    click("optWave");
    EXPECT_EQ(std::tuple(values.SampleRate, values.ChannelCount, values.BitsPerSample),
              std::tuple(22050, 2, 8));
    for (const char* frame : {"Frame2", "Frame3", "Frame4"})
        EXPECT_TRUE(control(frame)->isEnabled());
    click("optRate48000");
    click("optMono");
    click("opt16bits");
    EXPECT_EQ(std::tuple(values.SampleRate, values.ChannelCount, values.BitsPerSample),
              std::tuple(48000, 1, 16));
    click("optRate6000");
    click("optStereo");
    click("opt8bits");
    EXPECT_EQ(std::tuple(values.SampleRate, values.ChannelCount, values.BitsPerSample),
              std::tuple(6000, 2, 8));
}

// The start and stop time entries: their boxes, the messages for invalid, past and early
// times, the corrections, and a cancelled box changing nothing.
TEST_F(OptionsDialogTest, TimeEntries) {
    struct Case {
        const char* what;
        bool start;
        QDateTime startBefore, stopBefore;
        std::string answer;
        Strings messages;
        QDateTime startAfter, stopAfter;
    };
    const Case cases[] = {
        {"start one minute ago",
         true,
         at(15, 15),
         at(15, 10),
         "2007-05-01 14:59:00",
         {"Recording events in the past is not possible..."},
         at(15, 15),
         at(15, 30)},
        {"start in the past, stop later",
         true,
         at(15, 15),
         at(16, 0),
         "2007-5-1 14:00:00",
         {"Recording events in the past is not possible..."},
         at(15, 15),
         at(16, 0)},
        {"start after the stop",
         true,
         at(15, 15),
         at(15, 30),
         "2007-05-01  16:00:00",
         {},
         at(16, 0),
         at(16, 15)},
        {"start before the stop",
         true,
         at(15, 15),
         at(17, 0),
         "2007-5-1 16:00:00",
         {},
         at(16, 0),
         at(17, 0)},
        {"start invalid",
         true,
         at(15, 15),
         at(15, 30),
         "tomorrow",
         {"The date/time you entered was not valid!"},
         at(15, 15),
         at(15, 30)},
        {"start cancelled", true, at(15, 15), at(15, 30), "", {}, at(15, 15), at(15, 30)},
        {"stop before start",
         false,
         at(16, 0),
         at(16, 30),
         "2007-05-01 15:30:00",
         {"The stop time has to be later then the start time!"},
         at(16, 0),
         at(16, 5)},
        {"stop equal to start",
         false,
         at(16, 0),
         at(16, 30),
         "2007-05-01 16:00:00",
         {},
         at(16, 0),
         at(16, 0)},
        {"stop in the past after start",
         false,
         at(14, 0),
         at(16, 30),
         "2007-05-01 14:30:00",
         {},
         at(14, 0),
         at(14, 30)},
        {"stop invalid",
         false,
         at(16, 0),
         at(16, 30),
         "2007-13-45 99:00:00",
         {"The time you entered was not valid!"},
         at(16, 0),
         at(16, 30)},
        {"stop cancelled", false, at(16, 0), at(16, 30), "", {}, at(16, 0), at(16, 30)},
    };
    load();
    for (const Case& c : cases) {
        values.StartTime = c.startBefore;
        values.StopTime = c.stopBefore;
        dialogs.messageBoxes.clear();
        dialogs.inputBoxes.clear();
        dialogs.inputAnswers = {c.answer};
        click(c.start ? "cmdStartTime" : "cmdStopTime");
        ASSERT_EQ(dialogs.inputBoxes.size(), 1u) << c.what;
        const auto& box = dialogs.inputBoxes.front();
        if (c.start) {
            EXPECT_EQ(box.prompt, "Enter start time recording,For example:<2005-05-08  22:39:12>");
            EXPECT_EQ(box.title, "Start time");
            EXPECT_EQ(box.defaultText, dates.format(c.startBefore));
        } else {
            EXPECT_EQ(box.prompt,
                      "Please enter stop time recording,For example:<2005-05-08  22:39:12>");
            EXPECT_EQ(box.title, "Stop time");
            EXPECT_EQ(box.defaultText, dates.format(c.stopBefore));
        }
        EXPECT_EQ(dialogs.messages(), c.messages) << c.what;
        for (const auto& m : dialogs.messageBoxes) {
            EXPECT_EQ(m.style, platform::MB_OK) << c.what;
            EXPECT_EQ(m.title, "Tarvo") << c.what;
        }
        EXPECT_EQ(values.StartTime, c.startAfter) << c.what;
        EXPECT_EQ(values.StopTime, c.stopAfter) << c.what;
    }
}

// Programmed recording shows the three frames (with the times label), switches Record off and
// moves past times to 15 and 30 minutes ahead, future ones stay; immediate recording switches
// back. Selecting the selected choice from code runs no handler.
TEST_F(OptionsDialogTest, RecordingModes) {
    struct Case {
        QDateTime start, stop, startAfter, stopAfter;
    };
    for (const Case& c : {Case{at(14, 59), at(14, 0), at(15, 15), at(15, 30)},
                          Case{at(15, 5), at(15, 6), at(15, 5), at(15, 6)}}) {
        values.StartTime = c.start;
        values.StopTime = c.stop;
        load();
        record.clear();
        dialog->hideTimesLabel();
        click("optRecordProgrammed");
        EXPECT_FALSE(values.RecordImmediately);
        EXPECT_EQ(record, std::vector<bool>{false});
        EXPECT_TRUE(programmedFramesVisible());
        EXPECT_FALSE(control("lblTimes")->isHidden());
        EXPECT_EQ(values.StartTime, c.startAfter);
        EXPECT_EQ(values.StopTime, c.stopAfter);
        dialog->selectImmediateRecording();
        EXPECT_TRUE(values.RecordImmediately);
        EXPECT_FALSE(programmedFramesVisible());
        dialog->selectImmediateRecording();
        EXPECT_EQ(record, (std::vector<bool>{false, true}));
    }
    click("OptManual");
    EXPECT_FALSE(values.AutoSave);
    click("Optauto");
    EXPECT_TRUE(values.AutoSave);
}

// The times label keeps the text it was given (CR LF) and shows it as lines.
TEST_F(OptionsDialogTest, TimesLabel) {
    load();
    dialog->setTimesLabel("Start time:  a\r\nStop time:  b");
    EXPECT_EQ(dialog->timesLabel(), "Start time:  a\r\nStop time:  b");
    EXPECT_EQ(control<QLabel>("lblTimes")->text(), "Start time:  a\nStop time:  b");
}

// The file name box: its prompt and title, prefilled; what it returns (empty when cancelled)
// becomes the name.
TEST_F(OptionsDialogTest, FileNameEntry) {
    load();
    values.AutoSaveFileName = "old";
    dialogs.inputAnswers = {"evening.wav", ""};
    click("cmdFileName");
    EXPECT_EQ(values.AutoSaveFileName, "evening.wav");
    click("cmdFileName");
    EXPECT_EQ(values.AutoSaveFileName, "");
    ASSERT_EQ(dialogs.inputBoxes.size(), 2u);
    EXPECT_EQ(dialogs.inputBoxes[0].prompt, "Filename: ");
    EXPECT_EQ(dialogs.inputBoxes[0].title, "Filename for automatic saving");
    EXPECT_EQ(dialogs.inputBoxes[0].defaultText, "old");
    EXPECT_EQ(dialogs.inputBoxes[1].defaultText, "evening.wav");
}

// The automatic save's format: a list in the save-mode frame, after the file name button,
// showing the value in force at load and setting it when chosen (here with the keyboard).
TEST_F(OptionsDialogTest, AutomaticSaveFormat) {
    values.AutoSaveFormat = SaveFormat::Opus;
    values.RecordImmediately = false;
    load();
    auto* list = control<QComboBox>("cboAutoFormat");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->parent(), control("frmManualAuto"));
    EXPECT_EQ(control<QLabel>("lblAutoFormat")->buddy(), list);
    ASSERT_EQ(list->count(), 5);
    EXPECT_EQ(list->itemText(0), "WAVE (.wav)");
    EXPECT_EQ(list->currentText(), "Opus (.opus)");
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(values.AutoSaveFormat, SaveFormat::OggVorbis);
    QTest::keyClick(list, Qt::Key_End);
    EXPECT_EQ(values.AutoSaveFormat, SaveFormat::Mp3);
    values.AutoSaveFormat = SaveFormat::Flac;
    load();
    EXPECT_EQ(control<QComboBox>("cboAutoFormat")->currentText(), "FLAC (.flac)");
}

// Start on sound: shown with the trigger in force at load, its value controls usable only
// while it is on (Split only with a silence time), each change taking effect at once; all
// reached and set with the keyboard.
TEST_F(OptionsDialogTest, StartOnSound) {
    values.Trigger.PreRollSeconds = 5;
    load();
    auto* on = control<QCheckBox>("chkStartOnSound");
    auto* threshold = control<QDoubleSpinBox>("spnThreshold");
    auto* silence = control<QDoubleSpinBox>("spnSilence");
    auto* split = control<QCheckBox>("chkSplit");
    ASSERT_TRUE(on && threshold && silence && split);
    EXPECT_EQ(control<QLabel>("lblThreshold")->buddy(), threshold);
    EXPECT_EQ(threshold->value(), -30);
    EXPECT_EQ(control<QDoubleSpinBox>("spnPreRoll")->value(), 5);
    EXPECT_EQ(silence->text(), "Off");
    EXPECT_FALSE(threshold->isEnabled());

    on->setFocus();
    QTest::keyClick(on, Qt::Key_Space);
    EXPECT_TRUE(values.Trigger.Enabled);
    EXPECT_TRUE(threshold->isEnabled());
    EXPECT_FALSE(split->isEnabled());
    threshold->setFocus();
    threshold->selectAll();
    QTest::keyClicks(threshold, "-42.5");
    QTest::keyClick(threshold, Qt::Key_Return);
    EXPECT_EQ(values.Trigger.ThresholdDbfs, -42.5);
    silence->setFocus();
    QTest::keyClick(silence, Qt::Key_Up);
    EXPECT_EQ(values.Trigger.StopAfterSilenceSeconds, 1);
    ASSERT_TRUE(split->isEnabled());
    split->setFocus();
    QTest::keyClick(split, Qt::Key_Space);
    EXPECT_TRUE(values.Trigger.Split);
    EXPECT_EQ(values.Trigger.PreRollSeconds, 5);  // untouched
}

// The MIDI choice: one filter, default extension, the file must exist; a chosen file becomes
// MidiFile through ShortPathOf, a cancelled dialog keeps it.
TEST_F(OptionsDialogTest, MidiFileChoice) {
    QTemporaryDir dir;
    const QString song = dir.filePath("my song.mid");
    QFile(song).open(QIODevice::WriteOnly);
    load();
    values.MidiFile = "before.mid";
    dialogs.fileAnswers = {std::nullopt, song.toStdString()};
    click("cmdMidi");
    EXPECT_EQ(values.MidiFile, "before.mid");
    click("cmdMidi");
    EXPECT_EQ(values.MidiFile, wave.ShortPathOf(song.toStdString()));
    EXPECT_FALSE(values.MidiFile.empty());
    ASSERT_EQ(dialogs.fileDialogs.size(), 2u);
    const auto& request = dialogs.fileDialogs[0].request;
    EXPECT_FALSE(dialogs.fileDialogs[0].save);
    EXPECT_EQ(request.filter, "Midi file (*.mid)|*.mid");
    EXPECT_EQ(request.filterIndex, 1);
    EXPECT_EQ(request.defaultExt, "Midi");
    EXPECT_EQ(request.flags, unsigned{platform::OFN_FILEMUSTEXIST});
    EXPECT_EQ(request.title, "");
    EXPECT_EQ(request.initialDir, "");
}

// The font box: every second installed font, then the interface font, which runs the
// handler; typing runs it for each text on the way; ticking "  Default Font" puts Verdana in
// even over another name, unticking does nothing.
TEST_F(OptionsDialogTest, FontBox) {
    load();
    auto* fonts = control<QComboBox>("cmbFonts");
    Strings items;
    for (int i = 0; i < fonts->count(); ++i) items.push_back(fonts->itemText(i).toStdString());
    EXPECT_EQ(items, (Strings{"Font A", "Font C", "Font E"}));
    EXPECT_EQ(dialog->fontBoxText(), "Verdana");
    EXPECT_EQ(fontBox, Strings{"Verdana"});

    fonts->lineEdit()->clear();
    fontBox.clear();
    QTest::keyClicks(fonts->lineEdit(), "Ari");
    EXPECT_EQ(fontBox, (Strings{"A", "Ar", "Ari"}));

    auto* chk = control<QCheckBox>("chkVerdana");
    EXPECT_EQ(chk->text(), "  Default Font");
    fontBox.clear();
    chk->click();
    EXPECT_EQ(dialog->fontBoxText(), "Verdana");
    EXPECT_EQ(fontBox, Strings{"Verdana"});
    dialog->setFontBoxText("Font C");
    fontBox.clear();
    chk->click();
    EXPECT_FALSE(chk->isChecked());
    EXPECT_EQ(fontBox, Strings{});
    EXPECT_EQ(dialog->fontBoxText(), "Font C");

    values.FontName = "Font E";
    fontBox.clear();
    load();
    EXPECT_EQ(dialog->fontBoxText(), "Font E");
    EXPECT_EQ(fontBox, Strings{"Font E"});
}

// A style whose item views activate an entry on a single click, as some desktops are set.
class SingleClickActivation : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == QStyle::SH_ItemView_ActivateItemOnSingleClick) return 1;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// The language list shows the names it is given; a double-click or Enter hands the entry's
// name on, a single click never does, even where a single click activates entries.
TEST_F(OptionsDialogTest, LanguageList) {
    load();
    dialog->setLanguageFiles({"English.lng", "finnish.lng", "German.lng"});
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    auto* list = control<QListWidget>("fileLanguage");
    SingleClickActivation singleClick;
    list->setStyle(&singleClick);
    ASSERT_TRUE(list->style()->styleHint(QStyle::SH_ItemView_ActivateItemOnSingleClick));
    Strings shown;
    for (int i = 0; i < list->count(); ++i) shown.push_back(list->item(i)->text().toStdString());
    EXPECT_EQ(shown, (Strings{"English.lng", "finnish.lng", "German.lng"}));
    list->scrollToItem(list->item(2));
    const QPoint german = list->visualItemRect(list->item(2)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, german);
    EXPECT_EQ(languages, Strings{});
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, german);
    EXPECT_EQ(languages, Strings{"German.lng"});
    list->setCurrentRow(0);
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(languages, Strings{"German.lng"});
    QTest::keyClick(list, Qt::Key_Return);
    QTest::keyClick(list, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(languages, (Strings{"German.lng", "finnish.lng", "finnish.lng"}));
    list->setStyle(nullptr);
}

// The association button writes its registration each time, without a message. The start
// option shows ticked exactly when the start entry exists, at each load: a click on it
// unticked writes the entry, a click on it ticked removes it.
TEST_F(OptionsDialogTest, Registrations) {
    load();
    click("cmdReg");
    click("cmdReg");
    ASSERT_EQ(registry.writes.size(), 6u);
    EXPECT_EQ(registry.writes[2].value, "tarvo %1");
    EXPECT_EQ(control<QPushButton>("cmdReg")->text(), "Register all connection documents ");

    const fakes::FakeRegistry::Key start{platform::RegistryRoot::LocalMachine,
                                         Registrations::kRunKey, ""};
    registry.writes.clear();
    EXPECT_FALSE(checked("Optstart"));
    click("Optstart");
    EXPECT_TRUE(checked("Optstart"));
    EXPECT_EQ(registry.values.at(start), "/opt/tarvo/bin/tarvo");
    ASSERT_EQ(registry.writes.size(), 1u);
    load();
    EXPECT_TRUE(checked("Optstart"));
    click("Optstart");
    EXPECT_FALSE(checked("Optstart"));
    EXPECT_EQ(registry.values.count(start), 0u);
    EXPECT_EQ(registry.removals, std::vector<fakes::FakeRegistry::Key>{start});
    load();
    EXPECT_FALSE(checked("Optstart"));
    click("Optstart");
    EXPECT_TRUE(checked("Optstart"));
    EXPECT_EQ(registry.writes.size(), 2u);
    EXPECT_TRUE(dialogs.messageBoxes.empty());
}

// The recording-source and update controls are laid out with their captions.
TEST_F(OptionsDialogTest, MixerAndUpdateControlsLaidOut) {
    load();
    EXPECT_EQ(control<QPushButton>("cmdRec")->text(), "Please Select RecVolume");
    auto* level = control<QAbstractSlider>("HSRecVolume");
    EXPECT_EQ(std::tuple(level->minimum(), level->maximum(), level->value()),
              std::tuple(0, 100, 0));
    EXPECT_FALSE(control("cboDevMode")->isVisibleTo(dialog.get()));
    EXPECT_FALSE(control("cboDev")->isVisibleTo(dialog.get()));
    Strings sources;
    for (QAction* a : control<QMenu>("munRec")->actions())
        sources.push_back(a->text().toStdString());
    EXPECT_EQ(sources, (Strings{"ANALOG", "UNDEFINED", "COMPACTDISC", "LINE", "MICROPHONE",
                                "WAVEOUT", "AUXILIARY", "PCSPEAKER", "DIGITAL", "SYNTHESIZER"}));
    const std::pair<const char*, const char*> captions[] = {
        {"xpFrame3", "Update Tarvo"}, {"cmdCheck", "Check The Edition"},
        {"Label4", "View Version:"},  {"cmdUpdate", "Update Tarvo"},
        {"Label2", "Appearance:"},    {"Label5", "Update the degree of progress:"},
    };
    for (const auto& [name, caption] : captions) {
        QObject* c = control<QObject>(name);
        const QString text = c->property(qobject_cast<QGroupBox*>(c) ? "title" : "text").toString();
        EXPECT_EQ(text.toStdString(), caption) << name;
    }
    EXPECT_NE(control("txtCheck"), nullptr);
    EXPECT_NE(control("lblProgressInfo"), nullptr);
    EXPECT_NE(control("XpPb"), nullptr);
}

class OptionsDialogHostTest : public OptionsDialogTest {};

// Touching the host loads the dialog once; closing it unloads it, so the next touch loads it
// afresh and the load procedure runs again on the current values.
TEST_F(OptionsDialogHostTest, CloseUnloadsAndTheNextTouchReloads) {
    OptionsDialogHost host(services(), callbacks(), makeOptionsDialogParts(mixer, dialogs));
    EXPECT_FALSE(host.loaded());
    host.setTimesLabel("T");
    EXPECT_EQ(host.timesLabel(), "T");
    EXPECT_EQ(host.loadCount(), 1);
    EXPECT_EQ(fontBox, Strings{"Verdana"});

    values.SampleRate = 16000;
    QTimer::singleShot(0, [&host] {
        QTest::mouseClick(host.dialog().findChild<QPushButton*>("cmdClose"), Qt::LeftButton);
    });
    host.showModal();
    EXPECT_FALSE(host.loaded());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    EXPECT_EQ(host.timesLabel(), "");
    EXPECT_EQ(host.loadCount(), 2);
    EXPECT_TRUE(host.dialog().findChild<QRadioButton*>("optRate16000")->isChecked());
    EXPECT_EQ(fontBox, (Strings{"Verdana", "Verdana"}));
    EXPECT_FALSE(host.dialog().isVisible());
}

}  // namespace
}  // namespace tarvo
