#include "settings/language.h"
#include "settings/textcatalogue.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <map>
#include <set>
#include <vector>

namespace tarvo {
namespace {

using Lines = std::vector<std::string>;

class LanguageTableTest : public ::testing::Test {
protected:
    // Writes `lines` joined by `eol` (and ended by it unless `lastEnded` is false).
    std::string write(const char* name, const Lines& lines, const std::string& eol = "\r\n",
                      bool lastEnded = true) {
        std::string text;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            text += lines[i];
            if (i + 1 < lines.size() || lastEnded) text += eol;
        }
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.data(), static_cast<qint64>(text.size()));
        return path.toStdString();
    }
    // Lines 1..count holding "<prefix><line number>".
    static Lines numbered(const std::string& prefix, int count) {
        Lines lines;
        for (int n = 1; n <= count; ++n) lines.push_back(prefix + std::to_string(n));
        return lines;
    }
    // The captions the table gives, by line.
    static std::map<int, std::string> captions(const LanguageTable& table) {
        std::map<int, std::string> out;
        for (const auto& [entry, text] : table.captions()) out[entry->line] = text;
        return out;
    }

    QTemporaryDir dir;
    LanguageTable table;
};

// An 87-line file sets every caption line (2 to 87 without the reserved ones); line 1 and the
// reserved lines are read into the table but give no caption.
TEST_F(LanguageTableTest, EightySevenLinesSetEveryCaption) {
    ASSERT_TRUE(table.read(write("a.lng", numbered("A", 87))));
    const auto shown = captions(table);
    EXPECT_EQ(shown.size(), 81u);
    for (const CaptionEntry& entry : captionMap())
        EXPECT_EQ(shown.at(entry.line), "A" + std::to_string(entry.line));
    for (int reserved : {1, 29, 31, 56, 85, 86}) {
        EXPECT_EQ(shown.count(reserved), 0u) << reserved;
        EXPECT_EQ(table.text(reserved - 1), "A" + std::to_string(reserved));
    }
}

// After line 87, "[Texts]" ends the table and starts the keyed texts: the locale, English
// texts with their translation, comments; before line 88 the same line is a caption. A later
// file without keyed texts (an older one) leaves the catalogue empty: English again.
TEST_F(LanguageTableTest, KeyedTextsAfterTheTable) {
    Lines lines = numbered("A", 87);
    lines[39] = "[Texts]";
    for (const char* line : {"[Texts]", "locale=de", "# a comment", "", "Stop time => Endzeit",
                             "Length %1 s (%2 KB) => Länge %1 s (%2 KB)", "Kept as it is"})
        lines.push_back(line);
    TextCatalogue texts;
    ASSERT_TRUE(table.read(write("a.lng", lines), texts));
    EXPECT_EQ(captions(table).at(40), "[Texts]");
    EXPECT_EQ(captions(table).at(87), "A87");
    EXPECT_EQ(table.text(87), "");
    EXPECT_EQ(texts.locale(), "de");
    EXPECT_EQ(texts.translate("Stop time"), "Endzeit");
    EXPECT_EQ(texts.translate("Length 1.5 s (12 KB)"), "Länge 1.5 s (12 KB)");
    EXPECT_EQ(texts.translate("Kept as it is"), "Kept as it is");
    EXPECT_EQ(texts.translate("# a comment"), "# a comment");

    ASSERT_TRUE(table.read(write("b.lng", numbered("B", 87)), texts));
    EXPECT_TRUE(texts.empty());
    EXPECT_EQ(texts.locale(), "");
    EXPECT_EQ(texts.translate("Stop time"), "Stop time");
}

// Translating texts: whole texts, lines of a longer text with their line breaks, variable
// parts in any order (themselves translated when they are texts of the catalogue), the
// pattern with the most literal text first, and English for whatever is not there.
TEST(TextCatalogue, Translate) {
    TextCatalogue texts;
    texts.add("Mono", "Einkanal");
    texts.add("Disk full", "Platte voll");
    texts.add("%1 to %2", "nach %2 von %1");
    texts.add("Recording from %1", "Aufnahme von %1");
    texts.add("Recording from %1 (chosen)", "Aufnahme von %1 (gewählt)");
    texts.add("%1", "ignored: no text of its own");
    texts.add("Ask\r\nme", "Frag mich");
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Mono", "Einkanal"},
        {"Disk full\r\n/tmp/a.wav\r\n\r\nMono", "Platte voll\r\n/tmp/a.wav\r\n\r\nEinkanal"},
        {"Disk full\nMono\n", "Platte voll\nEinkanal\n"},
        {"a to b", "nach b von a"},
        {"Recording from Mono", "Aufnahme von Einkanal"},
        {"Recording from mic (chosen)", "Aufnahme von mic (gewählt)"},
        {"Recording from a to Mono", "Aufnahme von nach Einkanal von a"},
        {"Recording from ", "Recording from "},
        {"Ask\r\nme", "Frag mich"},
        {"Something else", "Something else"},
        {"", ""},
    };
    for (const auto& [english, shown] : cases)
        EXPECT_EQ(texts.translate(english), shown) << english;
}

// %L1 to %L9 show a part's numbers in the forms of the file's locale: grouped thousands,
// the decimal separator, signs and units kept; numbers already in another form, with a
// leading zero, or inside words stay as they are, as does everything in the C locale.
TEST(TextCatalogue, NumbersInTheLocalesForms) {
    const struct {
        const char* locale;
        const char* english;
        const char* shown;
    } cases[] = {
        {"de", "48000KHz", "48.000 Hz"},
        {"fi", "48000KHz", "48\u00a0000 Hz"},
        {"en", "48000KHz", "48,000 Hz"},
        {"", "48000KHz", "48000 Hz"},
        {"de", "Length  12.5 s (275,625 KB)", "Länge  12,5 s (275,625 KB)"},
        {"de", "Length  1234567.125 s (0.001 KB)", "Länge  1.234.567,125 s (0,001 KB)"},
        {"de", "Waiting above \u221230.5 dBFS", "Warten über \u221230,5 dBFS"},
        {"de", "Waiting above -7 dBFS", "Warten über -7 dBFS"},
        {"de", "Length  3 min 12.5 s (0 KB)", "Länge  3 min 12,5 s (0 KB)"},
        {"de", "Length 01:05 (mp3) (x2.5)", "Länge 01:05 (mp3) (x2.5)"},
        {"de", "Length 1.2.3 s (4,5 KB)", "Länge 1.2.3 s (4,5 KB)"},
    };
    for (const auto& c : cases) {
        TextCatalogue texts;
        texts.setLocale(c.locale);
        texts.add("%1KHz", "%L1 Hz");
        texts.add("Length %1 s (%2 KB)", "Länge %L1 s (%L2 KB)");
        texts.add("Length %1 (%2)", "Länge %L1 (%2)");
        texts.add("Waiting above %1 dBFS", "Warten über %L1 dBFS");
        EXPECT_EQ(texts.translate(c.english), c.shown) << c.locale << ": " << c.english;
    }
}

// Entries survive a later, shorter file; an empty line overwrites its entry and so gives no
// caption (the control keeps the text it shows).
TEST_F(LanguageTableTest, ShorterFileAndEmptyLinesKeepEarlierTexts) {
    ASSERT_TRUE(table.read(write("a.lng", numbered("A", 87))));
    Lines b = numbered("B", 40);
    b[4] = "";
    ASSERT_TRUE(table.read(write("b.lng", b)));
    const auto shown = captions(table);
    EXPECT_EQ(shown.count(5), 0u);
    EXPECT_EQ(table.text(4), "");
    for (const CaptionEntry& entry : captionMap()) {
        if (entry.line == 5) continue;
        const char* source = entry.line <= 40 ? "B" : "A";
        EXPECT_EQ(shown.at(entry.line), source + std::to_string(entry.line)) << entry.line;
    }
}

// CR LF, LF, a last line without its end: the same texts, no CR left in a caption, blanks kept
// as they are; more than 101 lines fill the 101 entries and the rest is ignored.
TEST_F(LanguageTableTest, LineEndsAndLength) {
    Lines lines = numbered("T", 120);
    lines[77] = "  Default Font";
    lines[35] = "Register all connection documents ";
    struct Case {
        const char* name;
        std::string eol;
        bool lastEnded;
    };
    for (const Case& c : {Case{"crlf.lng", "\r\n", true}, Case{"lf.lng", "\n", true},
                          Case{"open.lng", "\r\n", false}}) {
        LanguageTable fresh;
        ASSERT_TRUE(fresh.read(write(c.name, lines, c.eol, c.lastEnded))) << c.name;
        for (int i = 0; i < LanguageTable::kSize; ++i)
            EXPECT_EQ(fresh.text(i), lines[static_cast<std::size_t>(i)]) << c.name << " " << i;
        EXPECT_EQ(fresh.text(LanguageTable::kSize), "") << c.name;
    }
}

// UTF-8 files are taken as they are; a file that is not UTF-8 is read as ISO 8859-1.
TEST_F(LanguageTableTest, Encodings) {
    Lines utf8 = numbered("U", 5);
    utf8[1] =
        "Zur\xC3\xBC"
        "cksetzen";
    ASSERT_TRUE(table.read(write("utf8.lng", utf8)));
    EXPECT_EQ(table.text(1),
              "Zur\xC3\xBC"
              "cksetzen");
    Lines latin1 = numbered("L", 5);
    latin1[2] =
        "\xD6"
        "ffnen";
    ASSERT_TRUE(table.read(write("latin1.lng", latin1)));
    EXPECT_EQ(table.text(2),
              "\xC3\x96"
              "ffnen");
    EXPECT_EQ(table.text(1), "L2");
}

// A file that cannot be opened reports false and leaves the table as it was.
TEST_F(LanguageTableTest, MissingFileChangesNothing) {
    ASSERT_TRUE(table.read(write("a.lng", numbered("A", 87))));
    EXPECT_FALSE(table.read(dir.filePath("none.lng").toStdString()));
    EXPECT_EQ(table.text(1), "A2");
    EXPECT_EQ(table.captions().size(), 81u);
}

// Only bare names stay inside the language folder.
TEST(LanguageFileNames, PlainNames) {
    const std::pair<std::string, bool> cases[] = {
        {"English.lng", true},
        {"my language.lng", true},
        {"", false},
        {".", false},
        {"..", false},
        {"../English.lng", false},
        {"/etc/passwd", false},
        {"sub\\x.lng", false},
        {std::string("a\0b", 3), false},
    };
    for (const auto& [name, plain] : cases) EXPECT_EQ(isPlainFileName(name), plain) << name;
    EXPECT_EQ(languageFolder("/opt/tarvo"), "/opt/tarvo/Language");
    EXPECT_EQ(languageFolder("/"), "/Language");
}

// Reads a shipped language file's lines (CR LF ends) without the table's limits.
Lines shippedLines(const char* name) {
    QFile file(QString(TARVO_SOURCE_DIR) + "/Language/" + name);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    const QByteArray bytes = file.readAll();
    EXPECT_TRUE(bytes.endsWith("\r\n")) << name;
    Lines lines;
    for (const QByteArray& line : bytes.split('\n')) {
        EXPECT_TRUE(line.isEmpty() || line.endsWith('\r')) << name << ": LF without CR";
        lines.push_back(line.endsWith('\r') ? line.chopped(1).toStdString() : line.toStdString());
    }
    lines.pop_back();
    return lines;
}

// English.lng holds the built-in texts line by line, so loading it changes no caption.
TEST(ShippedLanguageFiles, EnglishIsTheBuiltInText) {
    const Lines english = shippedLines("English.lng");
    ASSERT_GE(english.size(), 87u);
    for (int line = 2; line <= 87; ++line) {
        const CaptionEntry* entry = captionEntryForLine(line);
        EXPECT_EQ(english[static_cast<std::size_t>(line - 1)], entry ? entry->builtInText : "")
            << "line " << line;
    }
}

// The access key letter of a caption ("&x"), lower case; 0 when it has none.
QChar accessKey(const std::string& text) {
    const QString caption = QString::fromStdString(text);
    for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != '&') continue;
        if (caption[i + 1] != '&') return caption[i + 1].toLower();
        ++i;
    }
    return QChar();
}

// Each translation gives every caption line a text, in UTF-8, and an access key to every
// toolbar button and menu item that has one in English, never twice in the same menu or row.
TEST(ShippedLanguageFiles, TranslationsAreComplete) {
    const std::vector<std::vector<int>> groups = {{2, 3, 4, 5, 6, 7, 8, 9}, {11, 18, 25},
                                                  {12, 15, 16, 17},         {13, 14},
                                                  {19, 20, 21, 22, 23, 24}, {26, 27, 28, 30}};
    for (const char* name : {"German.lng", "Finnish.lng"}) {
        const Lines lines = shippedLines(name);
        ASSERT_GE(lines.size(), 87u) << name;
        for (const CaptionEntry& entry : captionMap()) {
            const std::string& text = lines[static_cast<std::size_t>(entry.line - 1)];
            EXPECT_FALSE(text.empty()) << name << " line " << entry.line;
            EXPECT_EQ(QString::fromUtf8(text.c_str()).toUtf8().toStdString(), text)
                << name << " line " << entry.line;
        }
        for (const auto& group : groups) {
            std::set<QChar> keys;
            for (int line : group) {
                const QChar key = accessKey(lines[static_cast<std::size_t>(line - 1)]);
                EXPECT_FALSE(key.isNull()) << name << " line " << line;
                EXPECT_TRUE(keys.insert(key).second)
                    << name << " line " << line << " repeats its menu's access key";
            }
        }
    }
}

// Alt with a letter reaches exactly one control of a window: in every shipped language file
// the main window's buttons and menu bar titles never share an access key, nor do the
// captions of one dialog. (Menu items are reached only with their menu open.)
// The shipped translations give every English text of English.lng a translation with the
// same placeholders, name their locale, and translate no text that English.lng lacks.
TEST(ShippedLanguageFiles, KeyedTextsAreComplete) {
    auto keyed = [](const char* name) {
        std::map<std::string, std::string> out;
        const Lines lines = shippedLines(name);
        auto at = std::find(lines.begin() + 87, lines.end(), "[Texts]");
        EXPECT_NE(at, lines.end()) << name;
        for (++at; at < lines.end(); ++at) {
            if (at->empty() || (*at)[0] == '#' || at->rfind("locale=", 0) == 0) continue;
            const std::size_t arrow = at->find(" => ");
            if (arrow == std::string::npos)
                out[*at] = *at;
            else
                out[at->substr(0, arrow)] = at->substr(arrow + 4);
        }
        return out;
    };
    auto placeholders = [](const std::string& text) {
        std::multiset<std::string> out;
        // %L1 (the part with its numbers in the locale's forms) stands for %1.
        for (std::size_t i = 0; i + 1 < text.size(); ++i) {
            const std::size_t digit = text[i + 1] == 'L' ? i + 2 : i + 1;
            if (text[i] == '%' && digit < text.size() && text[digit] >= '1' && text[digit] <= '9')
                out.insert(std::string("%") + text[digit]);
        }
        return out;
    };
    const auto english = keyed("English.lng");
    EXPECT_GT(english.size(), 150u);
    for (const char* name : {"German.lng", "Finnish.lng"}) {
        const auto translated = keyed(name);
        for (const auto& [key, text] : english) {
            const auto found = translated.find(key);
            if (found == translated.end()) {
                ADD_FAILURE() << name << " lacks \"" << key << "\"";
                continue;
            }
            EXPECT_FALSE(found->second.empty()) << name << ": " << key;
            EXPECT_EQ(placeholders(found->second), placeholders(key)) << name << ": " << key;
            // The language's own quotation marks, never the brackets of another script.
            for (const char* bracket : {"\u300e", "\u300f"})
                EXPECT_EQ(found->second.find(bracket), std::string::npos) << name << ": " << key;
        }
        for (const auto& [key, text] : translated)
            EXPECT_EQ(english.count(key), 1u) << name << " translates unknown \"" << key << "\"";
        TextCatalogue texts;
        LanguageTable table;
        ASSERT_TRUE(table.read(std::string(TARVO_SOURCE_DIR) + "/Language/" + name, texts));
        EXPECT_FALSE(texts.locale().empty()) << name;
    }
}

TEST(ShippedLanguageFiles, NoWindowSharesAnAccessKey) {
    const std::set<int> mainWindowReach = {2, 3, 4, 5, 6, 7, 8, 9, 11, 18, 25};
    const QStringList files =
        QDir(QString(TARVO_SOURCE_DIR) + "/Language").entryList({"*.lng"}, QDir::Files);
    ASSERT_GE(files.size(), 3);
    for (const QString& file : files) {
        const std::string name = file.toStdString();
        const Lines lines = shippedLines(name.c_str());
        std::map<InterfaceWindow, std::map<QChar, int>> taken;
        for (const CaptionEntry& entry : captionMap()) {
            if (entry.window == InterfaceWindow::Main && !mainWindowReach.count(entry.line))
                continue;
            if (static_cast<std::size_t>(entry.line) > lines.size()) continue;
            const QChar key = accessKey(lines[static_cast<std::size_t>(entry.line - 1)]);
            if (key.isNull()) continue;
            const auto [first, fresh] = taken[entry.window].emplace(key, entry.line);
            EXPECT_TRUE(fresh) << name << ": lines " << first->second << " and " << entry.line
                               << " share Alt+" << QString(key).toStdString();
        }
    }
}

}  // namespace
}  // namespace tarvo
