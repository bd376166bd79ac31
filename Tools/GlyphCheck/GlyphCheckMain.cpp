// orvex-glyph-check PNG X Y W H FONT SIZE TEXT
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Tools/GlyphCheck/GlyphCheck.h"
#include "Tools/ToolCommandLine.h"

namespace
{
// Turns eight positional arguments into a glyphcheck::Options, hands it to RunGlyphCheck and
// returns that function's code as the exit status. Help, a wrong argument count and a number that
// does not parse end the run before the check starts.
const char* const kUsage =
    "usage: orvex-glyph-check PNG X Y W H FONT SIZE TEXT\n"
    "  Finds the ink boxes in the rectangle X Y W H of PNG (pixels from the top left; the\n"
    "  background is the rectangle's most frequent colour) and compares them, left to right,\n"
    "  with FreeType's bitmaps of TEXT's characters in the font file FONT (a path, or a file\n"
    "  name found through fontconfig) at SIZE pixels: the count, each box's size and every\n"
    "  pixel's blend by coverage within 3/255. Exits 0 when all match, 1 when not, 2 on bad input.\n";

// Accepts text only when strtol consumed the whole of it, so "12px" and "" fail while "-5" passes;
// out is left untouched on failure.
bool ReadInt(const std::string& text, int& out)
{
    // strtol sets errno on overflow but does not clear it on success, so a stale value would
    // reject a good number.
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || errno != 0 || v < -1000000 || v > 1000000)
        return false;
    out = int(v);
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    const char* tool = "orvex-glyph-check";
    ToolCommandLine line(argc, argv, {}, {});
    const int answer = line.AnswerHelpOrRefusal(tool, kUsage);
    if (answer >= 0)
        return answer;
    const std::vector<std::string>& args = line.GetOperands();
    if (args.size() != 8)
        return RefuseCommandLine(tool, "expected 8 arguments, got " + std::to_string(args.size()), kUsage);
    glyphcheck::Options options;
    options.png = args[0];
    options.font = args[5];
    options.text = args[7];
    // The arrays run in parallel: numbers[i] is filled from args[positions[i]]. Position 5 is
    // skipped because it holds the font.
    int* numbers[] = {&options.x, &options.y, &options.width, &options.height, &options.size};
    const size_t positions[] = {1, 2, 3, 4, 6};
    for (size_t i = 0; i < 5; ++i)
        if (!ReadInt(args[positions[i]], *numbers[i]))
            return RefuseCommandLine(tool, "'" + args[positions[i]] + "' is not a whole number", kUsage);
    std::string report;
    const int code = glyphcheck::RunGlyphCheck(options, report);
    std::fputs(report.c_str(), code == 2 ? stderr : stdout);
    return code;
}
