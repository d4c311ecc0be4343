#include "app/mainwindow.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <csignal>

#include "app/endsignals.h"
#include "app/idlevisualiser.h"
#include "fakes/fake_clock.h"
#include "fakes/fake_compressedsaver.h"
#include "fakes/fake_dialogs.h"
#include "fakes/fake_mci.h"
#include "fakes/fake_settingsstore.h"
#include "fakes/fake_sound.h"
#include "platform/stdfs/stdfilesystem.h"
#include "settings/textcatalogue.h"
#include "widgets/levelmeter.h"
#include "widgets/sliderbar.h"

namespace tarvo {
namespace {

using Strings = std::vector<std::string>;

// The main window over the real capture engine with scripted MCI and dialogs.
class MainWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "mainwindow_test";
        static char* argv[] = {name, nullptr};
        if (!qApp) new QApplication(argc, argv);
    }
    void SetUp() override {
        visualiser = new IdleVisualiser;
        window = std::make_unique<MainWindow>(
            MainWindowServices{wave, saver, values, state, dialogs, sound, clock, store, files,
                               dates},
            iniPath(), dir.path().toStdString(), visualiser, *visualiser);
        const std::pair<void (MainWindow::*)(), const char*> requests[] = {
            {&MainWindow::languageAndFontRefreshRequested, "refresh"},
            {&MainWindow::encodeFileRequested, "encodeFile"},
            {&MainWindow::volumeControlRequested, "volumeControl"},
            {&MainWindow::controlEquipmentsRequested, "controlEquipments"},
            {&MainWindow::helpFilesRequested, "helpFiles"},
            {&MainWindow::aboutRequested, "about"},
            {&MainWindow::mailRequested, "mail"},
        };
        for (const auto& [signal, name] : requests)
            QObject::connect(window.get(), signal, window.get(),
                             [this, name = name] { called.push_back(name); });
        window->startUp();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void TearDown() override {
        if (window->isVisible()) {
            state.Unsaved = false;
            window->close();
        }
    }
    std::string iniPath() const { return dir.filePath("Tarvo.ini").toStdString(); }
    QAction* action(const char* objectName) const {
        return window->findChild<QAction*>(objectName);
    }
    std::size_t sent(const std::string& command) const {
        return static_cast<std::size_t>(std::count(mci.log.begin(), mci.log.end(), command));
    }

    QTemporaryDir dir;
    fakes::FakeMci mci;
    fakes::FakeDialogs dialogs;
    platform::StdFileSystem files;
    SharedValues values;
    SessionState state;
    CaptureEngine wave{mci, dialogs, files, values, state};
    fakes::FakeSound sound;
    fakes::FakeCompressedSaver saver;
    fakes::FakeClock clock;
    fakes::FakeSettingsStore store;
    DateText dates{"yyyy-M-d", "H:mm:ss"};
    IdleVisualiser* visualiser = nullptr;
    Strings called;
    std::unique_ptr<MainWindow> window;
};

// After start-up: caption, all eight buttons enabled (the level meter's clip warning dark),
// the slider of the main window, the label's font size, the timer running every 200 ms, the
// window centred, device configured.
TEST_F(MainWindowTest, StartUpState) {
    EXPECT_EQ(window->windowTitle(), "Tarvo");
    EXPECT_EQ(window->font().family(), "Verdana");
    auto buttons = window->findChildren<QPushButton*>();
    EXPECT_FALSE(window->levelMeter().clipButton().isEnabled());
    buttons.removeAll(&window->levelMeter().clipButton());
    EXPECT_EQ(buttons.size(), 8);
    for (auto* b : buttons) EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString();
    const SliderBar& slider = window->slider();
    EXPECT_EQ(std::tuple(slider.Maximum(), slider.Minimum(), slider.Position()),
              std::tuple(10, 0, 0));
    EXPECT_EQ(colorFromBgr(slider.CueColor()), QColor(0, 128, 0));
    EXPECT_EQ(colorFromBgr(slider.BckColor()), QColor(0, 0, 128));
    EXPECT_EQ(window->findChild<QLabel*>("StatisticsLabel")->font().pointSize(), 9);
    EXPECT_EQ(window->findChild<QGroupBox*>("xpfrmMessage")->title(), "Messages");
    EXPECT_TRUE(window->autoTimes().isActive());
    EXPECT_EQ(window->autoTimes().interval(), 200);
    // Centred when placed; the frame the window system adds once it is shown may shift it
    // by its own width.
    const QRect screen = window->screen()->geometry();
    const QRect frame = window->frameGeometry();
    const int frameMargin = (frame.width() - window->width()) / 2 + 1;
    EXPECT_LE(std::abs(frame.center().x() - screen.center().x()), frameMargin);
    EXPECT_LE(std::abs(frame.center().y() - screen.center().y()),
              frame.height() - window->height() + 1);
    EXPECT_EQ(sent("open new type waveaudio alias capture"), 1u);
    EXPECT_EQ(called, Strings{"refresh"});
    EXPECT_EQ(values.StartTime, clock.now().addSecs(15 * 60));
}

// The running timer puts the statistics into the "Messages" panel.
TEST_F(MainWindowTest, TimerTickFillsMessagesPanel) {
    mci.script("status capture length", 0, "12500");
    mci.script("status capture channels", 0, "1");
    mci.script("status capture bitspersample", 0, "8");
    mci.script("status capture samplespersec", 0, "22050");
    const QLabel* label = window->findChild<QLabel*>("StatisticsLabel");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !label->text().isEmpty(); }, 10000));
    EXPECT_EQ(label->text(), "Length recording  12.5 s (12.5 KB)\nMono -  8 Bits -  22050 Hz \n\n");
}

// The panel's footer starts a line of its own, also below the programmed times, which end
// without a line break; with a catalogue the panel shows every line in its language.
TEST_F(MainWindowTest, MessagesFooterOnItsOwnLine) {
    window->setMessagesFooter([] { return std::string("Recording source: Mic\r\n"); });
    const QLabel* label = window->findChild<QLabel*>("StatisticsLabel");
    window->setStatisticsText("Start time:  a\r\nStop time:  b");
    EXPECT_EQ(label->text(), "Start time:  a\nStop time:  b\nRecording source: Mic\n");
    window->setStatisticsText("Length\r\n\r\n");
    EXPECT_EQ(label->text(), "Length\n\nRecording source: Mic\n");
    TextCatalogue texts;
    texts.add("Stop time:  %1", "Endzeit:  %1");
    texts.add("Recording source: %1", "Aufnahmequelle: %1");
    window->setTexts(&texts);
    window->setStatisticsText("Start time:  a\r\nStop time:  b");
    EXPECT_EQ(label->text(), "Start time:  a\nEndzeit:  b\nAufnahmequelle: Mic\n");
    window->setTexts(nullptr);
}

// Closing asks about an unsaved recording (any answer still ends the program) and never
// without one; it closes the device and writes the settings and the INI file.
TEST_F(MainWindowTest, ShutDownWithAndWithoutUnsavedRecording) {
    struct Case {
        const char* what;
        bool record;
        int answer;
        bool viaExit;
    };
    const Case cases[] = {
        {"unsaved, Cancel", true, platform::IDCANCEL, false},
        {"unsaved, No, Exit", true, platform::IDNO, true},
        {"nothing recorded", false, platform::IDOK, false},
    };
    for (const auto& c : cases) {
        TearDown();
        dialogs.messageBoxes.clear();
        store.writes.clear();
        mci.log.clear();
        QFile::remove(QString::fromStdString(iniPath()));
        SetUp();
        values.FontName = "DejaVu Sans";
        if (c.record) QTest::mouseClick(&window->button(SessionButton::Record), Qt::LeftButton);
        dialogs.messageBoxAnswers = {c.answer};
        if (c.viaExit)
            action("munExit")->trigger();
        else
            window->close();
        EXPECT_FALSE(window->isVisible()) << c.what;
        EXPECT_EQ(dialogs.messages(),
                  c.record ? Strings{"You are recording,Stop recording and Quit?"} : Strings{})
            << c.what;
        EXPECT_EQ(sent("save capture"), 0u) << c.what;
        EXPECT_EQ(mci.log.back(), "close capture") << c.what;
        EXPECT_EQ(store.writes,
                  (Strings{"Rate", "Channels", "Resolution", "WaveFileName", "WaveAutomaticSave",
                           "WaveAutomaticSaveFormat", "Enabled", "ThresholdDbfs", "PreRollSeconds",
                           "StopAfterSilenceSeconds", "Split"}))
            << c.what;
        QFile ini(QString::fromStdString(iniPath()));
        ASSERT_TRUE(ini.open(QIODevice::ReadOnly)) << c.what;
        EXPECT_EQ(ini.readAll(), QByteArray("[Language]\r\n\r\n[Font]\r\nDejaVu Sans\r\n"))
            << c.what;
        EXPECT_FALSE(window->autoTimes().isActive()) << c.what;
    }
}

// "Stay On Top" pressed twice returns to normal stacking and unchecks; the window keeps its
// place and size.
TEST_F(MainWindowTest, StayOnTopToggles) {
    const QRect before = window->geometry();
    action("menuStayontop")->trigger();
    EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(window->stayOnTop());
    EXPECT_TRUE(window->isVisible());
    action("menuStayontop")->trigger();
    EXPECT_FALSE(window->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(window->stayOnTop());
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->geometry(), before);
}

// Every menu and item with its caption, shortcut and place; items of later commands
// emit their signals.
TEST_F(MainWindowTest, MenuTree) {
    auto entries = [](QMenu* menu) {
        Strings out;
        for (QAction* a : menu->actions()) {
            if (a->isSeparator())
                out.push_back("-");
            else if (a->menu())
                out.push_back(a->text().toStdString() + " >");
            else
                out.push_back(
                    a->text().toStdString() +
                    (a->shortcut().isEmpty() ? "" : " " + a->shortcut().toString().toStdString()));
        }
        return out;
    };
    const QList<QAction*> top = window->menuBar()->actions();
    ASSERT_EQ(top.size(), 3);
    EXPECT_EQ(top[0]->text(), "File(&F)");
    EXPECT_EQ(top[1]->text(), "Options(&O)");
    EXPECT_EQ(top[2]->text(), "Help(&H)");
    EXPECT_EQ(entries(top[0]->menu()),
              (Strings{"New File(&N) >", "Open(&O) F8", "Save(&S) F9", "-", "Exit(&E) F4"}));
    EXPECT_EQ(entries(window->findChild<QMenu*>("munNew")),
              (Strings{"Reset(&R) F2", "Encode File(&E) F5"}));
    EXPECT_EQ(entries(top[1]->menu()), (Strings{"Tarvo Options(&S) F1", "Closing Draw(&C) F3",
                                                "Opening Draw(&O) F7", "Stay On Top(&S) F11", "-",
                                                "Volume control(&V)", "Control equipments(&C)"}));
    EXPECT_EQ(entries(top[2]->menu()), (Strings{"Help Files(&H)", "About Tarvo(&A)", "-",
                                                "WebSite(&W)", "Report a bug(&M)"}));
    EXPECT_TRUE(action("menuStayontop")->isCheckable());
    EXPECT_FALSE(action("menuStayontop")->isChecked());

    called.clear();
    for (const char* item : {"munEncode", "control", "Volume", "Help", "About", "Website", "Mail"})
        action(item)->trigger();
    EXPECT_EQ(called, (Strings{"encodeFile", "volumeControl", "controlEquipments", "helpFiles",
                               "about", "mail"}));
    action("Opendraw")->trigger();
    EXPECT_TRUE(visualiser->vis());
    action("Closedraw")->trigger();
    EXPECT_FALSE(visualiser->vis());
}

// The keyboard: Tab walks the buttons in toolbar order, access keys press buttons and the
// function keys run their menu commands.
TEST_F(MainWindowTest, KeyboardReachesEveryCommand) {
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    window->findChild<QPushButton*>("cmdReset")->setFocus();
    Strings order;
    for (int i = 0; i < 9; ++i) {
        order.push_back(QApplication::focusWidget()->objectName().toStdString());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    EXPECT_EQ(order, (Strings{"cmdReset", "cmdOpen", "cmdPlay", "cmdSave", "cmdOptions",
                              "cmdRecord", "cmdPause", "cmdStop", "slBar"}));

    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        std::string command;  // the MCI command the key's command sends
    };
    const Case cases[] = {
        {Qt::Key_C, Qt::AltModifier, "record capture"},       // Record button
        {Qt::Key_A, Qt::AltModifier, "pause capture"},        // Pause button
        {Qt::Key_T, Qt::AltModifier, "stop capture"},         // Stop button
        {Qt::Key_P, Qt::AltModifier, "play capture from 1"},  // from the Pause marker
        {Qt::Key_F2, Qt::NoModifier, "close all"},            // Reset
    };
    for (const auto& c : cases) {
        mci.log.clear();
        QTest::keyClick(window.get(), c.key, c.modifiers);
        // An access key clicks its button a moment later, as a mouse click would look.
        EXPECT_TRUE(QTest::qWaitFor([&] { return sent(c.command) > 0; }, 5000)) << c.command;
        EXPECT_EQ(sent(c.command), 1u) << c.command;
    }
    dialogs.fileAnswers = {"/music/a.wav"};
    QTest::keyClick(window.get(), Qt::Key_F8);
    EXPECT_EQ(state.OpenedFile, "/music/a.wav");
    QTest::keyClick(window.get(), Qt::Key_F11);
    EXPECT_TRUE(window->stayOnTop());
}

// SIGHUP and SIGTERM (the desktop session ending) run the shutdown without a question: the
// unsaved recording is kept for the next start and the settings are written.
TEST_F(MainWindowTest, EndSignalShutsDownWithoutQuestions) {
    EndSignals endSignals;
    endSignals.setOnEnd([this] { window->endWithoutQuestions(); });
    window->button(SessionButton::Record).click();
    ASSERT_TRUE(state.Unsaved);
    mci.log.clear();
    ASSERT_EQ(::raise(SIGHUP), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->session().closed(); }, 10000));
    EXPECT_TRUE(dialogs.messageBoxes.empty());
    EXPECT_TRUE(dialogs.fileDialogs.empty());
    EXPECT_EQ(mci.log, (Strings{"set capture spool keep", "close capture"}));
    EXPECT_FALSE(window->autoTimes().isActive());
    EXPECT_EQ(store.writes.size(), 11u);  // with the sound trigger's five
    EXPECT_TRUE(QFile::exists(QString::fromStdString(iniPath())));
}

}  // namespace
}  // namespace tarvo
