#pragma once

#include <functional>
#include <string>

#include "platform/clock.h"
#include "platform/dialogs.h"
#include "settings/datetext.h"
#include "settings/registrations.h"
#include "settings/sharedvalues.h"

namespace tarvo {

// What the options dialog works with; all outlive it.
struct OptionsDialogServices {
    SharedValues& values;
    platform::Dialogs& dialogs;
    platform::Clock& clock;
    const DateText& dates;
    // ShortPathOf: the blank-free short form of a path (the MIDI file is kept in that form).
    std::function<std::string(const std::string& path)> shortPathOf;
    Registrations& registrations;
};

// What the dialog's handlers call outside it; an empty one does nothing.
struct OptionsDialogCallbacks {
    // The main window's Record button on or off.
    std::function<void(bool enabled)> setRecordEnabled;
    // The font box's text changed (by the user or from code): the interface font handler.
    std::function<void(const std::string& text)> fontBoxChanged;
    // A language file of the list was chosen (its name, without folder).
    std::function<void(const std::string& fileName)> languageChosen;
};

}  // namespace tarvo
