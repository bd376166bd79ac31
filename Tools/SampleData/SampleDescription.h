#pragma once
// The sample-data description: the serialized files of a Data folder as readable text.
//
//   # a comment
//   include Parts.txt                    the lines of another description, in place; named
//                                        relative to the file that includes it
//   file globalgamemanagers              one block per file of Data/
//   object 11 BuildSettings              local ID, class name, optional name for references
//       scenes = [Assets/Sample.orvex]   field = value lines (see FieldValues::Set)
//       m_Tag = ${TagWater}              ${Name}: a literal of the table the tool is given
//
// Objects are made through their class and reset to its defaults; only the listed fields
// change.
#include <functional>
#include <string>
#include <vector>

struct SampleFieldLine
{
    std::string path;
    std::string value;
    int line = 0;
};

struct SampleObjectDescription
{
    long long localID = 0;
    std::string className;
    std::string name;
    std::vector<SampleFieldLine> fields;
    int line = 0;
    /// The folder of the description the object was written in ("" or ending in "/"): the
    /// files its lines name are found from there.
    std::string folder;
};

struct SampleFileDescription
{
    std::string name;
    std::vector<SampleObjectDescription> objects;
};

/// Where a description's includes and literals come from; each may be left empty, and then
/// include lines and ${Name} are refused.
struct SampleDescriptionSources
{
    /// The folder of the top description ("" or ending in "/").
    std::string folder;
    /// Reads the file at path into text; false when it cannot.
    std::function<bool(const std::string& path, std::string& text)> read;
    /// The literal's value; null when the table has no such name.
    std::function<const char*(const std::string& name)> literal;
};

/// Includes nest at most this deep, which also stops an include cycle.
constexpr int kMaxSampleIncludeDepth = 8;

/// False with "line N: reason" in error on a malformed description ("FILE: line N: reason"
/// for a line of an included file).
bool ParseSampleDescription(const std::string& text, std::vector<SampleFileDescription>& files,
                            std::string& error, const SampleDescriptionSources& sources = {});

/// A line value's words split at white space; "a name with spaces" is one word, "" the empty
/// one. False for a quote that is not closed.
bool SplitSampleWords(const std::string& text, std::vector<std::string>& words);
/// One finite number that fills the whole text.
bool ParseSampleNumber(const std::string& text, float& out);
