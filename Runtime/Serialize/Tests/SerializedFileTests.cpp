/*
 * Builds serialized files in memory with SerializedFileWriter, opens them through SerializedFile
 * and checks what is accepted, what is refused and why, and what the objects contain after
 * reading. Many tests patch header bytes or choose writer options to bring about one particular
 * outcome. The fixture registers the test classes and converters, and it holds the file bytes, the
 * opened files and the produced objects until the test ends, because an open file reads from those
 * bytes. ConsoleCapture objects are created before the calls whose log messages are counted.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/ObjectTable.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/PPtrRemapper.h"
#include "Runtime/Serialize/SafeBinaryReader.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Serialize/SerializedObjectBuffer.h"
#include "Runtime/Serialize/StreamedBinaryReader.h"
#include "Runtime/Serialize/StreamedBinaryWriter.h"
#include "Runtime/Serialize/SwappingStreamedBinaryReader.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"
#include "Runtime/Serialize/TypeConverterTable.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

using namespace sertest;

// A registered class with a string, an aligned byte and an array.
class TestRecord : public Object
{
    // The tests pass 310 as a plain number to Object::Produce, AddStruct and AddObjectData, so it
    // has to stay the same in all of them.
    ORVEX_DECLARE_OBJECT_CLASS_WITH_ID(TestRecord, Object, 310, false)
    TestRecord(MemLabelIdentifier label, ObjectCreationMode mode) : Object(label, mode) {}
    ORVEX_DECLARE_SERIALIZE_WITH()

    void Reset() override
    {
        // These values differ from the member initialisers and from those NewRecord sets. A field
        // that the stored data lacks therefore shows whether Reset ran: m_Values comes back empty
        // instead of holding 0.5.
        m_Name = "default";
        m_Value = -1;
        m_Values.clear();
        m_Flag = false;
    }
    template <class T>
    void Transfer(T& t)
    {
        t.Transfer(m_Name, "m_Name");
        // A string can end at any byte, so the position is aligned again before the integer; the
        // bool at the end gets the same treatment.
        t.Align();
        t.Transfer(m_Value, "m_Value");
        t.Transfer(m_Values, "m_Values");
        t.Transfer(m_Flag, "m_Flag");
        t.Align();
    }

    EngineString m_Name = "record";
    int32_t m_Value = 42;
    dynamic_array<float> m_Values;
    bool m_Flag = true;
};
ORVEX_IMPLEMENT_OBJECT_CLASS(TestRecord, Object)
ORVEX_IMPLEMENT_SERIALIZE_WITH(TestRecord)

class TestOther : public Object
{
    // Has no fields of its own; it serves as an object whose type differs from TestRecord.
    ORVEX_DECLARE_OBJECT_CLASS_WITH_ID(TestOther, Object, 311, false)
    TestOther(MemLabelIdentifier label, ObjectCreationMode mode) : Object(label, mode) {}
};
ORVEX_IMPLEMENT_OBJECT_CLASS(TestOther, Object)

namespace
{
/// TestRecord as an older build stored it: m_Value was a short, m_Values did not exist.
struct OldRecord
{
    EngineString m_Name = "old";
    int16_t m_Value = 7;
    bool m_Flag = true;
    template <class T>
    void Transfer(T& t)
    {
        t.Transfer(m_Name, "m_Name");
        t.Align();
        // The short is followed by the flag without an Align, so both the width of m_Value and the
        // position of m_Flag differ from TestRecord.
        t.Transfer(m_Value, "m_Value");
        t.Transfer(m_Flag, "m_Flag");
        t.Align();
    }
};

/// Class 114 as stored: a fixed or a variable-size field before m_Script.
struct ScriptData
{
    int32_t m_Enabled = 1;
    dynamic_array<int32_t> m_Variable = {5}; // never empty, see NewRecord
    // Selects the layout and is not transferred itself. It changes tree and bytes together,
    // because both come from the same Transfer.
    bool variable = false;
    int32_t fileID = 1;
    int32_t pathID = 12000;
    template <class T>
    void Transfer(T& t)
    {
        t.Transfer(m_Enabled, "m_Enabled");
        if (variable)
            t.Transfer(m_Variable, "m_Variable");
        // The reference is stored as two integers under these names. With m_Variable in front of
        // them, their offset depends on the element count of that array.
        t.Transfer(fileID, "m_Script");
        t.Transfer(pathID, "m_ScriptPath");
    }
};

class SerializedFileTest : public ::testing::Test
{
protected:
    // Both classes have to be registered before the derivation table is built, or the table would
    // lack them.
    void SetUp() override
    {
        InitializeObjectStatics();
        RegisterClass_TestRecord();
        RegisterClass_TestOther();
        Object::BuildDerivationTable();
        RegisterAllTypeConverters();
    }
    void TearDown() override
    {
        for (Object* o : m_Objects)
            DeleteObject(o);
        // The files are released here, while m_Bytes still exists; the members of the fixture are
        // destroyed only after TearDown.
        for (SerializedFile* f : m_Files)
            f->Release();
        ClearTypeConverters();
    }

    /// Opens bytes kept alive by the fixture; returns the result, the file in file.
    int Open(const std::vector<uint8_t>& bytes, SerializedFile*& file, uint32_t options = 0, const char* path = "test.assets")
    {
        // A deque does not move its elements when it grows at the end, so kept and the data
        // pointers given to earlier files stay valid when a test opens several files.
        m_Bytes.push_back(bytes);
        const std::vector<uint8_t>& kept = m_Bytes.back();
        file = SerializedFile::Create();
        // The file is recorded before it is opened, so a refused one is released too and can still
        // be asked for its refusal reason.
        m_Files.push_back(file);
        CacheReaderBase* source = ORVEX_NEW(MemoryCacheReader, kMemSerialization)(kept.data(), kept.size());
        return file->InitializeReadFromSource(source, path, ResourceImageInfo(), options);
    }
    int Open(const std::vector<uint8_t>& bytes)
    {
        SerializedFile* file;
        return Open(bytes, file);
    }
    TestRecord* NewRecord()
    {
        // The cast relies on 310 being the class ID of TestRecord. The fixture deletes the record
        // in TearDown, so callers must not delete it.
        TestRecord* r = static_cast<TestRecord*>(Object::Produce(310, 0, kMemBaseObject, kCreateObjectDefault));
        // Never empty: the streamed writer hands an empty array's null data to memcpy.
        r->m_Values = {0.5f};
        m_Objects.push_back(r);
        return r;
    }

    std::vector<Object*> m_Objects;
    std::vector<SerializedFile*> m_Files;
    std::deque<std::vector<uint8_t>> m_Bytes;
};

// Shifts the value instead of copying its memory, so the result does not depend on the host:
// 0x01020304 is stored as 1, 2, 3, 4.
void WriteBigEndian32(uint8_t* at, uint32_t value)
{
    for (int j = 0; j < 4; j++)
        at[j] = uint8_t(value >> (24 - 8 * j));
}

// Builds the 20-byte header: four big-endian numbers at 0, 4, 8 and 12, then the byte-order flag
// at 16, with zeros after it. The real length, total, is separate from fileSize, so that a test
// can make the two disagree. It must be at least 17, because byte 16 is written without a check.
std::vector<uint8_t> Header(uint32_t metadataSize, uint32_t fileSize, uint32_t version, uint32_t dataOffset,
                            uint8_t endianess, size_t total)
{
    std::vector<uint8_t> b(total, 0);
    const uint32_t v[4] = {metadataSize, fileSize, version, dataOffset};
    for (int i = 0; i < 4; i++)
        WriteBigEndian32(&b[size_t(i * 4)], v[i]);
    b[16] = endianess;
    return b;
}
} // namespace

TEST_F(SerializedFileTest, HeaderChecksRefuseWithTheirReason)
{
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        int result;
        const char* reason;
    };
    // Taken as a header, bytes 8 to 11 of this text would give a version far above 15. The
    // expected reason shows that text is recognised before the version is judged.
    std::vector<uint8_t> text(64, 'x');
    std::memcpy(text.data(), "%YAML 1.1\n%TAG !u! tag:example,2011:\n", 36);
    // The arguments of Header are metadata size, file size, version, data offset, byte-order flag
    // and real length. The last row has a consistent header, with the data offset at 20 + 2 = 22,
    // so it fails only when the two metadata bytes are parsed.
    const Case cases[] = {
        {"empty", {}, kSerializedFileInvalid, "the file is empty"},
        {"19 bytes", std::vector<uint8_t>(19, 0), kSerializedFileInvalid,
         "truncated: the file has 19 bytes, fewer than the 20 of a header"},
        {"version 16 is too new", Header(0, 20, 16, 20, 0, 20), kSerializedFileVersionTooNew,
         "unsupported version 16 (this player reads versions 2 to 15)"},
        {"version 1", Header(0, 20, 1, 20, 0, 20), kSerializedFileInvalid,
         "unsupported version 1 (this player reads versions 2 to 15)"},
        {"a text file", text, kSerializedFileInvalid, "not a serialized file"},
        {"metadata size all ones", Header(0xFFFFFFFF, 20, 15, 20, 0, 20), kSerializedFileInvalid,
         "bad header: no metadata size"},
        {"data offset beyond file", Header(0, 40, 15, 41, 0, 40), kSerializedFileInvalid,
         "bad header: the data offset 41 lies past the 40-byte file"},
        {"file longer than stream", Header(0, 41, 15, 20, 0, 40), kSerializedFileInvalid,
         "truncated: header says 41 bytes, file has 40"},
        {"metadata beyond file", Header(100, 40, 15, 20, 0, 40), kSerializedFileInvalid,
         "bad header: the metadata (100 bytes) does not fit in the 40-byte file"},
        {"endianess 2", Header(0, 40, 15, 20, 2, 40), kSerializedFileInvalid,
         "bad header: byte-order flag 2"},
        {"old layout, no metadata", Header(0, 40, 8, 0, 0, 40), kSerializedFileInvalid,
         "bad header: the metadata (0 bytes) does not fit in the 40-byte file"},
        {"old layout, metadata larger than file", Header(41, 40, 8, 0, 0, 40), kSerializedFileInvalid,
         "bad header: the metadata (41 bytes) does not fit in the 40-byte file"},
        {"metadata cut inside a field", Header(2, 40, 15, 22, 0, 40), kSerializedFileInvalid,
         "bad metadata: a field or a count does not fit in it"},
    };
    for (const Case& c : cases)
    {
        SerializedFile* file;
        EXPECT_EQ(Open(c.bytes, file), c.result) << c.what;
        EXPECT_EQ(file->GetRefusalReason(), c.reason) << c.what;
        // The reason is only kept in the file at this point; nothing has been logged that would
        // make a report by the caller a repetition.
        EXPECT_FALSE(file->WasRefusalReported()) << c.what;
    }
}

TEST_F(SerializedFileTest, MetadataRefusalsNameTheirPart)
{
    SerializedFileWriter writer;
    TestRecord* record = NewRecord();
    writer.AddObject(*record, 1);
    const std::vector<uint8_t> good = writer.Build();
    SerializedFile* file;
    ASSERT_EQ(Open(good, file), kSerializedFileOK);
    const SerializedFileHeader header = file->GetHeader();

    // The metadata ends inside the first type tree, which follows the engine version,
    // platform, flag, type count, class ID and type hash.
    const uint32_t treeAt = uint32_t(std::strlen(kSerializedFileEngineVersion)) + 1 + 4 + 1 + 4 + 4 + 16;
    std::vector<uint8_t> badTree = good;
    // The metadata size is the first header field. Setting it to treeAt + 2 leaves everything
    // before the tree readable and only two bytes of the tree itself.
    WriteBigEndian32(&badTree[0], treeAt + 2);
    ConsoleCapture console;
    EXPECT_EQ(Open(badTree, file), kSerializedFileInvalid);
    EXPECT_EQ(file->GetRefusalReason(), "bad type tree (type 1 of 1, class 310)");

    // The file ends before its object does.
    std::vector<uint8_t> cut(good.begin(), good.begin() + header.dataOffset + 2);
    // The file size at byte 4 has to match the shortened length, otherwise the file would be
    // refused as truncated before its object table is examined. Two bytes of object data remain,
    // fewer than object 1 needs.
    WriteBigEndian32(&cut[4], uint32_t(cut.size()));
    EXPECT_EQ(Open(cut, file), kSerializedFileInvalid);
    // The 28 characters end with the opening bracket, so the details printed inside it are not
    // compared.
    EXPECT_EQ(file->GetRefusalReason().substr(0, 28), "bad object table: object 1 (");

    // A message that names the file and the reason already is not repeated.
    SerializedFileWriterOptions other;
    // Without type trees the engine version decides whether the file is accepted; with them, a
    // different version would pass.
    other.typeTrees = false;
    other.engineVersion = "4.0.0f1";
    SerializedFileWriter oldWriter(other);
    oldWriter.AddObject(*record, 1);
    EXPECT_EQ(Open(oldWriter.Build(), file), kSerializedFileInvalid);
    EXPECT_TRUE(file->WasRefusalReported());
    EXPECT_TRUE(console.Contains("Invalid serialized file version. File: \"test.assets\""));
}

TEST_F(SerializedFileTest, EveryVersionAndByteOrderRoundTripsItsObjects)
{
    for (uint32_t version = 2; version <= 15; version++)
    {
        for (bool big : {false, true})
        {
            for (bool trees : {true, false})
            {
                SCOPED_TRACE(testing::Message() << "version " << version << (big ? " big" : " little")
                                                << (trees ? " trees" : " no trees"));
                SerializedFileWriterOptions options;
                options.version = version;
                options.bigEndian = big;
                options.typeTrees = trees;
                SerializedFileWriter writer(options);
                TestRecord* a = NewRecord();
                a->m_Name = "first";
                a->m_Values = {1.5f, -2.0f};
                TestRecord* b = NewRecord();
                // Four different byte values, so that a missing or doubled swap changes the
                // number.
                b->m_Value = 0x12345678;
                // The objects are added with the higher ID first, so neither the lookups nor the
                // highest ID can rely on the order of adding.
                writer.AddObject(*b, 20);
                writer.AddObject(*a, 3);
                writer.AddExternal("sharedassets0.assets");
                // Script types are added from version 11 on; for older versions the table is
                // expected to be empty.
                if (version >= 11)
                    writer.AddScriptType(1, 99);
                SerializedFile* file;
                // Old files keep no engine version; they need trees (or the built-in option).
                const uint32_t openOptions = version < 7 && !trees ? uint32_t(kIsBuiltinResourceFile) : 0u;
                ConsoleCapture console;
                ASSERT_EQ(Open(writer.Build(), file, openOptions), kSerializedFileOK) << console.GetText();
                EXPECT_EQ(file->IsBigEndian(), big);
                EXPECT_EQ(file->HasTypeTrees(), trees);
                ASSERT_EQ(file->GetObjects().size(), 2u);
                EXPECT_EQ(file->GetHighestLocalID(), 20);
                EXPECT_TRUE(file->HasObject(3));
                EXPECT_FALSE(file->HasObject(4));
                ASSERT_EQ(file->GetExternals().size(), 1u);
                EXPECT_EQ(file->GetExternals()[0].pathName, "sharedassets0.assets");
                EXPECT_EQ(file->GetScriptTypes().size(), version >= 11 ? 1u : 0u);

                // Version 3 trees keep no alignment flags: aligned layouts cannot be described.
                if (version == 3)
                    continue;
                TestRecord* back = NewRecord();
                const TypeTree* stored = nullptr;
                // Starts as true, the opposite of the expected result, so ReadObject has to write
                // it.
                bool safe = true;
                file->ReadObject(3, 0, true, &stored, &safe, *back);
                EXPECT_FALSE(safe) << "equal layouts read with the streamed readers";
                EXPECT_EQ(stored != nullptr, trees);
                EXPECT_EQ(back->m_Name, "first");
                ASSERT_EQ(back->m_Values.size(), 2u);
                EXPECT_EQ(back->m_Values[1], -2.0f);
                EXPECT_TRUE(back->IsPersistent());
                // Reads a second object into the same instance and passes null for both outputs,
                // which are optional.
                file->ReadObject(20, 0, false, nullptr, nullptr, *back);
                EXPECT_EQ(back->m_Value, 0x12345678);
                EXPECT_EQ(console.GetText(), "");
            }
        }
    }
}

TEST_F(SerializedFileTest, OldLayoutsReadThroughTheStoredTree)
{
    for (bool big : {false, true})
    {
        SerializedFileWriterOptions options;
        options.bigEndian = big;
        SerializedFileWriter writer(options);
        OldRecord old;
        // A negative value checks that the sign survives the widening: the 16 bits of -300, read
        // as unsigned, would give 65236.
        old.m_Value = -300;
        // The layout comes from OldRecord, while the class ID and the type name are those of
        // TestRecord, so the file appears to hold TestRecord objects with different fields.
        writer.AddStruct(old, 1, 310, "TestRecord");
        writer.AddStruct(old, 2, 310, "TestRecord");
        SerializedFile* file;
        ASSERT_EQ(Open(writer.Build(), file), kSerializedFileOK);
        // Reading two objects shows that the layout difference is noticed for later objects of the
        // class as well, not just for the first.
        for (int64_t id : {1, 2})
        {
            TestRecord* r = NewRecord();
            bool safe = false;
            ConsoleCapture console;
            file->ReadObject(id, 0, true, nullptr, &safe, *r);
            EXPECT_TRUE(safe) << "every object of the changed class";
            EXPECT_EQ(r->m_Name, "old");
            EXPECT_EQ(r->m_Value, -300) << "SInt16 converted to int";
            EXPECT_TRUE(r->m_Values.empty()) << "reset to defaults";
            EXPECT_TRUE(r->m_Flag);
            EXPECT_EQ(console.GetText(), "");
        }
    }
}

TEST_F(SerializedFileTest, SizeMismatchesAreReportedByThePlainReaders)
{
    SerializedFileWriterOptions options;
    // Without trees the file does not describe its fields, so a wrong layout can be noticed only
    // by comparing the bytes read with the stored size.
    options.typeTrees = false;
    SerializedFileWriter writer(options);
    TestRecord* record = NewRecord();
    writer.AddObject(*record, 1);
    // The stored bytes of object 2 carry four extra bytes.
    dynamic_array<uint8_t> bytes;
    // Produces the plain bytes of the same record, so object 2 differs from object 1 only by the
    // four zeros appended below.
    WriteObjectToBuffer(*record, bytes, 0);
    std::vector<uint8_t> longer(bytes.begin(), bytes.end());
    longer.resize(longer.size() + 4, 0);
    writer.AddObjectData(2, 310, 310, longer);
    SerializedFile* file;
    ASSERT_EQ(Open(writer.Build(), file), kSerializedFileOK);
    ConsoleCapture console;
    TestRecord* back = NewRecord();
    // Object 1 has the right size and has to stay silent, which ties the later message to the
    // extra bytes of object 2.
    file->ReadObject(1, 0, true, nullptr, nullptr, *back);
    EXPECT_EQ(console.GetText(), "");
    file->ReadObject(2, 0, true, nullptr, nullptr, *back);
    char expected[200];
    std::snprintf(expected, sizeof(expected),
                  "Mismatched serialization in the builtin class 'TestRecord'. (Read %d bytes but expected %d bytes)",
                  int(bytes.size()), int(longer.size()));
    EXPECT_EQ(console.Count(expected), 1u) << console.GetText();
}

TEST_F(SerializedFileTest, EngineVersionAndPlatformChecks)
{
    struct Case
    {
        const char* version;
        bool trees;
        bool ok;
    };
    // Without trees, 5.3.2f1 is accepted, and so is a string with a newline and 2, whatever stands
    // before them; a newline and 3 is refused. The last row shows that a file with trees opens
    // despite a different version.
    for (const Case& c : {Case{"5.3.2f1", false, true}, Case{"anything\n2", false, true}, Case{"5.3.1f1", false, false},
                          Case{"x\n3", false, false}, Case{"5.3.1f1", true, true}})
    {
        SerializedFileWriterOptions options;
        options.engineVersion = c.version;
        options.typeTrees = c.trees;
        SerializedFileWriter writer(options);
        writer.AddObject(*NewRecord(), 1);
        ConsoleCapture console;
        EXPECT_EQ(Open(writer.Build()) == kSerializedFileOK, c.ok) << c.version;
        std::string message = std::string("Invalid serialized file version. File: \"test.assets\". Expected version: "
                                          "5.3.2f1. Actual version: ") + c.version + ".";
        EXPECT_EQ(console.Count(message), c.ok ? 0u : 1u) << console.GetText();
    }
    SerializedFileWriterOptions options;
    // The version is left at its default, so the refusal has to come from the platform alone.
    options.targetPlatform = 5;
    SerializedFileWriter writer(options);
    ConsoleCapture console;
    EXPECT_EQ(Open(writer.Build()), kSerializedFileInvalid);
    EXPECT_EQ(console.Count("created for another build target"), 1u);
    EXPECT_EQ(console.Count("File's Build target is: 5\n"), 1u);
}

TEST_F(SerializedFileTest, Version14AlignsLocalIDsAtEveryOffset)
{
    // Engine-version strings of four lengths put the object and script tables at each
    // residue modulo 4 (2 among them).
    for (const char* version : {"a\n2", "ab\n2", "abc\n2", "abcd\n2"})
    {
        SerializedFileWriterOptions options;
        options.version = 14;
        options.typeTrees = false;
        // Without type trees the version has to be an accepted one. The ending of a newline and 2
        // ensures that, while the letters in front vary the length from 3 to 6 characters.
        options.engineVersion = version;
        SerializedFileWriter writer(options);
        // Both IDs need more than 32 bits. Cut to the lower half this one would become 1, and read
        // from a misaligned position it would be another number, so either mistake makes the
        // lookup fail.
        writer.AddObject(*NewRecord(), 0x100000001ll);
        writer.AddScriptType(0, 0x200000002ll);
        SerializedFile* file;
        ASSERT_EQ(Open(writer.Build(), file), kSerializedFileOK) << version;
        EXPECT_TRUE(file->HasObject(0x100000001ll));
        EXPECT_EQ(file->GetScriptTypes()[0].localID, 0x200000002ll);
    }
}

// Tables numbered one after another are looked up by place, others by search: both find
// exactly the stored IDs, also at the ends of the ID range.
TEST_F(SerializedFileTest, ObjectsAreFoundByIDInDenseAndSparseTables)
{
    const int64_t kMax = INT64_MAX, kMin = INT64_MIN;
    // Some tables run without gaps and can be indexed by the distance from their first ID. {1, 3,
    // 7} has gaps, and {2, 2, 3} repeats an ID: the distance of 3 from the first ID is 1, but it
    // stands at index 2.
    const std::vector<std::vector<int64_t>> tables = {
        {1, 2, 3, 4}, {-2, -1, 0, 1}, {1, 3, 7}, {kMax - 2, kMax - 1, kMax}, {kMin, kMin + 1}, {5}, {2, 2, 3}};
    for (const std::vector<int64_t>& ids : tables)
    {
        SerializedFileWriter writer;
        for (int64_t id : ids)
            writer.AddObject(*NewRecord(), id);
        SerializedFile* file;
        ASSERT_EQ(Open(writer.Build(), file), kSerializedFileOK) << ids[0];
        for (int64_t id : ids)
            EXPECT_TRUE(file->HasObject(id)) << id;
        // The probes lie beside, between and far from the stored IDs; kMin + 2 is the first one
        // past {kMin, kMin + 1}. For a table starting at kMin, the distance to kMax does not fit
        // in int64_t, so a lookup by distance must allow for that.
        for (int64_t absent : {kMin, kMin + 2, int64_t(-3), int64_t(0), int64_t(2), int64_t(5), int64_t(8), kMax})
            if (std::find(ids.begin(), ids.end(), absent) == ids.end()) {
                EXPECT_FALSE(file->HasObject(absent)) << ids[0] << " " << absent;
            }
    }
}

TEST_F(SerializedFileTest, Version8KeepsMetadataAtTheEnd)
{
    SerializedFileWriterOptions options;
    options.version = 8;
    options.bigEndian = true;
    SerializedFileWriter writer(options);
    TestRecord* record = NewRecord();
    record->m_Value = 8;
    writer.AddObject(*record, 1);
    const std::vector<uint8_t> bytes = writer.Build();
    SerializedFile* file;
    ASSERT_EQ(Open(bytes, file), kSerializedFileOK);
    const SerializedFileHeader& h = file->GetHeader();
    // The metadata closes the file in this version, so it starts at the file size less the
    // metadata size. The value 1 there corresponds to options.bigEndian.
    EXPECT_EQ(bytes[h.fileSize - h.metadataSize], 1) << "the endianess byte opens the metadata";
    EXPECT_EQ(file->GetObjects()[0].byteStart, 20u) << "object starts count from the file start";
    TestRecord* back = NewRecord();
    file->ReadObject(1, 0, true, nullptr, nullptr, *back);
    EXPECT_EQ(back->m_Value, 8);
}

TEST_F(SerializedFileTest, ObjectRangesAndTruncationsInvalidateTheFile)
{
    SerializedFileWriter writer;
    TestRecord* record = NewRecord();
    writer.AddObject(*record, 1);
    writer.AddExternal("other.assets");
    const std::vector<uint8_t> good = writer.Build();
    // The unchanged file has to open, otherwise the refusals below would prove nothing.
    ASSERT_EQ(Open(good), kSerializedFileOK);

    SerializedFileWriter past;
    std::vector<uint8_t> small(8, 0);
    past.AddObjectData(1, 310, 310, small);
    std::vector<uint8_t> bytes = past.Build();
    bytes.resize(bytes.size() - 4); // the object now ends past the file
    // The file size occupies bytes 4 to 7 with the highest byte first. Only the two low bytes are
    // rewritten, which is enough for a file below 65536 bytes.
    bytes[7] = uint8_t(bytes.size());
    bytes[6] = uint8_t(bytes.size() >> 8);
    EXPECT_EQ(Open(bytes), kSerializedFileInvalid);

    // Every prefix with a fixed-up file size: never a crash, never an oversized reservation.
    for (size_t cut = 20; cut < good.size(); cut++)
    {
        // Cutting starts at 20 because anything shorter is refused for lacking a header. The size
        // written below matches each prefix, so the length check passes and parsing gets as far as
        // the remaining bytes allow.
        std::vector<uint8_t> part(good.begin(), good.begin() + cut);
        part[4] = uint8_t(cut >> 24);
        part[5] = uint8_t(cut >> 16);
        part[6] = uint8_t(cut >> 8);
        part[7] = uint8_t(cut);
        ConsoleCapture console;
        // The result is not compared, since it depends on where the cut falls; the loop only
        // requires that each call returns.
        Open(part);
    }
}

TEST_F(SerializedFileTest, ClassIDPatchesAndScriptExtraction)
{
    SerializedFileWriterOptions options;
    options.version = 15;
    SerializedFileWriter writer(options);
    const uint32_t defaultGuid[4] = {0, 0, 14, 0};
    writer.AddExternal("library/orvex default resources");
    writer.AddExternal("elsewhere", defaultGuid);
    writer.AddExternal("elsewhere");
    // The first argument counts the externals from 1, so these entries point to the path match,
    // the GUID match and the plain file in turn. The last one names the matching file with a
    // different local ID.
    writer.AddScriptType(1, 12000); // default resources by path
    writer.AddScriptType(2, 12000); // by GUID
    writer.AddScriptType(3, 12000); // neither
    writer.AddScriptType(1, 11999);
    const std::vector<uint8_t> data(4, 0);
    struct Entry
    {
        int64_t id;
        int16_t classID;
        int16_t script;
        int16_t patchedClass;
        int16_t patchedScript;
    };
    // Entry 1 uses script 0, which is ID 12000 in the default resources, so its class 114 becomes
    // 218 and its script index is cleared to -1. Entry 3 points to another file and entry 4 to ID
    // 11999, so both keep class and index. Entries 5 to 8 are changed by their class ID alone, and
    // 310 stays as it is.
    const Entry entries[] = {{1, 114, 0, 218, -1}, {2, 114, 1, 218, -1}, {3, 114, 2, 114, 2}, {4, 114, 3, 114, 3},
                             {5, 241, -1, 240, -1}, {6, 243, -1, 273, -1}, {7, 245, -1, 272, -1},
                             {8, 1012, -1, 1011, -1}, {9, 310, -1, 310, -1}};
    for (const Entry& e : entries)
        writer.AddObjectData(e.id, e.classID, e.classID, data, e.script);
    SerializedFile* file;
    ASSERT_EQ(Open(writer.Build(), file), kSerializedFileOK);
    for (const Entry& e : entries)
    {
        EXPECT_EQ(file->GetObjectClassID(e.id), e.patchedClass) << e.id;
        // The IDs run from 1 to 9 in the order of adding, so the object with a given ID stands at
        // index id - 1.
        EXPECT_EQ(file->GetObjects()[size_t(e.id - 1)].scriptTypeIndex, e.patchedScript) << e.id;
    }
    dynamic_array<int64_t> ids;
    file->GetAllLocalIDs(ids);
    // Nine objects are stored, but only the one with class 310 belongs to a class that can be
    // produced here.
    EXPECT_EQ(ids.size(), 1u) << "only producible classes";

    // Version 10 recovers script references from the data through the tree.
    for (bool variable : {false, true})
    {
        SerializedFileWriterOptions old;
        old.version = 10;
        SerializedFileWriter w(old);
        w.AddExternal("library/orvex default resources");
        ScriptData script;
        script.variable = variable;
        w.AddStruct(script, 1, 114, "MonoBehaviour");
        ConsoleCapture console;
        SerializedFile* f;
        const int result = Open(w.Build(), f);
        // With only fixed-size fields in front, the reference has one known offset. The array
        // makes the offset depend on the data, and the whole file is refused with one logged
        // message.
        EXPECT_EQ(result, variable ? kSerializedFileInvalid : kSerializedFileOK);
        EXPECT_EQ(console.Count("Script extraction failure"), variable ? 1u : 0u);
        if (!variable)
        {
            // The recovered reference points to ID 12000 in the first external, the default
            // resources, so the class change to 218 applies to it just as it does to references
            // stored in the file.
            ASSERT_EQ(f->GetScriptTypes().size(), 1u);
            EXPECT_EQ(f->GetScriptTypes()[0].localID, 12000);
            EXPECT_EQ(f->GetObjectClassID(1), 218);
        }
    }

    // Script components of two layouts in one file each keep their own stored layout (with
    // one entry for class 114, the second would be read by the first one's fields).
    SerializedFileWriter w;
    ScriptData fixed, variable, fixedAgain;
    variable.variable = true;
    w.AddStruct(fixed, 1, 114, "MonoBehaviour");
    // The different layout stands between two equal ones, so sharing has to work by comparing
    // layouts and not just with the previous object.
    w.AddStruct(variable, 2, 114, "MonoBehaviour");
    w.AddStruct(fixedAgain, 3, 114, "MonoBehaviour");
    SerializedFile* f;
    ASSERT_EQ(Open(w.Build(), f), kSerializedFileOK);
    ASSERT_EQ(f->GetTypes().size(), 2u) << "equal layouts share one entry";
    for (const SerializedFile::ObjectInfo& info : f->GetObjects())
    {
        EXPECT_LT(info.typeID, 0) << "script types are negative";
        EXPECT_EQ(info.classID, 114);
        // Looks up the type entry by the negative ID of the object; at fails on an unknown ID
        // instead of adding an empty entry.
        const TypeTree* tree = f->GetTypes().at(info.typeID).tree;
        ASSERT_NE(tree, nullptr);
        bool hasVariable = false;
        // Walks the top-level fields of the stored tree by name. Only object 2 was written with
        // m_Variable, so finding it elsewhere means that two layouts were mixed up.
        for (TypeTreeIterator c = tree->Root().FirstChild(); !c.IsNull(); c = c.NextSibling())
            hasVariable |= std::strcmp(c.Name(), "m_Variable") == 0;
        EXPECT_EQ(hasVariable, info.localID == 2) << info.localID;
    }
}

TEST_F(SerializedFileTest, CopyObjectState)
{
    TestRecord* source = NewRecord();
    source->m_Name = "copied";
    source->m_Values = {3.0f};
    TestRecord* destination = NewRecord();
    CopyObjectState(*source, *destination);
    EXPECT_EQ(destination->m_Name, "copied");
    EXPECT_EQ(destination->m_Values.size(), 1u);

    TestOther* other = static_cast<TestOther*>(Object::Produce(311, 0, kMemBaseObject, kCreateObjectDefault));
    // This object does not come from NewRecord, so it has to be added to the list by hand for
    // TearDown to delete it.
    m_Objects.push_back(other);
    ConsoleCapture console;
    // The earlier copy left "copied" in this field. A fresh value shows that the refused copy
    // neither overwrites nor resets the destination.
    destination->m_Name = "kept";
    CopyObjectState(*other, *destination);
    EXPECT_EQ(console.Count("Source and Destination Types do not match"), 1u);
    EXPECT_EQ(destination->m_Name, "kept");
}
