#include "app/levelmeterfeed.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTemporaryDir>

#include "capture/captureengine.h"
#include "fakes/fake_dialogs.h"
#include "platform/mci/mciinterpreter.h"
#include "platform/stdfs/stdfilesystem.h"
#include "platform/synthetic_audio.h"
#include "widgets/levelmeter.h"

namespace tarvo {
namespace {

class NoSequencer : public platform::mci::SequencerBackend {
public:
    Opened open(const std::string&) override {
        Opened none;
        none.error = platform::MCIERR_CANNOT_LOAD_DRIVER;
        return none;
    }
};

// What the capture device measures reaches the meter: a full-scale and a -20 dBFS sine fed
// to a recording show at their levels within 0.5 dB (RMS 3 dB under the peak), the
// full-scale one's clipped peaks light the warning; the feed reads while the input is open
// (also while paused) and the meter can be seen, and leaves the meter empty once the input
// is stopped.
TEST(LevelMeterFeed, TheDeviceLevelReachesTheMeter) {
    static int argc = 1;
    static char name[] = "levelmeterfeed_test";
    static char* argv[] = {name, nullptr};
    if (!qApp) new QApplication(argc, argv);
    QTemporaryDir folder;
    testing::SyntheticAudio audio;
    NoSequencer sequencer;
    platform::mci::MciInterpreter mci(audio, sequencer, folder.path().toStdString());
    fakes::FakeDialogs dialogs;
    platform::StdFileSystem files;
    SharedValues values;
    values.SampleRate = 44100;
    values.ChannelCount = 2;
    values.BitsPerSample = 16;
    SessionState state;
    CaptureEngine wave(mci, dialogs, files, values, state);
    LevelMeter meter;
    meter.show();
    LevelMeterFeed feed(wave, meter);

    wave.OpenCapture();
    wave.SetCaptureFormat();
    feed.follow();
    EXPECT_FALSE(feed.timer().isActive());
    wave.StartRecording();
    feed.follow();
    EXPECT_TRUE(feed.timer().isActive());
    const platform::mci::PcmFormat format{44100, 2, 16};
    const auto reading = [&](double peak) {
        for (int i = 0; i < 50; ++i) {
            ASSERT_TRUE(audio.feed(testing::sineBytes(format, peak, 1764, 1000, 1764u * i)));
            feed.read();
        }
    };
    reading(1.0);
    EXPECT_NEAR(meter.model().peakDbfs(), 0.0, 0.5);
    EXPECT_NEAR(meter.model().rmsDbfs(), -3.0, 0.5);
    EXPECT_TRUE(meter.clipButton().isEnabled());
    meter.clear();
    reading(0.1);
    EXPECT_NEAR(meter.model().peakDbfs(), -20.0, 0.5);
    EXPECT_NEAR(meter.model().rmsDbfs(), -23.0, 0.5);
    EXPECT_TRUE(meter.model().clipLit());
    wave.PauseCapture();
    feed.follow();
    EXPECT_TRUE(feed.timer().isActive());
    meter.hide();
    feed.follow();
    EXPECT_FALSE(feed.timer().isActive());  // nobody sees it
    meter.show();
    feed.follow();
    EXPECT_TRUE(feed.timer().isActive());
    wave.StopRecording();
    feed.follow();
    EXPECT_FALSE(feed.timer().isActive());
    EXPECT_FALSE(meter.model().active());
    EXPECT_TRUE(dialogs.messageBoxes.empty());
}

}  // namespace
}  // namespace tarvo
