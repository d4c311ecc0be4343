#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <fstream>
#include <iterator>
#include <string>

namespace tarvo::testing {

// The application object the tests' QProcess needs.
inline QCoreApplication& testApp() {
    static int argc = 1;
    static char name[] = "program_test";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
    return *QCoreApplication::instance();
}

// A private home for one run of the window program: its own settings, spool, home and
// working folders.
struct ProgramHome {
    QTemporaryDir root;
    QString config() const { return root.path() + "/config"; }
    QString cache() const { return root.path() + "/cache"; }
    QString work() const { return root.path() + "/work"; }
    std::string spoolFolder() const { return cache().toStdString() + "/tarvo"; }
    QProcessEnvironment environment() const {
        for (const char* folder : {"cache/tarvo", "home", "work"}) QDir(root.path()).mkpath(folder);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", config());
        env.insert("XDG_CACHE_HOME", cache());
        env.insert("HOME", root.path() + "/home");
        return env;
    }
    // The settings store's file, empty when it was not written.
    std::string settings() const {
        std::ifstream file(config().toStdString() + "/tarvo/settings.ini");
        return std::string((std::istreambuf_iterator<char>(file)), {});
    }
};

// Starts the window program (TARVO_EXECUTABLE) in `env` with `args`, its output passed on.
inline bool startProgram(QProcess& program, const QProcessEnvironment& env,
                         const QStringList& args) {
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(TARVO_EXECUTABLE, args);
    return program.waitForStarted(10000);
}

}  // namespace tarvo::testing
