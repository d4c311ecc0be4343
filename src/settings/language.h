#pragma once

#include <array>
#include <string>
#include <vector>

namespace tarvo {

// The windows whose captions a language file addresses.
enum class InterfaceWindow { Main, Options, Encoder, About };

// What a caption line replaces: the text of a button, frame, label, option, check box or menu
// item (Caption), a window's title (WindowCaption), or one tab of a tab strip (TabText).
enum class CaptionProperty { Caption, WindowCaption, TabText };

// One caption line of a language file.
struct CaptionEntry {
    int line;  // 1-based line number in the language file
    InterfaceWindow window;
    const char* control;  // object name of the control; nullptr for the window itself
    CaptionProperty property;
    int tab;                  // TabText: 0-based tab index; otherwise 0
    const char* builtInText;  // the text the control shows before any language file (UTF-8)
};

// The line of the encoder dialog's title.
inline constexpr int kEncoderCaptionLine = 80;

// The caption lines 2 to 87 in line order, without the reserved lines 1, 29, 31, 56, 85, 86.
const std::vector<CaptionEntry>& captionMap();

// The caption entry of `line`, or nullptr for a reserved or unused line.
const CaptionEntry* captionEntryForLine(int line);

class TextCatalogue;

// The line that ends a language file's caption lines and starts its keyed texts. It counts
// as this marker from line 88 on only; before that it is a caption like any other.
inline constexpr const char* kKeyedTextsMarker = "[Texts]";
inline constexpr int kFirstMarkerLine = 88;

// The 101 texts read from language files, index 0 to 100 (line n of a file at index n - 1).
// Reading never clears the table: indices beyond the last line of a shorter file keep the
// texts of the file read before.
//
// The file format: lines 1 to 87 are the caption lines in their fixed order (see
// captionMap(); line 1 names the file and is not used). A file may go on after line 87 with
// the marker line "[Texts]"; the table ends there, and every later line is one of
//   locale=CODE           the file's locale for Qt's own texts and for dates ("de", "fi")
//   English => Text       the text shown for the program's English text "English"; %1 to %9
//                         stand for variable parts (see TextCatalogue)
//   English               the English text, kept as it is (English.lng lists every text so)
//   # or ; at the start   a comment; an empty line is skipped.
// A file without the marker (older files) has no keyed texts: the program shows its English
// texts besides the captions.
class LanguageTable {
public:
    static constexpr int kSize = 101;

    // Reads the file's lines into the table: lines end in CR LF or LF, a last line without
    // an end counts, one trailing CR is dropped, nothing else is trimmed; lines beyond the
    // 101st are ignored. Texts are stored as UTF-8: a file that is valid UTF-8 is taken as
    // it is, any other file is read as ISO 8859-1. Returns false (table unchanged) when the
    // file cannot be opened.
    bool read(const std::string& path);
    // The same, and when the file can be read `texts` is cleared and takes the file's keyed
    // texts and locale.
    bool read(const std::string& path, TextCatalogue& texts);

    // The text at `index` (0 to 100); the empty text outside that range.
    const std::string& text(int index) const;

    // The caption entries whose text in the table is not empty, with that text, in line
    // order: what Language_load gives to the controls.
    std::vector<std::pair<const CaptionEntry*, std::string>> captions() const;

private:
    std::array<std::string, kSize> texts_;
};

// The language file used when LanguageFile is empty or cannot be read.
inline constexpr const char* kDefaultLanguageFile = "English.lng";
inline constexpr const char* kLanguageFilePattern = "*.lng";

// The language folder: `programFolder` + "/Language".
std::string languageFolder(const std::string& programFolder);

// True when `name` is a bare file name that stays inside the language folder: not empty,
// no "/" or "\" separator, not "." or "..", no NUL character.
bool isPlainFileName(const std::string& name);

}  // namespace tarvo
