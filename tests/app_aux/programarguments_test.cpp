/*
 * Runs ParseProgramArguments over a table of argument lists and compares, for each, the outcome,
 * the chosen file and the unknown option it names. It then checks the version line and the
 * unknown-option message. Each case's arguments are joined and streamed into every failed
 * expectation so the failing list shows.
 */
#include "app/programarguments.h"

#include <gtest/gtest.h>

namespace tarvo {
namespace {

// The window program's command line: the first file, --help and --version winning over
// anything else, "--" ending the options, and the first unknown option named.
TEST(ProgramArguments, Parsing) {
    using O = ProgramArguments::Outcome;
    struct Case {
        std::vector<std::string> args;
        O outcome;
        std::string file;
        std::string unknown;
    };
    // With two unknown options the Error row names only the first, "--bogus". The Version row
    // still names an unknown option that follows it.
    const Case cases[] = {
        {{}, O::Run, "", ""},
        {{"take.wav"}, O::Run, "take.wav", ""},
        {{"a.wav", "b.wav"}, O::Run, "a.wav", ""},
        {{"--", "-name.wav"}, O::Run, "-name.wav", ""},
        {{"--", "--help"}, O::Run, "--help", ""},
        {{"-"}, O::Run, "-", ""},
        {{"--help"}, O::Help, "", ""},
        {{"-h"}, O::Help, "", ""},
        {{"--bogus", "--help"}, O::Help, "", ""},
        {{"--version"}, O::Version, "", ""},
        {{"--version", "--bogus"}, O::Version, "", "--bogus"},
        {{"--bogus", "-x", "a.wav"}, O::Error, "a.wav", "--bogus"},
        {{"-name.wav"}, O::Error, "", "-name.wav"},
    };
    for (const Case& c : cases) {
        const ProgramArguments parsed = ParseProgramArguments(c.args);
        std::string shown;
        // Each argument gets a trailing blank, so {"a.wav", "b.wav"} shows as "a.wav b.wav ".
        for (const std::string& a : c.args) shown += a + " ";
        EXPECT_EQ(parsed.outcome, c.outcome) << shown;
        // For Help only the outcome is compared, so the file and unknownOption fields of Help rows
        // are never checked.
        if (c.outcome == O::Help) continue;
        EXPECT_EQ(parsed.file, c.file) << shown;
        EXPECT_EQ(parsed.unknownOption, c.unknown) << shown;
    }
    // TARVO_VERSION must expand to a string literal, since it is joined to "tarvo " by literal
    // concatenation.
    EXPECT_EQ(ProgramVersion(), "tarvo " TARVO_VERSION);
    EXPECT_EQ(UnknownOptionText("--bogus"), "tarvo: unknown option '--bogus'");
}

}  // namespace
}  // namespace tarvo
