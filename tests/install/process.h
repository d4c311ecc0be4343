#pragma once

#include <QProcess>
#include <QStringList>
#include <string>

namespace tarvo::testing {

struct ProcessResult {
    int exitCode = -1;  // -1 when the program did not start or did not end normally
    std::string out;
    std::string err;
};

// Runs `program` with `args` to its end (at most `timeoutMs`) in `env`.
inline ProcessResult runProcess(
    const QString& program, const QStringList& args,
    const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment(),
    int timeoutMs = 60000) {
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program, args);
    ProcessResult result;
    if (!process.waitForStarted(timeoutMs)) {
        result.err = "could not start " + program.toStdString();
        return result;
    }
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
    }
    result.out = process.readAllStandardOutput().toStdString();
    result.err += process.readAllStandardError().toStdString();
    if (process.exitStatus() == QProcess::NormalExit) result.exitCode = process.exitCode();
    return result;
}

}  // namespace tarvo::testing
