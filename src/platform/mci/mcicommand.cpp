/*
 * Turns one MCI command string into an MciCommand. The first word picks the verb. The rest is
 * split into blank-separated tokens, where double-quoted runs are kept whole and each token
 * remembers its offset. A parser for each verb then fills the matching fields. Open is parsed from
 * the raw remainder because its element may contain blanks, and save takes the rest of the line
 * after the alias as its file name. Each parser returns 0 or the first MCIERR code it meets and
 * stops there, so fields may be partly filled on error.
 */
#include "platform/mci/mcicommand.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "platform/mci.h"

namespace tarvo::platform::mci {
namespace {

// A word together with where it began, so parsers can cut the original text between tokens and
// keep its blanks.
struct Token {
    std::string_view text;
    std::size_t offset;  // position in the text being tokenised
};

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Casting to unsigned char keeps bytes above 127 from reaching std::tolower as negative values.
std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// Blank-separated words; a word that starts with a double quote runs to the closing quote.
std::vector<Token> tokenize(std::string_view text) {
    std::vector<Token> tokens;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && isBlank(text[i])) ++i;
        if (i == text.size()) break;
        const std::size_t start = i;
        // A quoted word runs past blanks to its closing quote; with no closing quote it takes the
        // rest of the text.
        if (text[i] == '"') {
            const std::size_t close = text.find('"', i + 1);
            i = close == std::string_view::npos ? text.size() : close + 1;
        }
        while (i < text.size() && !isBlank(text[i])) ++i;
        tokens.push_back({text.substr(start, i - start), start});
    }
    return tokens;
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

// Exactly one pair of quotes is removed, and only when both ends have one; a lone leading quote
// stays.
std::string_view unquote(std::string_view text) {
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
        return text.substr(1, text.size() - 2);
    return text;
}

// Plain decimal: digits only, at most 32 bits.
std::uint32_t parseNumber(std::string_view text, std::uint32_t& value) {
    // Empty text is rejected. Overflow is checked after each digit, so 4294967295 passes and
    // 4294967296 gives MCIERR_OUTOFRANGE; a long run of digits cannot wrap the 64-bit value first.
    if (text.empty()) return MCIERR_BAD_INTEGER;
    std::uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return MCIERR_BAD_INTEGER;
        v = v * 10 + static_cast<std::uint64_t>(c - '0');
        if (v > 0xFFFFFFFFull) return MCIERR_OUTOFRANGE;
    }
    value = static_cast<std::uint32_t>(v);
    return 0;
}

// A decimal dBFS level from -120 to 0: an optional "-", digits, optionally "." and digits.
std::uint32_t parseDbfs(std::string_view text, double& value) {
    // The text is split into sign, whole part and fraction. A trailing dot ("5."), a lone "-" or
    // ".5" fails on an empty part. At most 4 whole and 6 fraction digits are allowed.
    std::string_view digits = text;
    const bool negative = !digits.empty() && digits.front() == '-';
    if (negative) digits.remove_prefix(1);
    const std::size_t dot = digits.find('.');
    const std::string_view whole = digits.substr(0, dot);
    const std::string_view fraction =
        dot == std::string_view::npos ? std::string_view() : digits.substr(dot + 1);
    if (whole.empty() || (dot != std::string_view::npos && fraction.empty()) || whole.size() > 4 ||
        fraction.size() > 6)
        return MCIERR_BAD_INTEGER;
    double result = 0;
    for (char c : whole) {
        if (c < '0' || c > '9') return MCIERR_BAD_INTEGER;
        result = result * 10 + (c - '0');
    }
    // Each fraction digit adds digit × 10^-k: for "-30.5" the whole part gives 30, the 5 adds 0.5,
    // and the sign makes it -30.5.
    double scale = 1;
    for (char c : fraction) {
        if (c < '0' || c > '9') return MCIERR_BAD_INTEGER;
        scale /= 10;
        result += (c - '0') * scale;
    }
    if (negative) result = -result;
    // "0" and "-0" pass, while "5" or "-120.5" give MCIERR_OUTOFRANGE.
    if (result > 0 || result < -120) return MCIERR_OUTOFRANGE;
    value = result;
    return 0;
}

// Works on the raw remainder so that the element keeps its blanks. For "my file.wav type waveaudio
// alias Rec wait", the parser first removes wait, then alias rec, then type waveaudio from the
// end, which leaves "my file.wav" as the element.
std::uint32_t parseOpen(std::string_view rest, MciCommand& cmd) {
    std::vector<Token> tokens = tokenize(rest);
    bool seenType = false, seenAlias = false, seenShareable = false, seenWait = false;
    std::string alias;
    // Keywords are taken from the end, each once, so that an element may contain blanks
    // and even the words "type" or "alias".
    while (tokens.size() > 1) {
        const std::string last = lower(tokens.back().text);
        if (last == "shareable" && !seenShareable) {
            seenShareable = true;
            tokens.pop_back();
            continue;
        }
        if (last == "wait" && !seenWait) {
            seenWait = true;
            tokens.pop_back();
            continue;
        }
        if (tokens.size() > 2) {
            const std::string key = lower(tokens[tokens.size() - 2].text);
            if (key == "type" && !seenType) {
                seenType = true;
                // `last` is already lower-cased, so the device type is stored in lower case.
                cmd.deviceType = last;
                tokens.resize(tokens.size() - 2);
                continue;
            }
            if (key == "alias" && !seenAlias) {
                seenAlias = true;
                alias = lower(unquote(tokens.back().text));
                tokens.resize(tokens.size() - 2);
                continue;
            }
        }
        // Parsing stops at the first token that is not an unused keyword; it and everything before
        // it form the element.
        break;
    }
    if (tokens.empty()) return MCIERR_MISSING_PARAMETER;
    const Token& first = tokens.front();
    const Token& last = tokens.back();
    // The element runs from the first remaining token's start to the last one's end in the
    // original text, so inner blanks survive before unquote strips the surrounding quotes.
    cmd.element = std::string(
        unquote(rest.substr(first.offset, last.offset + last.text.size() - first.offset)));
    if (cmd.element.empty()) return MCIERR_MISSING_PARAMETER;
    if (seenAlias) {
        if (alias.empty()) return MCIERR_MISSING_PARAMETER;
        cmd.device = alias;
    } else {
        // Without an alias the element becomes the device name, so a bare "open new" is refused.
        if (lower(cmd.element) == "new") return MCIERR_MISSING_PARAMETER;
        cmd.device = lower(cmd.element);
    }
    // "all" is reserved for "close all", so no device may be opened under it.
    if (cmd.device == "all") return MCIERR_INVALID_DEVICE_NAME;
    return 0;
}

// Walks key/value groups from token 1 on. Each branch consumes its own tokens: two for a number,
// three for time format and format tag. Any unknown key stops with MCIERR_UNRECOGNIZED_KEYWORD,
// and a key given twice keeps its last value.
std::uint32_t parseSet(const std::vector<Token>& tokens, MciCommand& cmd) {
    if (tokens.size() < 2) return MCIERR_MISSING_PARAMETER;
    for (std::size_t i = 1; i < tokens.size();) {
        const std::string key = lower(tokens[i].text);
        // Reads the token after the key into `field` and steps past both. On error `i` is left
        // unchanged, and the error is returned after the branch chain.
        auto number = [&](std::optional<std::uint32_t>& field) -> std::uint32_t {
            if (i + 1 >= tokens.size()) return MCIERR_MISSING_PARAMETER;
            std::uint32_t value = 0;
            if (std::uint32_t e = parseNumber(tokens[i + 1].text, value)) return e;
            field = value;
            i += 2;
            return 0;
        };
        std::uint32_t e = 0;
        if (key == "alignment") {
            e = number(cmd.alignment);
        } else if (key == "bitspersample") {
            e = number(cmd.bitsPerSample);
        } else if (key == "samplespersec") {
            e = number(cmd.samplesPerSec);
        } else if (key == "channels") {
            e = number(cmd.channels);
        } else if (key == "bytespersec") {
            e = number(cmd.bytesPerSec);
        } else if (key == "trigger") {
            if (i + 1 >= tokens.size()) return MCIERR_MISSING_PARAMETER;
            double value = 0;
            if (std::uint32_t failed = parseDbfs(tokens[i + 1].text, value)) return failed;
            cmd.triggerDbfs = value;
            i += 2;
        } else if (key == "preroll") {
            e = number(cmd.prerollMs);
        } else if (key == "silence") {
            e = number(cmd.silenceMs);
        } else if (key == "spool") {
            if (i + 1 >= tokens.size()) return MCIERR_MISSING_PARAMETER;
            const std::string value = lower(tokens[i + 1].text);
            if (value != "keep" && value != "discard") return MCIERR_UNRECOGNIZED_KEYWORD;
            cmd.keepSpool = value == "keep";
            i += 2;
        } else if (key == "time" || key == "format") {
            if (i + 1 >= tokens.size()) return MCIERR_MISSING_PARAMETER;
            const std::string second = lower(tokens[i + 1].text);
            if (key == "time" && second != "format") return MCIERR_UNRECOGNIZED_KEYWORD;
            if (key == "format" && second != "tag") return MCIERR_UNRECOGNIZED_KEYWORD;
            if (i + 2 >= tokens.size()) return MCIERR_MISSING_PARAMETER;
            const std::string value = lower(tokens[i + 2].text);
            if (key == "time") {
                if (value == "ms" || value == "milliseconds")
                    cmd.timeFormat = TimeFormat::Milliseconds;
                else if (value == "bytes")
                    cmd.timeFormat = TimeFormat::Bytes;
                else if (value == "samples")
                    cmd.timeFormat = TimeFormat::Samples;
                else
                    return MCIERR_UNRECOGNIZED_KEYWORD;
            } else if (value != "pcm" && value != "1") {
                return MCIERR_OUTOFRANGE;
            }
            i += 3;
        } else {
            return MCIERR_UNRECOGNIZED_KEYWORD;
        }
        if (e) return e;
    }
    return 0;
}

// Exactly one item is allowed. `used` counts the tokens it takes (alias and item, or three for
// "time format"), and any extra token gives MCIERR_UNRECOGNIZED_KEYWORD.
std::uint32_t parseStatus(const std::vector<Token>& tokens, MciCommand& cmd) {
    if (tokens.size() < 2) return MCIERR_MISSING_PARAMETER;
    const std::string item = lower(tokens[1].text);
    std::size_t used = 2;
    if (item == "position") {
        cmd.item = StatusItem::Position;
    } else if (item == "length") {
        cmd.item = StatusItem::Length;
    } else if (item == "channels") {
        cmd.item = StatusItem::Channels;
    } else if (item == "bitspersample") {
        cmd.item = StatusItem::BitsPerSample;
    } else if (item == "samplespersec") {
        cmd.item = StatusItem::SamplesPerSec;
    } else if (item == "bytespersec") {
        cmd.item = StatusItem::BytesPerSec;
    } else if (item == "alignment") {
        cmd.item = StatusItem::Alignment;
    } else if (item == "mode") {
        cmd.item = StatusItem::Mode;
    } else if (item == "ready") {
        cmd.item = StatusItem::Ready;
    } else if (item == "dropouts") {
        cmd.item = StatusItem::Dropouts;
    } else if (item == "dropoutlength") {
        cmd.item = StatusItem::DropoutLength;
    } else if (item == "fault") {
        cmd.item = StatusItem::Fault;
    } else if (item == "input") {
        cmd.item = StatusItem::Input;
    } else if (item == "spaceleft") {
        cmd.item = StatusItem::SpaceLeft;
    } else if (item == "filetype") {
        cmd.item = StatusItem::FileType;
    } else if (item == "source") {
        cmd.item = StatusItem::Source;
    } else if (item == "sourcechange") {
        cmd.item = StatusItem::SourceChange;
    } else if (item == "level") {
        cmd.item = StatusItem::Level;
    } else if (item == "clippedblocks") {
        cmd.item = StatusItem::ClippedBlocks;
    } else if (item == "diskwait") {
        cmd.item = StatusItem::DiskWait;
    } else if (item == "spoolfolder") {
        cmd.item = StatusItem::SpoolFolder;
    } else if (item == "time") {
        if (tokens.size() < 3) return MCIERR_MISSING_PARAMETER;
        if (lower(tokens[2].text) != "format") return MCIERR_UNRECOGNIZED_KEYWORD;
        cmd.item = StatusItem::TimeFormat;
        used = 3;
    } else {
        return MCIERR_UNRECOGNIZED_KEYWORD;
    }
    return tokens.size() == used ? 0u : std::uint32_t{MCIERR_UNRECOGNIZED_KEYWORD};
}

// Takes from/to pairs in any order. A bare "play A" is accepted, and a repeated key overwrites its
// earlier value.
std::uint32_t parsePlay(const std::vector<Token>& tokens, MciCommand& cmd) {
    for (std::size_t i = 1; i < tokens.size(); i += 2) {
        const std::string key = lower(tokens[i].text);
        std::optional<std::uint32_t>* field = nullptr;
        if (key == "from") field = &cmd.from;
        if (key == "to") field = &cmd.to;
        if (!field) return MCIERR_UNRECOGNIZED_KEYWORD;
        if (i + 1 >= tokens.size()) return MCIERR_MISSING_PARAMETER;
        std::uint32_t value = 0;
        if (std::uint32_t e = parseNumber(tokens[i + 1].text, value)) return e;
        *field = value;
    }
    return 0;
}

// Needs exactly "to" plus one target; a numeric target is stored in `to` with SeekTo::Position.
std::uint32_t parseSeek(const std::vector<Token>& tokens, MciCommand& cmd) {
    if (tokens.size() < 3) return MCIERR_MISSING_PARAMETER;
    if (lower(tokens[1].text) != "to" || tokens.size() > 3) return MCIERR_UNRECOGNIZED_KEYWORD;
    const std::string where = lower(tokens[2].text);
    if (where == "start") {
        cmd.seekTo = SeekTo::Start;
    } else if (where == "end") {
        cmd.seekTo = SeekTo::End;
    } else {
        std::uint32_t value = 0;
        if (std::uint32_t e = parseNumber(tokens[2].text, value)) return e;
        cmd.seekTo = SeekTo::Position;
        cmd.to = value;
    }
    return 0;
}

// record [to N] [armed] [wait]
std::uint32_t parseRecord(const std::vector<Token>& tokens, MciCommand& cmd) {
    // "wait" is accepted only as the last token, and "armed" and "to N" at most once each. "record
    // A armed to 500 wait" sets armed, then to = 500, then ends on wait.
    for (std::size_t i = 1; i < tokens.size();) {
        const std::string key = lower(tokens[i].text);
        if (key == "wait" && i + 1 == tokens.size()) return 0;
        if (key == "armed" && !cmd.armed) {
            cmd.armed = true;
            ++i;
            continue;
        }
        // A second "armed" or a second "to" ends up here and is refused.
        if (key != "to" || cmd.to) return MCIERR_UNRECOGNIZED_KEYWORD;
        if (i + 1 >= tokens.size()) return MCIERR_MISSING_PARAMETER;
        std::uint32_t value = 0;
        if (std::uint32_t e = parseNumber(tokens[i + 1].text, value)) return e;
        cmd.to = value;
        i += 2;
    }
    return 0;
}

// Commands that take no keyword but an optional "wait" (they always complete before
// returning).
std::uint32_t parsePlain(const std::vector<Token>& tokens) {
    // Used for close, pause, resume and stop, which accept only the alias and an optional trailing
    // "wait".
    if (tokens.size() == 1) return 0;
    if (tokens.size() == 2 && lower(tokens[1].text) == "wait") return 0;
    return MCIERR_UNRECOGNIZED_KEYWORD;
}

}  // namespace

ParsedCommand parseMciCommand(std::string_view text) {
    ParsedCommand result;
    MciCommand& cmd = result.command;
    // Trimming first means leading blanks never produce an empty verb.
    text = trim(text);
    std::size_t verbEnd = 0;
    while (verbEnd < text.size() && !isBlank(text[verbEnd])) ++verbEnd;
    const std::string verb = lower(text.substr(0, verbEnd));
    const std::string_view rest = trim(text.substr(verbEnd));

    // Open is handled before tokenising because its element is cut from the raw text, and its
    // first token is not the alias.
    if (verb == "open") {
        cmd.verb = MciVerb::Open;
        result.error = parseOpen(rest, cmd);
        return result;
    }

    // Looked up in a small table; a verb not listed here, in any case, gives
    // MCIERR_UNRECOGNIZED_COMMAND.
    static constexpr std::pair<std::string_view, MciVerb> kVerbs[] = {
        {"close", MciVerb::Close},   {"record", MciVerb::Record}, {"pause", MciVerb::Pause},
        {"resume", MciVerb::Resume}, {"stop", MciVerb::Stop},     {"play", MciVerb::Play},
        {"seek", MciVerb::Seek},     {"save", MciVerb::Save},     {"set", MciVerb::Set},
        {"status", MciVerb::Status},
    };
    const auto known = std::find_if(std::begin(kVerbs), std::end(kVerbs),
                                    [&](const auto& v) { return v.first == verb; });
    if (known == std::end(kVerbs)) {
        result.error = MCIERR_UNRECOGNIZED_COMMAND;
        return result;
    }
    cmd.verb = known->second;

    const std::vector<Token> tokens = tokenize(rest);
    // Every verb but open needs at least the alias token.
    if (tokens.empty()) {
        result.error = MCIERR_MISSING_PARAMETER;
        return result;
    }
    // The first token is the alias, lower-cased; quotes are not removed from it.
    cmd.device = lower(tokens[0].text);
    if (cmd.device == "all" && cmd.verb != MciVerb::Close) {
        result.error = MCIERR_INVALID_DEVICE_NAME;
        return result;
    }

    switch (cmd.verb) {
        case MciVerb::Save: {
            const Token& device = tokens[0];
            // The file name is the raw text after the alias token, so its blanks and case are
            // kept: save A "my rec.wav" gives my rec.wav.
            cmd.fileName =
                std::string(unquote(trim(rest.substr(device.offset + device.text.size()))));
            if (cmd.fileName.empty()) result.error = MCIERR_MISSING_PARAMETER;
            break;
        }
        case MciVerb::Set:
            result.error = parseSet(tokens, cmd);
            break;
        case MciVerb::Status:
            result.error = parseStatus(tokens, cmd);
            break;
        case MciVerb::Play:
            result.error = parsePlay(tokens, cmd);
            break;
        case MciVerb::Seek:
            result.error = parseSeek(tokens, cmd);
            break;
        case MciVerb::Record:
            result.error = parseRecord(tokens, cmd);
            break;
        default:
            result.error = parsePlain(tokens);
            break;
    }
    return result;
}

}  // namespace tarvo::platform::mci
