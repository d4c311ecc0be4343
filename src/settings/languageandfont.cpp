#include "settings/languageandfont.h"

#include <QAbstractButton>
#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QTabBar>
#include <QWidget>

#include "settings/fonts.h"

namespace tarvo {
namespace {

constexpr const char* kTitle = "Tarvo";
constexpr const char* kPinnedProperty = "tarvoLayoutFontsKept";

// Gives every widget of `window` that Fonts_load does not list its own copy of the family it
// shows now, so that a family given to a listed parent or to the window does not reach it.
void keepLayoutFonts(QWidget* window, InterfaceWindow which) {
    if (window->property(kPinnedProperty).toBool()) return;
    window->setProperty(kPinnedProperty, true);
    std::set<QString> listed;
    for (const FontTarget& target : fontTargets())
        if (target.window == which && target.control) listed.insert(target.control);
    for (QWidget* child : window->findChildren<QWidget*>()) {
        if (listed.count(child->objectName()) > 0) continue;
        QFont font = child->font();
        font.setFamily(font.family());
        child->setFont(font);
    }
}

QObject* findControl(QWidget* window, const char* name) {
    if (window->objectName() == name) return window;
    return window->findChild<QObject*>(name);
}

}  // namespace

LanguageAndFont::LanguageAndFont(SharedValues& values, platform::Dialogs& dialogs,
                                 DataFolders folders, OptionsDialogHost& options,
                                 InterfaceWindows windows)
    : values_(values),
      dialogs_(dialogs),
      folders_(std::move(folders)),
      options_(options),
      windows_(std::move(windows)) {}

std::string LanguageAndFont::foldersText() const {
    if (folders_.userLanguageFolder.empty()) return folders_.languageFolder();
    return folders_.languageFolder() + " or " + folders_.userLanguageFolder;
}

bool LanguageAndFont::readLanguageFile(const std::string& fileName) {
    if (!isPlainFileName(fileName)) return false;
    for (const std::string& path : languageFilePaths(folders_, fileName))
        if (table_.read(path)) return true;
    return false;
}

std::string LanguageAndFont::mainFontName() const {
    return values_.FontName.empty() ? kLayoutFontName : values_.FontName;
}

void LanguageAndFont::Language_load(const std::string& fileName) {
    if (!readLanguageFile(fileName)) {
        const std::string folder = foldersText();
        if (!fileName.empty()) {
            reportOnce("file:" + fileName,
                       "The language file \"" + fileName + "\" could not be read from " + folder +
                           ".\r\nTarvo shows its English texts. Choose another " +
                           "language in Options (double-click it in the list).");
        }
        if (fileName != kDefaultLanguageFile && !readLanguageFile(kDefaultLanguageFile)) {
            reportOnce("default", std::string("The language file ") + kDefaultLanguageFile +
                                      " could not be read from " + folder +
                                      ".\r\nTarvo keeps the texts it shows now. Reinstall "
                                      "Tarvo to get its language files back.");
        }
    }
    for (const auto& [entry, text] : table_.captions()) applyCaption(*entry, text);
}

void LanguageAndFont::Fonts_load() {
    const QString name = QString::fromStdString(options_.dialog().fontBoxText());
    for (const FontTarget& target : fontTargets()) {
        QWidget* w = window(target.window);
        if (!w) continue;
        keepLayoutFonts(w, target.window);
        QWidget* control = target.control ? w->findChild<QWidget*>(target.control) : w;
        if (!control) continue;
        QFont font = control->font();
        font.setFamily(name);
        control->setFont(font);
    }
}

void LanguageAndFont::RefreshLanguageAndFont() {
    options_.dialog().setLanguageFiles(languageFileNames(folders_));
    Language_load(values_.LanguageFile);
    if (options_.dialog().fontBoxText() == mainFontName()) Fonts_load();
}

void LanguageAndFont::fontBoxChanged(const std::string& text) {
    values_.FontName = text;
    Fonts_load();
}

void LanguageAndFont::languageChosen(const std::string& fileName) {
    values_.LanguageFile = fileName;
    Language_load(values_.LanguageFile);
}

void LanguageAndFont::applyLine(int line) {
    const CaptionEntry* entry = captionEntryForLine(line);
    if (!entry) return;
    const std::string& text = table_.text(line - 1);
    if (!text.empty()) applyCaption(*entry, text);
}

QWidget* LanguageAndFont::window(InterfaceWindow which) {
    switch (which) {
        case InterfaceWindow::Main:
            return windows_.main ? windows_.main() : nullptr;
        case InterfaceWindow::Options:
            return &options_.dialog();
        case InterfaceWindow::Encoder:
            return windows_.encoder ? windows_.encoder() : nullptr;
        case InterfaceWindow::About:
            return windows_.about ? windows_.about() : nullptr;
    }
    return nullptr;
}

void LanguageAndFont::applyCaption(const CaptionEntry& entry, const std::string& utf8) {
    QWidget* w = window(entry.window);
    if (!w) return;
    const QString text = QString::fromStdString(utf8);
    if (entry.property == CaptionProperty::WindowCaption) {
        w->setWindowTitle(text);
        return;
    }
    QObject* control = findControl(w, entry.control);
    if (entry.property == CaptionProperty::TabText) {
        if (auto* tabs = qobject_cast<QTabBar*>(control)) tabs->setTabText(entry.tab, text);
    } else if (auto* b = qobject_cast<QAbstractButton*>(control)) {
        b->setText(text);
    } else if (auto* g = qobject_cast<QGroupBox*>(control)) {
        g->setTitle(text);
    } else if (auto* l = qobject_cast<QLabel*>(control)) {
        l->setText(text);
    } else if (auto* a = qobject_cast<QAction*>(control)) {
        a->setText(text);
    } else if (auto* m = qobject_cast<QMenu*>(control)) {
        m->setTitle(text);
    }
}

void LanguageAndFont::reportOnce(const std::string& key, const std::string& text) {
    if (!reported_.insert(key).second) return;
    dialogs_.messageBox(text, platform::MB_OK | platform::MB_ICONEXCLAMATION, kTitle);
}

}  // namespace tarvo
