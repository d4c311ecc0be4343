#include "platform/qt/dialogmapping.h"

#include <gtest/gtest.h>

#include "platform/dialogs.h"

namespace tarvo::platform {
namespace {

// Filter texts become Qt name filters: pairs, ';'-lists, "*.*" for every file, no doubled
// pattern lists (in any case), trailing '|' and incomplete pairs.
TEST(DialogMapping, NameFiltersFromFilter) {
    struct Case {
        QString filter;
        QStringList nameFilters;
    };
    const Case cases[] = {
        {"WAVE Files (*.wav)|*.wav|All Files (*.*)|*.*", {"WAVE Files (*.wav)", "All Files (*)"}},
        {"Midi file (*.mid)|*.mid", {"Midi file (*.mid)"}},
        {"Wave Files (*.WAV)|*.wav", {"Wave Files (*.wav)"}},
        {"Sound|*.wav;*.mp3|", {"Sound (*.wav *.mp3)"}},
        {"Audio (lossy)|*.mp3; *.ogg", {"Audio (lossy) (*.mp3 *.ogg)"}},
        {"Sounds (*.wav;*.mp3)|*.wav;*.mp3", {"Sounds (*.wav *.mp3)"}},
        {"Everything|*|Text|*.txt|Dangling", {"Everything (*)", "Text (*.txt)"}},
        {"|*.wav|Empty|", {"*.wav (*.wav)"}},
        {"", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(nameFiltersFromFilter(c.filter), c.nameFilters) << c.filter.toStdString();
}

// The default extension is appended only to a file name without any '.'.
TEST(DialogMapping, DefaultExtension) {
    struct Case {
        QString path, ext, result;
    };
    const Case cases[] = {
        {"/home/u/take", "wav", "/home/u/take.wav"},
        {"/home/u/take.wav", "wav", "/home/u/take.wav"},
        {"/home/u/take.mp3", "wav", "/home/u/take.mp3"},
        {"/home/u.d/take", "wav", "/home/u.d/take.wav"},
        {"/home/u/my take", ".wav", "/home/u/my take.wav"},
        {"/home/u/song", "Midi", "/home/u/song.Midi"},
        {"/home/u/take", "", "/home/u/take"},
        {"/home/u/", "wav", "/home/u/"},
    };
    for (const Case& c : cases) EXPECT_EQ(withDefaultExtension(c.path, c.ext), c.result);
}

// A filter of one extension stands for it; every file, several patterns or none for none.
TEST(DialogMapping, ExtensionOfNameFilter) {
    const std::pair<const char*, const char*> cases[] = {
        {"FLAC Audio (*.flac)", "flac"},
        {"Wave Files (*.WAV)", "WAV"},
        {"All Files (*)", ""},
        {"Sounds (*.wav *.mp3)", ""},
        {"Odd (*.a*)", ""},
        {"No pattern", ""},
        {"Sounds (take.wav)", ""},
    };
    for (const auto& [filter, want] : cases)
        EXPECT_EQ(extensionOfNameFilter(filter), QString(want)) << filter;
}

// Style bits give buttons (first is default), icon and the Escape answer; buttons give the
// classic answer codes.
TEST(DialogMapping, MessageBoxStyles) {
    using B = QMessageBox;
    struct Case {
        int style;
        std::vector<B::StandardButton> buttons;
        B::Icon icon;
        B::StandardButton escape;
    };
    const Case cases[] = {
        {MB_OK, {B::Ok}, B::NoIcon, B::Ok},
        {MB_OKCANCEL | MB_ICONINFORMATION, {B::Ok, B::Cancel}, B::Information, B::Cancel},
        {MB_ABORTRETRYIGNORE | MB_ICONCRITICAL,
         {B::Abort, B::Retry, B::Ignore},
         B::Critical,
         B::Abort},
        {MB_YESNOCANCEL | MB_ICONQUESTION, {B::Yes, B::No, B::Cancel}, B::Question, B::Cancel},
        {MB_YESNO | MB_ICONEXCLAMATION, {B::Yes, B::No}, B::Warning, B::No},
        {MB_RETRYCANCEL, {B::Retry, B::Cancel}, B::NoIcon, B::Cancel},
        {7 | 0x70, {B::Ok}, B::NoIcon, B::Ok},
        {287, {B::Ok}, B::Critical, B::Ok},  // an error code used as style
    };
    for (const Case& c : cases) {
        const MessageBoxLayout layout = messageBoxLayout(c.style);
        EXPECT_EQ(layout.buttons, c.buttons) << c.style;
        EXPECT_EQ(layout.icon, c.icon) << c.style;
        EXPECT_EQ(layout.escapeButton, c.escape) << c.style;
    }
    const std::pair<B::StandardButton, int> answers[] = {
        {B::Ok, IDOK},         {B::Cancel, IDCANCEL}, {B::Abort, IDABORT}, {B::Retry, IDRETRY},
        {B::Ignore, IDIGNORE}, {B::Yes, IDYES},       {B::No, IDNO},       {B::NoButton, IDCANCEL},
    };
    for (const auto& [button, answer] : answers) EXPECT_EQ(messageBoxAnswer(button), answer);
}

// CR LF and lone CR become line breaks.
TEST(DialogMapping, MessageText) {
    EXPECT_EQ(messageText("Length\r\nMono\r\n\r\nend\rx\ny"), "Length\nMono\n\nend\nx\ny");
}

}  // namespace
}  // namespace tarvo::platform
