/*
 * Exercises the scripting layer over the Quarn runtime through real classes from shared test
 * assemblies: arrays, strings, method and field lookup, object creation and thread attachment. The
 * recurring pattern is that null or out-of-range input gives null, zero or an empty string, and
 * that managed exceptions come back through an out parameter. Table-driven tests carry a label or
 * size into the failure message. The two thread tests differ in kind: the plain attach keeps one
 * thread object however often it is called, while the counted attach needs a detach for each
 * attach and has a limited number of slots.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Quarn/QuarnCorlib.h"
#include "Runtime/Mono/ScriptingBackendApi.h"
#include "Runtime/Mono/Tests/ScriptingTestAssembly.h"

namespace
{
class ScriptingBackendTest : public ::testing::Test
{
protected:
    const ScriptingTestAssemblies& t = GetScriptingTestAssemblies();
};

TEST_F(ScriptingBackendTest, ArrayElementAddressesAndLengths)
{
    // The address is made up and must only be used for arithmetic; reading through it would crash.
    auto* fake = reinterpret_cast<ScriptingArrayPtr>(uintptr_t(0x1000));
    // Elements begin 32 bytes into the array object, so index 3 of 12-byte elements lies at 32 + 3
    // * 12 = 68. Index -1 with 8-byte elements gives 32 - 8 = 24.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(GetScriptingArrayElementPtr(fake, 3, 12)), 0x1000u + 68);
    // The index is sign-extended, not wrapped to 32 bits.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(GetScriptingArrayElementPtr(fake, -1, 8)), 0x1000u + 24);

    // A null array counts as length 0, the same answer as a real array with no elements.
    EXPECT_EQ(GetScriptingArrayLength(nullptr), 0);
    ScriptingArrayPtr empty = NewScriptingArray(quarn_corlib().int32Class, 4, 0);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(GetScriptingArrayLength(empty), 0);

    // The element size of 8 is that of an object reference. Slots that were not set read back as
    // null.
    ScriptingArrayPtr objects = NewScriptingArray(t.thing, 8, 3);
    ScriptingObjectPtr thing = NewScriptingObject(t.thing);
    SetScriptingArrayElement(objects, 2, thing);
    EXPECT_EQ(GetScriptingArrayObjectElement(objects, 2), thing);
    EXPECT_EQ(GetScriptingArrayObjectElement(objects, 1), nullptr);
    // This gives the address of the slot, not the object in it: 32 + 2 * 8 = 48.
    EXPECT_EQ(GetScriptingArrayObjectElementPtr(objects, 2), reinterpret_cast<char*>(objects) + 48);
}

TEST_F(ScriptingBackendTest, StringsConvertLeniently)
{
    struct Case
    {
        std::vector<uint16_t> units;
        std::string utf8;
    };
    // Unpaired surrogates are not replaced or dropped but written as three bytes, as any other
    // unit of that size would be. A proper pair is joined first: 0xD83D, 0xDE00 gives 0x10000 +
    // 0xF400 + 0x200 = 0x1F600, which takes four bytes.
    const Case cases[] = {
        {{}, ""},
        {{0x00E9}, "\xC3\xA9"},
        {{0xD800}, "\xED\xA0\x80"}, // lone high surrogate
        {{0xDC00, 'a'},
         "\xED\xB0\x80"
         "a"},                                  // lone low surrogate
        {{0xD83D, 0xDE00}, "\xF0\x9F\x98\x80"}, // a pair is one code point
        {{'x', 0xD83D}, "x\xED\xA0\xBD"},       // high surrogate in the last unit
    };
    for (const Case& c : cases)
    {
        // The unit count is passed because the units have no terminator. In the first case the
        // count is 0 and data() of the empty vector may be null.
        ScriptingStringPtr s = quarn_string_new_utf16(c.units.data(), static_cast<int32_t>(c.units.size()));
        EXPECT_EQ(ScriptingStringToUTF8(s), c.utf8) << c.units.size();
    }
    EXPECT_EQ(ScriptingStringToUTF8(nullptr), "");
    // The length counts bytes of input, so conversion ends after "abc" although the string goes
    // on.
    EXPECT_EQ(ScriptingStringToUTF8(NewScriptingStringFromUTF8Length("abcdef", 3)), "abc");
}

TEST_F(ScriptingBackendTest, MethodSearch)
{
    struct Case
    {
        const char* what;
        QuarnClass* klass;
        const char* name;
        // -1 accepts any number of parameters; other values must match exactly.
        int32_t count;
        uint32_t flags;
        QuarnClass* declaredBy; ///< null: no match
        int32_t params;
    };
    // The search takes the first match in the nearest class and then climbs. The child declares
    // only a two-parameter Run, so asking it for one parameter reaches the base. Filters apply at
    // each level: the child's Make is passed over when no parameters are wanted, and the base's
    // Make is returned instead.
    const Case cases[] = {
        {"any count takes the first declared", t.thing, "Run", -1, 0, t.thing, 1},
        {"count 0 skips overloads with parameters", t.thing, "Run", 0, 0, t.thing, 0},
        {"own class first", t.child, "Run", -1, 0, t.child, 2},
        {"falls back to the base class", t.child, "Run", 1, 0, t.thing, 1},
        {"base-only method", t.child, "BaseOnly", -1, 0, t.thing, 0},
        {"flag 0x8 keeps to the class", t.child, "BaseOnly", -1, kScriptingMethodThisClassOnly, nullptr, 0},
        {"open generic skipped, closed base found", t.child, "Generic", -1, 0, t.thing, 0},
        {"open generic never found alone", t.child, "Generic", -1, kScriptingMethodThisClassOnly, nullptr, 0},
        {"static only", t.thing, "Run", -1, kScriptingMethodStaticOnly, nullptr, 0},
        {"instance only skips statics", t.child, "Make", -1, kScriptingMethodInstanceOnly, nullptr, 0},
        {"no parameters climbs to the base", t.child, "Make", -1, kScriptingMethodNoParameters, t.thing, 0},
        {"case-sensitive", t.thing, "run", -1, 0, nullptr, 0},
        {"missing", t.thing, "Nope", -1, 0, nullptr, 0},
    };
    for (const Case& c : cases)
    {
        ScriptingMethodPtr m = FindScriptingMethodInHierarchy(c.klass, c.name, c.count, c.flags);
        if (!c.declaredBy)
        {
            EXPECT_FALSE(m) << c.what;
            continue;
        }
        // Fatal, unlike the checks around it, because the following lines read from the method
        // that was found.
        ASSERT_TRUE(m) << c.what;
        EXPECT_EQ(GetScriptingMethodClass(m), c.declaredBy) << c.what;
        EXPECT_EQ(GetScriptingMethodParameterCount(m), c.params) << c.what;
        EXPECT_EQ(m.extra, 0) << c.what;
    }
}

TEST_F(ScriptingBackendTest, ParameterTypesStopAtTheCount)
{
    // The child's Run has two parameters, so index 1 is the last valid one. Index 2, equal to the
    // count, and index -1 both give null instead of reading outside the parameter list.
    ScriptingMethodPtr run2 = FindScriptingMethodByName(t.child, "Run", 2);
    ASSERT_TRUE(run2);
    EXPECT_EQ(GetScriptingClassFromType(GetScriptingMethodParameterType(run2, 1)), quarn_corlib().int32Class);
    EXPECT_EQ(GetScriptingMethodParameterType(run2, 2), nullptr);
    EXPECT_EQ(GetScriptingMethodParameterType(run2, -1), nullptr);
}

// The items field is declared second, so a lookup that merely returned the first field would fail
// the test.
struct CoreListLookalike : QuarnObject
{
    int32_t size;
    QuarnArray* items;
};

TEST_F(ScriptingBackendTest, GenericListIsTheCoreLibrariesOnly)
{
    // The same name in the core library image: the test looks at name and image only.
    static QuarnClass* coreList =
        QuarnDeclareClass<CoreListLookalike>(quarn_corlib_image(), "Tests", "List`1")
            .Field("size", &CoreListLookalike::size)
            .Field("items", &CoreListLookalike::items);
    // The class is held in a static, so a repeated run in one process reuses it instead of
    // declaring it again.
    EXPECT_TRUE(IsScriptingClassGenericList(coreList));
    ASSERT_NE(GetGenericListItemsField(coreList), nullptr);
    EXPECT_STREQ(GetScriptingFieldName(GetGenericListItemsField(coreList)), "items");

    // The field lookup applies the same class check itself, so a caller gets null for other
    // classes without having to ask first.
    EXPECT_FALSE(IsScriptingClassGenericList(t.fakeList));
    EXPECT_EQ(GetGenericListItemsField(t.fakeList), nullptr);
    EXPECT_EQ(GetGenericListItemsField(t.thing), nullptr);
    EXPECT_FALSE(IsScriptingClassGenericList(nullptr));
}

TEST_F(ScriptingBackendTest, ObjectsAndConstructors)
{
    // A class that cannot have instances gives null rather than a raised exception.
    EXPECT_EQ(NewScriptingObject(GetScriptingArrayClass(t.thing, 1)), nullptr);
    EXPECT_EQ(NewScriptingObject(nullptr), nullptr);

    // Creating the object does not run its constructor. That is why a class whose constructor
    // throws still yields an object here, and the exception appears only in the next step.
    ScriptingObjectPtr obj = NewScriptingObject(t.throwingCtor);
    ASSERT_NE(obj, nullptr);
    ScriptingExceptionPtr exception = nullptr;
    RunScriptingDefaultConstructorCatch(obj, &exception);
    ASSERT_NE(exception, nullptr);
    EXPECT_EQ(ScriptingStringToUTF8(quarn_exception_message(exception)), "ctor failed");
    // A null object must be accepted quietly; the check is simply that the call returns.
    CallScriptingDefaultConstructor(nullptr);

    // The result is null when the constructor throws, but a null result alone would not prove
    // failure, so the exception is checked as well.
    ScriptingExceptionPtr invokeException = nullptr;
    ScriptingMethodPtr ctor = FindScriptingMethodByName(t.throwingCtor, ".ctor", 0);
    EXPECT_EQ(InvokeScriptingMethod(ctor, obj, nullptr, &invokeException), nullptr);
    EXPECT_NE(invokeException, nullptr);

    // The value of a boxed object follows its 16-byte header, so unboxing gives a pointer into the
    // object and not a copy.
    int32_t value = 41;
    ScriptingObjectPtr boxed = BoxScriptingValue(quarn_corlib().int32Class, &value);
    EXPECT_EQ(UnboxScriptingValue(boxed), reinterpret_cast<char*>(boxed) + 16);
    // Going from class to System.Type and back must end at the same class pointer.
    EXPECT_EQ(GetScriptingClassFromSystemType(GetScriptingSystemTypeOfClass(t.thing)), t.thing);
    EXPECT_EQ(GetScriptingSystemTypeOfClass(nullptr), nullptr);
    EXPECT_EQ(GetScriptingClassFromSystemType(nullptr), nullptr);
}

TEST_F(ScriptingBackendTest, FieldsAndPublicFlag)
{
    std::vector<ScriptingFieldPtr> fields;
    // The field list holds only what the class itself declares, so the inherited "label" is
    // missing from it. Lookup by name does climb, and returns the base's own field for the child
    // too.
    GetScriptingClassFields(t.child, fields);
    ASSERT_EQ(fields.size(), 1u);
    EXPECT_STREQ(GetScriptingFieldName(fields[0]), "extra");
    EXPECT_EQ(GetScriptingClassFieldByName(t.child, "label"), GetScriptingClassFieldByName(t.thing, "label"));
    // Offsets count from the start of the object, header included, so a field placed directly
    // after the header is at 16.
    EXPECT_EQ(GetScriptingFieldOffset(GetScriptingClassFieldByName(t.thing, "value")), 16);
    // Other bits beside the access bits, such as static, must not affect the answer.
    EXPECT_TRUE(IsScriptingFieldPublic(kQuarnFieldPublic | kQuarnFieldStatic));
    EXPECT_FALSE(IsScriptingFieldPublic(kQuarnFieldPrivate));
    // The formatter only builds text: the field is a plain Int32, and nothing checks that it is an
    // enum.
    EXPECT_EQ(FormatUnsupportedEnumTypeMessage(fields[0]),
              "Unsupported enum type 'System.Int32' used for field 'extra' in class 'ThingChild'");
}

TEST_F(ScriptingBackendTest, WorkerAttachedTwiceIsAttachedOnceAndRunsManagedCode)
{
    // The worker writes these without a lock. That is sound because the test reads them only after
    // join().
    ScriptingThreadPtr first = nullptr, second = nullptr;
    std::string message;
    std::thread(
        [&]
        {
            AttachCurrentThreadToDomain(GetScriptingDomain());
            first = GetCurrentScriptingThread();
            AttachCurrentThreadToDomain(GetScriptingDomain());
            second = GetCurrentScriptingThread();
            ScriptingObjectPtr obj = NewScriptingObject(t.throwingCtor);
            ScriptingExceptionPtr exception = nullptr;
            InvokeScriptingMethod(FindScriptingMethodByName(t.throwingCtor, ".ctor", 0), obj, nullptr, &exception);
            if (exception)
                message = ScriptingStringToUTF8(quarn_exception_message(exception));
            // One detach is enough after two attaches, because this form of attach does not count.
            DetachScriptingThread(GetCurrentScriptingThread());
        })
        .join();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(second, first) << "the second attach keeps the first thread object";
    EXPECT_EQ(message, "ctor failed") << "the managed constructor ran on the worker";
}

// Four helper threads take every slot; a fifth is refused until one of them leaves.
TEST_F(ScriptingBackendTest, CountedAttachHasFourSlots)
{
    // Guards attached, release and detached, which the helpers and the test thread share.
    std::mutex mutex;
    // Helpers and the test thread wait on the same variable for different conditions, so
    // notify_all is needed: waking a single waiter could pick one whose condition is still false.
    std::condition_variable changed;
    int attached = 0;
    int release = -1; // index of the helper that may detach, -2 all
    bool detached = false;

    // Only non-fatal checks are used while these threads run. A fatal one would return early and
    // destroy joinable threads, which ends the process.
    std::vector<std::thread> holders;
    for (int i = 0; i < 4; ++i)
    {
        // The index is captured by value, since the loop changes i while the helpers run.
        holders.emplace_back(
            [&, i]
            {
                const ThreadId first = AttachCurrentThreadToScripting(GetScriptingDomain());
                // The second attach raises the thread's count without taking another slot: four
                // helpers make eight attaches and still fit into four slots.
                const ThreadId second = AttachCurrentThreadToScripting(GetScriptingDomain());
                EXPECT_TRUE(pthread_equal(first, pthread_self()));
                EXPECT_TRUE(pthread_equal(second, first));
                EXPECT_NE(GetCurrentScriptingThread(), nullptr);
                {
                    // The inner scope gives up the mutex before detaching. The mutex is not
                    // recursive, so locking it again further down would otherwise deadlock.
                    std::unique_lock<std::mutex> lock(mutex);
                    ++attached;
                    changed.notify_all();
                    changed.wait(lock, [&] { return release == i || release == -2; });
                }
                // Nested attaches need as many detaches.
                EXPECT_TRUE(DetachCurrentThreadFromScripting());
                EXPECT_NE(GetCurrentScriptingThread(), nullptr);
                EXPECT_TRUE(DetachCurrentThreadFromScripting());
                EXPECT_EQ(GetCurrentScriptingThread(), nullptr);
                // The count is back at zero, so one more detach reports false.
                EXPECT_FALSE(DetachCurrentThreadFromScripting());
                std::lock_guard<std::mutex> lock(mutex);
                // Set only after the slot has been given back, so the test thread cannot start the
                // fifth attach too early.
                if (release == i)
                    detached = true;
                changed.notify_all();
            });
    }
    {
        // All slots must be taken before the next attach, or it might succeed.
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return attached == 4; });
    }

    ThreadId refused = ThreadId();
    // A default ThreadId is the sign of refusal. The refused thread holds nothing and so has
    // nothing to detach.
    std::thread([&] { refused = AttachCurrentThreadToScripting(GetScriptingDomain()); }).join();
    EXPECT_EQ(refused, ThreadId());

    {
        std::unique_lock<std::mutex> lock(mutex);
        // Every helper wakes, but only helper 1 finds its condition true; the others go back to
        // waiting.
        release = 1;
        changed.notify_all();
        changed.wait(lock, [&] { return detached; });
    }
    bool fifthAttached = false;
    std::thread(
        [&]
        {
            fifthAttached = AttachCurrentThreadToScripting(GetScriptingDomain()) != ThreadId();
            EXPECT_TRUE(DetachCurrentThreadFromScripting());
        })
        .join();
    EXPECT_TRUE(fifthAttached);

    {
        std::lock_guard<std::mutex> lock(mutex);
        // Lets the three remaining helpers go. Without it the joins below would wait forever.
        release = -2;
        changed.notify_all();
    }
    for (std::thread& h : holders)
        h.join();
}
} // namespace
