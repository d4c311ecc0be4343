/*
 * Holds the help texts of tarvo-cli and its commands. Most are fixed strings returned as they are.
 * RecordHelp fills in a date example from the current moment. EncodeHelp appends, for each
 * encoding format, the rates, modes and frequencies that a fresh encoder form offers, with that
 * form's own selection shown as the default.
 */
#include "cli/usage.h"

#include "cli/encodechoices.h"

namespace tarvo::cli {
namespace {

// Each command named here has its own help function below (record, encode, sources, level,
// recover, update), shown through 'tarvo-cli COMMAND --help'.
const char* const kProgramHelp =
    "Usage: tarvo-cli COMMAND [OPTIONS]\n"
    "\n"
    "Tarvo's sound recorder for terminals, scripts and machines without a display.\n"
    "\n"
    "Commands:\n"
    "  record    record a sound source as WAVE, FLAC, Opus, Ogg Vorbis or MP3\n"
    "  encode    encode audio files as MP3, MP1, MP2, Ogg Vorbis, WMA, FLAC or Opus\n"
    "  sources   list the recording sources of the sound server, the default one marked\n"
    "  level     set the sound server's output and recording levels in percent\n"
    "  recover   list, save or discard recordings that a run ended without saving\n"
    "  update    show the update server's version text, or install its new program\n"
    "\n"
    "Options:\n"
    "  --help      show this text ('tarvo-cli COMMAND --help' for a command)\n"
    "  --version   show the program's version\n"
    "\n"
    "Exit status: 0 done, 1 failure (sound device, saving, encoder), 2 bad arguments.\n";

// RecordHelp replaces the first %EXAMPLE% only, and relies on the marker being present. Without
// it, find returns npos and the replace has no valid position, so the marker has to stay in this
// text exactly once.
const char* const kRecordHelp =
    "Usage: tarvo-cli record [--rate N] [--channels 1|2] [--bits 8|16]\n"
    "                        [--seconds S | --start \"DATE TIME\" --stop \"DATE TIME\"]\n"
    "                        [--source NAME|KIND]\n"
    "                        [--start-on-sound DB [--pre-roll S] [--stop-after-silence S]\n"
    "                         [--split]] (--auto-save | OUT)\n"
    "\n"
    "Records the source chosen in Tarvo's options when the sound server has it, else its\n"
    "default source, into a WAVE, FLAC, Opus, Ogg Vorbis or MP3 file. A source that goes\n"
    "away and comes back is followed.\n"
    "\n"
    "  --source NAME|KIND  record from the source of that name, or from the first source\n"
    "                    of that kind: WAVEOUT (what the computer plays), MICROPHONE, LINE,\n"
    "                    ANALOG, DIGITAL, AUXILIARY, COMPACTDISC, SYNTHESIZER (what the MIDI\n"
    "                    player plays) or UNDEFINED; 'tarvo-cli sources' lists them. The\n"
    "                    system's default source stays as it is.\n"
    "  --rate N          samples per second: 6000, 8000, 11025, 12000, 16000, 22050,\n"
    "                    24000, 32000, 44100 or 48000\n"
    "  --channels 1|2    mono or stereo\n"
    "  --bits 8|16       bits per sample\n"
    "                    Values not given keep the format last chosen in Tarvo's options\n"
    "                    (22050 Hz, mono, 8 bits when none was stored).\n"
    "  --seconds S       stop after exactly S seconds of audio: S x rate sample frames\n"
    "                    (decimals allowed)\n"
    "  --start \"DATE TIME\"  --stop \"DATE TIME\"\n"
    "                    programmed recording: wait, start as soon as the start time has\n"
    "                    passed and stop as soon as the stop time has passed. Dates in the\n"
    "                    regional form (%EXAMPLE%) or as 2025-05-08 22:39:12.\n"
    "  --start-on-sound DB  wait for sound: nothing is written until the input's level\n"
    "                    reaches DB dBFS (-120 to 0, e.g. -30); the recording then starts\n"
    "                    with the seconds of pre-roll before it. Meanwhile the statistics\n"
    "                    say \"Waiting for sound above DB dBFS\".\n"
    "                    --seconds then limits the take, --start and --stop the wait.\n"
    "  --pre-roll S      seconds kept before the sound (0 to 30; default 2)\n"
    "  --stop-after-silence S  end the take after S seconds below DB (the quiet part\n"
    "                    kept) and save it; without it the take runs until Ctrl-C\n"
    "  --split           one file per take: after each take ends on silence it is saved\n"
    "                    as OUT-001.wav, OUT-002.wav, ... (the next free numbers) and the\n"
    "                    wait starts again, until Ctrl-C. Needs --stop-after-silence.\n"
    "  --auto-save       save under the generated name From_<start>_to_<stop>.wav in the\n"
    "                    current folder (the home folder when that one is not writable);\n"
    "                    the extension and format follow the automatic-save format chosen\n"
    "                    in Tarvo's options (WAVE when none was chosen)\n"
    "  OUT               the file to write (replaced only by a complete, checked file); its\n"
    "                    extension chooses the format: .wav WAVE, .flac FLAC (level 5,\n"
    "                    lossless), .opus Ogg Opus (96 kbit/s), .ogg Ogg Vorbis (quality 5,\n"
    "                    needs oggenc), .mp3 MP3 (128 kbit/s, needs lame). For the other\n"
    "                    formats and settings, convert a recording with tarvo-cli encode.\n"
    "\n"
    "Without --seconds or --stop the recording runs until Ctrl-C. Ctrl-C (SIGINT), SIGTERM\n"
    "and SIGHUP stop the recording and save what was recorded (before a programmed start\n"
    "they end the wait with status 1: nothing was recorded). The statistics are shown on\n"
    "standard output: redrawn five times a second on a terminal, one line a second\n"
    "otherwise. On a terminal a level line follows them, redrawn ten times a second: the\n"
    "input's peak and RMS in dB, a bar and the recorded blocks that clipped. Messages go\n"
    "to standard error; the last line on standard output names the saved file. The\n"
    "recording is spooled as WAVE and encoded when it is saved; when that fails, it stays\n"
    "in the spool folder for 'tarvo-cli recover'.\n";

// Only the start of the encode help: EncodeHelp appends one block per format after its last line,
// which ends in a colon for that reason.
const char* const kEncodeHelpStart =
    "Usage: tarvo-cli encode --format FORMAT [--bitrate K] [--quality Q]\n"
    "                        [--compression N] [--mode MODE] [--freq KHZ] IN OUT\n"
    "\n"
    "Encodes IN (a WAVE file or any other audio file that can be decoded) into OUT.\n"
    "The progress is shown on standard error; a failure exits with status 1 and one\n"
    "line on standard error that says what failed and what to do. An existing OUT is\n"
    "replaced only by a complete, checked file; a failure leaves it as it was.\n"
    "\n"
    "  --format FORMAT   mp3-cbr, mp3-vbr, mp3-abr, mp1, mp2, ogg-cbr, ogg-vbr, wma, flac\n"
    "                    or opus\n"
    "  --bitrate K       kbit/s, for the constant and average bitrate formats; for opus\n"
    "                    the average of its variable bitrate, any from 6 to 256\n"
    "  --quality Q       quality step, for mp3-vbr (0 highest, 9 lowest) and ogg-vbr\n"
    "                    (0 lowest, 10 highest)\n"
    "  --compression N   FLAC compression level, 0 (fastest) to 8 (smallest file)\n"
    "  --mode MODE       channel mode: stereo, joint, forced-joint, dual or mono\n"
    "                    (mp3-cbr, mp3-vbr); stereo or mono (wma)\n"
    "  --freq KHZ        output sample rate in kHz (mp3-cbr, wma)\n"
    "\n"
    "FLAC keeps IN's rate and channels and its samples exactly (up to 24 bits a sample);\n"
    "Opus is written at 48 kHz with IN's channels.\n"
    "\n"
    "Values per format, [default] as in the encoder dialog:\n";

const char* const kSourcesHelp =
    "Usage: tarvo-cli sources\n"
    "\n"
    "Lists the recording sources of the sound server: name, kind and description, one line\n"
    "per input port of a source with several. The one 'tarvo-cli record' records without\n"
    "--source (chosen in Tarvo's options, else the default) is marked with '*'. Monitors of\n"
    "outputs have the kind WAVEOUT; the monitor of the default output is listed again as\n"
    "SYNTHESIZER, where the MIDI player plays.\n";

const char* const kLevelHelp =
    "Usage: tarvo-cli level PERCENT\n"
    "\n"
    "Sets the default output and every recording source of the sound server to PERCENT\n"
    "(0 to 100, where 100 is the server's normal volume) on all channels, keeping each\n"
    "one's balance, as the level bar of Tarvo's options does.\n";

// N is the number RunRecover prints before each listed recording, counted from 1. The same N
// chooses the recording to save or discard.
const char* const kRecoverHelp =
    "Usage: tarvo-cli recover\n"
    "       tarvo-cli recover N OUT\n"
    "       tarvo-cli recover N --discard\n"
    "\n"
    "Recordings that a run of Tarvo or tarvo-cli ended without saving (a crash, a kill, a\n"
    "power cut) stay in the spool folder. Without arguments they are listed, numbered from\n"
    "the oldest, with their start, length and format; a recording still being recorded by a\n"
    "running copy is not listed. With N, recording N is saved as OUT (and then removed from\n"
    "the spool folder) or, with --discard, deleted for good. OUT's extension chooses the\n"
    "format as for 'tarvo-cli record' (.flac, .opus, .ogg, .mp3); any other name is written\n"
    "as WAVE. The window offers the same recordings when it starts.\n";

}  // namespace

std::string RecoverHelp() {
    return kRecoverHelp;
}

// Built inline, unlike the other texts. The 130 and 143 named at the end are Stopped's 128 plus
// the signal for SIGINT and SIGTERM.
std::string UpdateHelp() {
    return "Usage: tarvo-cli update --check [--server URL]\n"
           "       tarvo-cli update [--server URL] [--public-key KEY]\n"
           "\n"
           "With --check, prints the version text the update server publishes\n"
           "(/Update/Tarvo.txt, at most 8 KiB, as printable text). Without it, downloads the\n"
           "new window program (/Update/Tarvo.exe), checks its minisign signature\n"
           "(/Update/Tarvo.exe.minisig) against the public key and only then replaces the\n"
           "program 'tarvo' in this program's folder, keeping the previous one as\n"
           "'tarvo.old'. The signature's trusted comment must read \"tarvo VERSION\n"
           "linux-ARCH\" with a newer version and this machine's ARCH (uname -m). A program\n"
           "that a package installed, or under /usr, /bin or /sbin, is never replaced. The\n"
           "progress is shown on standard error.\n"
           "\n"
           "  --server URL      the update server: http:// or https://, host, optional :port\n"
           "  --public-key KEY  the server's minisign public key (the one-line form)\n"
           "                    Values not given are read from Update\\Server and\n"
           "                    Update\\PublicKey in the [Tarvo] section of settings.ini in\n"
           "                    Tarvo's configuration folder.\n"
           "\n"
           "Exit status: 0 the version text was printed or the new program is in place,\n"
           "1 anything else (the reason on standard error), 2 bad arguments, 130 or 143\n"
           "stopped by SIGINT or SIGTERM (Tarvo unchanged).\n";
}

std::string ProgramHelp() {
    return kProgramHelp;
}

std::string RecordHelp(const DateText& dates, const QDateTime& now) {
    // A copy is taken so the fixed text stays unchanged for later calls.
    std::string text = kRecordHelp;
    const std::string marker = "%EXAMPLE%";
    // The example is quoted because it holds a blank between the date and the time. It is
    // formatted from the moment passed in, in the form dates produces.
    text.replace(text.find(marker), marker.size(), "\"" + dates.format(now) + "\"");
    return text;
}

// The table is built at call time from EncodeFormats, so it follows the formats and their lists as
// the encoder form sets them up.
std::string EncodeHelp() {
    std::string text = kEncodeHelpStart;
    // 11 blanks: the two-blank indent plus the 9-character name column, so the --mode and --freq
    // lines start under the rate option.
    const std::string indent(11, ' ');
    for (const EncodeFormat& f : EncodeFormats()) {
        EncoderForm form;
        // A fresh form with only this format chosen gives that format's lists and their starting
        // selections, which are what the text marks as defaults.
        form.chooseFormat(f.index);
        std::string name = f.name;
        // Padded to 9 characters, so 'flac' becomes 'flac' followed by five blanks and the option
        // words line up.
        name.resize(9, ' ');
        text += "  " + name + RateOption(f.index) + " " +
                NumbersWithDefault(RateList(form, f.index)) + "\n";
        const std::vector<std::string>& modes = ModeNames(f.index);
        if (!modes.empty()) {
            // For WMA the modes are matched against the sample list's selection rather than the
            // mode list, so the default marked there comes from cmbSample.
            const FormList& list = f.index == kWmaIndex ? form.cmbSample : form.cmbMode;
            std::string line;
            for (std::size_t i = 0; i < modes.size(); ++i) {
                // The entry at the list's selected index is bracketed. With selected 1 and modes
                // stereo and joint, the line reads 'stereo [joint]'.
                line += (line.empty() ? "" : " ") +
                        (static_cast<int>(i) == list.selected ? "[" + modes[i] + "]" : modes[i]);
            }
            text += indent + "--mode " + line + "\n";
        }
        // Only formats that have a frequency list get a --freq line; a null list skips it.
        if (const FormList* frequencies = FrequencyList(form, f.index)) {
            text += indent + "--freq " +
                    NumbersWithDefault(*frequencies, FrequencyDivisor(f.index)) + "\n";
        }
    }
    return text;
}

std::string SourcesHelp() {
    return kSourcesHelp;
}

std::string LevelHelp() {
    return kLevelHelp;
}

}  // namespace tarvo::cli
