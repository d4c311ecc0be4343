#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <algorithm>

#include "fakes/fake_dialogs.h"
#include "platform/pulse/pulsewavein.h"
#include "qtapp.h"
#include "visualiser/xvis.h"

namespace tarvo {
namespace {

// With the 1 kHz source, the running control in style 3 draws its tallest line at
// position 46 of 256 (bins 92 and 93 of the 11025 Hz transform); the image of several
// passes is taken from the widget itself.
TEST(XVisPulse, ToneShowsAtPosition46) {
    platform::PulseWaveIn waveIn;
    fakes::FakeDialogs dialogs;
    XVis xvis(waveIn, dialogs);
    xvis.resize(256, 300);
    xvis.show();
    xvis.setStyle(3);
    xvis.Init();
    ASSERT_NE(xvis.modx().VisInHandle(), 0u);
    ASSERT_TRUE(dialogs.messageBoxes.empty());

    QSignalSpy passes(&xvis, &XVis::passFinished);
    xvis.setVis(true);
    std::vector<int> peak(256, -1);
    int drawn = 0;
    for (int pass = 0; pass < 12; ++pass) {
        const auto target = passes.count() + 1;
        ASSERT_TRUE(QTest::qWaitFor([&] { return passes.count() >= target; }, 10000));
        if (!passes.back().front().toBool()) continue;
        ++drawn;
        const QImage image = xvis.grab().toImage().convertToFormat(QImage::Format_ARGB32);
        for (int x = 0; x < 256; ++x) {
            for (int y = 0; y < image.height(); ++y) {
                if (image.pixel(x, y) == (0xff000000 | XVis::kForeColour)) {
                    peak[x] = std::max(peak[x], image.height() - 1 - y);
                    break;
                }
            }
        }
    }
    xvis.setVis(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !xvis.running(); }, 10000));
    EXPECT_GE(drawn, 10);
    const auto tallest = std::max_element(peak.begin(), peak.end()) - peak.begin();
    EXPECT_EQ(tallest, 46);
    EXPECT_GT(peak[46], 2 * std::max(peak[40], peak[52]));
    xvis.Finished();
}

}  // namespace
}  // namespace tarvo
