#pragma once
// The sample-data description: the serialized files of a Data folder as readable text.
//
//   # a comment
//   file globalgamemanagers              one block per file of Data/
//   object 11 BuildSettings              local ID, class name, optional name for references
//       scenes = [Assets/Sample.orvex]   field = value lines (see FieldValues::Set)
//
// Objects are made through their class and reset to its defaults; only the listed fields
// change.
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
};

struct SampleFileDescription
{
    std::string name;
    std::vector<SampleObjectDescription> objects;
};

/// False with "line N: reason" in error on a malformed description.
bool ParseSampleDescription(const std::string& text, std::vector<SampleFileDescription>& files,
                            std::string& error);
