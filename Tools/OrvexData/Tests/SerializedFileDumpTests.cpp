/*
 * Builds serialized files in memory, saves them to the scratch folder, runs DumpSerializedFile on
 * them and compares its status and the two caught streams with expected text. Sample gives the
 * common content; some tests then patch bytes of the built file to damage it. DumpTest supplies
 * the file system and the read manager that the dump needs. JsonChecker tests the grammar of JSON
 * output, while searches for fragments test what it says.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/ObjectTable.h"
#include "Runtime/Serialize/PPtrRemapper.h"
#include "Runtime/Serialize/SafeBinaryReader.h"
#include "Runtime/Serialize/StreamedBinaryReader.h"
#include "Runtime/Serialize/SwappingStreamedBinaryReader.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"
#include "Runtime/Serialize/TransferFlags.h"
#include "Tools/OrvexData/SampleFile.h"
#include "Tools/OrvexData/SerializedFileDump.h"
#include "Tools/OrvexData/Tests/ToolTestSupport.h"

// A registered class: files without trees are read along its layout.
class DumpRecord : public Object
{
    ORVEX_DECLARE_OBJECT_CLASS_WITH_ID(DumpRecord, Object, 310, false)
    DumpRecord(MemLabelIdentifier label, ObjectCreationMode mode) : Object(label, mode) {}
    ORVEX_DECLARE_SERIALIZE_WITH()
    template <class T>
    void Transfer(T& t)
    {
        t.Transfer(m_Name, "m_Name");
        // Pads after the name, whose length varies: "stored" has 6 characters, so the array behind
        // it would otherwise start at an unaligned offset. Writing and reading go through this one
        // layout and so skip the same padding.
        t.Align();
        t.Transfer(m_Values, "m_Values");
        t.Transfer(m_Count, "m_Count");
    }
    // These defaults differ from what the test stores ("stored" and 12), so a dump that showed a
    // fresh object instead of the file's data would not pass.
    EngineString m_Name = "record";
    dynamic_array<float> m_Values;
    int16_t m_Count = -3;
};
ORVEX_IMPLEMENT_OBJECT_CLASS(DumpRecord, Object)
ORVEX_IMPLEMENT_SERIALIZE_WITH(DumpRecord)

namespace
{
/// Strings that need quoting, an array of variable-size elements, a wide integer.
struct Labels
{
    EngineString m_Label = "say \"hi\"\n";
    dynamic_array<EngineString> m_Tags;
    int64_t m_Big = -1234567890123ll;
    template <class T>
    void Transfer(T& transfer)
    {
        transfer.Transfer(m_Label, "m_Label");
        transfer.Transfer(m_Tags, "m_Tags");
        // Node 12 of the stored tree: 0 is the root, 1 to 4 the string m_Label with its Array,
        // size and character nodes, 5 to 11 the vector of strings. A field added above changes the
        // index that the first test expects.
        transfer.Transfer(m_Big, "m_Big");
    }
};

/// A node below parent (or the root when parent is the root and it is still unnamed).
TypeTreeIterator Node(TypeTree& tree, const TypeTreeIterator& parent, const char* type, const char* name,
                      int32_t size, int32_t index = -1, bool isArray = false)
{
    // Call order becomes the order of the stored nodes, so callers add an Array's size node before
    // its data node.
    TypeTreeIterator it = tree.AddChild(parent);
    tree.SetTypeName(it, type);
    tree.SetFieldName(it, name);
    TypeTreeNode& n = tree.GetNode(it.GetIndex());
    n.m_ByteSize = size;
    n.m_Index = index;
    n.m_IsArray = isArray ? 1 : 0;
    return it;
}

void NameRoot(TypeTree& tree, const char* type)
{
    tree.SetTypeName(tree.Root(), type);
    tree.SetFieldName(tree.Root(), "Base");
    tree.GetNode(0).m_ByteSize = -1;
}

// Each half fills two 32-bit words, the low one first on a little-endian machine, and the dump
// prints word by word: MakeHash(0xabcdef, 0x42) shows as 00abcdef, 00000000, 00000042, 00000000 in
// one run.
Hash128 MakeHash(uint64_t a, uint64_t b)
{
    Hash128 h;
    h.u64[0] = a;
    h.u64[1] = b;
    return h;
}

/// The tool's own sample, labels, a script component with hashes and a stripped flag, and
/// an external with a GUID.
SerializedFileWriter Sample(const SerializedFileWriterOptions& options)
{
    SerializedFileWriter writer(options);
    // Adds its own external first, which is why other.assets below is expected as file ID 2.
    AddSampleObjects(writer);
    Labels labels;
    labels.m_Tags.push_back("first");
    labels.m_Tags.push_back("second");
    writer.AddStruct(labels, 5, 1001, "Labels");

    // Files below version 11 find script references in the data instead.
    if (options.version >= 11)
    {
        TypeTree script;
        NameRoot(script, "MonoBehaviour");
        // The index 7 differs from the node's position 1, so the expected line shows that the
        // stored index is printed and not the position.
        Node(script, script.Root(), "UInt8", "m_Enabled", 1, 7);
        writer.AddType(-1, &script, MakeHash(0x1111, 0x2222), MakeHash(0xabcdef, 0x42));
        writer.AddScriptType(0, 11500);
        // One byte of data, the 1 of m_Enabled, under type -1 and class 114. The last two
        // arguments are the script type index, meaning the entry added just above, and the
        // stripped flag.
        writer.AddObjectData(3, -1, 114, {1}, 0, 1);
    }

    const uint32_t guid[4] = {0xdeadbeef, 1, 2, 3};
    writer.AddExternal("other.assets", guid, 3);
    return writer;
}

class DumpTest : public ToolFolderTest
{
protected:
    void SetUp() override
    {
        // The base class makes the file system first and the read manager is created on top of it,
        // so TearDown goes the other way round.
        ToolFolderTest::SetUp();
        CreateAsyncReadManager();
    }
    void TearDown() override
    {
        DestroyAsyncReadManager();
        ToolFolderTest::TearDown();
    }

    // Returns the dump's status. Each call replaces m_Out and m_Err, so a test has to take what it
    // needs from one run before it starts the next.
    int Dump(const std::string& path, bool json = false)
    {
        DumpOptions options;
        options.json = json;
        return Capture([&](FILE* out, FILE* err) { return DumpSerializedFile(path.c_str(), options, out, err); });
    }
};

/// Whether text is one well-formed JSON value (objects, arrays, strings, numbers, literals).
class JsonChecker
{
public:
    explicit JsonChecker(const std::string& text) : m_P(text.c_str()) {}
    // One value is not enough: after trailing white space the text must end, so a second document
    // or stray log text behind the first fails.
    bool Check()
    {
        return Value() && (Space(), *m_P == '\0');
    }

private:
    void Space()
    {
        while (*m_P == ' ' || *m_P == '\n' || *m_P == '\t' || *m_P == '\r')
            m_P++;
    }
    bool String()
    {
        if (*m_P++ != '"')
            return false;
        for (; *m_P && *m_P != '"'; m_P++)
        {
            // JSON allows no raw control characters in a string, so an unescaped line feed from
            // m_Label is caught here.
            if ((unsigned char)*m_P < 0x20)
                return false;
            // Steps over the escaped character, so that \" does not end the string; a backslash at
            // the very end of the text fails.
            if (*m_P == '\\' && !*++m_P)
                return false;
        }
        return *m_P++ == '"';
    }
    // Reads an object (keyed) or an array, with m_P on the opening bracket. The empty form is
    // accepted before the loop, because inside it a comma must be followed by another element: in
    // [1,] the next value would start at the bracket, which strtod cannot convert.
    bool Sequence(char close, bool keyed)
    {
        m_P++;
        Space();
        if (*m_P == close)
            return ++m_P, true;
        for (;;)
        {
            Space();
            if (keyed && (!String() || (Space(), *m_P++ != ':')))
                return false;
            if (!Value())
                return false;
            Space();
            if (*m_P == close)
                return ++m_P, true;
            if (*m_P++ != ',')
                return false;
        }
    }
    bool Value()
    {
        Space();
        if (*m_P == '{')
            return Sequence('}', true);
        if (*m_P == '[')
            return Sequence(']', false);
        if (*m_P == '"')
            return String();
        for (const char* literal : {"true", "false", "null"})
            if (std::strncmp(m_P, literal, std::strlen(literal)) == 0)
                return m_P += std::strlen(literal), true;
        char* end = nullptr;
        std::strtod(m_P, &end);
        // strtod would also take +1, nan and inf, which are not JSON, so a value that starts this
        // way is refused by its first character.
        if (end == m_P || *m_P == '+' || *m_P == 'n' || *m_P == 'i' || *m_P == 'N' || *m_P == 'I')
            return false;
        m_P = end;
        return true;
    }
    const char* m_P;
};

/// Position of bytes in data, or npos.
size_t Find(const std::vector<uint8_t>& data, const std::vector<uint8_t>& bytes)
{
    // The sum on the left keeps the bound from wrapping when data is the shorter one: with 3 bytes
    // of data and 8 to find, 0 + 8 <= 3 is false and the loop does not run.
    for (size_t i = 0; i + bytes.size() <= data.size(); i++)
        if (std::memcmp(&data[i], bytes.data(), bytes.size()) == 0)
            return i;
    return std::string::npos;
}
} // namespace

TEST_F(DumpTest, EveryLayoutOfOurWriterShowsTheSameFieldsTreesAndTables)
{
    struct Layout
    {
        uint32_t version;
        bool bigEndian;
    };
    // The same content in four layouts. The common lines are expected from each of them, while the
    // version checks further down cover what older formats lack; in this list the checks for 13
    // and 15 apply to the two version 15 files.
    for (const Layout layout : {Layout{15, false}, Layout{15, true}, Layout{11, true}, Layout{10, false}})
    {
        SCOPED_TRACE(testing::Message() << "version " << layout.version << (layout.bigEndian ? " big" : " little"));
        SerializedFileWriterOptions options;
        options.version = layout.version;
        options.bigEndian = layout.bigEndian;
        const std::string path = Save(Sample(options).Build(), "sample.assets");
        ASSERT_EQ(Dump(path), 0) << m_Out << m_Err;
        for (const char* line : {
                 "  open result 0\n",
                 "      m_Name (string): \"Crate\"\n",
                 "      m_Layer (int): 8\n",
                 "      m_IsActive (bool): true\n",
                 "        x (float): 1\n",
                 "        y (float): 2.5\n",
                 "        z (float): -3\n",
                 "        Array (Array): 2 elements\n",
                 "          [0] (float): 0.25\n",
                 "          [1] (float): 0.75\n",
                 "          [1] (string): \"second\"\n",
                 "      m_Label (string): \"say \\\"hi\\\"\\u000a\"\n",
                 "      m_Big (SInt64): -1234567890123\n",
                 "    file ID 1: \"library/orvex default resources\", type 0, guid 00000000000000000000000000000000\n",
                 "    file ID 2: \"other.assets\", type 3, guid deadbeef000000010000000200000003\n",
             })
            EXPECT_NE(m_Out.find(line), std::string::npos) << line << "\n" << m_Out;
        // The stored tree node by node, with its field index.
        EXPECT_NE(m_Out.find("    [12]   SInt64 m_Big: size 8, index 12, version 1, flags 0x0\n"), std::string::npos)
            << m_Out;
        if (layout.version >= 11)
        {
            EXPECT_NE(m_Out.find("    [1]   UInt8 m_Enabled: size 1, index 7, version 1, flags 0x0\n"),
                      std::string::npos)
                << m_Out;
            EXPECT_NE(m_Out.find("    [0] file 0, local ID 11500\n"), std::string::npos) << m_Out;
        }
        if (layout.version >= 13)
        {
            EXPECT_NE(m_Out.find("  type -1: script ID 0000111100000000000022220000000"
                                 "0, type hash 00abcdef000000000000004200000000\n"),
                      std::string::npos)
                << m_Out;
        }
        if (layout.version >= 15)
        {
            EXPECT_NE(m_Out.find(", type hash 00abcdef000000000000004200000000\n    Base (MonoBehaviour)\n"),
                      std::string::npos)
                << m_Out;
            EXPECT_NE(m_Out.find("  object 3: class 114, type -1, script type 0, stripped, 1 bytes at"),
                      std::string::npos)
                << m_Out;
        }
    }
}

TEST_F(DumpTest, JsonIsOneDocumentWithTheSameContent)
{
    SerializedFileWriterOptions options;
    options.bigEndian = true;
    const std::string path = Save(Sample(options).Build(), "sample.assets");
    ASSERT_EQ(Dump(path, true), 0) << m_Err;
    EXPECT_TRUE(JsonChecker(m_Out).Check()) << m_Out;
    // Arrays keep their Array level as an object around the list, whereas strings become plain
    // JSON strings. Some fragments span neighbouring keys and so also fix their order, such as
    // typeHash before fields.
    for (const char* part : {"\"openResult\":0", "\"m_Name\":\"Crate\"", "\"m_Layer\":8",
                             "\"m_Label\":\"say \\\"hi\\\"\\u000a\"",
                             "\"m_Weights\":{\"Array\":[0.25,0.75]}", "\"m_Tags\":{\"Array\":[\"first\",\"second\"]}",
                             "\"typeHash\":\"00abcdef000000000000004200000000\"",
                             "\"scriptTypeIndex\":0,\"stripped\":true",
                             "\"typeHash\":\"00abcdef000000000000004200000000\",\"fields\":{\"m_Enabled\":1}",
                             "\"name\":\"m_Enabled\",\"byteSize\":1,\"index\":7",
                             "\"guid\":\"deadbeef000000010000000200000003\""})
        EXPECT_NE(m_Out.find(part), std::string::npos) << part << "\n" << m_Out;
}

TEST_F(DumpTest, FilesWithoutTreesAreReadAlongTheLayoutOfRegisteredClasses)
{
    // The order matters: statics, registration, derivation table, and then Produce, which makes
    // the object from its registered class ID.
    InitializeObjectStatics();
    RegisterClass_DumpRecord();
    Object::BuildDerivationTable();
    DumpRecord* record = static_cast<DumpRecord*>(Object::Produce(310, 0, kMemBaseObject, kCreateObjectDefault));
    record->m_Name = "stored";
    record->m_Values = {1.5f, -2.0f};
    record->m_Count = 12;
    for (bool big : {false, true})
    {
        SCOPED_TRACE(big ? "big-endian" : "little-endian");
        SerializedFileWriterOptions options;
        options.typeTrees = false;
        options.bigEndian = big;
        SerializedFileWriter writer(options);
        writer.AddObject(*record, 7);
        SampleGameObject unknown; // class 1 is not registered in this program
        writer.AddStruct(unknown, 8, 1, "GameObject");
        const std::string path = Save(writer.Build(), "plain.assets");
        // The status is 0 although the fields of object 8 cannot be shown: a class that is not
        // known here is noted in the output and does not count as damage.
        ASSERT_EQ(Dump(path), 0) << m_Out << m_Err;
        for (const char* line : {"without type trees", "  object 7: class 310, type 310,",
                                 "    (no stored type tree: fields as the class lays them out)\n",
                                 "      m_Name (string): \"stored\"\n", "          [1] (float): -2\n",
                                 "      m_Count (SInt16): 12\n", "  object 8: class 1,",
                                 "    (no stored type tree, and its class is not known here)\n"})
            EXPECT_NE(m_Out.find(line), std::string::npos) << line << "\n" << m_Out;
        ASSERT_EQ(Dump(path, true), 0);
        EXPECT_TRUE(JsonChecker(m_Out).Check()) << m_Out;
        EXPECT_NE(m_Out.find("\"m_Values\":{\"Array\":[1.5,-2]},\"m_Count\":12},\"layout\":\"class\""),
                  std::string::npos)
            << m_Out;
        EXPECT_NE(m_Out.find("\"fields\":null,\"layout\":null"), std::string::npos) << m_Out;
    }
    // Data shorter than the class reads is what the player would misread: it is reported.
    SerializedFileWriterOptions options;
    options.typeTrees = false;
    SerializedFileWriter writer(options);
    SampleGameObject shorter;
    // The bytes of a SampleGameObject are stored under class ID 310, so the dump reads them along
    // the layout of DumpRecord and runs out of data.
    writer.AddStruct(shorter, 7, 310, "DumpRecord");
    EXPECT_EQ(Dump(Save(writer.Build(), "short.assets")), 1);
    EXPECT_NE(m_Out.find("    damaged: "), std::string::npos) << m_Out;
    // Freed last because both turns of the loop write this one record.
    DeleteObject(record);
}

TEST_F(DumpTest, LongArraysShowTheirFirstAndLastSixteenElementsInTextAndAllInJson)
{
    Labels labels;
    for (int i = 0; i < 40; i++)
        labels.m_Tags.push_back(("t" + std::to_string(i)).c_str());
    SerializedFileWriterOptions options;
    options.bigEndian = true;
    SerializedFileWriter writer(options);
    writer.AddStruct(labels, 1, 1001, "Labels");
    const std::string path = Save(writer.Build(), "long.assets");
    ASSERT_EQ(Dump(path), 0) << m_Err;
    // Elements 0 to 15 and 24 to 39 are printed, which leaves 40 - 32 = 8 for the line between
    // them. The right value of m_Big after the last element shows that the unprinted ones were
    // still read.
    for (const char* line : {"        Array (Array): 40 elements\n", "          [15] (string): \"t15\"\n",
                             "          ... 8 more\n          [24] (string): \"t24\"\n",
                             "          [39] (string): \"t39\"\n      m_Big (SInt64): -1234567890123\n"})
        EXPECT_NE(m_Out.find(line), std::string::npos) << line << "\n" << m_Out;
    EXPECT_EQ(m_Out.find("\"t16\""), std::string::npos) << m_Out;
    ASSERT_EQ(Dump(path, true), 0);
    EXPECT_NE(m_Out.find("\"t15\",\"t16\""), std::string::npos) << m_Out;
    EXPECT_NE(m_Out.find("\"t39\"]},\"m_Big\""), std::string::npos) << m_Out;
}

TEST_F(DumpTest, FilesThatDoNotOpenGiveTheOpenResultAndTheLoadError)
{
    const std::vector<uint8_t> good = Sample(SerializedFileWriterOptions()).Build();
    std::vector<uint8_t> truncated(good.begin(), good.begin() + good.size() / 2);
    std::vector<uint8_t> tooNew = good;
    tooNew[11] = 16; // the big-endian format version
    // An object entry whose start lies past the end of the file: find its (start, size) pair.
    std::vector<uint8_t> pastEnd = good;
    {
        // The table entry of object 2 holds its stored start, then its size.
        const std::string path = Save(good, "probe.assets");
        ASSERT_EQ(Dump(path, true), 0);
        const size_t at = m_Out.find("\"localID\":2,");
        ASSERT_NE(at, std::string::npos);
        // 12, 11 and 13 are the lengths of the searched keys with their quotes and colon, so
        // strtoul starts at the first digit. Searching from the position of local ID 2 finds the
        // numbers of that object.
        const uint32_t start = uint32_t(std::strtoul(m_Out.c_str() + m_Out.find("\"byteStart\":", at) + 12, nullptr, 10));
        const uint32_t size = uint32_t(std::strtoul(m_Out.c_str() + m_Out.find("\"byteSize\":", at) + 11, nullptr, 10));
        const uint32_t dataOffset =
            uint32_t(std::strtoul(m_Out.c_str() + m_Out.find("\"dataOffset\":") + 13, nullptr, 10));
        std::vector<uint8_t> pair(8);
        // The dump prints the position in the file, while the table stores it relative to the data
        // offset, so the offset is taken off again to get the stored bytes.
        const uint32_t stored = start - dataOffset;
        std::memcpy(&pair[0], &stored, 4);
        std::memcpy(&pair[4], &size, 4);
        const size_t where = Find(pastEnd, pair);
        ASSERT_NE(where, std::string::npos);
        // Twice the file size lies past the end even before the data offset is added. The size
        // next to it stays as it was, so just the start is wrong.
        const uint32_t far = uint32_t(good.size()) * 2;
        std::memcpy(&pastEnd[where], &far, 4);
    }
    const std::string text = "A text file that only looks like data at first sight.\n";
    const std::vector<uint8_t> notSerialized(text.begin(), text.end());
    struct Case
    {
        const char* name;
        const std::vector<uint8_t>* bytes;
        int result;
        const char* error;
        const char* reason;
    };
    const std::string halfSize = std::to_string(truncated.size());
    // Kept in a named string because Case stores the bare pointer from c_str(), which must stay
    // valid through the loop.
    const std::string truncatedReason =
        "truncated: header says " + std::to_string(good.size()) + " bytes, file has " + halfSize;
    for (const Case& c :
         {Case{"truncated.assets", &truncated, -1, "Unknown error occurred while loading '%s'.",
               truncatedReason.c_str()},
          Case{"past-end.assets", &pastEnd, -1, "Unknown error occurred while loading '%s'.",
               "bad object table: object 2"},
          Case{"too-new.assets", &tooNew, 1,
               "Failed to load '%s' because its serialized file version is higher than what this "
               "version of Orvex supports.",
               "unsupported version 16"},
          Case{"notes.txt", &notSerialized, -1, "Unknown error occurred while loading '%s'.",
               "not a serialized file"}})
    {
        SCOPED_TRACE(c.name);
        const std::string path = Save(*c.bytes, c.name);
        char error[512];
        std::snprintf(error, sizeof(error), c.error, path.c_str());
        EXPECT_EQ(Dump(path), 1);
        // In text mode a file that does not open leaves out empty and the messages go to err. In
        // JSON mode out still gets a whole document, which carries openResult and error.
        EXPECT_EQ(m_Out, "");
        EXPECT_NE(m_Err.find("open result " + std::to_string(c.result) + ": " + error), std::string::npos) << m_Err;
        EXPECT_NE(m_Err.find("Could not load the serialized file '" + path + "': " + c.reason),
                  std::string::npos)
            << m_Err;
        EXPECT_EQ(Dump(path, true), 1);
        EXPECT_TRUE(JsonChecker(m_Out).Check()) << m_Out;
        EXPECT_NE(m_Out.find("\"openResult\":" + std::to_string(c.result) + ",\"error\":"), std::string::npos) << m_Out;
    }
    EXPECT_EQ(Dump(m_Folder + "/missing.assets"), 1);
    EXPECT_NE(m_Err.find("missing.assets: no such file"), std::string::npos) << m_Err;
}

TEST_F(DumpTest, AHugeArrayCountInObjectDataIsReportedWithTheEngineMessage)
{
    // The weights' stored count (2, then 0.25f) becomes 1,065,353,216.
    std::vector<uint8_t> bytes = Sample(SerializedFileWriterOptions()).Build();
    // 2 as a little-endian integer, then 0.25f (0x3e800000). The float is part of the search
    // because Find returns the first match and a 2 alone could stand elsewhere.
    const size_t at = Find(bytes, {2, 0, 0, 0, 0x00, 0x00, 0x80, 0x3e});
    ASSERT_NE(at, std::string::npos);
    const uint32_t huge = 1065353216;
    std::memcpy(&bytes[at], &huge, 4);
    const std::string path = Save(bytes, "huge-count.assets");
    // One damaged object is enough for status 1, but the dump goes on with the others, as the
    // checks for m_Layer and object 3 require.
    EXPECT_EQ(Dump(path), 1);
    EXPECT_NE(m_Out.find("    damaged: array Array stores 1065353216 elements"), std::string::npos) << m_Out;
    EXPECT_NE(m_Err.find("The file '" + path + "' is corrupted!"), std::string::npos) << m_Err;
    // The objects before and after are still shown.
    EXPECT_NE(m_Out.find("m_Layer (int): 8"), std::string::npos) << m_Out;
    EXPECT_NE(m_Out.find("  object 3:"), std::string::npos) << m_Out;
    EXPECT_EQ(Dump(path, true), 1);
    EXPECT_TRUE(JsonChecker(m_Out).Check()) << m_Out;
    EXPECT_NE(m_Out.find("\"damaged\":\"array Array stores 1065353216 elements"), std::string::npos) << m_Out;
    EXPECT_NE(m_Out.find("is corrupted!"), std::string::npos) << m_Out; // the engine's text, in the log
}

TEST_F(DumpTest, ElementsOfNoSizeUnderAHugeStoredCountEndAtOnce)
{
    // The fixture the old walker hung on: element byte sizes of 0 and below, count
    // 1,065,353,216 (the bytes of 1.0f), in a 944-byte file.
    for (int32_t elementSize : {0, -1})
    {
        SCOPED_TRACE(elementSize);
        TypeTree tree;
        NameRoot(tree, "Mesh");
        TypeTreeIterator vector = Node(tree, tree.Root(), "vector", "m_Points", -1, 1);
        TypeTreeIterator array = Node(tree, vector, "Array", "Array", -1, 2, true);
        Node(tree, array, "int", "size", 4, 3);
        Node(tree, array, "Point", "data", elementSize, 4);
        Node(tree, tree.Root(), "float", "m_Scale", 4, 5);
        std::vector<uint8_t> data(4, 0);
        const float one = 1.0f;
        std::memcpy(data.data(), &one, 4);
        std::vector<uint8_t> file;
        // Grows the object by 4 bytes a turn until the whole file has 944 bytes. The first 4 bytes
        // stay the count and the rest is filler of 0x3f. When no padding below 1024 gives that
        // size, the assertion after the loop fails.
        for (size_t padding = 0; padding < 1024 && file.size() != 944; padding += 4)
        {
            std::vector<uint8_t> object = data;
            object.resize(4 + padding, 0x3f);
            SerializedFileWriter sized;
            sized.AddType(43, &tree);
            sized.AddObjectData(1, 43, 43, object);
            file = sized.Build();
        }
        ASSERT_EQ(file.size(), 944u);
        const std::string path = Save(file, "no-size.assets");
        // The count has to be refused as a whole: elements that take up no bytes never use up the
        // data, so running out of it could not end a loop over a billion of them.
        EXPECT_EQ(Dump(path), 1);
        EXPECT_NE(m_Out.find("damaged: array Array stores 1065353216 elements"), std::string::npos) << m_Out;
    }
}
