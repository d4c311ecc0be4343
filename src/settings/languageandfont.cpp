/*
 * Reads language files into the line table and the program's text catalogue, then gives their
 * texts to the four windows' controls, which are found by object name. Language_load is the main
 * path: it reads a file (falling back to English.lng), applies the caption lines, switches the
 * locale and Qt's own translator, then translateWindows gives every other text through ShownText.
 * ShownText keeps each control's English text in properties on the control. CatalogueTranslator
 * answers tr() calls from the catalogue while the object lives. Fonts_load changes only listed
 * controls; keepLayoutFonts first fixes the family of every other control.
 */
#include "settings/languageandfont.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLibraryInfo>
#include <QMenu>
#include <QTabBar>
#include <QTranslator>
#include <QWidget>

#include "settings/fonts.h"

namespace tarvo {
namespace {

constexpr const char* kTitle = "Tarvo";
// Dynamic property that marks a window whose unlisted controls already keep their own family.
constexpr const char* kPinnedProperty = "tarvoLayoutFontsKept";

// Gives every widget of `window` that Fonts_load does not list its own copy of the family it
// shows now, so that a family given to a listed parent or to the window does not reach it.
void keepLayoutFonts(QWidget* window, InterfaceWindow which) {
    // Pinning runs once per window, before Fonts_load first changes a family there. A later run
    // would copy a family that Fonts_load had given to a parent into the unlisted children.
    if (window->property(kPinnedProperty).toBool()) return;
    window->setProperty(kPinnedProperty, true);
    std::set<QString> listed;
    for (const FontTarget& target : fontTargets())
        if (target.window == which && target.control) listed.insert(target.control);
    for (QWidget* child : window->findChildren<QWidget*>()) {
        if (listed.count(child->objectName()) > 0) continue;
        QFont font = child->font();
        // Setting the family to its own value marks it as set on the child, so a family given
        // later to an ancestor no longer reaches the child through Qt's font inheritance.
        font.setFamily(font.family());
        child->setFont(font);
    }
}

// A text shown on a control: its English text, kept in a property of the control under
// `key`, and the text last given. A text that differs from the one last given was set by the
// program since, and is the English text from then on.
class ShownText {
public:
    // The properties are named "tarvoEnglish"/"tarvoGiven" plus `key`, so one control can hold
    // several texts: items by index, "Tip" for tooltips, "Special" for spin boxes.
    ShownText(QObject* control, const QString& key) : control_(control), key_(key) {}
    // Example: a label showing "Stop" has no given text yet, so "Stop" is stored as English, and
    // the translation "Pysäytä" is shown and stored as given. On the next load, now equals given,
    // so "Stop" is translated afresh. If the program meanwhile set "Start", that differs from
    // given and becomes the English text.
    QString translate(const QString& now, const TextCatalogue& texts) const {
        const QByteArray english = ("tarvoEnglish" + key_).toUtf8();
        const QByteArray given = ("tarvoGiven" + key_).toUtf8();
        QString source = control_->property(english.constData()).toString();
        if (!control_->property(given.constData()).isValid() ||
            control_->property(given.constData()).toString() != now) {
            source = now;
            control_->setProperty(english.constData(), source);
        }
        const QString out = QString::fromStdString(texts.translate(source.toStdString()));
        control_->setProperty(given.constData(), out);
        return out;
    }

private:
    QObject* control_;
    QString key_;
};

}  // namespace

// Qt's translation calls (tr(), QCoreApplication::translate) answered from the catalogue,
// whatever their context; a text the catalogue does not translate is left to Qt's own
// translations and then to the English text.
class CatalogueTranslator : public QTranslator {
public:
    explicit CatalogueTranslator(const TextCatalogue& texts) : texts_(texts) {}
    // It holds no loaded .qm data, so it reports itself non-empty; its answers come from the
    // catalogue.
    bool isEmpty() const override { return false; }
    QString translate(const char*, const char* sourceText, const char*, int) const override {
        if (!sourceText || !*sourceText) return {};
        const std::string english = sourceText;
        std::string shown = texts_.translate(english);
        // A null QString means no translation here, so Qt asks the next translator (Qt's qtbase
        // one) and finally keeps the source text.
        if (shown == english) return {};
        return QString::fromStdString(shown);
    }

private:
    const TextCatalogue& texts_;
};

namespace {

// A caption may address the window itself by its object name (the options dialog is "frmOptions");
// otherwise the child is searched for at any depth.
QObject* findControl(QWidget* window, const char* name) {
    if (window->objectName() == name) return window;
    return window->findChild<QObject*>(name);
}

}  // namespace

LanguageAndFont::LanguageAndFont(SharedValues& values, TextCatalogue& texts,
                                 platform::Dialogs& dialogs, DataFolders folders,
                                 OptionsDialogHost& options, InterfaceWindows windows)
    : values_(values),
      texts_(texts),
      dialogs_(dialogs),
      folders_(std::move(folders)),
      options_(options),
      windows_(std::move(windows)),
      catalogueTranslator_(std::make_unique<CatalogueTranslator>(texts)) {
    // Without an application object there is nothing to install into; the destructor checks the
    // same condition before removing it.
    if (QCoreApplication::instance())
        QCoreApplication::installTranslator(catalogueTranslator_.get());
}

LanguageAndFont::~LanguageAndFont() {
    // Restores the system locale only when followLocale ever changed the default.
    if (localeChanged_) QLocale::setDefault(QLocale::system());
    if (qtTranslator_) QCoreApplication::removeTranslator(qtTranslator_.get());
    if (QCoreApplication::instance())
        QCoreApplication::removeTranslator(catalogueTranslator_.get());
}

// Joins the folders with " or ", e.g. two folders A and B give "A or B"; no folders give the empty
// text.
std::string LanguageAndFont::foldersText() const {
    std::string text;
    for (const std::string& folder : folders_.languageFolders())
        text += (text.empty() ? "" : " or ") + folder;
    return text;
}

// Names with separators, "." or ".." never reach a path. The paths are tried in turn and the first
// that reads wins; a failed read leaves table and catalogue unchanged.
bool LanguageAndFont::readLanguageFile(const std::string& fileName) {
    if (!isPlainFileName(fileName)) return false;
    for (const std::string& path : languageFilePaths(folders_, fileName))
        if (table_.read(path, texts_)) return true;
    return false;
}

std::string LanguageAndFont::mainFontName() const {
    return values_.FontName.empty() ? kLayoutFontName : values_.FontName;
}

void LanguageAndFont::Language_load(const std::string& fileName) {
    if (!readLanguageFile(fileName)) {
        const std::string folder = foldersText();
        // An empty name is no error and only falls through to English.lng.
        if (!fileName.empty()) {
            reportOnce("file:" + fileName,
                       "The language file \"" + fileName + "\" could not be read from " + folder +
                           ".\r\nTarvo shows its English texts. Choose another " +
                           "language in Options (double-click it in the list).");
        }
        // When the named file was English.lng itself, its failure is reported only by the message
        // above.
        if (fileName != kDefaultLanguageFile && !readLanguageFile(kDefaultLanguageFile)) {
            reportOnce("default", std::string("The language file ") + kDefaultLanguageFile +
                                      " could not be read from " + folder +
                                      ".\r\nTarvo keeps the texts it shows now. Reinstall "
                                      "Tarvo to get its language files back.");
        }
    }
    // This runs even when both reads failed: the table still holds the previous file's texts, so
    // the windows get those captions again.
    for (const auto& [entry, text] : table_.captions()) applyCaption(*entry, text);
    followLocale();
    translateWindows();
}

void LanguageAndFont::followLocale() {
    const std::string& locale = texts_.locale();
    // Unchanged locales do nothing; on the first call an empty locale equals the empty qtLocale_,
    // so the default locale stays untouched.
    if (locale == qtLocale_) return;
    qtLocale_ = locale;
    // Numbers take the forms of the language shown, so that a window never mixes two
    // languages' separators. Dates take the language's forms only without a regional choice
    // of the user's (the C locale); a region the user chose wins for them.
    const QLocale forms = locale.empty() ? QLocale::c() : QLocale(QString::fromStdString(locale));
    QLocale::setDefault(forms);
    localeChanged_ = true;
    for (InterfaceWindow which : {InterfaceWindow::Main, InterfaceWindow::Options,
                                  InterfaceWindow::Encoder, InterfaceWindow::About})
        if (QWidget* w = window(which)) w->setLocale(forms);
    // A system with no locale of its own (C) gives dates the language's forms; otherwise the
    // system's locale keeps them.
    if (localeFollower_)
        localeFollower_(QLocale::system().language() == QLocale::C ? forms : QLocale::system());
    // The previous Qt translator always goes. A file without a locale, or a failed load, leaves
    // Qt's texts English.
    if (qtTranslator_) QCoreApplication::removeTranslator(qtTranslator_.get());
    qtTranslator_.reset();
    if (locale.empty() || !QCoreApplication::instance()) return;
    auto translator = std::make_unique<QTranslator>();
    // Qt's translations of its own dialogs; without them (qt6-translations-l10n not
    // installed) Qt's texts stay English.
    if (translator->load(QLocale(QString::fromStdString(locale)), "qtbase", "_",
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(translator.get());
        qtTranslator_ = std::move(translator);
        // The translator installed last is asked first: the program's texts before Qt's.
        QCoreApplication::removeTranslator(catalogueTranslator_.get());
        QCoreApplication::installTranslator(catalogueTranslator_.get());
    }
}

void LanguageAndFont::translateWindows() {
    for (InterfaceWindow which : {InterfaceWindow::Main, InterfaceWindow::Options,
                                  InterfaceWindow::Encoder, InterfaceWindow::About}) {
        // Asking for a window may load it hidden.
        QWidget* w = window(which);
        if (!w) continue;
        // Windows that build texts of their own show them again in the language now chosen.
        QEvent changed(QEvent::LanguageChange);
        QCoreApplication::sendEvent(w, &changed);
        translateWindow(w, which);
    }
}

void LanguageAndFont::translateWindow(QWidget* w, InterfaceWindow which) {
    // Controls and titles that caption lines address get their text only from the line table, so
    // they are collected here and skipped below.
    std::set<QString> addressed;
    bool titleAddressed = false;
    for (const CaptionEntry& entry : captionMap()) {
        if (entry.window != which) continue;
        if (entry.control)
            addressed.insert(entry.control);
        else
            titleAddressed = true;
    }
    if (!titleAddressed && !w->windowTitle().isEmpty())
        w->setWindowTitle(ShownText(w, "Title").translate(w->windowTitle(), texts_));
    for (QObject* child : w->findChildren<QObject*>()) {
        if (addressed.count(child->objectName()) > 0) continue;
        if (auto* b = qobject_cast<QAbstractButton*>(child)) {
            if (!b->text().isEmpty()) b->setText(ShownText(b, "").translate(b->text(), texts_));
        } else if (auto* g = qobject_cast<QGroupBox*>(child)) {
            if (!g->title().isEmpty()) g->setTitle(ShownText(g, "").translate(g->title(), texts_));
        } else if (auto* l = qobject_cast<QLabel*>(child)) {
            if (!l->text().isEmpty()) l->setText(ShownText(l, "").translate(l->text(), texts_));
        } else if (auto* c = qobject_cast<QComboBox*>(child)) {
            // An editable combo box's items are the user's input and stay untranslated.
            if (c->isEditable()) continue;
            for (int i = 0; i < c->count(); ++i)
                c->setItemText(i,
                               ShownText(c, QString::number(i)).translate(c->itemText(i), texts_));
        } else if (auto* s = qobject_cast<QAbstractSpinBox*>(child)) {
            // The text a spin box shows at its lowest value ("Off").
            if (!s->specialValueText().isEmpty())
                s->setSpecialValueText(
                    ShownText(s, "Special").translate(s->specialValueText(), texts_));
        } else if (auto* t = qobject_cast<QTabBar*>(child)) {
            for (int i = 0; i < t->count(); ++i)
                t->setTabText(i, ShownText(t, QString::number(i)).translate(t->tabText(i), texts_));
        } else if (auto* a = qobject_cast<QAction*>(child)) {
            // A menu's own action carries the menu's title, which caption lines set through the
            // QMenu; it is not translated here.
            auto* menu = qobject_cast<QMenu*>(a->parent());
            if (!a->text().isEmpty() && !(menu && menu->menuAction() == a))
                a->setText(ShownText(a, "").translate(a->text(), texts_));
        }
        // Tooltips are translated for every unaddressed widget, whatever its type, under the
        // separate "Tip" key.
        if (auto* widget = qobject_cast<QWidget*>(child); widget && !widget->toolTip().isEmpty())
            widget->setToolTip(ShownText(widget, "Tip").translate(widget->toolTip(), texts_));
    }
}

void LanguageAndFont::Fonts_load() {
    const QString name = QString::fromStdString(options_.dialog().fontBoxText());
    for (const FontTarget& target : fontTargets()) {
        QWidget* w = window(target.window);
        if (!w) continue;
        // Pinning comes before this window's first family change, so the families it keeps are the
        // layout's.
        keepLayoutFonts(w, target.window);
        // A target without a control name means the window itself.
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
    // Fonts are given only when the font box shows the main window's font name; otherwise the
    // controls keep the families they have.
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

// Line n of the file is at table index n - 1. Reserved lines have no entry, and empty texts leave
// the control as it is.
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
            // The options dialog always exists; the other windows depend on their providers.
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
    // A control that is not found gives nullptr, which every cast below turns into no change.
    QObject* control = findControl(w, entry.control);
    if (entry.property == CaptionProperty::TabText) {
        // Tab text is given only when the named control is a tab bar; entry.tab picks the tab.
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
    // The key is "file:" plus the name, or "default" for English.lng, so each message box appears
    // once per run and key.
    if (!reported_.insert(key).second) return;
    dialogs_.messageBox(text, platform::MB_OK | platform::MB_ICONEXCLAMATION, kTitle);
}

}  // namespace tarvo
