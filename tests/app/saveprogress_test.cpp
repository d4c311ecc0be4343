#include "app/saveprogressdialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <filesystem>

#include "encode/audiotools.h"
#include "platform/ffmpeg/ffmpegaudiolibrary.h"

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

}  // namespace
}  // namespace tarvo
