#pragma once

#include <QElapsedTimer>
#include <QPixmap>
#include <QString>
#include <QWidget>
#include <cstdint>

#include "widgets/levelmetermodel.h"

class QPushButton;

namespace tarvo {

// The input level meter: a bar from -60 to 0 dBFS lit up to the RMS level and, fainter, on
// to the peak, a peak-hold mark, the two levels as numbers, and the "Clip" button, which
// lights (red, enabled) when a clipped sample came in and stays lit until pressed, by a
// click or from the keyboard (it takes the focus like any button). The numbers change at
// most five times a second; the bar is redrawn only where it moved. LevelMeterModel gives
// the ballistics.
class LevelMeter : public QWidget {
    Q_OBJECT
public:
    explicit LevelMeter(QWidget* parent = nullptr);

    // A reading of the input; `nowMs` on a steady clock (the widget's own when omitted).
    void showLevel(double peakDbfs, double rmsDbfs, bool clipped);
    void showLevel(double peakDbfs, double rmsDbfs, bool clipped, std::int64_t nowMs);
    // The input closed: an empty scale; a lit clip warning stays.
    void clear();

    const LevelMeterModel& model() const { return model_; }
    QPushButton& clipButton() const { return *cmdClip_; }
    // The numbers as shown, e.g. «Peak −6.0  RMS −9.1 dBFS» (minus signs U+2212; the
    // decimal separator of the widget's locale, the language's), «−inf»
    // below the scale; empty while idle.
    QString levelText() const { return text_; }
    // Where the numbers are drawn: left of the button, as wide as the widest numbers get in
    // the language shown.
    QRect numbersArea() const { return textArea_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // The clip warning was put out by the user.
    void clipReset();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int barX(double dbfs) const;
    int textWidth() const;
    // Lays out the bar and the numbers for the widget's size and font, and draws the scale.
    void renderScale();
    void updateClipButton();
    // Schedules the repaint of what moved since the last paint.
    void refresh(std::int64_t nowMs);

    LevelMeterModel model_;
    QPushButton* cmdClip_ = nullptr;
    QElapsedTimer clock_;
    QPixmap dark_;    // the scale with the bar unlit (and the tick labels)
    QPixmap lit_;     // the bar lit
    QRect bar_;       // where the bar is
    QRect textArea_;  // where the numbers are
    QString text_;
    std::int64_t textShownMs_ = -1000000;
    // What the last paint drew, in pixels of the bar.
    int shownRms_ = -1, shownPeak_ = -1, shownHold_ = -1;
};

}  // namespace tarvo
