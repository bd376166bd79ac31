// System.IO's files, folders, paths and streams, and the environment, on a scratch folder.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "Platform/Quarn/QuarnBinaryFormatter.h"
#include "Platform/Quarn/QuarnCorlib.h"
#include "Platform/Quarn/QuarnIO.h"
#include "Platform/Quarn/Tests/QuarnTestAssembly.h"
#include "Platform/Quarn/Tests/QuarnTestHelpers.h"

namespace
{
// Gives null a text of its own, so that a comparison can tell a null string from an empty one.
std::string IOText(QuarnString* s)
{
    if (!s)
        return "(null)";
    char* utf8 = quarn_string_to_utf8(s);
    std::string out = utf8;
    quarn_free(utf8);
    return out;
}

// Passes a C string, so the text ends at the first NUL. A path with a NUL inside has to be built
// from UTF-16 units instead.
QuarnString* S(const std::string& s)
{
    return quarn_string_new(s.c_str());
}

/// "Class: message" of what fn raised, "" when nothing.
template <class Fn>
std::string IORaised(Fn fn)
{
    // Filled in by RaisedClass when something was raised. An empty class name means nothing was,
    // and then e is not touched.
    QuarnException* e = nullptr;
    const std::string klass = RaisedClass(fn, &e);
    return klass.empty() ? "" : klass + ": " + IOText(e->message);
}

// The stream is a temporary, closed at the end of the statement, so the bytes are in the file when
// the function returns.
void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// A file that cannot be opened also reads as "", so an empty result alone does not show that the
// file exists.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Gives each test a fresh folder of its own and removes it with its contents afterwards, so tests
// can reuse the same file names.
class QuarnIOTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GetTestAssembly();
        // A writable array, because mkdtemp replaces the X characters in place with the name it
        // chose.
        char folder[] = "/tmp/quarn-io-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_Dir = folder;
    }
    void TearDown() override { std::system(("rm -rf '" + m_Dir + "'").c_str()); }

    std::string Path(const std::string& name) const { return m_Dir + "/" + name; }
    std::string m_Dir;
};
} // namespace

TEST_F(QuarnIOTest, GetFilesListsFilesInOrdinalOrder)
{
    // Byte order puts 'B' before 'a' and the two-byte letter last. A sort that ignored case or
    // followed a language would give another order, and creating the files out of order keeps the
    // result from being right by chance.
    for (const char* name : {"b.build", "a.jpg", "a.build", "B.build", "\xC3\xA9.build"})
        WriteFile(Path(name), "x");
    // A folder among the files, which the listing must leave out.
    ASSERT_EQ(mkdir(Path("a.folder").c_str(), 0777), 0);
    QuarnArray* files = quarn_directory_get_files(S(m_Dir));
    std::vector<std::string> names;
    for (int32_t i = 0; i < files->length; ++i)
        names.push_back(IOText(files->Data<QuarnString*>()[i]));
    EXPECT_EQ(names, (std::vector<std::string>{Path("B.build"), Path("a.build"), Path("a.jpg"), Path("b.build"),
                                               Path("\xC3\xA9.build")}));
    EXPECT_EQ(IORaised([&] { quarn_directory_get_files(S(Path("none"))); }),
              "DirectoryNotFoundException: Could not find a part of the path '" + Path("none") + "'.");
}

TEST_F(QuarnIOTest, FilesAreWrittenReadMovedAndDeleted)
{
    const std::string a = Path("a.build"), b = Path("b.build");
    QuarnArray* bytes = quarn_array_new(quarn_corlib().byteClass, 3);
    bytes->Data<uint8_t>()[0] = 1;
    bytes->Data<uint8_t>()[2] = 0xFF;
    quarn_file_write_all_bytes(S(a), bytes);
    EXPECT_TRUE(quarn_file_exists(S(a)));
    // The length is given because the middle byte, never set in the array, is a NUL, at which a
    // string built from the bare literal would end.
    EXPECT_EQ(ReadFile(a), std::string("\x01\x00\xFF", 3));
    QuarnArray* read = quarn_file_read_all_bytes(S(a));
    ASSERT_EQ(read->length, 3);
    EXPECT_EQ(read->Data<uint8_t>()[2], 0xFF);

    // Puts a file at the destination first, so that the move has something to replace.
    WriteFile(b, "old");
    quarn_file_move(S(a), S(b));
    EXPECT_FALSE(quarn_file_exists(S(a)));
    EXPECT_EQ(ReadFile(b), std::string("\x01\x00\xFF", 3)) << "the move replaced the file that was there";

    quarn_file_delete(S(b));
    EXPECT_FALSE(quarn_file_exists(S(b)));
    EXPECT_EQ(IORaised([&] { quarn_file_delete(S(b)); }), "") << "a missing file is no error";
    // Here the parent folder is missing and not just the file, which is an error even though
    // deleting an absent file is not.
    EXPECT_EQ(IORaised([&] { quarn_file_delete(S(Path("none/x"))); }),
              "DirectoryNotFoundException: Could not find a part of the path '" + Path("none/x") + "'.");
}

TEST_F(QuarnIOTest, FailuresRaiseTheClassLibrarysExceptions)
{
    const std::string missing = Path("missing.build");
    struct Case
    {
        const char* what;
        std::string raised;
        std::string expected;
    };
    // The calls run while the table is being built, from top to bottom, and their results are kept
    // as text. The loop afterwards only compares, with what naming the row that failed.
    const Case cases[] = {
        {"read a folder", IORaised([&] { quarn_file_read_all_bytes(S(m_Dir)); }),
         "UnauthorizedAccessException: Access to the path '" + m_Dir + "' is denied."},
        {"read a missing file", IORaised([&] { quarn_file_read_all_bytes(S(missing)); }),
         "FileNotFoundException: Could not find file '" + missing + "'."},
        {"write into a missing folder", IORaised([&] { quarn_file_write_all_bytes(S(Path("no/x")), quarn_array_new(quarn_corlib().byteClass, 0)); }),
         "DirectoryNotFoundException: Could not find a part of the path '" + Path("no/x") + "'."},
        {"move a missing file", IORaised([&] { quarn_file_move(S(missing), S(Path("x"))); }),
         "FileNotFoundException: Could not find file '" + missing + "'."},
        {"null path", IORaised([] { quarn_file_read_all_bytes(nullptr); }),
         "ArgumentNullException: Value cannot be null.\nParameter name: path"},
        {"empty path", IORaised([] { quarn_file_delete(S("")); }), "ArgumentException: Empty path name is not legal."},
        {"a NUL in the path", IORaised([&] {
             // Built from units with an explicit length of 3, since S would stop at the NUL and
             // pass on just "a".
             const uint16_t units[] = {'a', 0, 'b'};
             quarn_file_delete(quarn_string_new_utf16(units, 3));
         }),
         "ArgumentException: Illegal characters in path."},
        {"open a missing file", IORaised([&] { quarn_file_stream_new(S(missing), QuarnFileMode::Open, QuarnFileAccess::Read, 8192); }),
         "FileNotFoundException: Could not find file '" + missing + "'."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.raised, c.expected) << c.what;
    QuarnException* raised = nullptr;
    // Repeats the read to get the exception object itself, as IORaised gives only text. Code that
    // catches the general IO exception depends on the base class checked here.
    RaisedClass([&] { quarn_file_read_all_bytes(S(missing)); }, &raised);
    ASSERT_NE(raised, nullptr);
    EXPECT_EQ(raised->klass, quarn_io_exception_classes().fileNotFound);
    EXPECT_TRUE(quarn_class_is_subclass_of(raised->klass, quarn_io_exception_classes().io, false));
    EXPECT_FALSE(quarn_file_exists(S(m_Dir))) << "a folder is not a file";
    // A null path is simply no file here, while quarn_file_read_all_bytes raises for it.
    EXPECT_FALSE(quarn_file_exists(nullptr));
    EXPECT_FALSE(quarn_directory_exists(S(missing)));
}

TEST_F(QuarnIOTest, CreateDirectoryMakesEveryMissingParent)
{
    const std::string deep = Path("Builds/one/two");
    quarn_directory_create(S(deep));
    EXPECT_TRUE(quarn_directory_exists(S(deep)));
    // Creating a folder that exists must pass quietly, since nothing here would catch an
    // exception. A file of that name, tried below, is an error.
    quarn_directory_create(S(deep));
    WriteFile(Path("file"), "x");
    EXPECT_NE(IORaised([&] { quarn_directory_create(S(Path("file"))); }).find("IOException: "), std::string::npos);
}

TEST_F(QuarnIOTest, FileStreamBuffersUntilClose)
{
    const std::string path = Path("stream.build");
    WriteFile(path, "longer old contents");
    QuarnFileStream* stream = quarn_file_stream_new(S(path), QuarnFileMode::Create, QuarnFileAccess::Write, 8192);
    std::string big(10000, 'z');
    quarn_file_stream_write(stream, "abc", 3);
    EXPECT_EQ(ReadFile(path), "") << "truncated, the bytes still in the buffer";
    // With the 3 bytes waiting, this passes the 8192-byte buffer, so data has to go out before the
    // close. The final comparison of 10004 bytes shows that the order was kept.
    quarn_file_stream_write(stream, big.data(), big.size());
    quarn_file_stream_write(stream, "!", 1);
    quarn_file_stream_close(stream);
    // A second close must do nothing, whereas the write after it has to raise.
    quarn_file_stream_close(stream);
    EXPECT_EQ(ReadFile(path), "abc" + big + "!");
    EXPECT_EQ(IORaised([&] { quarn_file_stream_write(stream, "x", 1); }),
              "ObjectDisposedException: Cannot access a closed file.");

    QuarnFileStream* in = quarn_file_stream_new(S(path), QuarnFileMode::Open, QuarnFileAccess::Read, 8192);
    // The three bytes read have no terminator, so the string below is built with its length.
    char first[3];
    EXPECT_EQ(quarn_file_stream_read(in, first, 3), 3u);
    EXPECT_EQ(std::string(first, 3), "abc");
    EXPECT_EQ(IORaised([&] { quarn_file_stream_write(in, "x", 1); }), "NotSupportedException: Stream does not support writing.");
    quarn_file_stream_close(in);
    EXPECT_EQ(IORaised([&] { quarn_file_stream_new(S(path), QuarnFileMode::Create, QuarnFileAccess::Write, 0); }),
              "ArgumentOutOfRangeException: Positive number required.\nParameter name: bufferSize");
}

TEST_F(QuarnIOTest, PathFunctions)
{
    struct Case
    {
        const char* path;
        const char* name;
        const char* withoutExtension;
        const char* extension;
    };
    // The rows fix the edge cases: only the last dot counts, so "archive.tar.gz" gives ".gz"; a
    // dot in a folder name is no extension; a trailing dot is dropped from the bare name and gives
    // an empty extension; and a name that starts with its only dot is all extension.
    const Case cases[] = {
        {"/docs/Builds/My build.build", "My build.build", "My build", ".build"},
        {"/docs/Builds/", "", "", ""},
        {"name", "name", "name", ""},
        {"a.b/c", "c", "c", ""},
        {"../x/archive.tar.gz", "archive.tar.gz", "archive.tar", ".gz"},
        {"dot.", "dot.", "dot", ""},
        {".hidden", ".hidden", "", ".hidden"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(IOText(quarn_path_get_file_name(S(c.path))), c.name) << c.path;
        EXPECT_EQ(IOText(quarn_path_get_file_name_without_extension(S(c.path))), c.withoutExtension) << c.path;
        EXPECT_EQ(IOText(quarn_path_get_extension(S(c.path))), c.extension) << c.path;
    }
    // Null goes through as null here, while quarn_path_combine raises for it.
    EXPECT_EQ(quarn_path_get_file_name(nullptr), nullptr);
    EXPECT_EQ(IOText(quarn_path_combine(S("/docs"), S("Builds"))), "/docs/Builds");
    EXPECT_EQ(IOText(quarn_path_combine(S("/docs/"), S("Builds"))), "/docs/Builds");
    // A second path that starts at the root replaces the first one. The line above shows that a
    // trailing slash is not doubled.
    EXPECT_EQ(IOText(quarn_path_combine(S("/docs"), S("/etc"))), "/etc");
    EXPECT_EQ(IOText(quarn_path_combine(S(""), S("b"))), "b");
    EXPECT_EQ(IOText(quarn_path_combine(S("a"), S(""))), "a");
    EXPECT_EQ(IORaised([] { quarn_path_combine(S("a"), nullptr); }),
              "ArgumentNullException: Value cannot be null.\nParameter name: path2");
}

TEST_F(QuarnIOTest, EnvironmentVariablesStayInTheProcess)
{
    EXPECT_EQ(quarn_environment_get_variable(S("QUARN_IO_TEST")), nullptr);
    quarn_environment_set_variable(S("QUARN_IO_TEST"), S("reflection"));
    EXPECT_EQ(IOText(quarn_environment_get_variable(S("QUARN_IO_TEST"))), "reflection");
    EXPECT_EQ(std::getenv("QUARN_IO_TEST"), nullptr) << "the C environment is left alone";
    // Setting null removes the variable, so the next lookup gives null and not an empty string.
    quarn_environment_set_variable(S("QUARN_IO_TEST"), nullptr);
    EXPECT_EQ(quarn_environment_get_variable(S("QUARN_IO_TEST")), nullptr);
    // A name that was not set through the runtime is looked up in the process environment.
    EXPECT_NE(quarn_environment_get_variable(S("PATH")), nullptr) << "the process environment shows through";
    EXPECT_EQ(IORaised([] { quarn_environment_set_variable(S(""), S("x")); }).rfind("ArgumentException: ", 0), 0u);
}

TEST_F(QuarnIOTest, FormatterTakesStringsAndPrimitiveArraysAlone)
{
    const QuarnCorlib& c = quarn_corlib();
    QuarnArray* strings = quarn_array_new(c.stringClass, 3);
    // Elements 0 and 2 are separate strings with the same text and element 1 stays null, so the
    // encoder has to cope with a gap and a repeated value.
    strings->Data<QuarnString*>()[0] = S("a");
    strings->Data<QuarnString*>()[2] = S("a");
    QuarnArray* floats = quarn_array_new(c.singleClass, 2);
    floats->Data<float>()[1] = -1.5f;
    for (QuarnObject* graph : {static_cast<QuarnObject*>(S("alone")), static_cast<QuarnObject*>(strings),
                               static_cast<QuarnObject*>(floats)})
    {
        const std::vector<uint8_t> bytes = quarn_binary_formatter_encode(graph);
        QuarnObject* back = quarn_binary_formatter_decode(bytes.data(), bytes.size());
        ASSERT_EQ(back->klass, graph->klass);
        // Encoding the decoded object again and comparing bytes checks the contents without a
        // comparison written for each type. The class is checked first, since it decides how the
        // object is encoded.
        EXPECT_EQ(quarn_binary_formatter_encode(back), bytes) << quarn_class_name(graph->klass);
    }
    // A class nobody registered is neither written nor read.
    auto* animal = quarn_object_new(GetTestAssembly().animal);
    EXPECT_EQ(RaisedClass([&] { quarn_binary_formatter_encode(animal); }), "SerializationException");
    // The refusal comes back as false and not as an exception, so a caller has to look at the
    // result.
    EXPECT_FALSE(quarn_binary_formatter_register_class(GetTestAssembly().dog)) << "a derived class";
}
