/*
 * Turns registry-style writes into per-user freedesktop.org files: a desktop entry under the data
 * folder, the default-application lines of mimeapps.list, and an autostart entry under the config
 * folder. setDefaultValue picks the case from the root, key and subkey. execForCommand turns a
 * command into an Exec value through splitCommand and execLine. installApplicationEntry first asks
 * packageEntryPath, which reads entries with KeyFile and execProgram. setDefaultApplication loads
 * mimeapps.list into a KeyFile, edits only the keys it needs and writes the text back. Every file
 * goes to disk through writeAtomically, whose result no caller checks.
 */
#include "platform/xdg/xdgregistry.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <algorithm>
#include <map>
#include <optional>
#include <vector>

namespace tarvo::platform {
namespace {

// Group names inside mimeapps.list: the first maps a MIME type to its default entry, the second
// lists entries taken away from a type.
constexpr const char* kDefaultGroup = "Default Applications";
constexpr const char* kRemovedGroup = "Removed Associations";

// Keys are lowercase and keep the leading dot, because setDefaultValue looks them up with
// lower(key). The function-local static is built on the first call.
const std::map<std::string, std::vector<std::string>>& mimeTypesByExtension() {
    static const std::map<std::string, std::vector<std::string>> types = {
        {".wav", {"audio/x-wav", "audio/wav"}},
    };
    return types;
}

// Each char goes through unsigned char before std::tolower, whose argument must be an unsigned
// char value or EOF.
std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Strips spaces, tabs and carriage returns at both ends, so lines of a file with CRLF endings
// still compare equal. An empty or all-blank text gives an empty string.
std::string trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// A command line split at blanks outside double quotes; the quotes are removed.
std::vector<std::string> splitCommand(const std::string& command) {
    std::vector<std::string> out;
    std::string current;
    // A quote toggles quoting and also marks a token, so an empty pair of quotes still yields a
    // word. For example, a "b c" "" gives the three words a, b c and an empty word.
    bool quoted = false;
    bool inToken = false;
    for (char c : command) {
        if (c == '"') {
            quoted = !quoted;
            inToken = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (inToken) out.push_back(current);
            current.clear();
            inToken = false;
        } else {
            current += c;
            inToken = true;
        }
    }
    // The last word has no blank after it, so it is pushed here.
    if (inToken) out.push_back(current);
    return out;
}

// One argument of an Exec line, as execForCommand and writeAutostartEntry build it.
struct ExecArgument {
    std::string text;
    bool fieldCode = false;  // passed to the Exec line unchanged (such as "%f")
};

// An Exec line as the freedesktop.org desktop entry format wants it: arguments with reserved
// characters in double quotes (with ", `, $ and \ escaped inside), "%" doubled; then the
// whole line escaped as a string value (\ doubled, control characters as \n, \t, \r).
std::string execLine(const std::vector<ExecArgument>& argv) {
    // The characters that force an argument into quotes. The explicit length, 19, is the count of
    // the characters listed.
    static const std::string reserved = std::string(" \t\n\"'\\><~|&;$*?#()`", 19);
    std::string line;
    for (const ExecArgument& arg : argv) {
        if (!line.empty()) line += ' ';
        if (arg.fieldCode) {
            line += arg.text;
            continue;
        }
        std::string escaped;
        for (char c : arg.text) {
            // A percent sign is doubled before quoting, so a literal "50%" becomes "50%%" and is
            // not read as a field code.
            if (c == '%')
                escaped += "%%";
            else
                escaped += c;
        }
        // An empty argument is quoted too, so it stays a separate, empty word.
        const bool quote = escaped.empty() || escaped.find_first_of(reserved) != std::string::npos;
        if (!quote) {
            line += escaped;
            continue;
        }
        line += '"';
        for (char c : escaped) {
            if (c == '"' || c == '`' || c == '$' || c == '\\') line += '\\';
            line += c;
        }
        line += '"';
    }
    // Second stage: the whole line becomes a string value. For example, the argument a b$ contains
    // a blank, so it becomes "a b\$". The backslash is then doubled, giving "a b\\$".
    std::string value;
    for (char c : line) {
        switch (c) {
            case '\\':
                value += "\\\\";
                break;
            case '\n':
                value += "\\n";
                break;
            case '\t':
                value += "\\t";
                break;
            case '\r':
                value += "\\r";
                break;
            default:
                value += c;
        }
    }
    return value;
}

// mkpath creates any missing parent folders first. QSaveFile writes to a temporary file and
// commit() renames it over the target, so after a short write cancelWriting() leaves the old file
// as it was.
bool writeAtomically(const std::string& path, const std::string& content) {
    const QString file = QString::fromStdString(path);
    if (!QDir().mkpath(QFileInfo(file).absolutePath())) return false;
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly)) return false;
    if (out.write(content.data(), static_cast<qint64>(content.size())) !=
        static_cast<qint64>(content.size())) {
        out.cancelWriting();
        return false;
    }
    return out.commit();
}

// The lines of a key file, edited in place: groups and keys not touched stay as they were.
class KeyFile {
public:
    // Splits at '\n' and keeps any '\r'; trim ignores it when comparing. A final newline adds no
    // empty line, because the loop stops when start reaches the size.
    explicit KeyFile(const std::string& text) {
        std::size_t start = 0;
        while (start < text.size()) {
            std::size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            lines_.push_back(text.substr(start, end - start));
            start = end + 1;
        }
    }

    // Every line gets a '\n', so "a\nb\n" comes back unchanged, and a text without a final newline
    // gains one.
    std::string text() const {
        std::string out;
        for (const std::string& line : lines_) out += line + "\n";
        return out;
    }

    // The value of `key` in `group`; nothing when absent.
    std::optional<std::string> value(const std::string& group, const std::string& key) const {
        const auto at = find(group, key);
        if (!at) return std::nullopt;
        const std::string& line = lines_[*at];
        // find only returns lines that contain '=', so the value is the trimmed text after the
        // first '='. Later '=' signs stay in the value.
        return trim(line.substr(line.find('=') + 1));
    }

    // An existing key is replaced in place. A missing group is appended at the end, after a blank
    // line when the last line is not blank. Otherwise the key goes into the group, as the next
    // loop places it.
    void set(const std::string& group, const std::string& key, const std::string& value) {
        const std::string line = key + "=" + value;
        if (const auto at = find(group, key)) {
            lines_[*at] = line;
            return;
        }
        auto [begin, end] = groupRange(group);
        if (begin == std::string::npos) {
            if (!lines_.empty() && !trim(lines_.back()).empty()) lines_.push_back("");
            lines_.push_back("[" + group + "]");
            lines_.push_back(line);
            return;
        }
        // The new key goes before the group's trailing blank lines, so the blank separator stays
        // before the next header. Example: lines [A], x=1, blank, [B]; setting y in A gives the
        // range [0,3), moves back to 2, and yields [A], x=1, y=2, blank, [B].
        std::size_t insertAt = end;
        while (insertAt > begin + 1 && trim(lines_[insertAt - 1]).empty()) --insertAt;
        lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(insertAt), line);
    }

    // Removes only the first matching line, and only in the first group of that name.
    void remove(const std::string& group, const std::string& key) {
        if (const auto at = find(group, key))
            lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(*at));
    }

private:
    // [header line, end) of the first group of that name; npos when there is none.
    std::pair<std::size_t, std::size_t> groupRange(const std::string& group) const {
        // A header is any trimmed line enclosed in brackets. Headers before the match end nothing.
        // The first header after it closes the range. A later group of the same name is never
        // seen.
        std::size_t begin = std::string::npos;
        for (std::size_t i = 0; i < lines_.size(); ++i) {
            const std::string t = trim(lines_[i]);
            const bool header = t.size() >= 2 && t.front() == '[' && t.back() == ']';
            if (!header) continue;
            if (begin != std::string::npos) return {begin, i};
            if (t == "[" + group + "]") begin = i;
        }
        return {begin, lines_.size()};
    }

    // Lines without '=' (blank lines, headers, comment lines without one) are skipped. The key is
    // compared after trimming the text before the '='.
    std::optional<std::size_t> find(const std::string& group, const std::string& key) const {
        const auto [begin, end] = groupRange(group);
        if (begin == std::string::npos) return std::nullopt;
        for (std::size_t i = begin + 1; i < end; ++i) {
            const std::string& line = lines_[i];
            const auto eq = line.find('=');
            if (eq != std::string::npos && trim(line.substr(0, eq)) == key) return i;
        }
        return std::nullopt;
    }

    std::vector<std::string> lines_;
};

// The condition <= also reads the item after the last ';'. Blank items are dropped, so "a;;b;"
// gives a and b, and an empty value gives no items.
std::vector<std::string> splitList(const std::string& value) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= value.size()) {
        std::size_t end = value.find(';', start);
        if (end == std::string::npos) end = value.size();
        const std::string item = trim(value.substr(start, end - start));
        if (!item.empty()) out.push_back(item);
        start = end + 1;
    }
    return out;
}

// Each item is followed by ';', as desktop-entry lists end. No items give an empty string.
std::string joinList(const std::vector<std::string>& items) {
    std::string out;
    for (const std::string& item : items) out += item + ";";
    return out;
}

// Cuts at the last slash or backslash, so both "/usr/bin/a" and "C:\x\a.exe" reduce to their last
// part.
std::string fileName(const std::string& path) {
    const auto cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// The key whose value starts a program with the session.
bool isStartKey(RegistryRoot root, const std::string& key, const std::string& subKey) {
    return root == RegistryRoot::LocalMachine && subKey.empty() &&
           lower(key) == lower("Software\\Microsoft\\Windows\\CurrentVersion\\Run");
}

// The program an entry's Exec line starts: its first word, looked up on the PATH when it
// names no folder; empty when there is none.
std::string execProgram(const std::string& entryText) {
    const KeyFile entry(entryText);
    const auto exec = entry.value("Desktop Entry", "Exec");
    if (!exec) return {};
    const std::vector<std::string> words = splitCommand(*exec);
    if (words.empty()) return {};
    if (words.front().find('/') != std::string::npos) return words.front();
    return QStandardPaths::findExecutable(QString::fromStdString(words.front())).toStdString();
}

// All types of every extension, in map order: at present "audio/x-wav;audio/wav;".
std::string mimeTypeList() {
    std::vector<std::string> all;
    for (const auto& [extension, types] : mimeTypesByExtension())
        all.insert(all.end(), types.begin(), types.end());
    return joinList(all);
}

}  // namespace

XdgRegistry::XdgRegistry(std::string executablePath, Folders folders)
    : executablePath_(std::move(executablePath)), folders_(std::move(folders)) {}

std::string XdgRegistry::applicationEntryPath() const {
    return folders_.dataHome + "/applications/" + kDesktopFileId;
}

// Data folders are tried in order, and unreadable entries or entries without a program are
// skipped. canonicalFilePath resolves symbolic links, so a PATH link to the installed binary still
// matches. A program that does not exist gives an empty path and never matches.
std::string XdgRegistry::packageEntryPath() const {
    const QFileInfo self(QString::fromStdString(executablePath_));
    for (const std::string& dir : folders_.dataDirs) {
        const std::string path = dir + "/applications/" + kDesktopFileId;
        QFile file(QString::fromStdString(path));
        if (!file.open(QIODevice::ReadOnly)) continue;
        const std::string program = execProgram(file.readAll().toStdString());
        if (program.empty()) continue;
        const QString target = QFileInfo(QString::fromStdString(program)).canonicalFilePath();
        if (!target.isEmpty() && target == self.canonicalFilePath()) return path;
    }
    return {};
}

std::string XdgRegistry::autostartEntryPath() const {
    return folders_.configHome + "/autostart/" + kDesktopFileId;
}

std::string XdgRegistry::mimeAppsPath() const {
    return folders_.configHome + "/mimeapps.list";
}

void XdgRegistry::setDefaultValue(RegistryRoot root, const std::string& key,
                                  const std::string& subKey, const std::string& value) {
    // Under LocalMachine only the start key does anything; an empty value writes no autostart
    // entry.
    if (root == RegistryRoot::LocalMachine) {
        if (isStartKey(root, key, subKey)) writeAutostartEntry(value);
        return;
    }
    if (key.empty()) return;
    if (key.front() == '.') {
        // An extension needs an empty subkey and a value, and is lowercased, so ".WAV" finds
        // ".wav" in the table.
        if (!subKey.empty() || value.empty()) return;
        if (mimeTypesByExtension().count(lower(key)) == 0) return;
        // The entry is installed first, without replacing an existing one, so the id written as
        // default names an entry that exists: the user's or a package's.
        installApplicationEntry(execForCommand(""), false);
        setDefaultApplication(lower(key));
        return;
    }
    // A class's own value installs the default entry if none exists. Its open command rewrites the
    // entry with that command. Other subkeys change nothing.
    if (subKey.empty()) {
        installApplicationEntry(execForCommand(""), false);
    } else if (lower(subKey) == "shell\\open\\command") {
        installApplicationEntry(execForCommand(value), true);
    }
}

bool XdgRegistry::hasDefaultValue(RegistryRoot root, const std::string& key,
                                  const std::string& subKey) {
    // Only checks that the autostart file exists; its content is not read.
    return isStartKey(root, key, subKey) &&
           QFileInfo::exists(QString::fromStdString(autostartEntryPath()));
}

void XdgRegistry::removeKey(RegistryRoot root, const std::string& key, const std::string& subKey) {
    // The result of QFile::remove is not checked; a missing file leaves nothing to do.
    if (isStartKey(root, key, subKey)) QFile::remove(QString::fromStdString(autostartEntryPath()));
}

std::string XdgRegistry::execForCommand(const std::string& command) const {
    std::vector<std::string> words = splitCommand(command);
    // An empty command becomes the running program's file name with "%1", which gives the
    // executable's path followed by %f.
    if (words.empty()) words = {fileName(executablePath_), "%1"};
    std::vector<ExecArgument> argv;
    const std::string program = words.front();
    // The program is treated as the running one when it names no folder or has the same file name.
    // Example: with executablePath_ /opt/app/prog, the command prog "%1" --play gives
    // /opt/app/prog %f --play.
    const bool ours = program.find_first_of("/\\") == std::string::npos ||
                      fileName(program) == fileName(executablePath_);
    argv.push_back({ours ? executablePath_ : program});
    for (std::size_t i = 1; i < words.size(); ++i) {
        if (words[i] == "%1" || words[i] == "%L")
            argv.push_back({"%f", true});
        else
            argv.push_back({words[i]});
    }
    return execLine(argv);
}

void XdgRegistry::installApplicationEntry(const std::string& execLineText, bool replace) {
    // When a package entry exists, nothing is written, so no user copy hides it.
    if (!packageEntryPath().empty()) return;
    const std::string path = applicationEntryPath();
    // Without replace, an existing user entry is kept even if its Exec differs.
    if (!replace && QFileInfo::exists(QString::fromStdString(path))) return;
    const std::string content =
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Name=Tarvo\n"
        "GenericName=Sound Recorder\n"
        "Comment=Record sound, listen to it, save it as WAVE and convert it\n"
        "Exec=" +
        execLineText +
        "\n"
        "Icon=" +
        std::string(kApplicationId) +
        "\n"
        "Terminal=false\n"
        "StartupWMClass=Tarvo\n"
        "Categories=AudioVideo;Audio;Recorder;\n"
        "MimeType=" +
        mimeTypeList() + "\n";
    writeAtomically(path, content);
}

void XdgRegistry::setDefaultApplication(const std::string& extension) {
    const std::string path = mimeAppsPath();
    std::string existing;
    QFile in(QString::fromStdString(path));
    if (in.exists()) {
        // An existing file that cannot be read aborts the edit, so it is never overwritten with
        // only these keys.
        if (!in.open(QIODevice::ReadOnly)) return;
        existing = in.readAll().toStdString();
        in.close();
    }
    KeyFile file(existing);
    // at() cannot throw here, because setDefaultValue only calls this for extensions in the table.
    for (const std::string& type : mimeTypesByExtension().at(extension)) {
        file.set(kDefaultGroup, type, kDesktopFileId);

        // Only this id leaves the removed list. Other ids stay, and the key goes once the list is
        // empty, because joinList of nothing would write an empty value.
        if (const auto removedValue = file.value(kRemovedGroup, type)) {
            std::vector<std::string> removed = splitList(*removedValue);
            if (std::erase(removed, std::string(kDesktopFileId)) > 0) {
                if (removed.empty())
                    file.remove(kRemovedGroup, type);
                else
                    file.set(kRemovedGroup, type, joinList(removed));
            }
        }
    }
    writeAtomically(path, file.text());
}

void XdgRegistry::writeAutostartEntry(const std::string& command) {
    // The whole command is one argument, so a path containing blanks is quoted as a single word
    // rather than split.
    if (command.empty()) return;
    const std::string content =
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Name=Tarvo\n"
        "Comment=Start Tarvo when the session starts\n"
        "Exec=" +
        execLine({{command}}) +
        "\n"
        "Terminal=false\n"
        "X-GNOME-Autostart-enabled=true\n";
    writeAtomically(autostartEntryPath(), content);
}

}  // namespace tarvo::platform
