/*
 * Covers the parts that turn description text into stored data: FieldValues, which edits
 * serialized bytes by field path; the description parser with its includes and literals; and the
 * default input axes. The field tests record a type tree and bytes from one Sample, change values
 * by text, and read the written bytes back through the same Transfer. The parser tests compare the
 * resulting files and objects, or the start of the error. Includes are served from a map in
 * memory, so those tests touch no disk.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Runtime/Objects/PPtr.h"
#include "Runtime/Player/InputManager.h"
#include "Runtime/Player/KeyNames.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/MemoryCacheWriter.h"
#include "Runtime/Serialize/StreamedBinaryReader.h"
#include "Runtime/Serialize/StreamedBinaryWriter.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"
#include "Tools/SampleData/FieldValues.h"
#include "Tools/SampleData/SampleDescription.h"
#include "Tools/SampleData/SampleInputAxes.h"

namespace
{
// A nested struct, so that paths with a dot such as inner.y have something to reach.
struct Inner
{
    float x = 0;
    float y = 0;
    template <class T>
    void Transfer(T& transfer)
    {
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
    }
    static const char* GetTypeString() { return "Inner"; }
};

// Has a field for each kind of value the tests set: integer, bool, string, arrays, struct and
// object reference. The order of the calls in Transfer is the byte layout, on which
// DamagedBytesAreRefused relies, so a field added before name would move the offset used there.
struct Sample
{
    int32_t count = 3;
    bool flag = false;
    std::string name = "old";
    std::vector<int32_t> numbers = {1, 2};
    std::vector<std::string> words;
    Inner inner;
    PPtr<Object> reference;
    template <class T>
    void Transfer(T& transfer)
    {
        transfer.Transfer(count, "count");
        transfer.Transfer(flag, "flag");
        // Pads after the one-byte flag, so that the string's length begins on a four-byte
        // boundary.
        transfer.Align();
        transfer.Transfer(name, "name");
        transfer.Transfer(numbers, "numbers");
        transfer.Transfer(words, "words");
        transfer.Transfer(inner, "inner");
        transfer.Transfer(reference, "reference");
    }
};

// Serializes through the same Transfer that Read uses, so the two agree on the layout.
std::vector<uint8_t> Write(Sample& sample)
{
    dynamic_array<uint8_t> buffer;
    MemoryCacheWriter sink(buffer);
    StreamedBinaryWriter writer;
    writer.GetCachedWriter().Attach(&sink);
    sample.Transfer(writer);
    // The writer is cached, so it has to finish before the buffer is copied or the last bytes
    // could be absent.
    writer.GetCachedWriter().Finish();
    return std::vector<uint8_t>(buffer.begin(), buffer.end());
}

Sample Read(const std::vector<uint8_t>& bytes)
{
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    buffer.assign(bytes.data(), bytes.data() + bytes.size());
    MemoryCacheReader source(buffer);
    StreamedBinaryReader reader;
    reader.GetCachedReader().Attach(&source, 0, buffer.size());
    Sample sample;
    sample.Transfer(reader);
    // The source is a local object, so the reader lets go of it before both end.
    reader.GetCachedReader().Detach();
    return sample;
}

// Just one object name exists here; the 0 for others is what Set reports as "no object".
int Resolve(const std::string& name, void*)
{
    return name == "target" ? -42 : 0;
}

class FieldValuesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The tree and the bytes come from the same object and the same Transfer, so FieldValues
        // gets a layout that fits its data.
        TypeTreeGenerator generator(m_Tree, 0, &m_Sample, sizeof(m_Sample));
        generator.BeginTransfer("Base", "Sample", &m_Sample, 0);
        m_Sample.Transfer(generator);
        generator.EndTransfer();
        m_Bytes = Write(m_Sample);
    }

    TypeTree m_Tree;
    Sample m_Sample;
    std::vector<uint8_t> m_Bytes;
};

TEST_F(FieldValuesTest, SetFieldsReadBackThroughTheTransfer)
{
    FieldValues values(m_Tree);
    ASSERT_TRUE(values.Parse(m_Bytes.data(), m_Bytes.size()));
    EXPECT_EQ(values.Write(), m_Bytes) << "an untouched tree writes the same bytes";

    std::string error;
    // Each value is read by the type of its field: 0x10 becomes 16, and &target goes through
    // Resolve to become -42.
    for (const auto& [path, text] : std::vector<std::pair<std::string, std::string>>{
             {"count", "-7"}, {"flag", "true"}, {"name", "a longer name"}, {"numbers", "[5, 6, 0x10]"},
             {"words", "[one, two]"}, {"inner.y", "2.5"}, {"reference", "&target"}})
        EXPECT_TRUE(values.Set(path, text, &Resolve, nullptr, error)) << path << ": " << error;

    const Sample read = Read(values.Write());
    EXPECT_EQ(read.count, -7);
    EXPECT_TRUE(read.flag);
    EXPECT_EQ(read.name, "a longer name");
    EXPECT_EQ(read.numbers, (std::vector<int32_t>{5, 6, 16}));
    EXPECT_EQ(read.words, (std::vector<std::string>{"one", "two"}));
    // Setting inner.y leaves its neighbour in the struct as it was.
    EXPECT_EQ(read.inner.x, 0.0f);
    EXPECT_EQ(read.inner.y, 2.5f);
    EXPECT_EQ(read.reference.GetInstanceID(), -42);

    // An empty list is a value too: it removes the three numbers set above.
    ASSERT_TRUE(values.Set("numbers", "[]", &Resolve, nullptr, error));
    EXPECT_TRUE(Read(values.Write()).numbers.empty());
}

TEST_F(FieldValuesTest, ElementStepsGrowArraysWithDefaults)
{
    FieldValues values(m_Tree);
    ASSERT_TRUE(values.Parse(m_Bytes.data(), m_Bytes.size()));
    std::string error;
    // The array starts empty, so writing element 2 first adds elements 0 and 1 as empty strings.
    ASSERT_TRUE(values.Set("words[2]", "three", &Resolve, nullptr, error)) << error;
    // Elements 0 and 1 exist already, so they are replaced and the array keeps its length of two.
    ASSERT_TRUE(values.Set("numbers[1]", "9", &Resolve, nullptr, error)) << error;
    ASSERT_TRUE(values.Set("numbers[0]", "4", &Resolve, nullptr, error)) << error;
    const Sample read = Read(values.Write());
    EXPECT_EQ(read.words, (std::vector<std::string>{"", "", "three"}));
    EXPECT_EQ(read.numbers, (std::vector<int32_t>{4, 9}));
    // Growing has a limit: 5000 is refused although it is a well-formed index.
    for (const auto& [path, reason] : std::vector<std::pair<std::string, std::string>>{
             {"count[0]", "not an array"}, {"numbers[x]", "bad element index"}, {"numbers[-1]", "bad element index"},
             {"numbers[5000]", "bad element index"}})
    {
        EXPECT_FALSE(values.Set(path, "1", &Resolve, nullptr, error)) << path;
        EXPECT_NE(error.find(reason), std::string::npos) << error;
    }
}

TEST_F(FieldValuesTest, BadTextIsRefusedWithAReason)
{
    FieldValues values(m_Tree);
    ASSERT_TRUE(values.Parse(m_Bytes.data(), m_Bytes.size()));
    struct Case
    {
        const char* path;
        const char* text;
        const char* reason;
    };
    // Numbers have to use up their whole text, so 1.5.2 fails instead of reading as 1.5. For a
    // nested path the message names just the step that was not found, 'z' and not 'inner.z'.
    for (const Case& c : {Case{"missing", "1", "no field 'missing'"}, Case{"inner.z", "1", "no field 'z'"},
                          Case{"count", "many", "not an integer"}, Case{"flag", "yes", "not true or false"},
                          Case{"inner.x", "1.5.2", "not a number"}, Case{"numbers", "5, 6", "[a, b, ...]"},
                          Case{"numbers", "[1, x]", "not an integer"}, Case{"reference", "&nobody", "no object"},
                          Case{"reference", "target", "&name"}})
    {
        std::string error;
        EXPECT_FALSE(values.Set(c.path, c.text, &Resolve, nullptr, error)) << c.path << " = " << c.text;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}

TEST_F(FieldValuesTest, DamagedBytesAreRefused)
{
    FieldValues values(m_Tree);
    // Cutting three bytes leaves the last field, the reference, incomplete.
    std::vector<uint8_t> shorter(m_Bytes.begin(), m_Bytes.end() - 3);
    EXPECT_FALSE(values.Parse(shorter.data(), shorter.size()));
    std::vector<uint8_t> longer = m_Bytes;
    // One byte too many is refused as well: the data has to end exactly where the tree does.
    longer.push_back(0);
    EXPECT_FALSE(values.Parse(longer.data(), longer.size()));
    // The name's length claims far more than the data holds.
    std::vector<uint8_t> huge = m_Bytes;
    const int32_t count = 0x7fffffff;
    // Offset 8 is the name's length: 4 bytes of count, 1 of flag and 3 of padding come before it.
    std::memcpy(huge.data() + 8, &count, 4);
    EXPECT_FALSE(values.Parse(huge.data(), huge.size()));
}

TEST(SampleDescription, ParsesFilesObjectsAndFields)
{
    std::vector<SampleFileDescription> files;
    std::string error;
    // A value starts after the first equals sign, so the second one in "The = Hero" belongs to the
    // text. An object's name may be left out, and a file without objects is still listed.
    ASSERT_TRUE(ParseSampleDescription("# comment\nfile level0\nobject 1 GameObject hero\n  m_Name = The = Hero\n"
                                       "object 2 Transform\nfile sharedassets0.assets\n",
                                       files, error))
        << error;
    ASSERT_EQ(files.size(), 2u);
    ASSERT_EQ(files[0].objects.size(), 2u);
    EXPECT_EQ(files[0].objects[0].name, "hero");
    ASSERT_EQ(files[0].objects[0].fields.size(), 1u);
    EXPECT_EQ(files[0].objects[0].fields[0].path, "m_Name");
    EXPECT_EQ(files[0].objects[0].fields[0].value, "The = Hero");
    EXPECT_EQ(files[0].objects[1].name, "");
    EXPECT_TRUE(files[1].objects.empty());
}

TEST(SampleDescription, MalformedLinesNameTheirLine)
{
    struct Case
    {
        const char* text;
        const char* error;
    };
    // Local IDs have to be numbers other than 0 and may appear once in a file. File names that
    // climb out of the folder or start at the root are refused like a missing name.
    for (const Case& c : {Case{"object 1 GameObject\n", "line 1: an object comes inside a file block"},
                          Case{"file a\nobject x GameObject\n", "line 2: expected: object LOCALID CLASS"},
                          Case{"file a\nobject 0 GameObject\n", "line 2: expected: object LOCALID CLASS"},
                          Case{"file a\nobject 1\n", "line 2: expected: object LOCALID CLASS"},
                          Case{"file a\nobject 1 A\nobject 1 B\n", "line 3: local ID 1 is used twice in a"},
                          Case{"file a\nm_Name = x\n", "line 2: expected a file, an object"},
                          Case{"file a\nobject 1 A\n = x\n", "line 3: a field line names its field"},
                          Case{"file ../outside\n", "line 1: a file is named by a relative path"},
                          Case{"file /etc/x\n", "line 1: a file is named by a relative path"},
                          Case{"file\n", "line 1: a file is named by a relative path"}})
    {
        std::vector<SampleFileDescription> files;
        std::string error;
        EXPECT_FALSE(ParseSampleDescription(c.text, files, error)) << c.text;
        // A match at the start is enough, as some of the expected texts are just the beginning of
        // the message.
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
    }
}
// Includes read in place from the including file's folder, and may name a file again to add
// to it; ${Name} takes its value from the literal table. Each refusal names its line (and the
// included file it is in).
TEST(SampleDescription, IncludesAndLiterals)
{
    std::map<std::string, std::string> disk = {
        {"game/Level.txt", "file level0\nobject 3 GameObject water\n  m_Tag = ${TagWater}\ninclude more/Parts.txt\n"},
        {"game/more/Parts.txt", "file sharedassets0.assets\nobject 1 Mesh\nfile level0\nobject 4 Transform\n"},
        {"game/Self.txt", "include Self.txt\n"},
        {"game/Bad.txt", "file a\n\nobject 1 A\n  m_Name = ${Nope}\n"},
    };
    SampleDescriptionSources sources;
    sources.folder = "game/";
    // Returning false is how the reader reports a file that cannot be read.
    sources.read = [&](const std::string& path, std::string& text) {
        auto found = disk.find(path);
        if (found == disk.end())
            return false;
        text = found->second;
        return true;
    };
    // A null result means that no literal has this name; the parser turns it into an error.
    sources.literal = [](const std::string& name) -> const char* { return name == "TagWater" ? "Water" : nullptr; };

    std::vector<SampleFileDescription> files;
    std::string error;
    // Three blocks name level0: in this text, in Level.txt and in Parts.txt. Their objects 1, 3
    // and 4 gather in one entry in reading order, and sharedassets0.assets becomes the second
    // entry.
    ASSERT_TRUE(ParseSampleDescription("file level0\nobject 1 GameObject\ninclude Level.txt\n", files, error, sources))
        << error;
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].name, "level0");
    ASSERT_EQ(files[0].objects.size(), 3u) << "level0 named again takes more objects";
    EXPECT_EQ(files[0].objects[1].fields[0].value, "Water");
    EXPECT_EQ(files[0].objects[0].folder, "game/");
    EXPECT_EQ(files[0].objects[2].folder, "game/more/") << "files are found from the file that names them";
    EXPECT_EQ(files[1].name, "sharedassets0.assets");

    struct Case
    {
        const char* text;
        const char* error;
    };
    // An error in an included file begins with that file's path, one in the main text with the
    // line. Self.txt includes itself, which the nesting limit stops.
    for (const Case& c : {Case{"file a\ninclude Missing.txt\n", "line 2: cannot read the included 'game/Missing.txt'"},
                          Case{"include\n", "line 1: expected: include FILE"},
                          Case{"include Self.txt\n", "game/Self.txt: line 1: includes nest deeper than 8"},
                          Case{"include Bad.txt\n", "game/Bad.txt: line 4: no literal is named 'Nope'"},
                          Case{"file a\nobject 1 A\n  m_Name = ${TagWater\n", "line 3: '${' without its closing '}'"}})
    {
        EXPECT_FALSE(ParseSampleDescription(c.text, files, error, sources)) << c.text;
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
    }
    // Without sources there is no folder either, so the path in the message is the bare name.
    EXPECT_FALSE(ParseSampleDescription("include Level.txt\n", files, error));
    EXPECT_EQ(error, "line 1: cannot read the included 'Level.txt'") << "no reader, no includes";
}

TEST(SampleInputAxes, NavigationAxesAreAddedOnlyWhereMissing)
{
    std::vector<InputAxis> axes{InputAxis("Jump"), InputAxis("Submit")};
    // Submit gets a key of its own, so that an overwritten axis would show up below.
    axes[1].positiveButton = StringToKeyCode("space");
    AddUINavigationAxes(axes);
    std::map<std::string, std::pair<std::string, std::string>> keys;
    for (const InputAxis& a : axes)
    {
        // The check comes before the insertion, because the map would otherwise hide a repeated
        // axis by overwriting it.
        EXPECT_EQ(keys.count(a.GetName()), 0u) << a.GetName() << " twice";
        keys[a.GetName()] = {KeyCodeToString(a.positiveButton), KeyCodeToString(a.negativeButton)};
    }
    // Jump and Submit were there; Horizontal, Vertical and Cancel are added, which makes five.
    EXPECT_EQ(keys.size(), 5u);
    EXPECT_EQ(keys["Horizontal"], (std::pair<std::string, std::string>{"right", "left"}));
    EXPECT_EQ(keys["Vertical"], (std::pair<std::string, std::string>{"up", "down"}));
    EXPECT_EQ(keys["Submit"].first, "space") << "a settings file's own axis stays";
    EXPECT_EQ(keys["Cancel"].first, "escape");
}
} // namespace
