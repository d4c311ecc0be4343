#pragma once

#include <QImage>
#include <QTimer>
#include <QWidget>
#include <array>
#include <cstdint>
#include <optional>

#include "platform/dialogs.h"
#include "platform/wavein.h"
#include "visualiser/propertybag.h"
#include "visualiser/visualiser.h"
#include "visualiser/visualiserinput.h"

namespace tarvo {

// The live visualiser control (object name "xVis"): captures blocks from its own input
// and draws them in one of three styles on a black area:
//   1  oscilloscope of both channels (8-bit stereo blocks), bright green 0x00FF00, in a
//      255 x 255 scale spread over the whole area (0 top edge, 255 bottom edge);
//   2  64 bars of the spectrum, 3  256 lines of the spectrum (16-bit mono blocks), in the
//      fore colour dark green 0x008000, positions 0..255 spread across the width, heights
//      in pixels upward from the bottom row H - 1; drawn off-screen and shown in one step;
//   any other style (0 included) draws nothing.
// While switched on, passes run from the event loop: each queues one block, waits for it
// (its notification, the input closing, or the block's duration plus a margin), draws it
// when it came back full from the input open now, and starts the next. While no pass runs
// (switched off, or the widget hidden: after a hide event, minimised included, until it is
// shown again) the input is paused and nothing is drawn; showing the widget while on starts
// the passes again. A change of Vis, Style or Init takes effect at the next pass. Double-clicking
// while on moves to the next style (1, 2, 3, 1, ...; 0 gives 1), reopens the input in its
// format and runs the passes (also when they had ended for want of an open input).
// User-interface thread only.
class VisualiserWidget : public QWidget, public Visualiser {
    Q_OBJECT
public:
    // Design size in twips (1440 per inch).
    static constexpr int kDesignWidthTwips = 3120;
    static constexpr int kDesignHeightTwips = 810;
    static constexpr QRgb kBackColour = 0x000000;
    static constexpr QRgb kForeColour = 0x008000;
    static constexpr QRgb kScopeColour = 0x00FF00;

    // Created idle, style 1 (the property's default), sized to the design size.
    VisualiserWidget(platform::WaveIn& waveIn, platform::Dialogs& dialogs,
                     QWidget* parent = nullptr);
    // Closes the input.
    ~VisualiserWidget() override;

    // Vis: storing True starts the passes (when not already running) and returns at once.
    void setVis(bool on) override;
    bool vis() const override { return on_; }
    // Closes the input, clears the picture, sizes the off-screen buffer to the area, opens
    // the input in the current style's format, rebuilds the bit-reversal table, and reads
    // D = 2600 and H = the area's height in pixels.
    void Init() override;

    // Style: stored as a float, read rounded (ties to even). Writing neither redraws nor
    // reopens the input.
    int Style() const;
    void setStyle(int style);
    // Closes the input.
    void Finished();
    // Starts the capture-and-draw passes unless they run already. It returns at once; the
    // passes end when the input is closed or Vis is False at the end of a pass.
    void RunDrawingLoop();

    // "Style" as text, default 1 (a style of 1 is not stored).
    void ReadProperties(const PropertyBag& bag);
    void WriteProperties(PropertyBag& bag) const;

    // Drawing of the last captured block (Block8 for DrawScope, Block16 for the spectra).
    void DrawScope();
    void DrawBars();
    void DrawSpectrum();
    // Height in pixels of spectrum position x (0..255): sqrt(|a|) + sqrt(|b|) with a, b the
    // bins 2x and 2x + 1 rounded to integers and divided (truncating) by `divisor`.
    static double LineHeight(const std::array<float, VisualiserInput::kPoints>& specReal, int x,
                             std::int32_t divisor);

    bool running() const { return running_; }
    // Passes finished since creation, drawn or empty.
    long long passes() const { return passes_; }
    int H() const { return h_; }
    std::int32_t D() const { return d_; }
    const VisualiserInput& input() const { return input_; }
    const std::array<float, VisualiserInput::kPoints>& SpecReal() const { return specReal_; }
    QSize sizeHint() const override;

signals:
    // After every pass; `drawn` is false for a pass that got no block.
    void passFinished(bool drawn);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void startPass();
    void onBlockDone(std::uintptr_t serial);
    void finishPass();
    void continueLoop();
    void closeInput();
    // The two spectrum styles: a column every `step` of the 256 positions, `columnUnits`
    // positions wide, drawn off-screen and then shown.
    void drawSpectrumColumns(int step, int columnUnits);
    void showBuffer();
    QSize designSize() const;

    VisualiserInput input_;
    bool on_ = false;
    float style_ = 1.0f;
    int h_ = 0;
    std::int32_t d_ = 0;
    std::array<float, VisualiserInput::kPoints> specReal_{};
    platform::WaveHeader header_{};

    bool running_ = false;
    bool hidden_ = false;  // hidden since it was last shown
    std::optional<VisualiserInput::PendingBlock> pending_;
    std::uintptr_t serial_ = 0;
    long long passes_ = 0;
    QTimer waitBound_;

    QImage scope_;      // what the area shows
    QImage scopeBuff_;  // off-screen buffer of the spectra; swapped with scope_ when drawn
};

}  // namespace tarvo
