#include "widgets/levelmeter.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>

namespace tarvo {
namespace {

class LevelMeterWidget : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "levelmeter_test";
        static char* argv[] = {name, nullptr};
        if (!qApp) new QApplication(argc, argv);
    }
    void SetUp() override {
        meter.resize(meter.sizeHint());
        meter.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&meter));
    }
    // Steady readings 40 ms apart for two seconds, starting at `fromMs`.
    void steady(double peak, double rms, std::int64_t fromMs) {
        for (std::int64_t t = fromMs; t <= fromMs + 2000; t += 40)
            meter.showLevel(peak, rms, false, t);
    }
    LevelMeter meter;
};

// A steady full-scale and a -20 dBFS sine (readings as the device gives them: peak, and RMS
// 3 dB under it) show their levels within 0.5 dB, in the bars and as numbers; a quieter
// sine lets the bar fall while the hold mark keeps the loud peak for a while.
TEST_F(LevelMeterWidget, SineLevelsAndPeakHold) {
    steady(0.0, -3.01, 0);
    EXPECT_NEAR(meter.model().peakDbfs(), 0.0, 0.5);
    EXPECT_NEAR(meter.model().rmsDbfs(), -3.01, 0.5);
    EXPECT_EQ(meter.levelText(), QString::fromUtf8("Peak 0.0  RMS \u22123.0 dBFS"));

    meter.clear();
    steady(-20.0, -23.01, 3000);
    EXPECT_NEAR(meter.model().peakDbfs(), -20.0, 0.5);
    EXPECT_NEAR(meter.model().rmsDbfs(), -23.01, 0.5);
    EXPECT_EQ(meter.levelText(), QString::fromUtf8("Peak \u221220.0  RMS \u221223.0 dBFS"));

    meter.clear();
    meter.showLevel(-3.0, -6.0, false, 6000);
    meter.showLevel(-30.0, -33.0, false, 6040);
    EXPECT_NEAR(meter.model().holdDbfs(), -3.0, 0.01);  // held
    EXPECT_GT(meter.model().peakDbfs(), -30.0);         // the bar falls, not drops
    steady(-30.0, -33.0, 6080);
    EXPECT_LT(meter.model().holdDbfs(), -10.0);  // released after the hold time
    EXPECT_NEAR(meter.model().peakDbfs(), -30.0, 0.5);

    meter.clear();
    EXPECT_FALSE(meter.model().active());
    EXPECT_TRUE(meter.levelText().isEmpty());
}

// A clipped reading lights the warning; later clean readings and an idle input leave it lit;
// only pressing it puts it out: a click, or the keyboard once it has the focus.
TEST_F(LevelMeterWidget, ClipWarningStaysLitUntilPressed) {
    QPushButton& clip = meter.clipButton();
    EXPECT_FALSE(clip.isEnabled());
    int resets = 0;
    QObject::connect(&meter, &LevelMeter::clipReset, [&resets] { ++resets; });

    meter.showLevel(0.0, -3.0, true, 0);
    steady(-20.0, -23.0, 40);
    meter.clear();
    EXPECT_TRUE(meter.model().clipLit());
    EXPECT_TRUE(clip.isEnabled());
    QTest::mouseClick(&clip, Qt::LeftButton);
    EXPECT_FALSE(meter.model().clipLit());
    EXPECT_FALSE(clip.isEnabled());
    EXPECT_EQ(resets, 1);

    meter.showLevel(0.0, -3.0, true, 2000);
    ASSERT_TRUE(clip.isEnabled());
    clip.setFocus();
    QTest::keyClick(&clip, Qt::Key_Space);
    EXPECT_FALSE(meter.model().clipLit());
    EXPECT_EQ(resets, 2);
}

}  // namespace
}  // namespace tarvo
