#pragma once

#include <string>
#include <vector>

#include "settings/language.h"

namespace tarvo {

// The font the windows are laid out with; the options dialog puts it into its font box when
// no interface font has been chosen yet.
inline constexpr const char* kLayoutFontName = "Verdana";

// One control whose font name Fonts_load sets (control nullptr: the window itself).
struct FontTarget {
    InterfaceWindow window;
    const char* control;
};

// The controls of Fonts_load in its order: the main window's eight toolbar buttons and its
// "Messages" panel, the options dialog's captioned controls and tab strip, the about box's
// buttons and frames, the encoder dialog's buttons, APE frame and two labels, and last the
// options dialog, the encoder dialog and the about box themselves (never the main window).
const std::vector<FontTarget>& fontTargets();

// The font box's list: the names at index 0, 2, 4, ... of `installed`, in its order.
std::vector<std::string> everySecondFont(const std::vector<std::string>& installed);

}  // namespace tarvo
