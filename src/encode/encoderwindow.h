#pragma once

#include <string>

namespace tarvo {

// What the main window uses of the encoder dialog. Both openings show the dialog modeless;
// the caller applies the language texts and fonts first.
class EncoderWindow {
public:
    virtual ~EncoderWindow() = default;
    // From Save: the input box widened (3615 twips) holding `sourceName`, which becomes the
    // source; the dialog's own Open file button hidden.
    virtual void showForSave(const std::string& sourceName) = 0;
    // From Encode File: caption "Encode File...", the narrow input box (2295 twips) and the
    // Open file button visible and enabled; the source is left as it was.
    virtual void showForEncodeFile() = 0;
};

}  // namespace tarvo
