#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <algorithm>

#include "fakes/fake_dialogs.h"
#include "platform/pulse/pulsewavein.h"
#include "qtapp.h"
#include "visualiser/visualiserwidget.h"

namespace tarvo {
namespace {

// With the 1 kHz source, the running control in style 3 draws its tallest line at
// position 46 of 256 (bins 92 and 93 of the 11025 Hz transform). Only the real part is
// drawn, so a single block's heights depend on the tone's phase: the heights are held at
// their peak over several drawn passes, read from the widget's own image. The test source
// delivers its samples in bursts two seconds apart, so most passes in between are empty.
TEST(VisualiserWidgetPulse, ToneShowsAtPosition46) {
    platform::PulseWaveIn waveIn;
    fakes::FakeDialogs dialogs;
    VisualiserWidget widget(waveIn, dialogs);
    widget.resize(256, 300);
    widget.show();
    widget.setStyle(3);
    widget.Init();
    ASSERT_NE(widget.input().VisInHandle(), 0u);
    ASSERT_TRUE(dialogs.messageBoxes.empty());

    QSignalSpy passes(&widget, &VisualiserWidget::passFinished);
    widget.setVis(true);
    std::vector<int> peak(256, -1);
    int drawn = 0;
    while (drawn < 6) {
        const auto target = passes.count() + 1;
        ASSERT_TRUE(QTest::qWaitFor([&] { return passes.count() >= target; }, 10000));
        if (!passes.back().front().toBool()) continue;
        ++drawn;
        const QImage image = widget.grab().toImage().convertToFormat(QImage::Format_ARGB32);
        for (int x = 0; x < 256; ++x) {
            for (int y = 0; y < image.height(); ++y) {
                if (image.pixel(x, y) == (0xff000000 | VisualiserWidget::kForeColour)) {
                    peak[x] = std::max(peak[x], image.height() - 1 - y);
                    break;
                }
            }
        }
    }
    widget.setVis(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !widget.running(); }, 10000));
    const auto tallest = std::max_element(peak.begin(), peak.end()) - peak.begin();
    EXPECT_EQ(tallest, 46);
    EXPECT_GT(peak[46], 2 * std::max(peak[40], peak[52]));
    widget.Finished();
}

}  // namespace
}  // namespace tarvo
