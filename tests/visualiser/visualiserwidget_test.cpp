#include "visualiser/visualiserwidget.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <array>
#include <cmath>
#include <numbers>

#include "fakes/fake_dialogs.h"
#include "fakes/fake_wavein.h"
#include "qtapp.h"

namespace tarvo {
namespace {

using fakes::FakeDialogs;
using fakes::FakeWaveIn;

constexpr QRgb kBlack = 0xff000000;
constexpr QRgb kScope = 0xff00ff00;
constexpr QRgb kFore = 0xff008000;

// A control of 256 x 256 pixels: one pixel per scope unit and per spectrum position.
struct Fixture {
    FakeWaveIn waveIn;
    FakeDialogs dialogs;
    VisualiserWidget widget{waveIn, dialogs};
    QSignalSpy passes{&widget, &VisualiserWidget::passFinished};
    std::array<std::int16_t, VisualiserInput::kPoints> drawn16{};  // the last drawn block

    Fixture() {
        widget.resize(256, 256);
        QObject::connect(&widget, &VisualiserWidget::passFinished, [this](bool drawn) {
            if (drawn) drawn16 = widget.input().Block16();
        });
    }

    // Runs passes until `n` more have finished.
    bool waitPasses(int n) {
        const auto target = passes.count() + n;
        return QTest::qWaitFor([&] { return passes.count() >= target; }, 10000);
    }
    // Switches on in `style`, lets one pass draw, switches off and lets the loop end.
    QImage drawOnce(int style) {
        widget.setStyle(style);
        widget.Init();
        widget.setVis(true);
        EXPECT_TRUE(waitPasses(1));
        widget.setVis(false);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !widget.running(); }, 10000));
        return widget.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    }
};

// Rows of column x holding `colour`.
std::vector<int> rowsOf(const QImage& image, int x, QRgb colour) {
    std::vector<int> rows;
    for (int y = 0; y < image.height(); ++y)
        if (image.pixel(x, y) == colour) rows.push_back(y);
    return rows;
}

// Height above the bottom row of the topmost `colour` pixel in column x; -1 when none.
int columnHeight(const QImage& image, int x, QRgb colour) {
    for (int y = 0; y < image.height(); ++y)
        if (image.pixel(x, y) == colour) return image.height() - 1 - y;
    return -1;
}

// The control is named "xVis", has the design size 3120 x 810 twips and starts with style 1.
TEST(VisualiserWidget, NameSizeAndDefaults) {
    FakeWaveIn waveIn;
    FakeDialogs dialogs;
    VisualiserWidget widget(waveIn, dialogs);
    EXPECT_EQ(widget.objectName(), "xVis");
    const int dpi = widget.logicalDpiX();
    EXPECT_EQ(widget.size(), QSize(3120 * dpi / 1440, 810 * widget.logicalDpiY() / 1440));
    EXPECT_EQ(widget.Style(), 1);
    EXPECT_FALSE(widget.vis());
    EXPECT_EQ(waveIn.calls.size(), 0u);
}

// Persisted "Style": read with default 1, written only when it differs from 1.
TEST(VisualiserWidget, StyleProperty) {
    struct Case {
        std::map<std::string, std::string> stored;
        int style;
        std::map<std::string, std::string> written;
    };
    const std::vector<Case> cases = {
        {{}, 1, {}},
        {{{"Style", "0"}}, 0, {{"Style", "0"}}},
        {{{"Style", "3"}}, 3, {{"Style", "3"}}},
        {{{"Style", "1"}}, 1, {}},
        {{{"Style", "2.5"}}, 2, {{"Style", "2.5"}}},
    };
    for (const Case& c : cases) {
        FakeWaveIn waveIn;
        FakeDialogs dialogs;
        VisualiserWidget widget(waveIn, dialogs);
        MapPropertyBag in(c.stored);
        widget.ReadProperties(in);
        EXPECT_EQ(widget.Style(), c.style);
        MapPropertyBag out(c.stored);
        widget.WriteProperties(out);
        EXPECT_EQ(out.values(), c.written);
    }
}

// The input is stopped while no pass runs: after Init while off, after switching off, and
// while the widget is hidden; showing it again while on starts the passes again.
TEST(VisualiserWidget, InputStoppedWhileOffOrHidden) {
    Fixture f;
    f.widget.show();
    f.widget.setStyle(3);
    f.widget.Init();
    EXPECT_EQ(f.waveIn.calls.back().name, "reset");
    f.widget.setVis(true);
    ASSERT_TRUE(f.waitPasses(3));

    f.widget.hide();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.widget.running(); }, 10000));
    EXPECT_EQ(f.waveIn.calls.back().name, "reset");
    const auto passes = f.widget.passes();
    QTest::qWait(50);
    EXPECT_EQ(f.widget.passes(), passes);

    f.widget.show();
    ASSERT_TRUE(f.waitPasses(3));
    EXPECT_TRUE(f.passes.back().front().toBool());
    f.widget.setVis(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.widget.running(); }, 10000));
    EXPECT_EQ(f.waveIn.calls.back().name, "reset");
    EXPECT_EQ(f.waveIn.openInputs(), 1);
}

// Switching on at start (style 0, input closed) draws nothing and the loop ends at once.
TEST(VisualiserWidget, SwitchOnWhileIdleEndsAtOnce) {
    Fixture f;
    f.widget.setStyle(0);
    f.widget.setVis(true);
    EXPECT_TRUE(f.widget.vis());
    EXPECT_FALSE(f.widget.running());
    EXPECT_EQ(f.widget.passes(), 1);
    EXPECT_EQ(f.waveIn.count("open"), 0);
    for (const auto& call : f.waveIn.calls) EXPECT_EQ(call.handle, 0u) << call.name;
    const QImage image = f.widget.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); y += 5)
        for (int x = 0; x < image.width(); x += 5) ASSERT_EQ(image.pixel(x, y), kBlack);
}

// A failed open shows its message once per Init, never once per pass; switching on then
// ends after one empty pass.
TEST(VisualiserWidget, FailedOpenMessageOncePerInit) {
    Fixture f;
    f.waveIn.failOpen = true;
    f.widget.Init();
    f.widget.setVis(true);
    f.widget.setVis(true);
    EXPECT_FALSE(f.widget.running());
    EXPECT_EQ(f.dialogs.messages(), std::vector<std::string>{"Wave input device didn't open!"});
    f.widget.setVis(false);
    f.widget.Init();
    EXPECT_EQ(f.dialogs.messageBoxes.size(), 2u);
}

// Style 1 draws the left channel, then the right one, across the whole area in a 255 x 255
// scale: 0 on the top row, 255 on the bottom row, silence (128) near the middle.
TEST(VisualiserWidget, ScopeTraces) {
    struct Case {
        const char* name;
        double left, right;
        std::vector<int> rows;
    };
    for (const Case& c :
         {Case{"silence", 0.0, 0.0, {128}}, Case{"left low, right high", -1.0, 1.0, {1, 255}}}) {
        Fixture f;
        f.waveIn.signal = [&c](std::int64_t, int channel) {
            return channel == 0 ? c.left : c.right;
        };
        const QImage image = f.drawOnce(1);
        for (int x = 2; x < 256; ++x)
            ASSERT_EQ(rowsOf(image, x, kScope), c.rows) << c.name << " column " << x;
        // The left trace starts from (-1, 127): with silence the first segment stays within
        // rows 127 and 128.
        if (c.rows == std::vector<int>{128}) {
            for (int row : rowsOf(image, 0, kScope)) EXPECT_TRUE(row == 127 || row == 128);
        }
    }
}

// Byte 2i of the block is the left sample of frame i, byte 2i + 1 the right one: a left
// ramp (byte i at frame i) against a silent right channel draws the diagonal and row 128.
TEST(VisualiserWidget, ScopeInterleavesFrames) {
    Fixture f;
    f.waveIn.signal = [](std::int64_t frame, int channel) {
        return channel == 0 ? (static_cast<double>(frame % 256) - 128) / 127 : 0.0;
    };
    const QImage image = f.drawOnce(1);
    for (int x = 2; x < 256; ++x) {
        EXPECT_EQ(image.pixel(x, x), kScope) << "column " << x;
        EXPECT_EQ(image.pixel(x, 128), kScope) << "column " << x;
        for (int y : rowsOf(image, x, kScope))
            EXPECT_TRUE(y == 128 || std::abs(y - x) <= 1) << x << "," << y;
    }
}

// Style 2 with silence: 64 flat boxes, two positions wide, on the bottom row.
TEST(VisualiserWidget, BarsOfSilenceLieOnBaseline) {
    Fixture f;
    const QImage image = f.drawOnce(2);
    EXPECT_EQ(f.widget.H(), 256);
    EXPECT_EQ(f.widget.D(), 2600);
    for (int x = 0; x < 256; ++x) {
        const bool inBar = x % 4 < 2;
        EXPECT_EQ(rowsOf(image, x, kFore), inBar ? std::vector<int>{255} : std::vector<int>{})
            << "column " << x;
    }
}

// Full-scale signals give bars (style 2) and lines (style 3) of height sqrt|a| + sqrt|b|,
// a and b the bins 2x and 2x + 1 of the 1024-point spectrum of the block, rounded and
// divided by 2600; a full-scale constant (bin 0 = 32760 * 512) gives the first one
// sqrt(6451) + sqrt(12), about 84 pixels.
TEST(VisualiserWidget, FullScaleHeights) {
    struct Case {
        const char* name;
        int style;
        FakeWaveIn::Signal signal;
        double firstHeight;  // < 0: not pinned
    };
    const double full = 32760.0 / 32767.0;
    const double dc = std::sqrt(6451.0) + std::sqrt(12.0);
    const std::vector<Case> cases = {
        {"constant, bars", 2, FakeWaveIn::constant(full), dc},
        {"constant, lines", 3, FakeWaveIn::constant(full), dc},
        // A cosine on bin 200, the first bin of the bar at position 100.
        {"tone on bin 200, bars", 2,
         FakeWaveIn::sine(200 * 11025.0 / 1024, full, 11025, std::numbers::pi / 2), -1},
        {"2.5 kHz tone, lines", 3, FakeWaveIn::sine(2500, full, 11025), -1},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.waveIn.signal = c.signal;
        const QImage image = f.drawOnce(c.style);
        const auto& samples = f.drawn16;
        auto bin = [&](int k) {
            double sum = 0;
            for (int n = 0; n < 512; ++n)
                sum += samples[n] * std::cos(2 * std::numbers::pi * ((k * n) % 1024) / 1024);
            return sum;
        };
        double tallest = 0;
        const int step = c.style == 2 ? 4 : 1;
        for (int x = 0; x < 256; x += step) {
            const double v = std::sqrt(std::abs(std::lround(bin(2 * x)) / 2600)) +
                             std::sqrt(std::abs(std::lround(bin(2 * x + 1)) / 2600));
            tallest = std::max(tallest, v);
            EXPECT_NEAR(columnHeight(image, x, kFore), v, 1.0) << c.name << " position " << x;
        }
        EXPECT_GT(tallest, 50) << c.name;
        if (c.firstHeight >= 0) {
            EXPECT_EQ(columnHeight(image, 0, kFore), std::lround(c.firstHeight));
        }
    }
}

// Double-clicking while off changes nothing; while on it cycles 0 -> 1 -> 2 -> 3 -> 1 and
// reopens the input in the new style's format.
TEST(VisualiserWidget, DoubleClickCyclesStyles) {
    Fixture f;
    f.widget.setStyle(0);
    f.widget.Init();
    QTest::mouseDClick(&f.widget, Qt::LeftButton);
    EXPECT_EQ(f.widget.Style(), 0);
    EXPECT_EQ(f.waveIn.count("open"), 1);

    f.widget.setVis(true);
    struct Step {
        int style;
        std::uint16_t channels, bits;
    };
    for (const Step& s : {Step{1, 2, 8}, Step{2, 1, 16}, Step{3, 1, 16}, Step{1, 2, 8}}) {
        QTest::mouseDClick(&f.widget, Qt::LeftButton);
        EXPECT_EQ(f.widget.Style(), s.style);
        EXPECT_EQ(f.waveIn.openInputs(), 1);
        EXPECT_EQ(f.waveIn.openedFormats.back().channels, s.channels);
        EXPECT_EQ(f.waveIn.openedFormats.back().bitsPerSample, s.bits);
        EXPECT_TRUE(f.waitPasses(2));
    }
    EXPECT_EQ(f.waveIn.count("open"), 5);
    f.widget.setVis(false);
}

// Switched on before any Init (the first recording after the start), the passes end at
// once; a double-click opens the input in the next style and the passes start drawing.
TEST(VisualiserWidget, DoubleClickAfterSwitchOnWithoutInputStartsDrawing) {
    Fixture f;
    f.waveIn.signal = FakeWaveIn::constant(1.0);
    f.widget.setStyle(0);
    f.widget.setVis(true);
    ASSERT_FALSE(f.widget.running());
    QTest::mouseDClick(&f.widget, Qt::LeftButton);
    EXPECT_EQ(f.widget.Style(), 1);
    ASSERT_TRUE(f.waitPasses(2));
    EXPECT_TRUE(f.passes.back().front().toBool());
    f.widget.setVis(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.widget.running(); }, 10000));
}

// Passes alternate add and return one block at a time; writing Style from code changes
// the block at the next pass without reopening; Vis = False ends the loop after its pass.
TEST(VisualiserWidget, PassesFollowStyleAndVis) {
    Fixture f;
    f.widget.setStyle(1);
    f.widget.Init();
    f.widget.setVis(true);
    ASSERT_TRUE(f.waitPasses(3));
    f.widget.setStyle(2);
    ASSERT_TRUE(f.waitPasses(3));
    f.widget.setVis(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.widget.running(); }, 10000));
    const auto passes = f.widget.passes();

    EXPECT_EQ(f.waveIn.count("open"), 1);
    std::vector<std::uint32_t> lengths;
    int queued = 0;
    for (const auto& call : f.waveIn.calls) {
        if (call.name == "add") {
            EXPECT_EQ(queued, 0) << "a second block was queued";
            ++queued;
            lengths.push_back(call.lengthBytes);
        }
        if (call.name == "unprepare") queued = 0;
    }
    EXPECT_EQ(lengths.front(), 512u);
    EXPECT_EQ(lengths.back(), 1024u);
    EXPECT_EQ(static_cast<long long>(lengths.size()), passes);
    EXPECT_TRUE(std::is_sorted(lengths.begin(), lengths.end()));
    QTest::qWait(50);
    EXPECT_EQ(f.widget.passes(), passes);
}

// A block that never comes back ends its pass after the block's duration plus the margin;
// the pass draws nothing and the next pass queues again.
TEST(VisualiserWidget, LostBlockEndsPassAfterBound) {
    Fixture f;
    f.waveIn.completion = FakeWaveIn::Completion::Never;
    f.widget.Init();
    QElapsedTimer clock;
    clock.start();
    f.widget.setVis(true);
    ASSERT_TRUE(f.waitPasses(1));
    EXPECT_GE(clock.elapsed(), VisualiserInput::kWaitMarginMs);
    EXPECT_FALSE(f.passes.front().front().toBool());
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.waveIn.count("add") >= 2; }, 10000));
    EXPECT_LE(f.waveIn.queuedBlocks(), 1);
    f.widget.setVis(false);
    f.widget.Finished();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.widget.running(); }, 10000));
}

// Init while a pass waits returns the block, and the running loop goes on with the new
// input; Finished ends it.
TEST(VisualiserWidget, InitDuringWaitKeepsRunning) {
    Fixture f;
    f.waveIn.completion = FakeWaveIn::Completion::Manual;
    f.widget.Init();
    f.widget.setVis(true);
    EXPECT_EQ(f.waveIn.queuedBlocks(), 1);
    f.widget.setStyle(3);
    f.widget.Init();
    ASSERT_TRUE(f.waitPasses(1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.waveIn.queuedBlocks() == 1; }, 10000));
    EXPECT_TRUE(f.widget.running());
    EXPECT_EQ(f.waveIn.calls.back().lengthBytes, 1024u);
    f.widget.Finished();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.widget.running(); }, 10000));
    EXPECT_EQ(f.waveIn.openInputs(), 0);
}

// Switching off and re-initialising while a block is on its way: the block that comes back
// afterwards is not drawn, so the cleared picture stays clear.
TEST(VisualiserWidget, BlockReturningAfterSwitchOffIsNotDrawn) {
    Fixture f;
    f.waveIn.completion = FakeWaveIn::Completion::Manual;
    f.waveIn.signal = FakeWaveIn::constant(1.0);
    f.widget.setStyle(3);
    f.widget.Init();
    f.widget.setVis(true);
    ASSERT_EQ(f.waveIn.queuedBlocks(), 1);
    f.widget.setVis(false);
    f.widget.Init();
    f.waveIn.completeQueued();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.widget.running(); }, 10000));
    const QImage image = f.widget.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    for (int x = 0; x < image.width(); x += 16) EXPECT_EQ(columnHeight(image, x, kFore), -1) << x;
}

// A style change (double-click) while a block is queued: the block the closed input returns
// is not drawn in the new style; the picture stays clear until a full block of the new
// input comes back.
TEST(VisualiserWidget, BlockOfTheClosedInputIsNotDrawn) {
    Fixture f;
    f.waveIn.completion = FakeWaveIn::Completion::Manual;
    f.widget.setStyle(1);
    f.widget.Init();
    f.widget.setVis(true);
    ASSERT_EQ(f.waveIn.queuedBlocks(), 1);
    QTest::mouseDClick(&f.widget, Qt::LeftButton);
    ASSERT_EQ(f.widget.Style(), 2);
    ASSERT_TRUE(f.waitPasses(1));
    EXPECT_FALSE(f.passes.back().front().toBool());
    const QImage image = f.widget.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    for (int x = 0; x < image.width(); x += 16) EXPECT_EQ(columnHeight(image, x, kFore), -1) << x;
    // The next block of the new input is drawn.
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.waveIn.queuedBlocks() == 1; }, 10000));
    f.waveIn.completeQueued();
    ASSERT_TRUE(f.waitPasses(1));
    EXPECT_TRUE(f.passes.back().front().toBool());
    f.widget.setVis(false);
    f.widget.Finished();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.widget.running(); }, 10000));
}

}  // namespace
}  // namespace tarvo
