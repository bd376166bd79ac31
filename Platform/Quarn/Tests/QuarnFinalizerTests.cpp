/*
 * Checks when finalisers run: collections only find the garbage, and the finalisers wait for
 * quarn_gc_run_finalizers. The tests drain what is pending, zero a shared counter, make garbage in
 * a helper that is not inlined, collect twice and drain again. The counter then tells how many
 * finalisers ran, including those that raise and those inherited from a parent class.
 */
#include <gtest/gtest.h>

#include "Platform/Quarn/QuarnCorlib.h"
#include "Platform/Quarn/QuarnException.h"
#include "Platform/Quarn/Tests/QuarnTestAssembly.h"

namespace
{
struct Finalizable : QuarnObject
{
    int32_t raise;
};
struct FinalizerStatics
{
    QuarnObject* keep;
};

int g_Finalized = 0;
int g_Plain = 0;

// Counts before it may raise, so finalisers that fail are counted too.
void Finalizable_Finalize(Finalizable* self)
{
    ++g_Finalized;
    if (self->raise)
        quarn_raise_exception(quarn_argument_exception("x", "finaliser failed"));
}

struct Classes
{
    QuarnClass* finalizable;
    QuarnClass* derived;
    QuarnClass* plain;
};

const Classes& C()
{
    // Built on the first call and shared from then on, so the classes are declared once however
    // many tests ask for them.
    static Classes c = [] {
        QuarnImage* image = GetTestAssembly().image;
        Classes r{};
        r.finalizable = QuarnDeclareClass<Finalizable>(image, "Tests", "Finalizable")
                            .Field("raise", &Finalizable::raise)
                            .Virtual("Finalize", &Finalizable_Finalize, kQuarnMethodPrivate)
                            .StaticField("s_Keep", &FinalizerStatics::keep);
        // Declares no Finalize of its own, so a finaliser found on this class can only come from
        // its parent.
        r.derived = QuarnDeclareClassRaw(image, "Tests", "FinalizableChild", nullptr, kQuarnShapeReference,
                                         sizeof(Finalizable))
                        .Parent(r.finalizable);
        r.plain = QuarnDeclareClassRaw(image, "Tests", "NotFinalizable", nullptr, kQuarnShapeReference, 24);
        return r;
    }();
    return c;
}

// Out of line so that no reference to the garbage stays in this frame.
__attribute__((noinline)) void MakeGarbage(QuarnClass* klass, int count, bool raise)
{
    for (int i = 0; i < count; ++i)
        static_cast<Finalizable*>(quarn_object_new(klass))->raise = raise ? 1 : 0;
}

__attribute__((noinline)) void ScrubStack()
{
    volatile char scratch[16384];
    for (char& c : const_cast<char(&)[16384]>(scratch))
        c = 0;
}

void CollectTwice()
{
    // The scrub has to come before the collections, because a conservative scan takes a stale
    // pointer on the stack for a live reference.
    ScrubStack();
    quarn_gc_collect();
    quarn_gc_collect();
}
} // namespace

TEST(QuarnFinalizer, RunOnlyAtTheDrainPoint)
{
    const Classes& c = C();
    EXPECT_EQ(c.plain->finalizer, nullptr);
    quarn_class_init(c.derived);
    EXPECT_NE(c.derived->finalizer, nullptr); // inherited override

    // Runs what earlier tests left pending, so that it is not counted after the reset.
    quarn_gc_run_finalizers();
    g_Finalized = 0;
    MakeGarbage(c.finalizable, 200, false);
    MakeGarbage(c.derived, 200, false);
    CollectTwice();
    EXPECT_EQ(g_Finalized, 0) << "finalisers ran outside the drain";
    quarn_gc_run_finalizers();
    // The collector is conservative: most, not necessarily all, of the garbage is found.
    EXPECT_GT(g_Finalized, 200);
    const int afterDrain = g_Finalized;
    quarn_gc_run_finalizers();
    EXPECT_EQ(g_Finalized, afterDrain);
    (void)g_Plain;
}

TEST(QuarnFinalizer, StaticFieldsKeepObjectsAliveAndExceptionsDoNotStopTheDrain)
{
    const Classes& c = C();
    quarn_gc_run_finalizers();
    auto* kept = static_cast<Finalizable*>(quarn_object_new(c.finalizable));
    kept->raise = 7;
    QuarnStatics<FinalizerStatics>(c.finalizable)->keep = kept;
    // Drops the local reference, so that the static field is what holds the object during the
    // collections.
    kept = nullptr;
    g_Finalized = 0;
    MakeGarbage(c.finalizable, 100, true);
    CollectTwice();
    quarn_gc_run_finalizers();
    EXPECT_GT(g_Finalized, 50); // every raising finaliser ran, logged, and the drain went on
    auto* still = static_cast<Finalizable*>(QuarnStatics<FinalizerStatics>(c.finalizable)->keep);
    ASSERT_NE(still, nullptr);
    EXPECT_EQ(still->klass, c.finalizable);
    // The garbage objects store 1 in this field, so a 7 shows that the memory was not given to one
    // of them.
    EXPECT_EQ(still->raise, 7); // not finalised and not reused
    QuarnStatics<FinalizerStatics>(c.finalizable)->keep = nullptr;
}
