/*
 * Tests how delegates are made, invoked, combined, compared and removed, and how their errors
 * surface. F() declares the classes once and looks up the methods, Make binds a method to the
 * shared callback class, and Call invokes the result. The recording functions append a mark to
 * g_Calls, so a test can check which parts ran and in what order, besides the value that came
 * back.
 */
#include <gtest/gtest.h>

#include <string>

#include "Platform/Quarn/QuarnCorlib.h"
#include "Platform/Quarn/QuarnDelegate.h"
#include "Platform/Quarn/QuarnException.h"
#include "Platform/Quarn/Tests/QuarnTestAssembly.h"
#include "Platform/Quarn/Tests/QuarnTestHelpers.h"

namespace
{
struct Recorder : QuarnObject
{
    int32_t id;
};
// These tags stay incomplete. They only give each delegate class a distinct template argument.
struct IntCallbackTag;
struct OtherCallbackTag;

// Holds the marks of the calls since it was last cleared, each with a trailing space. Record and
// Bound add the recorder's id, so equal functions on different targets can be told apart.
std::string g_Calls;

int32_t Recorder_Record(Recorder* self, int32_t value)
{
    g_Calls += "i" + std::to_string(self->id) + " ";
    // Multiplying the id by 100 keeps it apart from the argument: id 3 with value 5 gives 305.
    return self->id * 100 + value;
}
// Negative for the ids used here, so it cannot be mistaken for the override. With id 1 and value 5
// this gives -6, where Sub_Virtual gives 1006.
int32_t Recorder_Virtual(Recorder* self, int32_t value) { return -self->id - value; }
int32_t Static_Twice(int32_t value)
{
    g_Calls += "s ";
    return value * 2;
}
// The first parameter is a reference, so a delegate's target can fill it and the caller passes
// only the value.
int32_t Static_Bound(Recorder* first, int32_t value)
{
    g_Calls += "b" + std::to_string(first->id) + " ";
    return first->id + value;
}
int32_t Native_Negate(int32_t value)
{
    g_Calls += "n ";
    return -value;
}
// Leaves no mark in g_Calls, so after it raises the record ends with the part before it.
int32_t Static_Raise(int32_t) { quarn_raise_exception(quarn_argument_exception("v", "no")); }

struct Fixture
{
    QuarnClass* recorder;
    QuarnClass* sub;
    QuarnClass* callback;
    QuarnClass* other;
    const QuarnMethod* record;
    const QuarnMethod* virt;
    const QuarnMethod* twice;
    const QuarnMethod* bound;
    const QuarnMethod* raise;
};

int32_t Sub_Virtual(Recorder* self, int32_t value) { return self->id + value + 1000; }

const Fixture& F()
{
    static Fixture f = [] {
        QuarnImage* image = GetTestAssembly().image;
        const QuarnCorlib& core = quarn_corlib();
        Fixture r{};
        r.recorder = QuarnDeclareClass<Recorder>(image, "Tests", "Recorder")
                         .Field("id", &Recorder::id)
                         .Method("Record", &Recorder_Record)
                         .Virtual("Virt", &Recorder_Virtual)
                         .StaticMethod("Twice", &Static_Twice)
                         .StaticMethod("Bound", &Static_Bound)
                         .StaticMethod("Raise", &Static_Raise);
        // The subclass adds no fields, so it keeps the size of Recorder, and NewRecorder can treat
        // its instances as Recorder too. It must follow the recorder class, which it takes as its
        // parent.
        r.sub = QuarnDeclareClassRaw(image, "Tests", "RecorderSub", nullptr, kQuarnShapeReference, sizeof(Recorder))
                    .Parent(r.recorder)
                    .Virtual("Virt", &Sub_Virtual);
        r.callback = QuarnDeclareClassRaw(image, "Tests", "IntCallback", &QuarnClassOf<IntCallbackTag>,
                                          kQuarnShapeReference, sizeof(QuarnDelegate))
                         .Parent(core.multicastDelegateClass)
                         .Flags(kQuarnTypePublic | kQuarnTypeSealed);
        r.other = QuarnDeclareClassRaw(image, "Tests", "OtherCallback", &QuarnClassOf<OtherCallbackTag>,
                                       kQuarnShapeReference, sizeof(QuarnDelegate))
                      .Parent(core.multicastDelegateClass);
        r.record = quarn_class_method_from_name(r.recorder, "Record", 1);
        r.virt = quarn_class_method_from_name(r.recorder, "Virt", 1);
        r.twice = quarn_class_method_from_name(r.recorder, "Twice", 1);
        // The count is that of the declared parameters. Bound has two, although a delegate closed
        // over the first is called with one.
        r.bound = quarn_class_method_from_name(r.recorder, "Bound", 2);
        r.raise = quarn_class_method_from_name(r.recorder, "Raise", 1);
        return r;
    }();
    return f;
}

// Without a class this makes a plain Recorder. A class passed in must share Recorder's layout,
// because the object is cast and its id written directly.
Recorder* NewRecorder(int32_t id, QuarnClass* klass = nullptr)
{
    auto* r = static_cast<Recorder*>(quarn_object_new(klass ? klass : F().recorder));
    r->id = id;
    return r;
}

QuarnDelegate* Make(QuarnObject* target, const QuarnMethod* m) { return quarn_delegate_new(F().callback, target, m); }

int32_t Call(QuarnDelegate* d, int32_t v)
{
    // Cleared first, so the marks checked afterwards come from this call alone. Tests that invoke
    // in another way clear the string themselves.
    g_Calls.clear();
    return QuarnDelegateInvoke<int32_t>(d, v);
}
} // namespace

TEST(QuarnDelegate, TargetKindsAndNativeFunctions)
{
    const Fixture& f = F();
    Recorder* r = NewRecorder(3);
    // 3 * 100 + 5 = 305. The delegate passes its target as the method's first argument.
    EXPECT_EQ(Call(Make(r, f.record), 5), 305);
    EXPECT_EQ(Call(Make(nullptr, f.twice), 5), 10);
    EXPECT_EQ(Call(Make(r, f.bound), 5), 8); // static closed over its first argument
    EXPECT_EQ(g_Calls, "b3 ");
    // The cast drops the signature, so the native function must take and return exactly what the
    // invocation uses, here one int32_t each way.
    EXPECT_EQ(Call(quarn_delegate_new_native(f.callback, reinterpret_cast<QuarnMethodPointer>(&Native_Negate)), 5), -5);
    // A virtual method binds the target's override.
    EXPECT_EQ(Call(Make(NewRecorder(1, f.sub), f.virt), 5), 1006);

    // The boxed path gives the same results.
    int32_t arg = 5;
    // The array holds pointers to the argument values, so arg must outlive the call. The bound
    // recorder is not listed, as it comes from the delegate.
    void* args[] = {&arg};
    QuarnObject* boxed = quarn_delegate_invoke(Make(r, f.bound), args, nullptr);
    ASSERT_NE(boxed, nullptr);
    EXPECT_EQ(*static_cast<int32_t*>(quarn_object_unbox(boxed)), 8);
}

TEST(QuarnDelegate, CombinedDelegatesRunInOrderAndReturnTheLastResult)
{
    const Fixture& f = F();
    Recorder* a = NewRecorder(1);
    Recorder* b = NewRecorder(2);
    QuarnDelegate* da = Make(a, f.record);
    QuarnDelegate* db = Make(b, f.record);
    QuarnDelegate* ds = Make(nullptr, f.twice);

    // The parts would return 107, 14 and 207 for the value 7, and only the last result reaches the
    // caller.
    QuarnDelegate* all = quarn_delegate_combine(quarn_delegate_combine(da, ds), db);
    EXPECT_EQ(Call(all, 7), 207);
    EXPECT_EQ(g_Calls, "i1 s i2 ");
    EXPECT_EQ(all->target, b); // a combination answers for its last part
    // Combining combinations keeps the order of both; null is the empty delegate.
    QuarnDelegate* twice = quarn_delegate_combine(all, quarn_delegate_combine(ds, nullptr));
    Call(twice, 1);
    EXPECT_EQ(g_Calls, "i1 s i2 s ");
    // Combining with null hands back the same object and makes no copy.
    EXPECT_EQ(quarn_delegate_combine(nullptr, da), da);

    // The boxed invoke runs every part too.
    int32_t arg = 7;
    void* args[] = {&arg};
    g_Calls.clear();
    QuarnObject* boxed = quarn_delegate_invoke(all, args, nullptr);
    EXPECT_EQ(*static_cast<int32_t*>(quarn_object_unbox(boxed)), 207);
    EXPECT_EQ(g_Calls, "i1 s i2 ");

    // Both delegates could take the same call, but their classes differ, and combining requires
    // one class.
    EXPECT_EQ(RaisedClass([&] { quarn_delegate_combine(da, quarn_delegate_new(f.other, nullptr, f.twice)); }),
              "ArgumentException");
}

TEST(QuarnDelegate, RemoveTakesTheLastMatchingRun)
{
    const Fixture& f = F();
    Recorder* a = NewRecorder(1);
    Recorder* b = NewRecorder(2);
    // Equal parts are separate objects: removal compares target and method, not identity.
    QuarnDelegate* all = nullptr;
    for (QuarnDelegate* d : {Make(a, f.record), Make(b, f.record), Make(a, f.record), Make(nullptr, f.twice)})
        all = quarn_delegate_combine(all, d);
    Call(all, 0);
    ASSERT_EQ(g_Calls, "i1 i2 i1 s ");

    // A value with several parts must match as an unbroken run in the same order. Taking b, a out
    // of a, b, a, s leaves a, s. Taking b, s changes nothing, because an a stands between them.
    struct Case
    {
        QuarnDelegate* value;
        const char* calls;
    };
    const Case cases[] = {
        {Make(a, f.record), "i1 i2 s "},                                               // last a goes
        {Make(b, f.record), "i1 i1 s "},                                               // middle
        {quarn_delegate_combine(Make(b, f.record), Make(a, f.record)), "i1 s "},      // a run
        {quarn_delegate_combine(Make(a, f.record), Make(b, f.record)), "i1 s "},      // first run of a, b
        {quarn_delegate_combine(Make(a, f.record), Make(nullptr, f.twice)), "i1 i2 "}, // tail run
        {quarn_delegate_combine(Make(b, f.record), Make(nullptr, f.twice)), "i1 i2 i1 s "}, // no such run
        {Make(NewRecorder(9), f.record), "i1 i2 i1 s "},                              // not present
    };
    for (const Case& c : cases)
    {
        // Each row starts again from the same four parts, which works only because removal builds
        // a new list and leaves its input as it was.
        QuarnDelegate* left = quarn_delegate_remove(all, c.value);
        Call(left, 0);
        EXPECT_EQ(g_Calls, c.calls);
    }
    Call(all, 0);
    EXPECT_EQ(g_Calls, "i1 i2 i1 s "); // the source is never changed

    // Removing everything leaves null; a single part left is that part itself.
    QuarnDelegate* da = Make(a, f.record);
    QuarnDelegate* ds = Make(nullptr, f.twice);
    QuarnDelegate* pair = quarn_delegate_combine(da, ds);
    EXPECT_EQ(quarn_delegate_remove(pair, pair), nullptr);
    // Compared by pointer: the one remaining part comes back as the original delegate, not wrapped
    // in a combination of one.
    EXPECT_EQ(quarn_delegate_remove(pair, ds), da);
    EXPECT_EQ(quarn_delegate_remove(da, Make(a, f.record)), nullptr);
    // Equality compares the parts pair by pair, so separately made parts are equal but the same
    // parts in another order are not.
    EXPECT_TRUE(quarn_delegate_equals(pair, quarn_delegate_combine(Make(a, f.record), Make(nullptr, f.twice))));
    EXPECT_FALSE(quarn_delegate_equals(pair, quarn_delegate_combine(ds, da)));
}

TEST(QuarnDelegate, ErrorsRaise)
{
    const Fixture& f = F();
    // An instance method needs a target, and a null method is refused. In the line after those,
    // the class is the problem, since Recorder is not a delegate class.
    EXPECT_EQ(RaisedClass([&] { Make(nullptr, f.record); }), "ArgumentException");
    EXPECT_EQ(RaisedClass([&] { Make(nullptr, nullptr); }), "ArgumentException");
    EXPECT_EQ(RaisedClass([&] { quarn_delegate_new(f.recorder, nullptr, f.twice); }), "ArgumentException");
    EXPECT_EQ(RaisedClass([&] { QuarnDelegateInvoke<int32_t>(nullptr, 1); }), "NullReferenceException");

    // A raising part stops the parts after it.
    QuarnDelegate* d = quarn_delegate_combine(quarn_delegate_combine(Make(nullptr, f.twice), Make(nullptr, f.raise)),
                                              Make(NewRecorder(4), f.record));
    // This invocation does not go through Call, so the marks left by earlier calls are cleared
    // here.
    g_Calls.clear();
    EXPECT_EQ(RaisedClass([&] { QuarnDelegateInvoke<int32_t>(d, 1); }), "ArgumentException");
    EXPECT_EQ(g_Calls, "s ");
    QuarnException* ex = nullptr;
    int32_t arg = 1;
    void* args[] = {&arg};
    // With a place to store the exception, the boxed call reports it there and returns null
    // instead of throwing. Callers must check ex, not only the result.
    EXPECT_EQ(quarn_delegate_invoke(d, args, &ex), nullptr);
    ASSERT_NE(ex, nullptr);
    EXPECT_STREQ(quarn_class_name(ex->klass), "ArgumentException");
}
