/*
 * Tests the command-line program's argument handling by running it through a CliSandbox and
 * checking its exit status, standard output and standard error. Each test starts from a sandbox
 * whose PULSE_SERVER points at a path the tests never create. That keeps two kinds of failure
 * apart: argument errors end with status 2, while anything that reaches the sound server ends with
 * status 1. One test runs a table of bad argument lists, and after all of them checks that nothing
 * was created. The others parse the command list out of --help, check each usage text, and check
 * the messages given when the server cannot be reached.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>

#include "cli/clirun.h"

namespace tarvo::testing {
namespace {

// The sandbox's sound server does not exist: a run that got as far as a device would fail
// with status 1, not 2.
CliSandbox unreachableServer() {
    // The sandbox is returned by value, so the environment change made here goes along with it to
    // each test.
    CliSandbox sandbox;
    // The socket path lies under a "no-server" folder that nothing makes, so any attempt to
    // connect fails instead of finding a real server on the host.
    sandbox.env().insert("PULSE_SERVER", "unix:" + sandbox.work() + "/no-server/native");
    return sandbox;
}

// One table row: the argument list to run, and a substring the single error line has to contain.
struct BadArguments {
    QStringList args;
    std::string named;  // what the error line must name
};

// A bad argument gives one line on standard error naming it, status 2, and nothing opened:
// no spool folder is made and no file is written.
TEST(CliArguments, ABadArgumentIsOneLineNamingItAndStatusTwo) {
    CliSandbox sandbox = unreachableServer();
    // A real input file lets the encode cases get past the input-exists check and fail on the
    // argument each one is about.
    const QString in = QString::fromStdString(sandbox.workFile("in.wav"));
    { std::ofstream(in.toStdString()) << "RIFF"; }
    // These times are relative to now so the ordering and "already passed" cases keep working. For
    // a run at 12:00:00, soon is 12:10:00, later is 12:15:00 and past is 11:50:00.
    const QString soon = QDateTime::currentDateTime().addSecs(600).toString("yyyy-MM-dd HH:mm:ss");
    const QString later = QDateTime::currentDateTime().addSecs(900).toString("yyyy-MM-dd HH:mm:ss");
    // Using past for both --start and --stop hits the "not later than --start" check. A 2001 start
    // with a past stop reaches "already passed" instead.
    const QString past = QDateTime::currentDateTime().addSecs(-600).toString("yyyy-MM-dd HH:mm:ss");
    // Most rows check only a fragment, so the wording around it can change. Rows that spell out
    // the whole message, such as the extension and bitrate-range ones, pin that exact text.
    const std::vector<BadArguments> cases{
        {{}, "missing command"},
        {{"play"}, "'play'"},
        {{"--verbose"}, "'--verbose'"},
        {{"record", "--rate", "44000", "o.wav"}, "--rate: '44000'"},
        {{"record", "--rate", "4x", "o.wav"}, "--rate: '4x'"},
        {{"record", "--rate=-22050", "o.wav"}, "--rate: '-22050'"},
        {{"record", "--rate", "4295011396", "o.wav"}, "--rate: '4295011396' is not one of 6000"},
        {{"record", "--channels", "3", "o.wav"}, "--channels: '3'"},
        {{"record", "--bits", "24", "o.wav"}, "--bits: '24'"},
        {{"record", "--seconds", "0", "o.wav"}, "--seconds: '0'"},
        {{"record", "--seconds", "-1", "o.wav"}, "--seconds: '-1'"},
        {{"record", "--seconds", "1e3", "o.wav"}, "--seconds: '1e3'"},
        {{"record", "--seconds", "9999999", "o.wav"}, "--seconds: '9999999'"},
        {{"record", "--rate"}, "--rate needs a value"},
        {{"record", "--auto-save=yes"}, "--auto-save takes no value"},
        {{"record", "--bits", "8", "--bits", "16", "o.wav"}, "--bits is given twice"},
        {{"record", "--loud", "o.wav"}, "'--loud'"},
        {{"record", "--start-on-sound", "3", "o.wav"}, "--start-on-sound: '3' is not a level"},
        {{"record", "--start-on-sound", "-121", "o.wav"}, "--start-on-sound: '-121'"},
        {{"record", "--start-on-sound", "--", "o.wav"}, "--start-on-sound: '--'"},
        {{"record", "--start-on-sound", "-30", "--pre-roll", "30.5", "o.wav"}, "--pre-roll: '30.5'"},
        {{"record", "--start-on-sound", "-30", "--stop-after-silence", "0", "o.wav"},
         "--stop-after-silence: '0'"},
        {{"record", "--start-on-sound", "-30", "--split", "o.wav"},
         "--split needs --stop-after-silence"},
        {{"record", "--pre-roll", "1", "o.wav"}, "--pre-roll needs --start-on-sound"},
        {{"record", "--start", soon, "o.wav"}, "--start needs --stop"},
        {{"record", "--stop", later, "o.wav"}, "--stop needs --start"},
        {{"record", "--start", "tomorrow", "--stop", later, "o.wav"}, "--start: 'tomorrow'"},
        {{"record", "--start", soon, "--stop", "2025-02-30 10:00:00", "o.wav"},
         "--stop: '2025-02-30 10:00:00'"},
        {{"record", "--start", later, "--stop", soon, "o.wav"}, "not later than --start"},
        {{"record", "--start", past, "--stop", past, "o.wav"}, "not later than --start"},
        {{"record", "--start", "2001-01-01 10:00:00", "--stop", past, "o.wav"}, "already passed"},
        {{"record", "--seconds", "2", "--start", soon, "--stop", later, "o.wav"}, "--seconds"},
        {{"record"}, "missing OUT"},
        {{"record", "--auto-save", "o.wav"}, "--auto-save"},
        {{"record", "a.wav", "b.wav"}, "'b.wav'"},
        {{"record", "no-such-folder/o.wav"}, "'no-such-folder'"},
        {{"record", "."}, "'.' is a folder"},
        {{"record", "-"}, "'-' (standard output)"},
        // The name's extension chooses the format; others come from encode.
        {{"record", "x.aac"},
         "'x.aac' does not end in .wav, .flac, .opus, .ogg or .mp3; name the file for the "
         "format to record, such as take.flac (for other formats convert it with tarvo-cli "
         "encode)"},
        {{"record", ".wav"}, "'.wav' has no name before .wav; give the file a name"},
        {{"record", "./.WAV"}, "'./.WAV' has no name before .wav"},
        {{"record", "./.Flac"},
         "has no name before .flac; give the file a name, such as take.flac"},
        {{"record", "--seconds", "1", "take"}, "tarvo-cli encode"},
        {{"record", "--seconds", "1", "take.flac.part"}, "does not end in .wav, .flac"},
        {{"encode", in, "o.mp3"}, "--format"},
        {{"encode", "--format", "aac", in, "o.aac"}, "--format: 'aac'"},
        {{"encode", "--format", "opus", "--bitrate", "5", in, "o.opus"},
         "--bitrate: '5' is out of range for opus (6 to 256 kbit/s)"},
        {{"encode", "--format", "opus", "--bitrate", "257", in, "o.opus"}, "'257' is out of range"},
        {{"encode", "--format", "flac", "--compression", "9", in, "o.flac"},
         "--compression: '9' is out of range for flac (0 to 8)"},
        {{"encode", "--format", "flac", "--bitrate", "128", in, "o.flac"},
         "--bitrate does not apply to flac; use --compression"},
        {{"encode", "--format", "mp3-vbr", "--compression", "5", in, "o.mp3"},
         "--compression does not apply to mp3-vbr; use --quality"},
        {{"encode", "--format", "mp3-cbr", "--bitrate", "100", in, "o.mp3"}, "--bitrate: '100'"},
        {{"encode", "--format", "mp3-cbr", "--bitrate", "4294967424", in, "o.mp3"},
         "--bitrate: '4294967424' is not offered"},
        {{"encode", "--format", "mp2", "--bitrate", "192", in, "o.mp2"}, "--bitrate: '192'"},
        {{"encode", "--format", "mp3-vbr", "--bitrate", "128", in, "o.mp3"}, "--bitrate"},
        {{"encode", "--format", "ogg-cbr", "--quality", "5", in, "o.ogg"}, "--quality"},
        {{"encode", "--format", "ogg-vbr", "--quality", "11", in, "o.ogg"}, "--quality: '11'"},
        {{"encode", "--format", "mp3-vbr", "--quality", "10", in, "o.mp3"}, "--quality: '10'"},
        {{"encode", "--format", "mp3-cbr", "--mode", "surround", in, "o.mp3"},
         "--mode: 'surround'"},
        {{"encode", "--format", "wma", "--mode", "joint", in, "o.wma"}, "--mode: 'joint'"},
        {{"encode", "--format", "mp3-abr", "--mode", "mono", in, "o.mp3"}, "--mode"},
        {{"encode", "--format", "mp3-cbr", "--freq", "44100", in, "o.mp3"}, "--freq: '44100'"},
        {{"encode", "--format", "mp3-vbr", "--freq", "44.1", in, "o.mp3"}, "--freq"},
        {{"encode", "--format", "wma", "--freq", "22.05", in, "o.wma"}, "--freq: '22.05'"},
        {{"encode", "--format", "mp1", in}, "IN and OUT"},
        {{"encode", "--format", "mp1", "missing.wav", "o.mp1"}, "'missing.wav'"},
        {{"encode", "--format", "mp1", in, "nowhere/o.mp1"}, "'nowhere'"},
        {{"sources", "all"}, "'all'"},
    };
    // Every row runs in the same sandbox, so the checks after the loop cover all rows together.
    for (const BadArguments& c : cases) {
        const CliResult r = sandbox.run(c.args);
        // The joined argument list is added to each failure message to show which row broke.
        const std::string shown = c.args.join(' ').toStdString();
        EXPECT_EQ(r.exitCode, 2) << shown << "\n" << r.err;
        // Exactly one line: a second line, such as a usage dump after the error, fails the row.
        EXPECT_EQ(lines(r.err).size(), 1u) << shown << "\n" << r.err;
        // rfind with position 0 returns 0 only when err starts with the program prefix, so this is
        // a prefix check.
        EXPECT_EQ(r.err.rfind("tarvo-cli: ", 0), 0u) << shown << "\n" << r.err;
        EXPECT_NE(r.err.find(c.named), std::string::npos) << shown << "\n" << r.err;
        // A rejected argument must print nothing on standard output.
        EXPECT_EQ(r.out, "") << shown;
    }
    // The spool folder under the cache would only appear once a device was opened, so its absence
    // shows that every row stopped at parsing.
    EXPECT_FALSE(QDir(sandbox.cache()).exists("tarvo")) << "a device was opened";
    // QDir::Files lists plain files only, so this shows that no row created an output file next to
    // in.wav.
    EXPECT_EQ(QDir(sandbox.work()).entryList(QDir::Files), QStringList{"in.wav"});
}

// A missing or unknown command is answered with every command the help lists.
TEST(CliArguments, CommandMessagesListEveryCommand) {
    // Reads the command names from the program's own help, so the check follows whatever commands
    // the help lists.
    CliSandbox sandbox = unreachableServer();
    const CliResult help = sandbox.run({"--help"});
    std::vector<std::string> commands;
    bool inList = false;
    // Lines after "Commands:" up to the first empty line form the list. For example, "  record
    // Record ..." yields "record": the name runs from the first non-space to the next space.
    for (const std::string& line : lines(help.out)) {
        if (line == "Commands:") {
            inList = true;
        } else if (inList && line.empty()) {
            break;
        } else if (inList) {
            const std::size_t start = line.find_first_not_of(' ');
            commands.push_back(line.substr(start, line.find(' ', start) - start));
        }
    }
    // Requiring at least four names stops a changed help layout from yielding an empty list, which
    // would let the loop below pass without checking anything.
    ASSERT_GE(commands.size(), 4u) << help.out;
    // Both a missing command and the unknown "play" must name every listed command.
    for (const QStringList& args : {QStringList{}, QStringList{"play"}}) {
        const CliResult r = sandbox.run(args);
        EXPECT_EQ(r.exitCode, 2);
        for (const std::string& command : commands)
            EXPECT_NE(r.err.find(command), std::string::npos) << command << " in " << r.err;
    }
}

// --help on the program and on each command prints its usage on standard output, status 0;
// the encode help lists each format's values with the dialog's defaults.
TEST(CliArguments, HelpForTheProgramAndEachCommand) {
    CliSandbox sandbox = unreachableServer();
    // Each row pairs arguments with a line the usage must contain. encode --help is checked twice,
    // for a bitrate list and a frequency list, where the bracketed value is the default.
    const std::vector<std::pair<QStringList, std::string>> cases{
        {{"--help"}, "Usage: tarvo-cli COMMAND"},
        {{"help", "encode"}, "Usage: tarvo-cli encode"},
        {{"record", "--help"}, "Usage: tarvo-cli record"},
        {{"record", "--rate", "1", "-h"}, "Usage: tarvo-cli record"},
        {{"encode", "--help"}, "mp2      --bitrate 8 16 24 32 40 48 56 64 [80] 96 112 128 160"},
        {{"encode", "--help"}, "--freq 48 [44.1] 32"},
        {{"sources", "--help"}, "Usage: tarvo-cli sources"},
    };
    for (const auto& [args, expected] : cases) {
        const CliResult r = sandbox.run(args);
        EXPECT_EQ(r.exitCode, 0) << args.join(' ').toStdString();
        EXPECT_NE(r.out.find(expected), std::string::npos) << r.out;
        // Help goes only to standard output; anything on standard error fails the row.
        EXPECT_EQ(r.err, "");
    }
}

// Without a reachable sound server, record and sources fail with status 1 and a message;
// record's is one line saying so and what to do; no file is written.
TEST(CliArguments, AnUnreachableServerIsARuntimeFailure) {
    CliSandbox sandbox = unreachableServer();
    // The arguments are valid, so the failure can only come from the missing server.
    const CliResult record = sandbox.run({"record", "--seconds", "1", "o.wav"});
    EXPECT_EQ(record.exitCode, 1) << record.err;
    ASSERT_EQ(lines(record.err).size(), 1u) << record.err;
    // Checking the start of the line ties the message to the one-line form, and the next check
    // requires the advice about what to do.
    EXPECT_EQ(record.err.rfind("tarvo-cli: no sound server can be reached", 0), 0u) << record.err;
    EXPECT_NE(record.err.find("nothing was recorded. Start PulseAudio or PipeWire"),
              std::string::npos)
        << record.err;
    // The failed run leaves no o.wav behind.
    EXPECT_FALSE(QFile::exists(sandbox.work() + "/o.wav"));
    // Listing or choosing a source says it in one line too.
    for (const QStringList& args :
         {QStringList{"sources"}, QStringList{"record", "--source", "MICROPHONE", "o.wav"}}) {
        const CliResult r = sandbox.run(args);
        EXPECT_EQ(r.exitCode, 1) << r.err;
        ASSERT_EQ(lines(r.err).size(), 1u) << r.err;
        EXPECT_EQ(r.err.rfind("tarvo-cli: the sound server cannot be reached", 0), 0u) << r.err;
    }
}

}  // namespace
}  // namespace tarvo::testing
