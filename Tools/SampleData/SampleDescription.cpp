/*
 * Turns description text into a list of files, each holding its objects and their field lines as
 * plain strings; what a field means is left to whoever reads the list. ParseSampleDescription
 * makes one parser for the call. Each line is trimmed, has its literals put in, and is then sorted
 * by its first word. An include runs the same parser on the other text, so the file list and the
 * current file block carry over into it and back out. The first error ends the whole parse,
 * passing up through the includes as false. The two functions at the end split and convert values.
 */
#include "Tools/SampleData/SampleDescription.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <sstream>

namespace
{
std::string Trim(const std::string& text)
{
    // The carriage return counts as blank, so text with Windows line ends parses the same. A line
    // of blanks has no first character to find and gives an empty string.
    const size_t begin = text.find_first_not_of(" \t\r");
    if (begin == std::string::npos)
        return std::string();
    return text.substr(begin, text.find_last_not_of(" \t\r") - begin + 1);
}

// Holds references to the caller's list and sources, so it must not outlive them.
class DescriptionParser
{
public:
    DescriptionParser(std::vector<SampleFileDescription>& files, const SampleDescriptionSources& sources)
        : m_Files(files), m_Sources(sources)
    {
    }

    /// The lines of one description text; source names it in errors (empty for the top one).
    bool Parse(const std::string& text, const std::string& folder, const std::string& source, int depth,
               std::string& error);

private:
    bool Fail(const std::string& source, int line, const std::string& reason, std::string& error) const
    {
        error = (source.empty() ? "" : source + ": ") + "line " + std::to_string(line) + ": " + reason;
        return false;
    }
    /// ${Name} replaced by its literal; false with the reason.
    bool Substitute(const std::string& line, std::string& out, std::string& reason) const;
    bool Include(const std::string& name, const std::string& folder, const std::string& source, int line,
                 int depth, std::string& error);

    std::vector<SampleFileDescription>& m_Files;
    const SampleDescriptionSources& m_Sources;
    /// The file block the object lines go into.
    size_t m_Current = 0;
};

// Goes once from left to right and does not look again at what it put in, so a literal whose value
// holds "${" stays as it is. On false, out holds just the part done so far.
bool DescriptionParser::Substitute(const std::string& line, std::string& out, std::string& reason) const
{
    out.clear();
    size_t at = 0;
    for (;;)
    {
        const size_t open = line.find("${", at);
        if (open == std::string::npos)
        {
            // at may equal the line's length when the line ends in '}'; substr accepts that and
            // adds nothing.
            out += line.substr(at);
            return true;
        }
        const size_t close = line.find('}', open + 2);
        if (close == std::string::npos)
        {
            reason = "'${' without its closing '}'";
            return false;
        }
        // For "m_Tag = ${TagWater}" open is 8 and close is 18, so the name is the 8 characters
        // from 10, and the search goes on at 19.
        const std::string name = line.substr(open + 2, close - open - 2);
        // Without a literal function each name counts as unknown, so the line is refused.
        const char* value = m_Sources.literal ? m_Sources.literal(name) : nullptr;
        if (!value)
        {
            reason = "no literal is named '" + name + "'";
            return false;
        }
        out += line.substr(at, open - at);
        out += value;
        at = close + 1;
    }
}

bool DescriptionParser::Include(const std::string& name, const std::string& folder, const std::string& source,
                                int line, int depth, std::string& error)
{
    if (name.empty())
        return Fail(source, line, "expected: include FILE", error);
    // The top text has depth 0 and its includes depth 1. A text at depth 8 is still parsed, but an
    // include line in it fails.
    if (depth >= kMaxSampleIncludeDepth)
        return Fail(source, line,
                    "includes nest deeper than " + std::to_string(kMaxSampleIncludeDepth) + " (does a file include itself?)",
                    error);
    const std::string path = name[0] == '/' ? name : folder + name;
    std::string text;
    if (!m_Sources.read || !m_Sources.read(path, text))
        return Fail(source, line, "cannot read the included '" + path + "'", error);
    const size_t slash = path.rfind('/');
    // The folder keeps its closing slash, so names in the included text can simply be appended:
    // "a/Parts.txt" gives "a/", and a path without a slash gives the empty folder.
    return Parse(text, slash == std::string::npos ? "" : path.substr(0, slash + 1), path, depth + 1, error);
}

bool DescriptionParser::Parse(const std::string& text, const std::string& folder, const std::string& source,
                              int depth, std::string& error)
{
    std::istringstream in(text);
    std::string raw, reason;
    int lineNumber = 0;
    while (std::getline(in, raw))
    {
        // Blank and comment lines count too, so that the numbers in errors match the text.
        ++lineNumber;
        const std::string trimmed = Trim(raw);
        // Tested before literals are put in, so a "${" inside a comment cannot fail the parse.
        if (trimmed.empty() || trimmed[0] == '#')
            continue;
        std::string line;
        if (!Substitute(trimmed, line, reason))
            return Fail(source, lineNumber, reason, error);
        std::istringstream words(line);
        std::string keyword;
        words >> keyword;
        if (keyword == "include")
        {
            std::string name;
            // A name may hold spaces, so the rest of the line is taken. With nothing after the
            // keyword the name stays empty and Include refuses it.
            std::getline(words >> std::ws, name);
            if (!Include(Trim(name), folder, source, lineNumber, depth, error))
                return false;
        }
        else if (keyword == "file")
        {
            // The rest of the line: "orvex default resources" holds spaces.
            std::string name;
            std::getline(words >> std::ws, name);
            name = Trim(name);
            // Two dots are refused wherever they stand, so "a..b" fails as well as "../b".
            if (name.empty() || name.find("..") != std::string::npos || name[0] == '/')
                return Fail(source, lineNumber, "a file is named by a relative path inside the Data folder", error);
            // A file named again takes more objects: descriptions that include each other
            // can each add to a level.
            m_Current = m_Files.size();
            for (size_t f = 0; f < m_Files.size(); ++f)
                if (m_Files[f].name == name)
                    m_Current = f;
            if (m_Current == m_Files.size())
                m_Files.push_back({name, {}});
        }
        else if (keyword == "object")
        {
            // Once the list has an entry, m_Current is a valid index, because a file line always
            // sets it to a found or newly added block.
            if (m_Files.empty())
                return Fail(source, lineNumber, "an object comes inside a file block", error);
            SampleObjectDescription object;
            std::string id;
            words >> id >> object.className >> object.name;
            char* end = nullptr;
            object.localID = std::strtoll(id.c_str(), &end, 10);
            // end must have reached the end of the word, so "11a" is refused; a word that is no
            // number gives 0 and fails as well.
            if (id.empty() || *end != '\0' || object.localID <= 0 || object.className.empty())
                return Fail(source, lineNumber, "expected: object LOCALID CLASS [NAME]", error);
            SampleFileDescription& file = m_Files[m_Current];
            // IDs need to be unique within one file. A block that was opened again is checked
            // against its earlier objects too.
            for (const SampleObjectDescription& other : file.objects)
                if (other.localID == object.localID)
                    return Fail(source, lineNumber, "local ID " + id + " is used twice in " + file.name, error);
            object.line = lineNumber;
            object.folder = folder;
            file.objects.push_back(object);
        }
        else
        {
            // The first '=' divides the line, so "a = b = c" has the path "a" and the value "b =
            // c". The value may be empty, the path may not.
            const size_t equals = line.find('=');
            if (equals == std::string::npos || m_Files.empty() || m_Files[m_Current].objects.empty())
                return Fail(source, lineNumber, "expected a file, an object, an include or a field = value line",
                            error);
            SampleFieldLine field{Trim(line.substr(0, equals)), Trim(line.substr(equals + 1)), lineNumber};
            if (field.path.empty())
                return Fail(source, lineNumber, "a field line names its field", error);
            m_Files[m_Current].objects.back().fields.push_back(field);
        }
    }
    return true;
}
} // namespace

bool ParseSampleDescription(const std::string& text, std::vector<SampleFileDescription>& files, std::string& error,
                            const SampleDescriptionSources& sources)
{
    // On failure the list keeps what was read before the bad line, so callers should go by the
    // result.
    files.clear();
    DescriptionParser parser(files, sources);
    return parser.Parse(text, sources.folder, "", 0, error);
}

// A quote opens a word only at its start and has no escapes: a"b c" splits into a"b and c". On
// false, words holds those found before the open quote.
bool SplitSampleWords(const std::string& text, std::vector<std::string>& words)
{
    words.clear();
    for (size_t i = 0; i < text.size();)
    {
        // The cast matters: isspace is undefined for negative values, which plain char can have
        // for bytes above 127.
        if (std::isspace(static_cast<unsigned char>(text[i])))
        {
            ++i;
            continue;
        }
        if (text[i] == '"')
        {
            const size_t close = text.find('"', i + 1);
            if (close == std::string::npos)
                return false;
            words.push_back(text.substr(i + 1, close - i - 1));
            i = close + 1;
            continue;
        }
        size_t end = i;
        while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end])))
            ++end;
        words.push_back(text.substr(i, end - i));
        i = end;
    }
    return true;
}

bool ParseSampleNumber(const std::string& text, float& out)
{
    char* end = nullptr;
    out = std::strtof(text.c_str(), &end);
    // strtof stops at the first character it cannot use, so "1.5x" and "1 " fail the end test.
    // "1e99" overflows to infinity and "nan" is no number, so isfinite refuses both. out is
    // written even on false.
    return !text.empty() && end == text.c_str() + text.size() && std::isfinite(out);
}
