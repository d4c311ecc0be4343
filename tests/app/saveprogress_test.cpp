#include "app/saveprogressdialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <thread>

#include "encode/audiotools.h"
#include "platform/ffmpeg/ffmpegaudiolibrary.h"
#include "platform/mci.h"

namespace tarvo {
namespace {

// While a save encodes, an application-modal dialog names it, has the keyboard on Cancel,
// and Escape stops the encoding at once: nothing is written, nothing is left behind. The
// encoder here is a stand-in 'lame' in the program folder that never finishes by itself.
TEST(SaveProgress, EscapeCancelsTheSave) {
    static int argc = 1;
    static char name[] = "saveprogress_test";
    static char* argv[] = {name, nullptr};
    if (!qApp) new QApplication(argc, argv);
    QTemporaryDir programs, out;
    const std::string source = programs.filePath("source.wav").toStdString();
    // Short enough to fit in the pipe to the encoder: the encoding reaches its end and waits
    // for the encoder to finish, which Escape must cut short too.
    ASSERT_TRUE(testing::makeTone(source, 22050, 1, 16, 1.0));
    {
        QFile lame(programs.filePath("lame"));
        ASSERT_TRUE(lame.open(QIODevice::WriteOnly));
        lame.write("#!/bin/sh\nexec sleep 30\n");
    }
    QFile::setPermissions(programs.filePath("lame"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    platform::ffmpeg::FfmpegAudioLibrary library;
    SaveProgressView view;
    EncodingSaver saver(library, view, programs.path().toStdString());
    const std::string target = out.filePath("take.mp3").toStdString();
    bool seen = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<SaveProgressDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr || !dialog->isVisible()) return;
        watch.stop();
        seen = true;
        EXPECT_EQ(dialog->windowModality(), Qt::ApplicationModal);
        EXPECT_EQ(dialog->findChild<QLabel*>()->text().toStdString(),
                  "Saving the recording as MP3 to " + target);
        EXPECT_EQ(dialog->focusWidget(), dialog->findChild<QPushButton*>("cmdCancelSave"));
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    watch.start(20);
    QElapsedTimer clock;
    clock.start();
    const CompressedSaveResult result = saver.save(
        [&](const std::string& path) {
            std::filesystem::copy_file(source, path,
                                       std::filesystem::copy_options::overwrite_existing);
            return std::uint32_t{0};
        },
        SaveFormat::Mp3, target);
    EXPECT_TRUE(seen);
    EXPECT_EQ(result.status, CompressedSaveResult::Status::Cancelled) << result.reason;
    EXPECT_LT(clock.elapsed(), 15000);
    EXPECT_TRUE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

// A WAVE save's job behind the same dialog: the bar follows the copy's progress, and the
// Cancel button stops the job, which ends as stopped; the dialog then closes.
TEST(SaveProgress, CancelStopsAWaveSaveJob) {
    static int argc = 1;
    static char name[] = "saveprogress_test";
    static char* argv[] = {name, nullptr};
    if (!qApp) new QApplication(argc, argv);
    // A copy that reports a quarter done and goes on until it is told to stop.
    SaveJob job([](const SaveJob::Progress& progress) {
        while (progress(250, 1000)) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return std::uint32_t{platform::MCIERR_FILE_NOT_SAVED};
    });
    bool seen = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<SaveProgressDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr || !dialog->isVisible()) return;
        auto* bar = dialog->findChild<QProgressBar*>();
        if (bar->value() == 0) return;  // until the first report arrived
        watch.stop();
        seen = true;
        EXPECT_EQ(bar->value(), bar->maximum() / 4);
        EXPECT_EQ(dialog->findChild<QLabel*>()->text().toStdString(),
                  "Saving the recording as WAVE to /tmp/take.wav");
        QTest::mouseClick(dialog->findChild<QPushButton*>("cmdCancelSave"), Qt::LeftButton);
    });
    watch.start(20);
    job.start();
    SaveProgressView view;
    view.wait(job, "Saving the recording as WAVE to /tmp/take.wav");
    EXPECT_TRUE(seen);
    EXPECT_FALSE(job.running());
    EXPECT_TRUE(job.stopped());
    EXPECT_EQ(job.result(), platform::MCIERR_FILE_NOT_SAVED);
}

}  // namespace
}  // namespace tarvo
