#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <cmath>

#include "platform/mci/mciservice.h"
#include "platform/qt/qtclock.h"
#include "platform/wave_reader.h"
#include "session/savenames.h"
#include "session/session.h"
#include "session/sessionrig.h"

namespace tarvo {
namespace {

// Frequency of an 8-bit mono signal from its rising crossings of the mid level (with a
// little hysteresis), over the samples from `first` on.
double frequencyHz(const testing::WaveFile& wave, std::size_t first) {
    int crossings = 0;
    bool low = false;
    std::size_t firstCrossing = 0, lastCrossing = 0;
    for (std::size_t i = first; i < wave.data.size(); ++i) {
        const int v = wave.data[i] - 128;
        if (v < -4) low = true;
        if (low && v > 4) {
            low = false;
            if (crossings == 0) firstCrossing = i;
            lastCrossing = i;
            ++crossings;
        }
    }
    if (crossings < 2) return 0;
    return (crossings - 1) * static_cast<double>(wave.sampleRate) /
           static_cast<double>(lastCrossing - firstCrossing);
}

// A programmed recording 2 s long, started and stopped by the 200 ms timer through the
// real MCI service, is saved automatically in the working folder under its generated name:
// a WAVE file of about 2 s holding the 1 kHz tone of the test server's source.
TEST(ProgrammedRecordingEndToEnd, SavesTwoSecondsOfTheTone) {
    int argc = 1;
    char name[] = "programmed_e2e_test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);

    QTemporaryDir spool, work;
    ASSERT_TRUE(spool.isValid() && work.isValid());
    const auto mci = platform::mci::makeMciService(spool.path().toStdString());
    fakes::FakeDialogs dialogs;
    platform::StdFileSystem files;
    SharedValues values;
    SessionState state;
    CaptureEngine wave(*mci, dialogs, files, values, state);
    fakes::FakeSound sound;
    fakes::FakeCompressedSaver saver;
    platform::QtClock clock;
    fakes::FakeSettingsStore store;
    testing::RecordingView view(values);
    const DateText dates("yyyy-M-d", "H:mm:ss");
    const std::string folder = work.path().toStdString();
    Session session(wave, saver, values, state, dialogs, sound, clock, store, files, view, dates,
                    folder + "/Tarvo.ini", folder);
    session.StartUp();
    ASSERT_TRUE(dialogs.messageBoxes.empty()) << dialogs.messages().front();

    values.StartTime = clock.now().addSecs(1);
    values.StopTime = values.StartTime.addSecs(2);
    values.RecordImmediately = false;
    values.AutoSave = true;
    const std::string fileName = automaticSaveName(values.StartTime, values.StopTime, dates);

    QEventLoop loop;
    QTimer autoTimes;
    autoTimes.setInterval(200);
    QObject::connect(&autoTimes, &QTimer::timeout, [&] {
        session.Tick();
        if (state.ProgrammedDone) loop.quit();
    });
    QTimer::singleShot(60'000, &loop, &QEventLoop::quit);
    autoTimes.start();
    loop.exec();
    autoTimes.stop();

    ASSERT_TRUE(state.ProgrammedDone) << "the programmed stop did not happen within a minute";
    EXPECT_EQ(dialogs.messages(),
              testing::Strings{"Recording has been saved\r\nFilename: " + fileName});
    EXPECT_EQ(values.WaveFileName, fileName);
    const auto saved = testing::readWaveFile(folder + "/" + fileName);
    ASSERT_TRUE(saved) << "no WAVE file " << fileName << " in the working folder";
    EXPECT_EQ(saved->formatTag, 1);
    EXPECT_EQ(saved->channels, 1);
    EXPECT_EQ(saved->bitsPerSample, 8);
    EXPECT_EQ(saved->sampleRate, 22050u);
    const double seconds = static_cast<double>(saved->data.size()) / 22050.0;
    EXPECT_GT(seconds, 1.5);
    EXPECT_LT(seconds, 3.0);
    EXPECT_NEAR(frequencyHz(*saved, saved->data.size() / 4), 1000.0, 20.0);
    EXPECT_GT(view.slider.Maximum(), 1500);
    session.ShutDown();
}

}  // namespace
}  // namespace tarvo
