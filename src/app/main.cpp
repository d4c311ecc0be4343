#include <QApplication>
#include <QDir>

#include "app/idlevisualiser.h"
#include "app/mainwindow.h"
#include "app/workingfolder.h"
#include "capture/modwave.h"
#include "platform/mci/mciservice.h"
#include "platform/pulse/pulsesound.h"
#include "platform/qt/qtclock.h"
#include "platform/qt/qtdialogs.h"
#include "platform/qt/qteventpump.h"
#include "platform/qt/qtsettingsstore.h"
#include "platform/stdfs/stdfilesystem.h"
#include "settings/datetext.h"
#include "settings/inilocation.h"
#include "settings/sharedvalues.h"

// Puts the program together: the real services, the shared values, the capture engine and
// the main window. Command-line arguments are not read.
int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("Tarvo");

    tarvo::platform::QtDialogs dialogs;
    tarvo::platform::QtClock clock;
    tarvo::platform::QtEventPump events;
    tarvo::platform::QtSettingsStore store;
    tarvo::platform::StdFileSystem files;
    const auto mci =
        tarvo::platform::mci::makeMciService(tarvo::platform::mci::defaultSpoolFolder());
    tarvo::platform::pulse::PulseSound sound;

    tarvo::SharedValues values;
    tarvo::SessionState state;
    tarvo::ModWave wave(*mci, dialogs, files, values, state);
    const tarvo::DateText dates;

    auto* visualiser = new tarvo::IdleVisualiser;
    tarvo::MainWindow window(
        {wave, values, state, dialogs, sound, clock, events, store, files, dates},
        tarvo::iniFilePath(files),
        tarvo::automaticSaveFolder(files, QDir::currentPath().toStdString(),
                                   QDir::homePath().toStdString()),
        visualiser, *visualiser);
    window.startUp();
    window.show();
    return QApplication::exec();
}
