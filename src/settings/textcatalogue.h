#pragma once

#include <QLocale>
#include <QRegularExpression>
#include <map>
#include <string>
#include <vector>

namespace tarvo {

// The translations of the program's English texts that the keyed part of a language file
// gives (see LanguageTable), and the locale the file names.
//
// Keys are the English texts exactly as the program builds them (UTF-8). A key may hold the
// placeholders %1 to %9 for variable parts: "Length: %1 s" translates "Length: 12 s" with
// its translation's %1 replaced by "12" (a variable part that is itself a text of the
// catalogue, or matches one of its patterns, is translated too). A text with no translation
// stays English, one text at a time. A translation may write %L1 to %L9 instead: the part
// then shows its numbers in the forms of the file's locale (see LocalizedNumbers), so
// "Length: %L1 s" shows "Länge: 12,5 s" for "Length: 12.5 s" in German.
class TextCatalogue {
public:
    // Forgets every translation and the locale: everything is English again.
    void clear();
    // Adds or replaces the translation of `english`. An empty key, a key made of
    // placeholders and blanks only, or a text translated as itself is ignored.
    void add(const std::string& english, const std::string& translation);
    void setLocale(std::string locale);

    // The locale the language file names ("de", "fi_FI"); empty for none (English).
    const std::string& locale() const { return locale_; }
    bool empty() const { return exact_.empty() && patterns_.empty(); }

    // The text in the chosen language. A text with line breaks (CR LF or LF) that is not a
    // key as a whole is translated line by line, its line breaks kept.
    std::string translate(const std::string& english) const;

private:
    struct Pattern {
        std::string prefix;  // the literal text before the first placeholder
        QRegularExpression expression;
        std::vector<int> order;  // placeholder number of each capture, in capture order
        std::string translation;
        std::size_t literalLength;
    };
    // A variable part is itself translated as a line, to this depth of nesting.
    static constexpr int kMaxPartDepth = 2;
    std::string translateLine(const std::string& line, int depth) const;
    const std::string* exact(const std::string& text) const;

    std::map<std::string, std::string> exact_;
    std::vector<Pattern> patterns_;
    std::string locale_;
    QLocale numberForms_ = QLocale::c();
};

// `text` with each of its numbers in the program's own form ("48000", "12.5": digits, a "."
// before the decimals) written in the forms of `locale` ("48.000", "12,5" in German); other
// characters, signs included, stay. The C locale changes nothing.
std::string LocalizedNumbers(const std::string& text, const QLocale& locale);

}  // namespace tarvo
