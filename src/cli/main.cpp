#include <QCoreApplication>
#include <QDateTime>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/arguments.h"
#include "cli/console.h"
#include "cli/encodecommand.h"
#include "cli/interrupts.h"
#include "cli/levelcommand.h"
#include "cli/recordcommand.h"
#include "cli/recovercommand.h"
#include "cli/sourcescommand.h"
#include "cli/updatecommand.h"
#include "services/linuxservices.h"
#include "settings/datetext.h"

// tarvo-cli: the recorder for terminals, scripts and machines without a display. Reads the
// command line, then runs one command over the program's core and the real services, each
// command taking the services it needs.
int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("Tarvo");

    const std::vector<std::string> args(argv + 1, argv + argc);
    tarvo::LinuxServices services;
    // What an update ended by a crash or kill -9 left beside the program goes at every start:
    // one pass over the program's folder, skipping the file a running update holds locked.
    services.programSwap().removeLeftovers(services.files().programFolder());
    const tarvo::DateText dates;
    const tarvo::cli::Arguments arguments =
        tarvo::cli::ParseArguments(args, dates, QDateTime::currentDateTime(), services.files());
    switch (arguments.outcome) {
        case tarvo::cli::Arguments::Help:
            std::fputs(arguments.text.c_str(), stdout);
            return 0;
        case tarvo::cli::Arguments::Version:
            std::printf("%s\n", arguments.text.c_str());
            return 0;
        case tarvo::cli::Arguments::Error:
            std::fprintf(stderr, "%s\n", arguments.text.c_str());
            return 2;
        case tarvo::cli::Arguments::Run:
            break;
    }

    tarvo::cli::Console console(stdout, stderr);
    tarvo::cli::Interrupts interrupts;
    switch (arguments.command) {
        case tarvo::cli::Command::Record:
            tarvo::cli::Interrupts::setPatienceNote(
                "tarvo-cli: stopping and saving the recording; please wait\n");
            return tarvo::cli::RunRecord(arguments.record, services, console, interrupts);
        case tarvo::cli::Command::Encode:
            tarvo::cli::Interrupts::setPatienceNote(
                "tarvo-cli: stopping the encoding; please wait\n");
            return tarvo::cli::RunEncode(arguments.encode, services, console, interrupts);
        case tarvo::cli::Command::Sources:
            return tarvo::cli::RunSources(services, console);
        case tarvo::cli::Command::Level:
            return tarvo::cli::RunLevel(arguments.levelPercent, services, console);
        case tarvo::cli::Command::Recover:
            return tarvo::cli::RunRecover(arguments.recover, services, console);
        case tarvo::cli::Command::Update:
            return tarvo::cli::RunUpdate(arguments.update, services, console, interrupts);
        case tarvo::cli::Command::None:
            break;
    }
    return 2;
}
