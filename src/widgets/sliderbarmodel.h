#pragma once

#include <cstdint>
#include <optional>

namespace tarvo {

// Cue left edge, in track units, for a value: (trackWidth - cueWidth) * position divided by
// maximum, truncated toward zero. The range's minimum does not enter: values are placed as
// if the range began at 0. A maximum of 0 or less places the cue at the left end (0).
std::int32_t cueLeftFor(std::int32_t trackWidth, std::int32_t cueWidth, std::int32_t position,
                        std::int32_t maximum);

// New cue left edge when a drag puts the pointer `x` track units right of the cue's left edge
// `cueLeft`: 0 when cueLeft + x is 1 or less, otherwise the nearest integer (ties to even),
// at most trackWidth - cueWidth.
std::int32_t dragLeftFor(double cueLeft, double x, std::int32_t trackWidth, std::int32_t cueWidth);

// Value of a dragged cue: maximum * cueLeft divided by the whole track width, truncated toward
// zero (a cue at the right end gives less than maximum). 0 when the track has no width.
std::int32_t dragPositionFor(std::int32_t maximum, std::int32_t cueLeft, std::int32_t trackWidth);

// Persisted properties of a slider; a missing one takes its default.
struct SliderBarProperties {
    std::optional<std::int32_t> maximum = std::nullopt;    // default 100
    std::optional<std::int32_t> minimum = std::nullopt;    // default 1
    std::optional<std::int32_t> position = std::nullopt;   // default 50
    std::optional<std::uint32_t> bckColor = std::nullopt;  // 0x00BBGGRR; default 0 (black)
    std::optional<std::uint32_t> cueColor = std::nullopt;  // 0x00BBGGRR; default 2
    std::optional<bool> enabled = std::nullopt;            // default true
};

// The state and rules of the position slider without any drawing: the value Position within
// Minimum..Maximum, the cue's left edge on a track of a given width, and the left-button drag.
// Widths and positions are in track units (pixels of the widget).
class SliderBarModel {
public:
    std::int32_t Position() const { return position_; }
    std::int32_t Minimum() const { return minimum_; }
    std::int32_t Maximum() const { return maximum_; }
    bool dragging() const { return dragging_; }
    std::int32_t cueLeft() const { return cueLeft_; }
    std::int32_t trackWidth() const { return trackWidth_; }
    std::int32_t cueWidth() const { return cueWidth_; }

    // Accepted when Minimum <= value <= Maximum and no drag is in progress; then stores the
    // value and places the cue. Returns whether it was accepted.
    bool setPosition(std::int32_t value);
    // Accepted when value > Minimum and value > 1; the cue is not moved.
    bool setMaximum(std::int32_t value);
    // Accepted when value > 1 and value < Maximum.
    bool setMinimum(std::int32_t value);

    // Stores Maximum, Minimum and Position of `properties` (or their defaults) without checks,
    // then places the cue.
    void readProperties(const SliderBarProperties& properties);

    // New track or cue width; the cue is placed again unless a drag is in progress.
    void setGeometry(std::int32_t trackWidth, std::int32_t cueWidth);

    // Left-button press on the cue: a drag begins.
    void press();
    // Pointer at `x` track units right of the cue's left edge while the button is held: moves
    // the cue and sets Position from it, bypassing the checks. Nothing unless dragging.
    void dragTo(double x);
    // Left-button release: the drag ends. The owner raises the drag-ended notification with
    // Position before releasing, while writes are still refused.
    void release();

    // A keyboard step: begins a drag and moves the cue by `direction` times a twentieth of
    // the track (at least 1 unit), as a pointer movement would; the owner then notifies and
    // releases. False, and nothing done, while a mouse drag is in progress.
    bool keyDrag(int direction);

private:
    void placeCue();

    std::int32_t minimum_ = 1;
    std::int32_t maximum_ = 100;
    std::int32_t position_ = 50;
    std::int32_t cueLeft_ = 0;
    std::int32_t trackWidth_ = 0;
    std::int32_t cueWidth_ = 0;
    bool dragging_ = false;
};

}  // namespace tarvo
