#pragma once

#include <QPixmap>
#include <QWidget>
#include <cstdint>
#include <optional>

#include "widgets/sliderbarmodel.h"

namespace tarvo {

// The position slider: a track with a cue the user drags with the left mouse button (or
// moves with the Left and Right keys). Holds Position within Minimum..Maximum; writes outside
// the range, or while a drag is in progress, are ignored. Colours are 0x00BBGGRR values.
class SliderBar : public QWidget {
    Q_OBJECT
public:
    explicit SliderBar(QWidget* parent = nullptr);

    std::int32_t Position() const { return model_.Position(); }
    std::int32_t Minimum() const { return model_.Minimum(); }
    std::int32_t Maximum() const { return model_.Maximum(); }
    std::uint32_t BckColor() const { return bckColor_; }
    std::uint32_t CueColor() const { return cueColor_; }
    const QPixmap& BackgroundImage() const { return backgroundImage_; }
    const QPixmap& CueImage() const { return cueImage_; }
    bool dragging() const { return model_.dragging(); }
    // Left edge and width of the cue, in pixels of the track.
    std::int32_t cueLeft() const { return model_.cueLeft(); }
    std::int32_t cueWidth() const { return model_.cueWidth(); }

    // The property writes; a refused write changes nothing and says nothing.
    void setPosition(std::int32_t value);
    void setMaximum(std::int32_t value);
    void setMinimum(std::int32_t value);
    void setBckColor(std::uint32_t color);
    void setCueColor(std::uint32_t color);
    void setBackgroundImage(const QPixmap& picture);
    void setCueImage(const QPixmap& picture);
    // Enables or disables input and reports "Enabled" as changed.
    void setSliderEnabled(bool enabled);
    void setCueWidth(std::int32_t pixels);

    // Applies stored properties: Maximum, Minimum and Position without checks (defaults 100, 1,
    // 50), places the cue, then the colours (defaults 0 and 2), Enabled (default true) and
    // the pictures when given.
    void readProperties(const SliderBarProperties& properties,
                        const std::optional<QPixmap>& backgroundImage = std::nullopt,
                        const std::optional<QPixmap>& cueImage = std::nullopt);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // A drag (or a keyboard step) ended with this value.
    void dragEnded(std::int32_t position);
    // A property write that is reported: Position when accepted; Maximum and Minimum on every
    // write; Enabled, BackgroundImage and CueImage.
    void propertyChanged(const QString& name);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void endDrag();

    SliderBarModel model_;
    std::uint32_t bckColor_ = 0;
    std::uint32_t cueColor_ = 2;
    QPixmap backgroundImage_;
    QPixmap cueImage_;
};

// A 0x00BBGGRR colour as a QColor.
QColor colorFromBgr(std::uint32_t bgr);

}  // namespace tarvo
