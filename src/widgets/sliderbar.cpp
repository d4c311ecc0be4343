/*
 * Draws the slider and turns mouse and key input into SliderBarModel calls. The model holds the
 * range, the cue's place and the drag. The widget repaints after each change, reports writes
 * through propertyChanged and reports finished drags through dragEnded. Colours are stored masked
 * to 24 bits and are converted only when painting; a picture, when one is set, replaces its
 * colour.
 */
#include "widgets/sliderbar.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionFocusRect>

namespace tarvo {

constexpr std::int32_t kDefaultCueWidth = 15;  // pixels

// The low byte is red and the third byte is blue, so 0x0000FF gives pure red.
QColor colorFromBgr(std::uint32_t bgr) {
    return QColor(static_cast<int>(bgr & 0xFF), static_cast<int>((bgr >> 8) & 0xFF),
                  static_cast<int>((bgr >> 16) & 0xFF));
}

SliderBar::SliderBar(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // From here on, resizeEvent keeps the model's track width equal to the widget's width; the cue
    // starts 15 pixels wide.
    model_.setGeometry(width(), kDefaultCueWidth);
}

void SliderBar::setPosition(std::int32_t value) {
    if (!model_.setPosition(value)) return;
    update();
    emit propertyChanged(QStringLiteral("Position"));
}

void SliderBar::setMaximum(std::int32_t value) {
    // This is reported even when the model refuses the value.
    model_.setMaximum(value);
    emit propertyChanged(QStringLiteral("Maximum"));
}

void SliderBar::setMinimum(std::int32_t value) {
    model_.setMinimum(value);
    emit propertyChanged(QStringLiteral("Minimum"));
}

void SliderBar::setBckColor(std::uint32_t color) {
    bckColor_ = color & 0xFFFFFF;
    update();
}

void SliderBar::setCueColor(std::uint32_t color) {
    cueColor_ = color & 0xFFFFFF;
    update();
}

void SliderBar::setBackgroundImage(const QPixmap& picture) {
    backgroundImage_ = picture;
    update();
    emit propertyChanged(QStringLiteral("BackgroundImage"));
}

void SliderBar::setCueImage(const QPixmap& picture) {
    cueImage_ = picture;
    update();
    emit propertyChanged(QStringLiteral("CueImage"));
}

void SliderBar::setSliderEnabled(bool enabled) {
    setEnabled(enabled);
    emit propertyChanged(QStringLiteral("Enabled"));
}

void SliderBar::setCueWidth(std::int32_t pixels) {
    model_.setGeometry(width(), pixels);
    update();
}

void SliderBar::readProperties(const SliderBarProperties& properties,
                               const std::optional<QPixmap>& backgroundImage,
                               const std::optional<QPixmap>& cueImage) {
    model_.readProperties(properties);
    bckColor_ = properties.bckColor.value_or(0) & 0xFFFFFF;
    cueColor_ = properties.cueColor.value_or(2) & 0xFFFFFF;
    setEnabled(properties.enabled.value_or(true));
    if (backgroundImage) backgroundImage_ = *backgroundImage;
    if (cueImage) cueImage_ = *cueImage;
    update();
}

QSize SliderBar::sizeHint() const {
    return {300, 18};
}

QSize SliderBar::minimumSizeHint() const {
    return {cueWidth() * 2, 12};
}

void SliderBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (backgroundImage_.isNull())
        painter.fillRect(rect(), colorFromBgr(bckColor_));
    else
        painter.drawPixmap(rect(), backgroundImage_);
    // The cue spans the full height at the model's left edge, and the focus frame is drawn 1 pixel
    // inside it.
    const QRect cue(model_.cueLeft(), 0, cueWidth(), height());
    if (cueImage_.isNull())
        painter.fillRect(cue, colorFromBgr(cueColor_));
    else
        painter.drawPixmap(cue, cueImage_);
    if (hasFocus()) {
        QStyleOptionFocusRect option;
        option.initFrom(this);
        option.rect = cue.adjusted(1, 1, -1, -1);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
    }
}

void SliderBar::resizeEvent(QResizeEvent*) {
    model_.setGeometry(width(), cueWidth());
}

void SliderBar::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const double x = event->position().x();
    // A press outside the cue starts no drag, so a click on the track does not move the cue.
    if (x >= model_.cueLeft() && x < model_.cueLeft() + cueWidth()) model_.press();
}

void SliderBar::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton) || !model_.dragging()) return;
    // dragLeftFor adds the cue's left edge back, so the edge goes to the pointer's x, rounded and
    // clamped; with the cue at 100, a pointer at 150.4 puts it at 150.
    model_.dragTo(event->position().x() - model_.cueLeft());
    update();
}

void SliderBar::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && model_.dragging()) endDrag();
}

void SliderBar::keyPressEvent(QKeyEvent* event) {
    const int direction = event->key() == Qt::Key_Left ? -1 : event->key() == Qt::Key_Right ? 1 : 0;
    if (direction == 0) {
        QWidget::keyPressEvent(event);
        return;
    }
    // A key step is a whole drag at once: the cue is moved and repainted, then the step is
    // reported and released. It is refused while the mouse drags.
    if (model_.keyDrag(direction)) {
        update();
        endDrag();
    }
}

void SliderBar::endDrag() {
    // The signal comes before release, so a setPosition from a connected slot is still refused
    // while dragging is true.
    emit dragEnded(model_.Position());
    model_.release();
}

}  // namespace tarvo
