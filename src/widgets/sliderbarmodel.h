#pragma once

#include <cstdint>
#include <optional>

namespace tarvo {

// Cue left edge, in track units, for a value: (trackWidth - cueWidth) * posicion divided by
// maximo, truncated toward zero. The range's minimum does not enter: values are placed as
// if the range began at 0. A maximo of 0 or less places the cue at the left end (0).
std::int32_t cueLeftFor(std::int32_t trackWidth, std::int32_t cueWidth, std::int32_t posicion,
                        std::int32_t maximo);

// New cue left edge when a drag puts the pointer `x` track units right of the cue's left edge
// `cueLeft`: 0 when cueLeft + x is 1 or less, otherwise the nearest integer (ties to even),
// at most trackWidth - cueWidth.
std::int32_t dragLeftFor(double cueLeft, double x, std::int32_t trackWidth, std::int32_t cueWidth);

// Value of a dragged cue: maximo * cueLeft divided by the whole track width, truncated toward
// zero (a cue at the right end gives less than maximo). 0 when the track has no width.
std::int32_t dragPosicionFor(std::int32_t maximo, std::int32_t cueLeft, std::int32_t trackWidth);

// Persisted properties of a slider; a missing one takes its default.
struct SliderBarProperties {
    std::optional<std::int32_t> maximo = std::nullopt;     // default 100
    std::optional<std::int32_t> minimo = std::nullopt;     // default 1
    std::optional<std::int32_t> posicion = std::nullopt;   // default 50
    std::optional<std::uint32_t> bckColor = std::nullopt;  // 0x00BBGGRR; default 0 (black)
    std::optional<std::uint32_t> cueColor = std::nullopt;  // 0x00BBGGRR; default 2
    std::optional<bool> enabled = std::nullopt;            // default true
};

// The state and rules of the position slider without any drawing: the value Posicion within
// Minimo..Maximo, the cue's left edge on a track of a given width, and the left-button drag.
// Widths and positions are in track units (pixels of the widget).
class SliderBarModel {
public:
    std::int32_t Posicion() const { return posicion_; }
    std::int32_t Minimo() const { return minimo_; }
    std::int32_t Maximo() const { return maximo_; }
    bool dragging() const { return dragging_; }
    std::int32_t cueLeft() const { return cueLeft_; }
    std::int32_t trackWidth() const { return trackWidth_; }
    std::int32_t cueWidth() const { return cueWidth_; }

    // Accepted when Minimo <= value <= Maximo and no drag is in progress; then stores the
    // value and places the cue. Returns whether it was accepted.
    bool setPosicion(std::int32_t value);
    // Accepted when value > Minimo and value > 1; the cue is not moved.
    bool setMaximo(std::int32_t value);
    // Accepted when value > 1 and value < Maximo.
    bool setMinimo(std::int32_t value);

    // Stores Maximo, Minimo and Posicion of `properties` (or their defaults) without checks,
    // then places the cue.
    void readProperties(const SliderBarProperties& properties);

    // New track or cue width; the cue is placed again unless a drag is in progress.
    void setGeometry(std::int32_t trackWidth, std::int32_t cueWidth);

    // Left-button press on the cue: a drag begins.
    void press();
    // Pointer at `x` track units right of the cue's left edge while the button is held: moves
    // the cue and sets Posicion from it, bypassing the checks. Nothing unless dragging.
    void dragTo(double x);
    // Left-button release: the drag ends. The owner raises the drag-ended notification with
    // Posicion before releasing, while writes are still refused.
    void release();

    // A keyboard step: begins a drag and moves the cue by `direction` times a twentieth of
    // the track (at least 1 unit), as a pointer movement would; the owner then notifies and
    // releases. False, and nothing done, while a mouse drag is in progress.
    bool keyDrag(int direction);

private:
    void placeCue();

    std::int32_t minimo_ = 1;
    std::int32_t maximo_ = 100;
    std::int32_t posicion_ = 50;
    std::int32_t cueLeft_ = 0;
    std::int32_t trackWidth_ = 0;
    std::int32_t cueWidth_ = 0;
    bool dragging_ = false;
};

}  // namespace tarvo
