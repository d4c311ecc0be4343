/*
 * Maps the numbered lines of a language file to the captions of controls, and reads such files.
 * captionMap is a table built once; each entry gives a file line number, a window and control, the
 * property the text sets, a tab index and the built-in English text. LanguageTable::read stores a
 * file's first lines as caption texts. If a marker line comes later, it also reads the lines after
 * it as keyed texts into a TextCatalogue. captions then pairs each map entry with its non-empty
 * text. languageFolder and isPlainFileName are small path helpers.
 */
#include "settings/language.h"

#include "settings/textcatalogue.h"

#include <QFile>
#include <QString>
#include <algorithm>

namespace tarvo {
namespace {

using W = InterfaceWindow;
using P = CaptionProperty;

std::vector<CaptionEntry> buildCaptionMap() {
    return {
        {2, W::Main, "cmdReset", P::Caption, 0, "&Reset"},
        {3, W::Main, "cmdOpen", P::Caption, 0, "Ope&n"},
        {4, W::Main, "cmdPlay", P::Caption, 0, "&Play"},
        {5, W::Main, "cmdSave", P::Caption, 0, "&Save"},
        {6, W::Main, "cmdOptions", P::Caption, 0, "Opt&ions"},
        {7, W::Main, "cmdRecord", P::Caption, 0, "Re&cord"},
        {8, W::Main, "cmdPause", P::Caption, 0, "P&ause"},
        {9, W::Main, "cmdStop", P::Caption, 0, "S&top"},
        {10, W::Main, "xpfrmMessage", P::Caption, 0, "Messages"},
        {11, W::Main, "Files", P::Caption, 0, "File(&F)"},
        {12, W::Main, "munNew", P::Caption, 0, "New File(&N)"},
        {13, W::Main, "Reset", P::Caption, 0, "Reset(&R)"},
        {14, W::Main, "munEncode", P::Caption, 0, "Encode File(&E)"},
        {15, W::Main, "munOpen", P::Caption, 0, "Open(&O)"},
        {16, W::Main, "Save", P::Caption, 0, "Save(&S)"},
        {17, W::Main, "munExit", P::Caption, 0, "Exit(&E)"},
        {18, W::Main, "Options", P::Caption, 0, "Options(&O)"},
        {19, W::Main, "munOption", P::Caption, 0, "Tarvo Options(&S)"},
        {20, W::Main, "control", P::Caption, 0, "Volume control(&V)"},
        {21, W::Main, "Volume", P::Caption, 0, "Control equipments(&C)"},
        {22, W::Main, "Closedraw", P::Caption, 0, "Closing Draw(&C)"},
        {23, W::Main, "Opendraw", P::Caption, 0, "Opening Draw(&O)"},
        {24, W::Main, "menuStayontop", P::Caption, 0, "Stay On Top(&S)"},
        {25, W::Main, "Helps", P::Caption, 0, "Help(&H)"},
        {26, W::Main, "Help", P::Caption, 0, "Help Files(&H)"},
        {27, W::Main, "About", P::Caption, 0, "About Tarvo(&A)"},
        {28, W::Main, "Website", P::Caption, 0, "WebSite(&W)"},
        {30, W::Main, "Mail", P::Caption, 0, "Report a bug(&M)"},
        {32, W::Options, "cmdMidi", P::Caption, 0, "Open MIDI"},
        {33, W::Options, "cmdClose", P::Caption, 0, "Close"},
        {34, W::Options, "freOption", P::Caption, 0, "Options"},
        {35, W::Options, "Optstart", P::Caption, 0, "Start the Windows to circulate automatically"},
        {36, W::Options, "cmdReg", P::Caption, 0, "Register all connection documents "},
        {37, W::Options, "Frame1", P::Caption, 0, "Recording Constitution"},
        {38, W::Options, "optWave", P::Caption, 0, "Wave file"},
        {39, W::Options, "optEnc", P::Caption, 0, "MP3 WMA OGG APE file"},
        {40, W::Options, "Frame2", P::Caption, 0, "Sample rate"},
        {41, W::Options, "Frame3", P::Caption, 0, "Channels"},
        {42, W::Options, "Frame4", P::Caption, 0, "Resolution"},
        {43, W::Options, "Frame5", P::Caption, 0, "Auto Recording"},
        {44, W::Options, "optRecordImmediate", P::Caption, 0, "Manual recording"},
        {45, W::Options, "optRecordProgrammed", P::Caption, 0, "Automatic Recording"},
        {46, W::Options, "frmInfo", P::Caption, 0, "Infomation"},
        {47, W::Options, "Frame6", P::Caption, 0, "Now Times"},
        {48, W::Options, "frmTimes", P::Caption, 0, "Enter times"},
        {49, W::Options, "cmdStartTime", P::Caption, 0, "Start time"},
        {50, W::Options, "cmdStopTime", P::Caption, 0, "Stop time"},
        {51, W::Options, "frmManualAuto", P::Caption, 0, "Saving file"},
        {52, W::Options, "OptManual", P::Caption, 0, "Manual"},
        {53, W::Options, "Optauto", P::Caption, 0, "Automatic"},
        {54, W::Options, "cmdFileName", P::Caption, 0, "Enter Filename"},
        {55, W::Options, "xpFrame3", P::Caption, 0, "Update Tarvo"},
        {57, W::Options, "Label2", P::Caption, 0, "Appearance:"},
        {58, W::Options, "Label4", P::Caption, 0, "View Version:"},
        {59, W::Options, "cmdCheck", P::Caption, 0, "Check The Edition"},
        {60, W::Options, "Label5", P::Caption, 0, "Update the degree of progress:"},
        {61, W::Options, "cmdUpdate", P::Caption, 0, "Update Tarvo"},
        {62, W::Options, "xpWTab", P::TabText, 0, "General"},
        {63, W::Options, "xpWTab", P::TabText, 1, "Recording"},
        {64, W::Options, "xpWTab", P::TabText, 2, "Automatic"},
        {65, W::Options, "xpWTab", P::TabText, 3, "Update"},
        {66, W::About, "cmdAbout", P::Caption, 0, "About Tarvo"},
        {67, W::About, "cmDver", P::Caption, 0, "Version history"},
        {68, W::About, "cmdThank", P::Caption, 0, "Thanks"},
        {69, W::About, "cmdOK", P::Caption, 0, "O                        K"},
        {70, W::About, "Frame1", P::Caption, 0, "About Tarvo"},
        {71, W::About, "Frame2", P::Caption, 0, "Program Version"},
        {72, W::About, "Frame3", P::Caption, 0, "Thanks"},
        {73, W::Encoder, "cmdOpen", P::Caption, 0, "Open file"},
        {74, W::Encoder, "cmdEncode", P::Caption, 0, "Encode"},
        {75, W::Encoder, "cmdExit", P::Caption, 0, "Exit"},
        {76, W::Encoder, "frmConvtype", P::Caption, 0, "Encode Format"},
        {77, W::Encoder, "lblPL", P::Caption, 0, "0/0 [Position/Length]"},
        {78, W::Options, "chkVerdana", P::Caption, 0, "  Default Font"},
        {79, W::Options, nullptr, P::WindowCaption, 0, "Options"},
        {80, W::Encoder, nullptr, P::WindowCaption, 0, "Encode File..."},
        {81, W::About, nullptr, P::WindowCaption, 0, "About Tarvo"},
        {82, W::Encoder, "lblPross", P::Caption, 0, "Encoder Progress :"},
        {83, W::About, "cmdContributors", P::Caption, 0, "Contributors"},
        {84, W::About, "Frame4", P::Caption, 0, "Contributors"},
        {87, W::Options, "cmdRec", P::Caption, 0, "Please Select RecVolume"},
    };
}

// Latin-1 maps each byte to one character, so any byte string converts; UTF-8 input is passed
// through as it is.
std::string toUtf8(const QByteArray& bytes, bool utf8) {
    if (utf8) return bytes.toStdString();
    return QString::fromLatin1(bytes).toStdString();
}

}  // namespace

const std::vector<CaptionEntry>& captionMap() {
    static const std::vector<CaptionEntry> map = buildCaptionMap();
    return map;
}

const CaptionEntry* captionEntryForLine(int line) {
    // Searches in table order and returns the first entry with that line, or nullptr when no entry
    // has it.
    for (const CaptionEntry& entry : captionMap())
        if (entry.line == line) return &entry;
    return nullptr;
}

bool LanguageTable::read(const std::string& path) {
    // Keyed texts go into a local catalogue that is then discarded, so only the caption texts
    // change.
    TextCatalogue ignored;
    return read(path, ignored);
}

bool LanguageTable::read(const std::string& path, TextCatalogue& texts) {
    QFile file(QString::fromStdString(path));
    // If the file cannot be opened, the function returns false and leaves both texts_ and `texts`
    // unchanged.
    if (!file.open(QIODevice::ReadOnly)) return false;
    std::vector<QByteArray> lines;
    std::size_t captionLines = 0;
    bool keyed = false;
    while (!file.atEnd()) {
        QByteArray line = file.readLine();
        // Strips LF and then CR, so both LF and CRLF endings leave bare text; the last line may
        // have no ending at all.
        if (line.endsWith('\n')) line.chop(1);
        if (line.endsWith('\r')) line.chop(1);
        // lines.size() + 1 is the 1-based number of the current line. The marker counts only from
        // line kFirstMarkerLine onward, and only once. captionLines is then the number of lines
        // before the marker.
        if (!keyed && static_cast<int>(lines.size()) + 1 >= kFirstMarkerLine &&
            line == kKeyedTextsMarker) {
            keyed = true;
            captionLines = lines.size();
        }
        // Until a marker is found, reading stops once kSize lines are held. A marker on the very
        // next line is still recognised, because that test runs first. After the marker, every
        // remaining line is kept.
        if (!keyed && static_cast<int>(lines.size()) >= kSize) break;
        lines.push_back(std::move(line));
    }
    if (!keyed) captionLines = lines.size();
    // The whole file counts as UTF-8 only if every kept line survives a UTF-8 round trip
    // unchanged. A single invalid sequence makes all lines read as Latin-1, and pure ASCII gives
    // the same text either way.
    const bool utf8 = std::all_of(lines.begin(), lines.end(), [](const QByteArray& line) {
        return QString::fromUtf8(line).toUtf8() == line;
    });
    // Only the caption lines fill texts_, up to its size. Slots past captionLines keep whatever
    // they held before this read.
    for (std::size_t i = 0; i < captionLines && i < texts_.size(); ++i)
        texts_[i] = toUtf8(lines[i], utf8);
    // The catalogue is cleared even when there is no marker, so a file of captions only leaves no
    // keyed texts.
    texts.clear();
    static const std::string kLocaleKey = "locale=";
    static const std::string kArrow = " => ";
    // Starts on the line after the marker. Blank lines and lines beginning with # or ; are
    // skipped. Every other line is a key and text split at the first " => "; without an arrow the
    // line is both key and text. For example, "Open => Öffnen" adds the key Open with the text
    // Öffnen.
    for (std::size_t i = captionLines + 1; keyed && i < lines.size(); ++i) {
        const std::string line = toUtf8(lines[i], utf8);
        if (line.empty() || line[0] == '#' || line[0] == ';') continue;
        // rfind at position 0 is a prefix test: the rest of the line becomes the catalogue's
        // locale.
        if (line.rfind(kLocaleKey, 0) == 0) {
            texts.setLocale(line.substr(kLocaleKey.size()));
            continue;
        }
        const std::size_t arrow = line.find(kArrow);
        if (arrow == std::string::npos)
            texts.add(line, line);
        else
            texts.add(line.substr(0, arrow), line.substr(arrow + kArrow.size()));
    }
    return true;
}

const std::string& LanguageTable::text(int index) const {
    static const std::string empty;
    // An out-of-range index returns a reference to a static empty string rather than throwing.
    if (index < 0 || index >= kSize) return empty;
    return texts_[static_cast<std::size_t>(index)];
}

std::vector<std::pair<const CaptionEntry*, std::string>> LanguageTable::captions() const {
    std::vector<std::pair<const CaptionEntry*, std::string>> out;
    for (const CaptionEntry& entry : captionMap()) {
        const std::string& t = text(entry.line - 1);
        if (!t.empty()) out.emplace_back(&entry, t);
    }
    return out;
}

std::string languageFolder(const std::string& programFolder) {
    // Adds a slash only when the folder lacks a trailing one; an empty folder gives "/Language".
    if (!programFolder.empty() && programFolder.back() == '/') return programFolder + "Language";
    return programFolder + "/Language";
}

bool isPlainFileName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    // Rejects slash, backslash and NUL. The set is built with an explicit length of 3 so the NUL
    // is kept; a plain literal would end at it. "." and ".." are refused above because they name
    // folders.
    return name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

}  // namespace tarvo
