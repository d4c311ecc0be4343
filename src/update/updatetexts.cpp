/*
 * Turns update states, download progress and UpdateReport problems into user-facing messages, with
 * CR LF between lines. UpdateProblemText takes its body from ProblemBody, chosen by
 * report.problem. For transfer errors, TransferReason adds a sentence chosen by report.failure.
 * For setting problems, WhereToSet adds a hint naming the settings key and, for the console, the
 * command-line option. Server-supplied text passes through Shown before it is embedded. The
 * closing sentence saying nothing changed is added only to reports that are not checks.
 */
#include "update/updatetexts.h"

#include <cctype>
#include <string>

#include "update/printabletext.h"

namespace tarvo {
namespace {

std::string WhereToSet(const std::string& settingsFile, bool forConsole, const std::string& key,
                       const std::string& option, const std::string& example) {
    std::string text = "Set " + key + " in the [Tarvo] section of " + settingsFile + ", e.g.\r\n" +
                       key + "=" + example;
    if (forConsole) text += "\r\nor give " + option + ".";
    return text;
}

// A server's words inside a message: one line of printable text, not too long.
std::string Shown(const std::string& text) {
    // Only report.offered goes through here; report.ours, report.detail and report.package are
    // inserted as they are.
    return PrintableText(text, 120, false);
}

// What failed in a transfer and what to do.
std::string TransferReason(const UpdateReport& report) {
    using platform::TransferFailure;
    // Each failure gets its own advice. None, Other, and Unavailable with an empty detail leave
    // the switch and get the general sentence at the end.
    switch (report.failure) {
        case TransferFailure::NoConnection:
            return "Tarvo could not reach the update server. Check the network and the "
                   "server's address, then try again.";
        case TransferFailure::TimedOut:
            return "The update server stopped answering, or the download took too long. Try "
                   "again later.";
        case TransferFailure::BadAnswer:
            return "The update server's answer is not valid HTTP. Check the server's address, "
                   "then try again.";
        case TransferFailure::Cut:
            // Counts appear only when a length was announced: received 500 and expected 2000 gives
            // "ended after 500 of 2000 bytes", while expected 0 gives the sentence without counts.
            if (report.expected > 0)
                return "The connection ended after " + std::to_string(report.received) + " of " +
                       std::to_string(report.expected) + " bytes. Try again.";
            return "The connection ended before the answer was complete. Try again.";
        case TransferFailure::LengthRefused:
            return "The update server gave no usable length for the new program. Try again "
                   "later.";
        case TransferFailure::TooLong:
            return "The update server sent more than it announced. Try again later.";
        case TransferFailure::SpoolFailed:
            return "The download could not be written to the disk beside the program. Free "
                   "some space there and try again.";
        case TransferFailure::Untrusted:
            return "The update server's certificate is not trusted on this computer, so Tarvo "
                   "did not connect. Check the server's address, or add the authority that "
                   "signed its certificate to the system's certificates.";
        case TransferFailure::Unavailable:
            // The loader's sentence names the module and the package to install.
            if (!report.detail.empty()) {
                std::string text = report.detail + ".";
                // Makes the detail a sentence by capitalising its first letter and adding a full
                // stop, e.g. "module x missing" becomes "Module x missing.". The unsigned char
                // cast keeps std::toupper defined for bytes above 127.
                text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
                return text;
            }
            break;
        case TransferFailure::None:
        case TransferFailure::Other:
            break;
    }
    return "The transfer failed. Try again later.";
}

}  // namespace

// Only 1 to 7, 9 and 10 have a text; 8, 0 and any other number give an empty string.
std::string UpdateStateText(int state) {
    switch (state) {
        case 1:
            return "Just check to seek the host...";
        case 2:
            return "Have already found out the host...";
        case 3:
            return "Just contact the host...";
        case 4:
            return "Already linked the host...";
        case 5:
            return "Just send out the claim...";
        case 6:
            return "Succeed to send out the claim...";
        case 7:
            return "Just receive the response...";
        case 9:
            return "Just break to open the conjunction...";
        case 10:
            return "Already break to open the conjunction...";
        default:
            return {};
    }
}

std::string UpdateDownloadedText(std::int64_t bytes, int percent) {
    // E.g. 1048576 bytes at 50 gives "Already download 1048576 Bytes(50%)", with no space before
    // the parenthesis.
    return "Already download " + std::to_string(bytes) + " Bytes(" + std::to_string(percent) + "%)";
}

namespace {

// What failed and what to do, without the closing sentence.
std::string ProblemBody(const UpdateReport& report, const std::string& settingsFile,
                        bool forConsole) {
    // Used as the example value in every hint that asks for a new server address.
    const std::string serverExample = "https://updates.example.org";
    // Every listed case returns; the empty string after the switch is reached only by a problem
    // value outside them.
    switch (report.problem) {
        case UpdateProblem::NoServer:
            return "No update server is configured.\r\n" +
                   WhereToSet(settingsFile, forConsole, "Update\\Server", "--server URL",
                              serverExample);
        case UpdateProblem::BadServer:
            return "The update server setting is not an address of the form http://host or "
                   "https://host:port.\r\n" +
                   WhereToSet(settingsFile, forConsole, "Update\\Server", "--server URL",
                              serverExample);
        case UpdateProblem::NoPublicKey:
            return "No public key for checking updates is configured, so no update can be "
                   "installed.\r\n" +
                   WhereToSet(settingsFile, forConsole, "Update\\PublicKey", "--public-key KEY",
                              "RWQ... (the update server's minisign public key)");
        case UpdateProblem::BadPublicKey:
            return "The configured public key for checking updates is not a minisign public "
                   "key.\r\n" +
                   WhereToSet(settingsFile, forConsole, "Update\\PublicKey", "--public-key KEY",
                              "RWQ... (the update server's minisign public key)");
        // These three cases place report.detail in the sentence as the program file;
        // OwnedByPackage also names report.package.
        case UpdateProblem::TargetNotWritable:
            return "Tarvo cannot replace its own program file " + report.detail +
                   " (it was installed for all users, or you lack the rights).\r\n"
                   "Update Tarvo with the system's package manager instead.";
        case UpdateProblem::InSystemFolder:
            return "Tarvo cannot replace its own program file " + report.detail +
                   ": it lies in a system folder, which only the system's package manager "
                   "changes.\r\nUpdate Tarvo with the system's package manager instead.";
        case UpdateProblem::OwnedByPackage:
            return "Tarvo cannot replace its own program file " + report.detail +
                   ": it belongs to the installed package " + report.package +
                   ", which only the system's package manager changes.\r\nUpdate Tarvo with "
                   "the system's package manager instead.";
        // The first line is the program's own text; TransferReason adds what failed and what to
        // do, chosen by report.failure.
        case UpdateProblem::TransferError:
            return "With the host the correspondence come amiss...\r\n" + TransferReason(report);
        case UpdateProblem::NoLength:
            return "Err...\r\nThe update server did not say how long the new program is, so "
                   "the download was stopped. Try again later.";
        case UpdateProblem::BadLength:
            return "Read the long range data come amiss...\r\nThe update server gave no usable "
                   "length for the new program, so the download was stopped. Try again later.";
        case UpdateProblem::TooLarge:
            // The announced size, report.expected, is printed beside kProgramLimit, both as plain
            // byte counts.
            return "Read the long range data come amiss...\r\nThe new program would be " +
                   std::to_string(report.expected) + " bytes, more than the " +
                   std::to_string(kProgramLimit) +
                   " an update may have, so the download was stopped.";
        case UpdateProblem::ServerRefused:
            // Statuses 300 to 399 count as redirects and get a hint to set the new address, since
            // no redirect is followed. E.g. 301 gives the redirect text, while 404 gives "no new
            // program ... (HTTP status 404)".
            if (report.httpStatus >= 300 && report.httpStatus <= 399)
                return "The update server sent Tarvo elsewhere (HTTP status " +
                       std::to_string(report.httpStatus) +
                       ") instead of the new program, and updates follow no redirects.\r\n" +
                       WhereToSet(settingsFile, forConsole, "Update\\Server", "--server URL",
                                  "the server's new address");
            return "The update server has no new program for Tarvo (HTTP status " +
                   std::to_string(report.httpStatus) + ").";
        case UpdateProblem::Incomplete:
            // Both counts are shown, e.g. "1000 of 4096 bytes arrived.".
            return "The download was incomplete: " + std::to_string(report.received) + " of " +
                   std::to_string(report.expected) + " bytes arrived.";
        case UpdateProblem::TempFileFailed:
            return "The new program could not be written beside the old one.";
        case UpdateProblem::SignatureMissing:
            return "The update server published no signature for the new program, so it "
                   "was not installed.";
        case UpdateProblem::SignatureUnreadable:
            return "The new program's signature from the update server cannot be read, so "
                   "it was not installed.";
        case UpdateProblem::SignatureOtherKey:
            return "The new program was signed with a different key than the configured "
                   "one, so it was not installed.";
        case UpdateProblem::SignatureBad:
            return "The new program does not match its signature (it was damaged or "
                   "altered), so it was not installed.";
        // Here report.offered holds the signature's comment. It goes through Shown, so a long or
        // unprintable comment stays one short line.
        case UpdateProblem::ReleaseUnnamed:
            return "The new program's signature does not say which program, version and "
                   "platform it is for (it says \"" +
                   Shown(report.offered) +
                   "\"), so it was not installed.\r\nA release is signed with the trusted "
                   "comment \"tarvo VERSION linux-ARCH\"; tell the update server's keeper.";
        case UpdateProblem::ReleaseOtherProgram:
            return "The update server's file is signed as a release of \"" + Shown(report.offered) +
                   "\", not of tarvo, so it was not installed.\r\nTell the update server's "
                   "keeper.";
        case UpdateProblem::ReleaseOtherPlatform:
            // The sentence puts report.offered as the release's platform and report.ours as this
            // computer's.
            return "The new program is built for " + Shown(report.offered) +
                   ", not for this computer (" + report.ours +
                   "), so it was not installed.\r\nTell the update server's keeper.";
        case UpdateProblem::ReleaseNotNewer:
            // There is no "\r\n" here; in a check this up-to-date notice stands alone, while an
            // update appends the closing line after it.
            return "The update server offers Tarvo " + Shown(report.offered) +
                   ", which is not newer than this Tarvo " + report.ours +
                   ", so it was not installed: this Tarvo is up to date.";
        case UpdateProblem::ModulesNotCarried:
            // The offered version appears twice: in the refusal and in the advice to install it
            // the usual way.
            return "Tarvo " + Shown(report.offered) +
                   " would need module files of its own version (for FFmpeg, FluidSynth and "
                   "curl), which an update cannot install, so it was not installed.\r\n"
                   "Install Tarvo " +
                   Shown(report.offered) + " the way this Tarvo was installed.";
        case UpdateProblem::InstallFailed:
            return "The new program could not be put in place: " + report.detail + ".";
        case UpdateProblem::LinkOutsideFolder:
            return "Tarvo's program file " + report.detail + " is a link to " + report.leadsTo +
                   " in another folder; an update replaces only a program file in the "
                   "link's own folder.\r\nReplace the link by the program file, or update Tarvo "
                   "where the link leads.";
        case UpdateProblem::NotAProgram:
            return "The file " + report.detail +
                   " is not Tarvo's program (an executable file that declares a Tarvo "
                   "version), so an update does not replace it.\r\nInstall Tarvo there anew.";
        case UpdateProblem::AlreadyRunning:
            return "Another update of " + report.detail +
                   " is already running.\r\nWait until it has ended, then try again.";
    }
    return {};
}

}  // namespace

// Builds the body first, then appends the closing line only when report.forCheck is false. E.g.
// ReleaseNotNewer returns the body alone in a check, while in an update it gains "\r\nTarvo was
// not changed.".
std::string UpdateProblemText(const UpdateReport& report, const std::string& settingsFile,
                              bool forConsole) {
    const std::string body = ProblemBody(report, settingsFile, forConsole);
    return report.forCheck ? body : body + "\r\nTarvo was not changed.";
}

}  // namespace tarvo
