#include "Tools/SampleData/SampleDescription.h"

#include <cstdlib>
#include <sstream>

namespace
{
std::string Trim(const std::string& text)
{
    const size_t begin = text.find_first_not_of(" \t\r");
    if (begin == std::string::npos)
        return std::string();
    return text.substr(begin, text.find_last_not_of(" \t\r") - begin + 1);
}

bool Fail(int line, const std::string& reason, std::string& error)
{
    error = "line " + std::to_string(line) + ": " + reason;
    return false;
}
} // namespace

bool ParseSampleDescription(const std::string& text, std::vector<SampleFileDescription>& files, std::string& error)
{
    files.clear();
    std::istringstream in(text);
    std::string raw;
    int lineNumber = 0;
    while (std::getline(in, raw))
    {
        ++lineNumber;
        const std::string line = Trim(raw);
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream words(line);
        std::string keyword;
        words >> keyword;
        if (keyword == "file")
        {
            // The rest of the line: "orvex default resources" holds spaces.
            std::string name;
            std::getline(words >> std::ws, name);
            while (!name.empty() && (name.back() == ' ' || name.back() == '\t' || name.back() == '\r'))
                name.pop_back();
            if (name.empty() || name.find("..") != std::string::npos || name[0] == '/')
                return Fail(lineNumber, "a file is named by a relative path inside the Data folder", error);
            files.push_back({name, {}});
        }
        else if (keyword == "object")
        {
            if (files.empty())
                return Fail(lineNumber, "an object comes inside a file block", error);
            SampleObjectDescription object;
            std::string id;
            words >> id >> object.className >> object.name;
            char* end = nullptr;
            object.localID = std::strtoll(id.c_str(), &end, 10);
            if (id.empty() || *end != '\0' || object.localID <= 0 || object.className.empty())
                return Fail(lineNumber, "expected: object LOCALID CLASS [NAME]", error);
            for (const SampleObjectDescription& other : files.back().objects)
                if (other.localID == object.localID)
                    return Fail(lineNumber, "local ID " + id + " is used twice in " + files.back().name, error);
            object.line = lineNumber;
            files.back().objects.push_back(object);
        }
        else
        {
            const size_t equals = line.find('=');
            if (equals == std::string::npos || files.empty() || files.back().objects.empty())
                return Fail(lineNumber, "expected a file, an object or a field = value line", error);
            SampleFieldLine field{Trim(line.substr(0, equals)), Trim(line.substr(equals + 1)), lineNumber};
            if (field.path.empty())
                return Fail(lineNumber, "a field line names its field", error);
            files.back().objects.back().fields.push_back(field);
        }
    }
    return true;
}
