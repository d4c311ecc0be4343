#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <fstream>
#include <iterator>
#include <string>

namespace tarvo::test {

// The real minisign tool, run with argument lists: a key pair made for the test (no
// password) and signatures made with it.
inline bool RunMinisign(const QStringList& args) {
    QProcess process;
    process.start("minisign", args);
    process.closeWriteChannel();
    return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

inline std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What `uname -m` prints: the machine part of a release's platform.
inline std::string MachineName() {
    QProcess uname;
    uname.start("uname", {"-m"});
    uname.waitForFinished(10000);
    return uname.readAllStandardOutput().trimmed().toStdString();
}

inline void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

struct MinisignKey {
    std::string secretFile;
    std::string publicFile;
    // Makes `<folder>/<name>.key` and `.pub`; false when the tool failed.
    bool make(const std::string& folder, const std::string& name) {
        secretFile = folder + "/" + name + ".key";
        publicFile = folder + "/" + name + ".pub";
        return RunMinisign({"-G", "-W", "-f", "-p", QString::fromStdString(publicFile), "-s",
                            QString::fromStdString(secretFile)});
    }
    // The one-line public key (the file's last line).
    std::string publicLine() const {
        std::string text = ReadText(publicFile);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        return text.substr(text.rfind('\n') + 1);
    }
    // Signs `file` into `signatureFile`; `legacy` signs the file itself, not its hash. An
    // empty trusted comment leaves minisign's own ("timestamp:... file:...").
    bool sign(const std::string& file, const std::string& signatureFile, bool legacy = false,
              const std::string& trustedComment = "test") const {
        QStringList args{"-S",
                         "-s",
                         QString::fromStdString(secretFile),
                         "-m",
                         QString::fromStdString(file),
                         "-x",
                         QString::fromStdString(signatureFile)};
        if (!trustedComment.empty()) args << "-t" << QString::fromStdString(trustedComment);
        if (legacy) args.append("-l");
        return RunMinisign(args);
    }
};

}  // namespace tarvo::test
