#pragma once

namespace tarvo {

// What the main window uses of the live visualiser: the on switch and re-initialisation.
class Visualiser {
public:
    virtual ~Visualiser() = default;
    // Switching on starts drawing passes until switched off; it never blocks the caller.
    virtual void setVis(bool on) = 0;
    virtual bool vis() const = 0;
    // Prepares the drawing and (re)opens the visualiser's own input for the current style.
    virtual void Init() = 0;
};

}  // namespace tarvo
