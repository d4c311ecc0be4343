#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QSessionManager>
#include <QTimer>
#include <cstdio>
#include <string>
#include <vector>

#include "app/aboutbox.h"
#include "app/auxcommands.h"
#include "app/endsignals.h"
#include "app/mainwindow.h"
#include "app/optionsparts.h"
#include "app/programarguments.h"
#include "app/saveprogressdialog.h"
#include "capture/captureengine.h"
#include "capture/recovery.h"
#include "capture/stayawake.h"
#include "encode/encoderdialog.h"
#include "mixer/sourcechoice.h"
#include "services/windowservices.h"
#include "session/encodingsaver.h"
#include "session/workingfolder.h"
#include "settings/datafolders.h"
#include "settings/datetext.h"
#include "settings/inilocation.h"
#include "settings/languageandfont.h"
#include "settings/optionsdialoghost.h"
#include "settings/registrations.h"
#include "settings/sharedvalues.h"
#include "settings/textcatalogue.h"
#include "settings/translatingdialogs.h"
#include "visualiser/propertybag.h"
#include "visualiser/visualiserwidget.h"

// Read by an update without running this file: it is Tarvo's program, of this version.
extern "C" [[gnu::used]] const char tarvoProgramMarker[] = "TARVO-PROGRAM-VERSION:" TARVO_VERSION;

// Puts the program together: the real services (WindowServices), the shared values, the
// capture engine and the main window. The command line is read as ProgramArguments says; a file
// named there is opened as by Open with that file chosen.
int main(int argc, char* argv[]) {
    // --help and --version answer before the window system is reached, so they work
    // without a display.
    const tarvo::ProgramArguments asked =
        tarvo::ParseProgramArguments(std::vector<std::string>(argv + 1, argv + argc));
    if (asked.outcome == tarvo::ProgramArguments::Help) {
        std::fputs(tarvo::ProgramUsage().c_str(), stdout);
        return 0;
    }
    if (asked.outcome == tarvo::ProgramArguments::Version) {
        std::printf("%s\n", tarvo::ProgramVersion().c_str());
        return 0;
    }
    QApplication app(argc, argv);
    // The toolkit has taken its own options out by now; anything else must be ours.
    const QStringList given = QApplication::arguments();
    std::vector<std::string> rest;
    for (qsizetype i = 1; i < given.size(); ++i) rest.push_back(given[i].toStdString());
    const tarvo::ProgramArguments arguments = tarvo::ParseProgramArguments(rest);
    if (arguments.outcome != tarvo::ProgramArguments::Run) {
        std::fprintf(stderr, "%s\n\n%s", tarvo::UnknownOptionText(arguments.unknownOption).c_str(),
                     tarvo::ProgramUsage().c_str());
        return 2;
    }
    QApplication::setApplicationName("Tarvo");
    QGuiApplication::setDesktopFileName(TARVO_APP_ID);
    // From here on SIGTERM and SIGHUP wait for the window's shutdown instead of ending the
    // process.
    tarvo::EndSignals endSignals;

    // Every platform service the window uses; they outlive everything built over them.
    tarvo::WindowServices services;
    // The texts in the chosen language, filled by every language file read; message boxes,
    // input boxes and file dialogs pass through them.
    tarvo::TextCatalogue texts;
    tarvo::TranslatingDialogs dialogs(services.dialogs(), texts);
    tarvo::platform::Clock& clock = services.clock();
    tarvo::platform::EventPump& events = services.events();
    tarvo::platform::FileSystem& files = services.files();
    tarvo::platform::SettingsStore& store = services.settingsStore();
    // The source chosen in the options (kept from the last run) is what the recording and
    // the visualiser take.
    services.setRecordingSource(tarvo::LoadChosenSource(store));
    tarvo::platform::Mci& mci = services.mci();
    tarvo::platform::Sound& sound = services.sound();
    tarvo::platform::WaveIn& waveIn = services.waveIn();
    tarvo::platform::Mixer& mixer = services.mixer();
    services.removeUpdateLeftoversInBackground();
    const std::string executable = QCoreApplication::applicationFilePath().toStdString();
    const tarvo::DataFolders dataFolders =
        tarvo::findDataFolders(files.programFolder(), tarvo::WindowServices::userDataFolder(),
                               tarvo::WindowServices::sharedDataFolders());
    tarvo::Registrations registrations(services.registry(), executable);

    tarvo::SharedValues values;
    tarvo::SessionState state;
    tarvo::CaptureEngine wave(mci, dialogs, files, values, state);
    // The user's regional forms; without any, those of the chosen language (see below).
    tarvo::DateText dates;
    // Saves in FLAC, Opus, Ogg Vorbis and MP3 encode with a library of their own, so that the
    // encoder dialog's encodings and theirs never touch each other.
    tarvo::SaveProgressView saveProgress;
    tarvo::EncodingSaver saver(services.savingLibrary(), saveProgress, files.programFolder());
    // WAVE saves copy the recording on a worker behind the same dialog.
    wave.setSaveWaiter(&saveProgress);

    // The main window's visualiser is stored with style 0: it draws nothing until the user
    // double-clicks it to choose a style.
    auto* visualiser = new tarvo::VisualiserWidget(waveIn, dialogs);
    visualiser->ReadProperties(
        tarvo::MapPropertyBag(std::map<std::string, std::string>{{"Style", "0"}}));
    tarvo::MainWindow window(
        {wave, saver, values, state, dialogs, sound, clock, store, files, dates},
        tarvo::iniFilePath(files),
        tarvo::automaticSaveFolder(files, QDir::currentPath().toStdString(),
                                   QDir::homePath().toStdString()),
        visualiser, *visualiser);
    tarvo::EncoderDialog encoder(services.encodingLibrary(), dialogs, files);
    window.setEncoderWindow(&encoder);
    tarvo::AboutBox about;
    tarvo::OptionsDialogHost options(
        {values, dialogs, clock, dates,
         [&wave](const std::string& path) { return wave.ShortPathOf(path); }, registrations},
        {},
        tarvo::makeOptionsDialogParts(
            mixer, dialogs,
            tarvo::UpdatePageServices{
                services.internet(), services.verifier(), services.packages(),
                services.programSwap(), files, events, dialogs, store,
                tarvo::settingsStorePath(files),
                // The program's own file, links resolved: what an update replaces.
                QFileInfo(QCoreApplication::applicationFilePath())
                    .canonicalFilePath()
                    .toStdString()},
            &store));
    tarvo::LanguageAndFont language(values, texts, dialogs, dataFolders, options,
                                    {.main = [&window] { return &window; },
                                     .encoder = [&encoder] { return &encoder; },
                                     .about = [&about] { return &about; }});
    language.setLocaleFollower(
        [&dates](const QLocale& locale) { dates = tarvo::DateText::forLocale(locale); });
    options.setCallbacks(
        {.setRecordEnabled =
             [&window](bool on) { window.setButtonEnabled(tarvo::SessionButton::Record, on); },
         .fontBoxChanged = [&language](const std::string& text) { language.fontBoxChanged(text); },
         .languageChosen =
             [&language](const std::string& name) { language.languageChosen(name); }});
    window.setOptionsDialog(&options);
    window.setTexts(&texts);
    tarvo::AuxCommands aux(
        services.shell(), dialogs, dataFolders.helpPage(), &encoder,
        {.refreshLanguageAndFont = [&language] { language.RefreshLanguageAndFont(); },
         .setEncoderCaption =
             [&encoder](const std::string& caption) {
                 encoder.setWindowTitle(QString::fromStdString(caption));
             },
         .applyEncoderCaptionText = [&language] { language.applyLine(tarvo::kEncoderCaptionLine); },
         .showAbout =
             [&about] {
                 about.show();
                 about.raise();
                 about.activateWindow();
             }});
    using tarvo::MainWindow;
    QObject::connect(&window, &MainWindow::languageAndFontRefreshRequested, &window,
                     [&language] { language.RefreshLanguageAndFont(); });
    QObject::connect(&window, &MainWindow::encodeFileRequested, &window,
                     [&aux] { aux.EncodeFile(); });
    QObject::connect(&window, &MainWindow::volumeControlRequested, &window,
                     [&aux] { aux.VolumeControl(); });
    QObject::connect(&window, &MainWindow::controlEquipmentsRequested, &window,
                     [&aux] { aux.ControlEquipments(); });
    QObject::connect(&window, &MainWindow::helpFilesRequested, &window,
                     [&aux] { aux.HelpFiles(); });
    QObject::connect(&window, &MainWindow::aboutRequested, &window, [&aux] { aux.About(); });
    QObject::connect(&window, &MainWindow::mailRequested, &window, [&aux] { aux.Mail(); });
    // While nothing is recorded, the panel says which source a recording would take.
    window.setMessagesFooter([&wave, &mixer] {
        return wave.InputState().source.empty() ? tarvo::RecordingSourceNote(mixer) : "";
    });
    // Logout and the end signals run the shutdown without questions: the settings are
    // written and an unsaved recording stays for the next start. They end every event loop,
    // a message box's included, so the start-up below runs inside the program's loop.
    endSignals.setOnEnd([&window] { window.endWithoutQuestions(); });
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &window,
                     [&window](QSessionManager&) { window.endWithoutQuestions(); });
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &window,
                     [&window] { window.session().ShutDownWithoutQuestions(); });
    // Recordings an earlier run left unsaved (crash, kill, power cut) are offered once the
    // window shows. Those kept for later stay reserved to this run until it ends.
    tarvo::platform::RecordingRecovery& recovery = services.recovery();
    const std::string file =
        arguments.file.empty()
            ? std::string()
            : QFileInfo(QString::fromStdString(arguments.file)).absoluteFilePath().toStdString();
    QTimer::singleShot(0, &window, [&window, &recovery, &dialogs, &saver, file] {
        window.startUp();
        if (!file.empty() && !window.session().closed()) window.session().OpenFile(file);
        if (window.session().closed()) return;
        window.show();
        QTimer::singleShot(0, &window, [&window, &recovery, &dialogs, &saver] {
            if (!window.session().closed()) tarvo::RecoveryPrompt(recovery, dialogs, saver).Run();
        });
    });
    // The machine stays awake while recording and while a programmed recording waits; the
    // lock follows the session at the pace of the window's own timer.
    tarvo::StayAwake awake(mci, services.sleepInhibitor(), values, state);
    QTimer awakeTimer;
    QObject::connect(&awakeTimer, &QTimer::timeout, [&awake] { awake.Tick(); });
    awakeTimer.start(200);
    return QApplication::exec();
}
