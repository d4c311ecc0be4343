#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <memory>
#include <tuple>

#include "app/aboutbox.h"
#include "app/auxcommands.h"
#include "app/idlevisualiser.h"
#include "app/mainwindow.h"
#include "app/optionsparts.h"
#include "capture/recovery.h"
#include "common/uitext.h"
#include "encode/encoderdialog.h"
#include "fakes/fake_clock.h"
#include "fakes/fake_compressedsaver.h"
#include "fakes/fake_dialogs.h"
#include "fakes/fake_mci.h"
#include "fakes/fake_mixer.h"
#include "fakes/fake_registry.h"
#include "fakes/fake_settingsstore.h"
#include "fakes/fake_shell.h"
#include "fakes/fake_sound.h"
#include "platform/ffmpeg/ffmpegaudiolibrary.h"
#include "platform/stdfs/stdfilesystem.h"
#include "settings/fonts.h"
#include "settings/languageandfont.h"
#include "settings/optionsdialoghost.h"
#include "settings/translatingdialogs.h"
#include "widgets/levelmeter.h"

namespace tarvo {
namespace {

using Strings = std::vector<std::string>;

// The program's windows put together as the program does, over fakes, with a program folder
// holding the shipped language files.
class InterfaceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "interface_test";
        static char* argv[] = {name, nullptr};
        if (!qApp) new QApplication(argc, argv);
    }
    void SetUp() override {
        ASSERT_TRUE(QDir().mkpath(programFolder.filePath("Language")));
        for (const char* name : {"English.lng", "German.lng", "Finnish.lng"}) {
            ASSERT_TRUE(
                QFile::copy(QString(TARVO_SOURCE_DIR) + "/Language/" + name, languageFile(name)));
        }
        dialogs.fonts = {"DejaVu Sans", "Font B", "DejaVu Serif", "Font D"};
        auto* visualiser = new IdleVisualiser;
        window = std::make_unique<MainWindow>(
            MainWindowServices{wave, saver, values, state, translating, sound, clock, store, files,
                               dates},
            programFolder.filePath("Tarvo.ini").toStdString(), programFolder.path().toStdString(),
            visualiser, *visualiser);
        encoder = std::make_unique<EncoderDialog>(audioLibrary, translating, files);
        window->setEncoderWindow(encoder.get());
        about = std::make_unique<AboutBox>();
        options = std::make_unique<OptionsDialogHost>(
            OptionsDialogServices{
                values, translating, clock, dates,
                [this](const std::string& path) { return wave.ShortPathOf(path); }, registrations},
            OptionsDialogCallbacks{}, makeOptionsDialogParts(mixer, translating));
        language = std::make_unique<LanguageAndFont>(
            values, texts, translating, DataFolders{{programFolder.path().toStdString()}}, *options,
            InterfaceWindows{.main = [this] { return window.get(); },
                             .encoder = [this] { return encoder.get(); },
                             .about = [this] { return about.get(); }});
        options->setCallbacks(
            {.setRecordEnabled =
                 [this](bool on) { window->setButtonEnabled(SessionButton::Record, on); },
             .fontBoxChanged = [this](const std::string& t) { language->fontBoxChanged(t); },
             .languageChosen = [this](const std::string& n) { language->languageChosen(n); }});
        window->setOptionsDialog(options.get());
        window->setTexts(&texts);
        aux = std::make_unique<AuxCommands>(
            shell, translating, programFolder.filePath("help/index.html").toStdString(),
            encoder.get(),
            AuxCommandHooks{
                .refreshLanguageAndFont = [this] { language->RefreshLanguageAndFont(); },
                .setEncoderCaption =
                    [this](const std::string& c) {
                        encoder->setWindowTitle(QString::fromStdString(c));
                    },
                .applyEncoderCaptionText = [this] { language->applyLine(kEncoderCaptionLine); },
                .showAbout = [this] { about->show(); }});
        QObject::connect(window.get(), &MainWindow::languageAndFontRefreshRequested, window.get(),
                         [this] { language->RefreshLanguageAndFont(); });
        QObject::connect(window.get(), &MainWindow::encodeFileRequested, window.get(),
                         [this] { aux->EncodeFile(); });
        QObject::connect(window.get(), &MainWindow::aboutRequested, window.get(),
                         [this] { aux->About(); });
    }
    void TearDown() override {
        window->autoTimes().stop();
        encoder->hide();
        about->hide();
    }
    void startUp() {
        window->startUp();
        window->autoTimes().stop();
    }
    QString languageFile(const char* name) const {
        return programFolder.filePath(QString("Language/") + name);
    }
    void writeLanguage(const char* name, const Strings& lines) const {
        QFile file(languageFile(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        for (const std::string& line : lines) file.write((line + "\r\n").c_str());
    }
    QWidget* windowOf(InterfaceWindow which) const {
        switch (which) {
            case InterfaceWindow::Main:
                return window.get();
            case InterfaceWindow::Options:
                return &options->dialog();
            case InterfaceWindow::Encoder:
                return encoder.get();
            case InterfaceWindow::About:
                return about.get();
        }
        return nullptr;
    }
    // The caption a control shows for its line.
    std::string shown(const CaptionEntry& entry) const {
        QWidget* w = windowOf(entry.window);
        if (entry.property == CaptionProperty::WindowCaption) return w->windowTitle().toStdString();
        QObject* c = w->findChild<QObject*>(entry.control);
        if (!c) return "<no control " + std::string(entry.control) + ">";
        if (auto* tabs = qobject_cast<QTabBar*>(c)) return tabs->tabText(entry.tab).toStdString();
        if (auto* b = qobject_cast<QAbstractButton*>(c)) return b->text().toStdString();
        if (auto* g = qobject_cast<QGroupBox*>(c)) return g->title().toStdString();
        if (auto* l = qobject_cast<QLabel*>(c)) return l->text().toStdString();
        if (auto* a = qobject_cast<QAction*>(c)) return a->text().toStdString();
        if (auto* m = qobject_cast<QMenu*>(c)) return m->title().toStdString();
        return "<no caption>";
    }
    // Lines of a shipped language file.
    static Strings shippedLines(const char* name) {
        QFile file(QString(TARVO_SOURCE_DIR) + "/Language/" + name);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        Strings lines;
        for (QByteArray line : file.readAll().split('\n')) {
            if (line.endsWith('\r')) line.chop(1);
            lines.push_back(line.toStdString());
        }
        return lines;
    }
    std::string family(InterfaceWindow which, const char* control) const {
        QWidget* w = windowOf(which);
        return (control ? w->findChild<QWidget*>(control) : w)->font().family().toStdString();
    }

    QTemporaryDir programFolder;
    fakes::FakeMci mci;
    fakes::FakeDialogs dialogs;
    TextCatalogue texts;
    TranslatingDialogs translating{dialogs, texts};
    fakes::FakeMixer mixer;
    fakes::FakeShell shell;
    fakes::FakeRegistry registry;
    fakes::FakeSound sound;
    fakes::FakeCompressedSaver saver;
    fakes::FakeClock clock;
    fakes::FakeSettingsStore store;
    platform::StdFileSystem files;
    platform::ffmpeg::FfmpegAudioLibrary audioLibrary;
    SharedValues values;
    SessionState state;
    CaptureEngine wave{mci, translating, files, values, state};
    DateText dates{"yyyy-M-d", "H:mm:ss"};
    Registrations registrations{registry, "/opt/tarvo/bin/tarvo"};
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<EncoderDialog> encoder;
    std::unique_ptr<AboutBox> about;
    std::unique_ptr<OptionsDialogHost> options;
    std::unique_ptr<LanguageAndFont> language;
    std::unique_ptr<AuxCommands> aux;
};

// A first start without INI file: English.lng applies the built-in texts everywhere, quietly;
// the options dialog is loaded hidden and the interface font is Verdana.
TEST_F(InterfaceTest, FirstStartUsesEnglish) {
    startUp();
    EXPECT_TRUE(dialogs.messageBoxes.empty());
    EXPECT_EQ(values.LanguageFile, "");
    for (const CaptionEntry& entry : captionMap())
        EXPECT_EQ(shown(entry), entry.builtInText) << "line " << entry.line;
    EXPECT_TRUE(options->loaded());
    EXPECT_FALSE(options->dialog().isVisible());
    EXPECT_EQ(values.FontName, "Verdana");
    EXPECT_EQ(options->dialog().fontBoxText(), "Verdana");
    auto* list = options->dialog().findChild<QListWidget*>("fileLanguage");
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(list->item(1)->text(), "Finnish.lng");
}

// Every caption line reaches its control in the real windows; a later 40-line file changes
// lines 2 to 40 only, an empty line 5 leaves the Save button as it was.
TEST_F(InterfaceTest, EveryLineReachesItsControl) {
    startUp();
    Strings probe;
    for (int n = 1; n <= 87; ++n) probe.push_back("L" + std::to_string(n));
    writeLanguage("Probe.lng", probe);
    Strings shorter;
    for (int n = 1; n <= 40; ++n) shorter.push_back(n == 5 ? "" : "S" + std::to_string(n));
    writeLanguage("Short.lng", shorter);

    language->languageChosen("Probe.lng");
    for (const CaptionEntry& entry : captionMap())
        EXPECT_EQ(shown(entry), "L" + std::to_string(entry.line)) << "line " << entry.line;
    language->languageChosen("Short.lng");
    for (const CaptionEntry& entry : captionMap()) {
        const std::string expected =
            (entry.line <= 40 && entry.line != 5 ? "S" : "L") + std::to_string(entry.line);
        EXPECT_EQ(shown(entry), expected) << "line " << entry.line;
    }
    EXPECT_EQ(values.LanguageFile, "Short.lng");
}

// A translation reaches all four windows at once; English brings every built-in text back.
TEST_F(InterfaceTest, TranslationAndBack) {
    startUp();
    for (const char* name : {"German.lng", "Finnish.lng"}) {
        language->languageChosen(name);
        const Strings lines = shippedLines(name);
        for (const CaptionEntry& entry : captionMap())
            EXPECT_EQ(shown(entry), lines[static_cast<std::size_t>(entry.line - 1)])
                << name << " line " << entry.line;
    }
    language->languageChosen("English.lng");
    for (const CaptionEntry& entry : captionMap())
        EXPECT_EQ(shown(entry), entry.builtInText) << "line " << entry.line;
}

// A language file's keyed texts reach the windows' other texts and Qt's translation calls,
// its locale brings Qt's own texts (the standard buttons) in that language, and English
// brings everything back.
TEST_F(InterfaceTest, KeyedTextsAndQtTextsFollowTheLanguage) {
    startUp();
    ASSERT_NE(options->dialog().findChild<QRadioButton*>("opt8bits"), nullptr);
    const struct {
        const char* file;
        const char* cancel;
        const char* bits;
        const char* clip;
    } cases[] = {{"German.lng", "Abbrechen", "8 Bit", "Übersteuert"},
                 {"Finnish.lng", "Peruuta", "8 bittiä", "Leikk."},
                 {"English.lng", "Cancel", "8bits", "Clip"}};
    for (const auto& c : cases) {
        language->languageChosen(c.file);
        EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel").toStdString(), c.cancel)
            << c.file;
        EXPECT_EQ(options->dialog().findChild<QRadioButton*>("opt8bits")->text().toStdString(),
                  c.bits)
            << c.file;
        EXPECT_EQ(QCoreApplication::translate("LevelMeter", "Clip").toStdString(), c.clip)
            << c.file;
    }
}

// Every text a control shows follows the language, numbers included: the spin box's "Off",
// the meter's button and numbers, the kinds of the recording-source menu (their names kept),
// the sample rates in hertz, the statistics; each number in the forms of the language's
// locale (German "," and ".", Finnish "," and a no-break space), English as built in. The
// languages come in the order that widens the meter's button each time.
TEST_F(InterfaceTest, ShownTextsAndNumbersFollowTheLanguage) {
    startUp();
    QDialog& dialog = options->dialog();
    auto* silence = dialog.findChild<QDoubleSpinBox*>("spnSilence");
    auto* threshold = dialog.findChild<QDoubleSpinBox*>("spnThreshold");
    auto* rate = dialog.findChild<QRadioButton*>("optRate48000");
    auto* menu = dialog.findChild<QMenu*>("munRec");
    ASSERT_TRUE(silence && threshold && rate && menu);
    QAction* line = menu->findChild<QAction*>("LINE");
    ASSERT_NE(line, nullptr);
    silence->setValue(0);
    threshold->setValue(-30.5);
    std::int64_t now = 0;  // the meter's clock, in ms
    const struct {
        const char* file;
        const char* off;
        const char* threshold;
        const char* rate;
        const char* line;
        const char* clip;
        const char* level;
        const char* statistics;
    } cases[] = {
        {"English.lng", "Off", "-30.5 dBFS", "48000KHz", "LINE", "Clip",
         "Peak \u22126.0  RMS \u221212.5 dBFS",
         "Length recording  1234.5 s (275,625 KB)\r\nMono -  16 Bits -  22050 Hz "},
        {"Finnish.lng", "Pois", "\u221230,5 dBFS", "48\u00a0000 Hz", "Linjatulo", "Leikk.",
         "Huippu \u22126,0  RMS \u221212,5 dBFS",
         "Äänitteen pituus  1\u00a0234,5 s (275,625 kt)\r\nMono -  16 bittiä -  22\u00a0050 Hz "},
        {"German.lng", "Aus", "-30,5 dBFS", "48.000 Hz", "Line-Eingang", "Übersteuert",
         "Spitze \u22126,0  RMS \u221212,5 dBFS",
         "Aufnahmelänge  1.234,5 s (275,625 KB)\r\nMono -  16 Bit -  22.050 Hz "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        language->languageChosen(c.file);
        EXPECT_EQ(silence->text().toStdString(), c.off);
        EXPECT_EQ(threshold->text().toStdString(), c.threshold);
        EXPECT_EQ(rate->text().toStdString(), c.rate);
        EXPECT_EQ(line->text().toStdString(), c.line);
        EXPECT_EQ(line->objectName().toStdString(), "LINE");
        LevelMeter& meter = window->levelMeter();
        EXPECT_EQ(meter.clipButton().text().toStdString(), c.clip);
        meter.clear();
        now += 100000;
        meter.showLevel(-6.04, -12.5, false, now);
        EXPECT_EQ(meter.levelText().toStdString(), c.level);
        // Every reading fits between the bar and the button, whose text changed its width.
        window->show();
        QApplication::processEvents();
        EXPECT_LT(meter.numbersArea().right(), meter.clipButton().geometry().left());
        for (double level : {-11.1, -22.2, -33.3, -44.4, -55.5, -58.8, -59.9, -0.1, -80.0}) {
            now += 1000;
            meter.showLevel(level, level, false, now);
            EXPECT_GE(meter.numbersArea().width(),
                      meter.fontMetrics().horizontalAdvance(meter.levelText()))
                << meter.levelText().toStdString();
        }
        window->hide();
        EXPECT_EQ(uiText("Length recording  1234.5 s (275,625 KB)\r\nMono -  16 Bits -  22050 Hz ")
                      .toStdString(),
                  c.statistics);
    }
}

// A language file that is missing (or names a path outside the folder) gives the English texts
// and one message per name, not one per refresh.
TEST_F(InterfaceTest, MissingLanguageFile) {
    for (const char* name : {"Klingon.lng", "../Language/German.lng"}) {
        dialogs.messageBoxes.clear();
        language->languageChosen("German.lng");
        values.LanguageFile = name;
        language->RefreshLanguageAndFont();
        language->RefreshLanguageAndFont();
        ASSERT_EQ(dialogs.messageBoxes.size(), 1u) << name;
        // The message is told in the language shown when it came (German, its quotes).
        EXPECT_NE(dialogs.messageBoxes[0].text.find(std::string("\u201e") + name + "\u201c"),
                  std::string::npos)
            << dialogs.messageBoxes[0].text;
        EXPECT_EQ(dialogs.messageBoxes[0].title, "Tarvo");
        EXPECT_EQ(shown(*captionEntryForLine(5)), "&Save") << name;
        EXPECT_EQ(values.LanguageFile, name);
    }
}

// Typing a font name applies each text on its way to the listed controls of all four windows
// and to the three dialogs; every other control keeps the family of its layout.
TEST_F(InterfaceTest, FontBoxReachesTheListedControlsOnly) {
    startUp();
    auto statisticsFamily = [this] {
        return window->findChild<QLabel*>("StatisticsLabel")->font().family().toStdString();
    };
    const std::string statistics = statisticsFamily();
    const std::string rate = family(InterfaceWindow::Options, "optRate22050");
    const std::string input = family(InterfaceWindow::Encoder, "txtInput");
    const int saveSize = window->findChild<QPushButton*>("cmdSave")->font().pointSize();
    auto* box = options->dialog().findChild<QComboBox*>("cmbFonts");
    box->lineEdit()->clear();
    QTest::keyClicks(box->lineEdit(), "DejaVu Serif");
    EXPECT_EQ(values.FontName, "DejaVu Serif");
    for (const FontTarget& target : fontTargets())
        EXPECT_EQ(family(target.window, target.control), "DejaVu Serif")
            << (target.control ? target.control : "window");
    EXPECT_EQ(statisticsFamily(), statistics);
    EXPECT_EQ(family(InterfaceWindow::Options, "optRate22050"), rate);
    EXPECT_EQ(family(InterfaceWindow::Options, "cmbFonts"), "Verdana");
    EXPECT_EQ(family(InterfaceWindow::Encoder, "txtInput"), input);
    EXPECT_EQ(window->font().family().toStdString(), "Verdana");
    EXPECT_EQ(family(InterfaceWindow::Main, "cmdSave"), "DejaVu Serif");
    EXPECT_EQ(window->findChild<QPushButton*>("cmdSave")->font().pointSize(), saveSize);

    options->dialog().findChild<QCheckBox*>("chkVerdana")->click();
    EXPECT_EQ(values.FontName, "Verdana");
    EXPECT_EQ(family(InterfaceWindow::About, "cmdOK"), "Verdana");
}

// The refresh applies the fonts again only while the font box shows the main window's font.
TEST_F(InterfaceTest, RefreshAppliesFontsWhenTheBoxMatches) {
    startUp();
    auto* save = window->findChild<QPushButton*>("cmdSave");
    QFont marked = save->font();
    marked.setFamily("Marker");
    save->setFont(marked);
    values.FontName = "Other";
    language->RefreshLanguageAndFont();
    EXPECT_EQ(save->font().family().toStdString(), "Marker");
    values.FontName = "Verdana";
    language->RefreshLanguageAndFont();
    EXPECT_EQ(save->font().family().toStdString(), "Verdana");
}

// Options loads the dialog afresh (its pages show the stored format now in force) and shows
// it; Close unloads it; the next timer tick loads it again, hidden, with the language, the
// times label and the chosen interface font.
TEST_F(InterfaceTest, OptionsCloseAndReload) {
    startUp();
    language->languageChosen("German.lng");
    const int loads = options->loadCount();
    QTimer::singleShot(0, [this] {
        OptionsDialog& dialog = options->dialog();
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(dialog.windowTitle(), "Optionen");
        dialog.findChild<QRadioButton*>("optRecordProgrammed")->click();
        EXPECT_FALSE(window->button(SessionButton::Record).isEnabled());
        dialog.setFontBoxText("DejaVu Sans");
        dialog.findChild<QPushButton*>("cmdClose")->click();
    });
    window->session().Options();
    EXPECT_FALSE(options->loaded());
    EXPECT_FALSE(values.RecordImmediately);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    EXPECT_EQ(options->loadCount(), loads + 1);
    window->session().Tick();
    EXPECT_EQ(options->loadCount(), loads + 2);
    OptionsDialog& reloaded = options->dialog();
    EXPECT_FALSE(reloaded.isVisible());
    EXPECT_NE(reloaded.timesLabel().find("Start time:  "), std::string::npos);
    EXPECT_EQ(reloaded.fontBoxText(), "DejaVu Sans");
    EXPECT_EQ(values.FontName, "DejaVu Sans");
    EXPECT_EQ(family(InterfaceWindow::Main, "cmdRecord"), "DejaVu Sans");
    EXPECT_TRUE(reloaded.findChild<QRadioButton*>("optRecordProgrammed")->isChecked());

    language->RefreshLanguageAndFont();
    EXPECT_EQ(reloaded.windowTitle(), "Optionen");
    window->session().Stop();
    EXPECT_TRUE(reloaded.findChild<QRadioButton*>("optRecordImmediate")->isChecked());
    EXPECT_TRUE(values.RecordImmediately);
    EXPECT_TRUE(window->button(SessionButton::Record).isEnabled());
    EXPECT_TRUE(reloaded.findChild<QLabel*>("lblTimes")->isHidden());
}

// The recording page always shows the format in force, and a recording uses exactly what it
// shows: after Options (whose warning reloads the stored format) the page no longer shows the
// format chosen before.
TEST_F(InterfaceTest, RecordingPageShowsTheFormatInForce) {
    startUp();
    const auto shownFormat = [this] {
        OptionsDialog& dialog = options->dialog();
        std::string shown;
        for (const char* name : {"optRate48000", "optRate44100", "optRate22050", "optRate11025",
                                 "optMono", "optStereo", "opt8bits", "opt16bits"})
            if (dialog.findChild<QRadioButton*>(name)->isChecked())
                shown += std::string(name) + " ";
        return shown;
    };
    const auto recordedFormat = [this] {
        mci.log.clear();
        window->session().Record();
        window->session().Stop();
        for (const std::string& command : mci.log)
            if (command.rfind("set capture alignment", 0) == 0) return command;
        return std::string();
    };
    // Options, then 44100 stereo 16 bits chosen on the page, then Close.
    QTimer::singleShot(0, [this] {
        OptionsDialog& dialog = options->dialog();
        for (const char* name : {"optRate44100", "optStereo", "opt16bits"})
            dialog.findChild<QRadioButton*>(name)->click();
        dialog.findChild<QPushButton*>("cmdClose")->click();
    });
    window->session().Options();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    window->session().Tick();
    EXPECT_EQ(shownFormat(), "optRate44100 optStereo opt16bits ");
    EXPECT_EQ(recordedFormat(),
              "set capture alignment 4 bitspersample 16 samplespersec 44100 channels 2 "
              "bytespersec 176400");

    // Options again: the stored format (none stored: 22050 mono 8 bits) is in force, and the
    // page shows it; closing it unchanged records in it.
    std::string shownInOptions;
    QTimer::singleShot(0, [&] {
        shownInOptions = shownFormat();
        options->dialog().findChild<QPushButton*>("cmdClose")->click();
    });
    window->session().Options();
    EXPECT_EQ(shownInOptions, "optRate22050 optMono opt8bits ");
    EXPECT_EQ(std::tuple(values.SampleRate, values.ChannelCount, values.BitsPerSample),
              std::tuple(22050, std::int16_t{1}, std::int16_t{8}));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    window->session().Tick();
    EXPECT_EQ(recordedFormat(),
              "set capture alignment 1 bitspersample 8 samplespersec 22050 channels 1 "
              "bytespersec 22050");
}

// Encode File and About from the menus: the encoder dialog with the language's title and its
// Open file button, the about box with the language's captions.
TEST_F(InterfaceTest, EncodeFileAndAboutFromTheMenus) {
    startUp();
    values.LanguageFile = "Finnish.lng";
    window->findChild<QAction*>("munEncode")->trigger();
    EXPECT_TRUE(encoder->isVisible());
    EXPECT_EQ(encoder->windowTitle(), "Muunna tiedosto...");
    EXPECT_TRUE(encoder->findChild<QPushButton*>("cmdOpen")->isVisible());
    EXPECT_EQ(encoder->findChild<QPushButton*>("cmdOpen")->text(), "Avaa tiedosto");
    window->findChild<QAction*>("About")->trigger();
    EXPECT_TRUE(about->isVisible());
    EXPECT_FALSE(about->isModal());
    EXPECT_EQ(about->windowTitle(), "Tietoja Tarvosta");
    EXPECT_EQ(window->findChild<QAction*>("About")->text(), "&Tietoja Tarvosta");
}

}  // namespace
}  // namespace tarvo

namespace tarvo {
namespace {

// One recording left behind whose discard fails: the recovery question, its confirmation and
// the failure are all shown.
struct LeftBehind : platform::RecordingRecovery {
    std::vector<platform::UnsavedRecording> findUnsaved() override {
        return {{"r1", "2026-12-13T10:00:00Z", 441000, 44100, 1, 16, false}};
    }
    std::uint32_t save(const std::string&, const std::string&) override { return 0; }
    std::uint32_t writeWave(const std::string&, const std::string&) override { return 0; }
    bool discard(const std::string&) override { return false; }
    std::vector<platform::HeldRecording> findHeld() override { return {}; }
};

// Every text a person can read in `window` (shown controls only), one line each.
Strings readableTexts(QWidget* window) {
    Strings out;
    auto add = [&out](const QString& text) {
        for (const QString& line : text.split('\n')) out.push_back(line.toStdString());
    };
    add(window->windowTitle());
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(window)) continue;
        add(w->toolTip());
        if (auto* b = qobject_cast<QAbstractButton*>(w)) add(b->text());
        if (auto* g = qobject_cast<QGroupBox*>(w)) add(g->title());
        if (auto* l = qobject_cast<QLabel*>(w)) {
            QTextDocument document;
            document.setHtml(l->text());
            add(l->textFormat() == Qt::RichText ? document.toPlainText() : l->text());
        }
        if (auto* t = qobject_cast<QTabBar*>(w))
            for (int i = 0; i < t->count(); ++i) add(t->tabText(i));
        if (auto* c = qobject_cast<QComboBox*>(w); c && !c->isEditable())
            for (int i = 0; i < c->count(); ++i) add(c->itemText(i));
        if (auto* m = qobject_cast<QMenu*>(w)) {
            add(m->title());
            for (QAction* a : m->actions()) add(a->text());
        }
    }
    return out;
}

// A text that needs no translation: numbers and signs, a path, the program's name, a format's
// or a test fixture's name.
bool needsNoLanguage(const std::string& text) {
    static const QRegularExpression plain(
        QStringLiteral("^(Tarvo [0-9.]+|[-0-9 .,:%/()+\u2212inf]*)$"));
    static const std::set<std::string> names = {"Tarvo", "- Tarvo -", "MP3",  "OGG",
                                                "APE",   "WMAudio",   "FLAC", "Opus"};
    return plain.match(QString::fromStdString(text)).hasMatch() || text.front() == '/' ||
           names.count(text) > 0;
}

// A language in which every text is marked shows the mark on every text of the main window
// after a recording, each options page, the encoder dialog with each format, the about box,
// the input boxes and the message boxes (which reach the fake dialogs through the translating
// layer): a text that bypasses the language file shows up without the mark.
TEST_F(InterfaceTest, EveryTextComesFromTheLanguageFile) {
    const std::string mark = "\u00ab";
    Strings marked;
    const Strings english = shippedLines("English.lng");
    bool keyed = false;
    for (std::size_t i = 0; i < english.size(); ++i) {
        const std::string& line = english[i];
        if (i >= 87 && line == "[Texts]") keyed = true;
        if (!keyed)
            marked.push_back(line.empty() || i == 0 ? line : mark + line);
        else if (line == "[Texts]")
            marked.push_back(line);
        else if (!line.empty() && line[0] != '#' && line.rfind("locale=", 0) != 0)
            marked.push_back(line + " => " + mark + line);
    }
    ASSERT_TRUE(keyed);
    writeLanguage("Marked.lng", marked);
    values.LanguageFile = "Marked.lng";
    values.RecordImmediately = true;
    startUp();
    language->languageChosen("Marked.lng");
    ASSERT_TRUE(dialogs.messageBoxes.empty()) << dialogs.messageBoxes[0].text;
    std::vector<std::pair<std::string, Strings>> seen;

    // The main window after a recording, with dropouts and clipping noted, and a programmed
    // recording's lines.
    mci.script("status capture length", 0, "12345");
    mci.script("status capture channels", 0, "1");
    mci.script("status capture bitspersample", 0, "16");
    mci.script("status capture samplespersec", 0, "44100");
    mci.script("status capture dropouts", 0, "2");
    mci.script("status capture dropoutlength", 0, "150");
    mci.script("status capture mode", 0, "recording");
    mci.script("status capture clippedblocks", 0, "3");
    mci.script("status capture source", 0, "tarvo_sine");
    mci.script("status capture spaceleft", 0, "600");
    mci.script("status capture spoolfolder", 0, "/var/cache/tarvo");
    window->show();
    window->session().Tick();
    seen.emplace_back("main window", readableTexts(window.get()));
    values.RecordImmediately = false;
    window->session().Tick();
    seen.emplace_back("main window, programmed", readableTexts(window.get()));
    values.RecordImmediately = true;
    mci.script("status capture fault", 0, "diskfull");
    window->session().Tick();

    // Each options page, its input boxes and their complaints.
    OptionsDialog& dialog = options->dialog();
    dialog.show();
    auto* tabs = dialog.findChild<QTabBar*>("xpWTab");
    ASSERT_NE(tabs, nullptr);
    for (int i = 0; i < tabs->count(); ++i) {
        tabs->setCurrentIndex(i);
        seen.emplace_back("options page " + std::to_string(i), readableTexts(&dialog));
    }
    dialogs.inputAnswers = {"no date", "", "2000-01-01 10:00:00"};
    for (const char* button : {"cmdStartTime", "cmdStopTime", "cmdFileName"}) {
        auto* b = dialog.findChild<QPushButton*>(button);
        ASSERT_NE(b, nullptr) << button;
        b->click();
    }
    dialog.hide();

    // The encoder dialog with each format, and its complaint about a missing source.
    encoder->show();
    for (auto* option : encoder->findChildren<QRadioButton*>()) {
        if (!option->isVisibleTo(encoder.get())) continue;
        option->click();
        seen.emplace_back("encoder dialog, " + option->text().toStdString(),
                          readableTexts(encoder.get()));
    }
    encoder->findChild<QPushButton*>("cmdEncode")->click();
    encoder->hide();

    // The about box, each of its pages.
    for (int page = 1; page <= 4; ++page) {
        about->showFrame(page);
        about->show();
        seen.emplace_back("about box " + std::to_string(page), readableTexts(about.get()));
    }
    about->hide();

    // The recovery question, then the options warning and the exit question.
    LeftBehind recovery;
    dialogs.messageBoxAnswers = {platform::IDNO, platform::IDYES};
    RecoveryPrompt(recovery, translating, saver).Run();
    dialogs.messageBoxAnswers = {platform::IDCANCEL};
    window->session().Options();
    state.Unsaved = true;
    dialogs.messageBoxAnswers = {platform::IDNO};
    window->close();

    Strings boxes;
    for (const auto& box : dialogs.messageBoxes) {
        boxes.push_back(box.title);
        for (const QString& line : QString::fromStdString(box.text).split("\r\n"))
            boxes.push_back(line.toStdString());
    }
    for (const auto& box : dialogs.inputBoxes) {
        boxes.push_back(box.prompt);
        boxes.push_back(box.title);
    }
    seen.emplace_back("message and input boxes", boxes);
    for (const std::string& text : {std::string("You are recording,Stop recording and Quit?"),
                                    std::string("If you continue,Tarvo options will be lost!"),
                                    std::string("Recording stopped: the disk is full.")}) {
        EXPECT_NE(std::find(boxes.begin(), boxes.end(), mark + text), boxes.end()) << text;
    }
    EXPECT_GE(dialogs.inputBoxes.size(), 3u);
    // The version history's entries start with their version number.
    static const QRegularExpression version(QStringLiteral("^[0-9.]+ \u2014 "));
    for (const auto& [where, texts] : seen) {
        for (const std::string& shown : texts) {
            const std::string text = QString::fromStdString(shown).remove(version).toStdString();
            if (text.empty() || text.rfind(mark, 0) == 0 || needsNoLanguage(text)) continue;
            ADD_FAILURE() << where << ": \"" << text << "\" bypasses the language file";
        }
    }
}

}  // namespace
}  // namespace tarvo
