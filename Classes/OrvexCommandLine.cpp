/*
 * Reads the player's command line, checks the bundle folder and prints the help. Parsing
 * recognises the player's own options and the host's table, lets single-dash engine switches
 * through and refuses everything else. Failures return false with a message in the error string,
 * so the caller decides how to report them. The help lists the host table first and then
 * kPlayerOptions.
 */
#include "Classes/OrvexCommandLine.h"

#include <climits>
#include <cstring>
#include <sys/stat.h>

#include "Platform/Host/HostApplication.h"

namespace
{
// The player's own options, after the host's in the help; a later option of the player
// adds its line here.
struct PlayerOption
{
    const char* name;
    const char* valueName; ///< null for a switch
    const char* help;
};
// Used for the help text only: an option added here must also be recognised in
// ParseOrvexPlayerCommandLine, or it is refused as unknown.
constexpr PlayerOption kPlayerOptions[] = {
    {"--frames", "N", "end after frames 0 to N - 1, 0 to 2147483647 (default 10)"},
    {"--dump-frames", "DIR", "write every presented frame as DIR/frame-NNNNN.png (made when missing)"},
    {"--audio-out", "FILE", "write the mixed audio output as a WAV file"},
    {"--help", nullptr, "print these options and exit"},
};

// Digits only: no sign, blanks or exponent, and at most INT_MAX.
bool ParseFrameCount(const char* text, uint64_t& out)
{
    if (!text || !*text)
        return false;
    uint64_t value = 0;
    for (const char* c = text; *c; ++c)
    {
        if (*c < '0' || *c > '9')
            return false;
        value = value * 10 + uint64_t(*c - '0');
        // Checked after each digit, so the value never gets near the 64-bit limit however long the
        // text is. For 2147483648 the last step gives 214748364 * 10 + 8, one above INT_MAX, and
        // is refused.
        if (value > uint64_t(INT_MAX))
            return false;
    }
    // Written only on success; a refused text leaves the caller's default in place.
    out = value;
    return true;
}

// Always returns false, so a caller can set the message and fail in one return statement.
bool Refuse(std::string& error, std::string text)
{
    error = std::move(text);
    return false;
}
} // namespace

bool ParseOrvexPlayerCommandLine(int argc, char** argv, OrvexPlayerOptions& out, std::string& error)
{
    // A first pass of its own, so --help wins over errors anywhere on the line, even where it
    // stands as another option's value. The result is then true without a bundle, so callers must
    // look at help first.
    for (int i = 1; i < argc; ++i)
        if (argv[i] && std::strcmp(argv[i], "--help") == 0)
        {
            out.help = true;
            return true;
        }
    bool haveBundle = false;
    for (int i = 1; i < argc; ++i)
    {
        const char* a = argv[i] ? argv[i] : "";
        const bool frames = std::strcmp(a, "--frames") == 0;
        const bool dump = std::strcmp(a, "--dump-frames") == 0;
        const bool audio = std::strcmp(a, "--audio-out") == 0;
        const HostOptionDescription* host = FindHostOption(a);
        // Host options with a value are matched here so that their value is skipped and not taken
        // for a stray argument; of these only --bundle is stored.
        if (frames || dump || audio || (host && host->value))
        {
            const char* valueName = frames ? "N" : dump ? "DIR" : audio ? "FILE" : host->valueName;
            if (i + 1 >= argc || !argv[i + 1] || !*argv[i + 1])
                return Refuse(error, std::string("the option ") + a + " needs a value (" + valueName + ")");
            // The next argument is taken as it is, even if it starts with a dash. A repeated
            // option overwrites the earlier value: --frames 5 --frames 7 leaves 7.
            const char* value = argv[++i];
            if (frames && !ParseFrameCount(value, out.frames))
                return Refuse(error, std::string("--frames takes a whole number from 0 to 2147483647, not '") + value + "'");
            if (dump)
                out.dumpFrames = value;
            if (audio)
                out.audioOut = value;
            if (std::strcmp(a, "--bundle") == 0)
            {
                haveBundle = true;
                out.bundle = value;
            }
        }
        else if (host)
            continue; // a switch
        else if (a[0] == '-' && a[1] == '-')
            return Refuse(error, std::string("unknown option '") + a + "'");
        else if (a[0] == '-' && a[1] != '\0')
            continue; // an engine switch
        else
            return Refuse(error, std::string("unexpected argument '") + a + "'");
    }
    if (!haveBundle)
        return Refuse(error, "no application bundle given: --bundle DIR is required");
    return true;
}

bool CheckOrvexPlayerBundle(const std::string& bundle, std::string& error)
{
    struct stat info;
    // stat follows symbolic links, so a link to a folder is accepted as a bundle.
    if (stat(bundle.c_str(), &info) != 0)
        return Refuse(error, "the bundle '" + bundle + "' does not exist");
    if (!S_ISDIR(info.st_mode))
        return Refuse(error, "the bundle '" + bundle + "' is not a folder");
    const std::string data = bundle + "/Data";
    if (stat(data.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return Refuse(error, "the bundle '" + bundle + "' holds no Data folder");
    return true;
}

void PrintOrvexPlayerHelp(FILE* to)
{
    std::fputs("usage: OrvexPlayer --bundle DIR [option ...] [-engineswitch ...]\n", to);
    auto line = [to](const char* name, const char* valueName, const char* help) {
        std::string left = std::string(name) + (valueName ? std::string(" ") + valueName : std::string());
        // Pads the name and value to 16 columns; longer ones are not cut but push their help text
        // to the right.
        std::fprintf(to, "  %-16s %s\n", left.c_str(), help);
    };
    for (size_t i = 0; i < kHostOptionCount; ++i)
        line(kHostOptions[i].name, kHostOptions[i].valueName, kHostOptions[i].help);
    for (const PlayerOption& option : kPlayerOptions)
        line(option.name, option.valueName, option.help);
}
