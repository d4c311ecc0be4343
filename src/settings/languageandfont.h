#pragma once

#include <functional>
#include <memory>
#include <set>
#include <string>

#include "platform/dialogs.h"
#include "settings/datafolders.h"
#include "settings/language.h"
#include "settings/optionsdialoghost.h"
#include "settings/sharedvalues.h"
#include "settings/textcatalogue.h"

class QLocale;
class QTranslator;
class QWidget;

namespace tarvo {

class CatalogueTranslator;

// The windows besides the options dialog that language texts and the interface font reach.
// Each provider returns its window, loading it (hidden) when it is not loaded; an empty
// provider or a nullptr result means the program has no such window.
struct InterfaceWindows {
    std::function<QWidget*()> main;
    std::function<QWidget*()> encoder;
    std::function<QWidget*()> about;
};

// Language files and the interface font: the text table, Language_load, Fonts_load and
// RefreshLanguageAndFont, and the options dialog's font box and language list handlers.
// Besides the captions of the line table, a language file's keyed texts fill the program's
// TextCatalogue, and the texts the four windows' other labels, buttons, frames, tabs, lists
// and titles show are given in the chosen language (their English text is kept on the
// control, so that choosing another language translates from English again). Qt's own
// texts follow the file's locale through Qt's translations (qtbase_<locale>.qm). While it
// lives, the catalogue answers the application's translation calls (tr() and
// QCoreApplication::translate, see uiText()), so that texts a window sets while it is shown
// are in the chosen language as well.
// Controls are found by object name in their window (see captionMap() and fontTargets()).
// Fonts_load changes only the font family of the controls it lists; every other control of
// the four windows keeps the family of its layout (its family is fixed the first time a
// window is reached).
class LanguageAndFont {
public:
    // Language files are read from `folders` (installed and the user's own).
    // `texts` is the program's catalogue, filled by every Language_load.
    LanguageAndFont(SharedValues& values, TextCatalogue& texts, platform::Dialogs& dialogs,
                    DataFolders folders, OptionsDialogHost& options, InterfaceWindows windows);
    ~LanguageAndFont();

    // Reads the language file `fileName` (a bare name; the user's copy when there is one,
    // else the installed one) into the text table and gives every non-empty caption text of lines 2
    // to 87 to its control. A name that is empty, not a bare file name, or cannot be read is
    // replaced by English.lng; a named file that cannot be read is reported once per run and name,
    // then the program goes on with the English texts. When English.lng cannot be read either, the
    // table keeps its texts (the windows their captions) and that is reported once.
    void Language_load(const std::string& fileName);

    // Gives the options dialog's font box text as font family to every control of
    // fontTargets(), in that order.
    void Fonts_load();

    // The language list shows languageFileNames(); Language_load(LanguageFile);
    // then Fonts_load when the font box text equals the main window's font name.
    void RefreshLanguageAndFont();

    // Font box text changed: the main window's font name (FontName) becomes `text`, then
    // Fonts_load.
    void fontBoxChanged(const std::string& text);
    // Language list double-clicked: LanguageFile becomes `fileName`, then Language_load.
    void languageChosen(const std::string& fileName);

    // Gives the table's text of `line` to its control again when it is not empty.
    void applyLine(int line);

    // The main window's font name: FontName, or the layout font while none is set.
    std::string mainFontName() const;
    const LanguageTable& table() const { return table_; }
    const TextCatalogue& texts() const { return texts_; }

    // Called with the locale whose forms dates take from now on, at each change of the
    // language's locale: the language file's locale when the system has none of its own
    // (the C locale), else the system's. Numbers always take the language file's locale
    // (QLocale's default and the four windows' locale; the C locale for a file without one).
    void setLocaleFollower(std::function<void(const QLocale&)> follower) {
        localeFollower_ = std::move(follower);
    }

    // Gives every text of the four windows that the line table does not address in the
    // chosen language (see the class comment). Language_load ends with it.
    void translateWindows();

private:
    QWidget* window(InterfaceWindow which);
    void applyCaption(const CaptionEntry& entry, const std::string& text);
    void reportOnce(const std::string& key, const std::string& text);
    bool readLanguageFile(const std::string& fileName);
    void translateWindow(QWidget* window, InterfaceWindow which);
    void followLocale();
    SharedValues& values_;
    TextCatalogue& texts_;
    platform::Dialogs& dialogs_;
    std::string foldersText() const;

    DataFolders folders_;
    OptionsDialogHost& options_;
    InterfaceWindows windows_;
    LanguageTable table_;
    std::set<std::string> reported_;
    std::unique_ptr<CatalogueTranslator> catalogueTranslator_;
    std::unique_ptr<QTranslator> qtTranslator_;
    std::string qtLocale_;
    std::function<void(const QLocale&)> localeFollower_;
    bool localeChanged_ = false;
};

}  // namespace tarvo
