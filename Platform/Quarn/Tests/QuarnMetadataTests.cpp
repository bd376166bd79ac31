/*
 * Exercises the metadata file end to end: the fixture registers string literals and builds a file
 * in memory from the core library and the test assembly, and the tests then load it, damage it or
 * write it to disk for start-up. Loading makes class, field and method names point into the file's
 * bytes, while literals become available after a second call, quarn_init_metadata_usages. The
 * loaded file, the log listener and the data directory are global state, so SetUp and TearDown
 * bracket each test. Refusals are checked twice over, by status code and by the text captured from
 * the log.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "Platform/Quarn/QuarnCorlib.h"
#include "Platform/Quarn/QuarnInternal.h"
#include "Platform/Quarn/QuarnMetadata.h"
#include "Platform/Quarn/Tests/QuarnTestAssembly.h"
#include "Runtime/Core/Log/LogAssert.h"

namespace
{
// The log callback has no user pointer, so the captured lines sit in a function-level static that
// the callback and the tests both reach.
std::vector<std::string>& Logged()
{
    static std::vector<std::string> lines;
    return lines;
}
// The text is copied into a std::string, so a line stays readable after the logger has reused its
// buffer.
void Capture(const char* message, const char*, LogType, bool) { Logged().push_back(message); }

// Matches on a substring, so a test fixes the telling part of a message and leaves the path and
// wording around it free.
bool LoggedContaining(const std::string& text)
{
    for (const std::string& line : Logged())
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}

// Copies the text and frees the buffer the runtime allocated. A null result also turns into empty
// text, so a test that must tell null from empty has to check the pointer itself.
std::string Utf8(QuarnString* s)
{
    char* p = quarn_string_to_utf8(s);
    std::string out = p ? p : "";
    quarn_free(p);
    return out;
}

class QuarnMetadataTest : public ::testing::Test
{
protected:
    // The order matters: the literals are registered before quarn_metadata_build runs, so the file
    // built here contains them.
    void SetUp() override
    {
        t = &GetTestAssembly();
        Logged().clear();
        RegisterLogListener(&Capture);
        literal = quarn_register_string_literal("Hello, metadata");
        // The literal is split after \xBC because a hex escape takes every hex digit that follows;
        // "\xBCber" would read b and e as part of the escape.
        accented = quarn_register_string_literal("\xC3\xBC" "ber \xE2\x82\xAC");
        empty = quarn_register_string_literal("");
        images = {quarn_corlib_image(), t->image};
        good = quarn_metadata_build(images);
    }
    void TearDown() override
    {
        UnregisterLogListener(&Capture);
        quarn_metadata_unload();
        quarn_set_data_dir("");
    }

    const TestAssembly* t = nullptr;
    // Indexes handed out by quarn_register_string_literal; quarn_string_literal takes them back to
    // find the string.
    uint32_t literal = 0, accented = 0, empty = 0;
    std::vector<QuarnImage*> images;
    std::vector<uint8_t> good;
};

// Standard C++ has no array of length zero, so the list holds one null entry and goes to
// quarn_start with a count of 1.
const QuarnAssemblyRegistration kNoAssemblies[] = {nullptr};
} // namespace

TEST_F(QuarnMetadataTest, RoundTripServesNamesAndLiteralsFromTheFile)
{
    EXPECT_EQ(quarn_register_string_literal("Hello, metadata"), literal) << "one index per text";
    // Before a load the names still come from the declarations in the code, which gives the later
    // checks on the same names their meaning.
    EXPECT_FALSE(quarn_metadata_holds(quarn_class_name(t->animal)));

    // The time covers the load and the set-up of the literals. It is recorded and printed but not
    // asserted, so a slow machine does not fail the test.
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(quarn_metadata_load_bytes(good.data(), good.size()), kQuarnMetadataLoaded);
    ASSERT_TRUE(quarn_init_metadata_usages());
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    RecordProperty("load_ms", std::to_string(ms));
    std::printf("metadata load of the core library and the test assembly (%zu bytes): %.3f ms\n", good.size(), ms);

    // Names of classes, namespaces, fields and methods now point into the loaded file.
    for (const char* name : {quarn_class_name(t->animal), quarn_class_namespace(t->dog),
                             quarn_class_name(quarn_corlib().stringClass),
                             quarn_field_name(quarn_class_field_by_name(t->animal, "legs")),
                             quarn_method_name(quarn_class_method_from_name(t->dog, "Speak", 0))})
        EXPECT_TRUE(quarn_metadata_holds(name)) << name;
    EXPECT_STREQ(quarn_class_name(t->animal), "Animal");
    EXPECT_STREQ(quarn_class_namespace(t->dog), "Tests");
    EXPECT_STREQ(quarn_method_name(quarn_class_method_from_name(t->dog, "Speak", 0)), "Speak");

    EXPECT_EQ(Utf8(quarn_string_literal(literal)), "Hello, metadata");
    EXPECT_EQ(Utf8(quarn_string_literal(accented)), "\xC3\xBC" "ber \xE2\x82\xAC");
    // The pointer is checked before the length, since Utf8 would give the same empty text for a
    // missing string.
    ASSERT_NE(quarn_string_literal(empty), nullptr);
    EXPECT_EQ(quarn_string_length(quarn_string_literal(empty)), 0);
    EXPECT_EQ(quarn_string_literal(accented), quarn_string_literal(accented)) << "one string per literal";
    // Indexes run from 0 to count - 1, so the count itself is the first one out of range and gives
    // null.
    EXPECT_EQ(quarn_string_literal(quarn_string_literal_count()), nullptr);
    quarn_gc_collect();
    EXPECT_EQ(Utf8(quarn_string_literal(literal)), "Hello, metadata") << "literals survive a collection";

    // Only assemblies the file names open while it is loaded.
    quarn_register_assembly("QuarnNotInMetadata.dll");
    EXPECT_NE(quarn_domain_open_assembly(quarn_domain_current(), "QuarnTests.dll"), nullptr);
    EXPECT_EQ(quarn_domain_open_assembly(quarn_domain_current(), "QuarnNotInMetadata.dll"), nullptr);

    // A second good file takes over every name and literal from the first.
    const char* before = quarn_class_name(t->animal);
    const std::vector<uint8_t> again = quarn_metadata_build(images);
    ASSERT_EQ(quarn_metadata_load_bytes(again.data(), again.size()), kQuarnMetadataLoaded);
    // Compares addresses, not text: both files say "Animal", and only a new address proves that
    // the name moved to the second file.
    EXPECT_NE(quarn_class_name(t->animal), before);
    EXPECT_TRUE(quarn_metadata_holds(quarn_class_name(t->animal)));
    EXPECT_TRUE(quarn_metadata_holds(quarn_method_name(quarn_class_method_from_name(t->dog, "Speak", 0))));
    EXPECT_EQ(quarn_string_literal(literal), nullptr) << "literals wait for the new file's usages";
    ASSERT_TRUE(quarn_init_metadata_usages());
    EXPECT_EQ(Utf8(quarn_string_literal(literal)), "Hello, metadata");

    quarn_metadata_unload();
    // Unloading must point the names back at storage outside the file, or they would dangle. It
    // also lifts the limit on which assemblies open, as the last check shows.
    EXPECT_FALSE(quarn_metadata_holds(quarn_class_name(t->animal)));
    EXPECT_STREQ(quarn_class_name(t->animal), "Animal");
    EXPECT_EQ(quarn_string_literal(literal), nullptr);
    EXPECT_NE(quarn_domain_open_assembly(quarn_domain_current(), "QuarnNotInMetadata.dll"), nullptr);
}

TEST_F(QuarnMetadataTest, StartUpRefusesMissingDamagedAndMismatchedFiles)
{
    // The process ID in the directory name keeps test runs that go on at the same time out of each
    // other's files.
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("quarn-metadata-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / kQuarnMetadataFileName).string();
    quarn_set_data_dir(dir.string().c_str());

    std::vector<uint8_t> otherVersion = good;
    // Byte 4 belongs to the version field: with 2 written there, the expected message reports
    // version 2.
    otherVersion[4] = 2;
    // Has the same length as the good file, so the refusal comes from its content and not from its
    // size.
    std::vector<uint8_t> notOurs(good.size(), 'x');
    // Keeps the header but half the bytes: of a 1000-byte file 500 remain while the header still
    // states 1000.
    const std::vector<uint8_t> truncated(good.begin(), good.begin() + good.size() / 2);
    struct Case
    {
        const char* what;
        const std::vector<uint8_t>* bytes; ///< null: no file
        QuarnMetadataStatus status;
        const char* logged;
    };
    const Case cases[] = {
        {"missing", nullptr, kQuarnMetadataMissing, "Could not open the metadata file"},
        {"truncated", &truncated, kQuarnMetadataDamaged, "bytes where its header states"},
        {"other version", &otherVersion, kQuarnMetadataDamaged, "its version is 2, this player reads version 1"},
        {"not ours", &notOurs, kQuarnMetadataDamaged, "it is not a metadata file"},
    };
    for (const Case& c : cases)
    {
        Logged().clear();
        // Clears the file of the previous round, and for the "missing" case makes sure that none
        // exists. Removing a file that is not there is no error.
        std::filesystem::remove(path);
        if (c.bytes)
        {
            ASSERT_TRUE(quarn_metadata_write_file(path.c_str(), *c.bytes));
        }
        EXPECT_EQ(quarn_load_metadata(), c.status) << c.what;
        // Start-up has to fail for the same reason as the direct load before it, and must leave
        // nothing loaded.
        EXPECT_FALSE(quarn_start("Quarn Root Domain", kNoAssemblies, 1)) << c.what;
        EXPECT_FALSE(quarn_metadata_is_loaded()) << c.what;
        EXPECT_TRUE(LoggedContaining(c.logged)) << c.what;
    }

    // The file of the running declarations starts; one more declaration makes it stale.
    ASSERT_TRUE(quarn_metadata_write_file(path.c_str(), quarn_metadata_build_all()));
    ASSERT_TRUE(quarn_start("Quarn Root Domain", kNoAssemblies, 1));
    EXPECT_EQ(Utf8(quarn_string_literal(literal)), "Hello, metadata");
    // Unloads first, so that the later check that nothing is loaded speaks for the refused start
    // and not for this one.
    quarn_metadata_unload();

    struct Late : QuarnObject
    {
        int32_t value;
    };
    // The lambda captures nothing and so converts to a plain function pointer. LateClass is
    // declared when quarn_start calls it, after the file on disk was written.
    static const QuarnAssemblyRegistration declareLate[] = {
        [] { QuarnDeclareClass<Late>(GetTestAssembly().image, "Tests", "LateClass").Field("value", &Late::value); }};
    Logged().clear();
    EXPECT_FALSE(quarn_start("Quarn Root Domain", declareLate, 1));
    EXPECT_TRUE(LoggedContaining("it was built from other declarations than this player's code"));
    EXPECT_FALSE(quarn_metadata_is_loaded());

    // A file naming an assembly the player lacks.
    QuarnImage* extra = quarn_assembly_image(quarn_register_assembly("QuarnMetadataOnly.dll"));
    const std::vector<uint8_t> withExtra = quarn_metadata_build({extra});
    extra->name = "QuarnRenamed.dll"; // as if the player had been built without it
    Logged().clear();
    // The bytes are intact, so the status is a mismatch and not damage.
    EXPECT_EQ(quarn_metadata_load_bytes(withExtra.data(), withExtra.size()), kQuarnMetadataMismatch);
    EXPECT_TRUE(LoggedContaining("it names the assembly 'QuarnMetadataOnly.dll'"));
    // Gives the assembly its registered name back, as its image outlives this test.
    extra->name = "QuarnMetadataOnly.dll";
    std::filesystem::remove_all(dir);
}

TEST_F(QuarnMetadataTest, TruncationsAndBitFlipsAreRefusedCleanly)
{
    // Loads the good file first, so that every refusal below has a file in use that it could
    // disturb.
    ASSERT_EQ(quarn_metadata_load_bytes(good.data(), good.size()), kQuarnMetadataLoaded);
    // Thousands of refusals: keep them off the console.
    SetConsolePrintHook([](int, const char*, va_list) { return 0; });
    const char* served = quarn_class_name(t->animal);
    for (size_t size = 0; size < good.size(); ++size)
        ASSERT_EQ(quarn_metadata_load_bytes(good.data(), size), kQuarnMetadataDamaged) << size;

    // Every bit of the header, then a spread of bits through the body.
    std::vector<uint8_t> bytes = good;
    // Flips one bit, loads, and flips it back, since XOR with the same mask twice restores the
    // byte: 0x41 becomes 0x49 with bit 3 and then 0x41 again. Each call therefore tests a single
    // error.
    auto flip = [&](size_t at, int bit) {
        bytes[at] ^= uint8_t(1u << bit);
        const QuarnMetadataStatus status = quarn_metadata_load_bytes(bytes.data(), bytes.size());
        bytes[at] ^= uint8_t(1u << bit);
        return status;
    };
    for (size_t at = 0; at < 80; ++at)
        for (int bit = 0; bit < 8; ++bit)
            ASSERT_NE(flip(at, bit), kQuarnMetadataLoaded) << at << ":" << bit;
    // Steps of 3 share no factor with 8, so the bit index visits all eight positions: offsets 80,
    // 83, 86, 89 flip bits 0, 3, 6, 1.
    for (size_t at = 80; at < bytes.size(); at += 3)
        ASSERT_NE(flip(at, int(at % 8)), kQuarnMetadataLoaded) << at;

    SetConsolePrintHook(nullptr);
    // Refused files never disturb the one in use.
    EXPECT_TRUE(quarn_metadata_is_loaded());
    // The same address, not merely the same text, shows that no refused load repointed the names.
    EXPECT_EQ(quarn_class_name(t->animal), served);
    EXPECT_EQ(quarn_metadata_load_bytes(nullptr, 0), kQuarnMetadataDamaged);
}
