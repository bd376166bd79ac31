// AnimationCurve through the engine API's members: the native record's defaults, keys
// sorted and cleaned on Init, evaluation, and a clean-up that may run twice.
#include <cmath>
#include <limits>

#include "Managed/OrvexEngine/AnimationCurve.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Mono/ScriptingBackendApi.h"
#include "Runtime/Mono/Tests/InternalCalls/InternalCallTestWorld.h"

namespace M = OrvexEngine;

namespace
{
// Writes the keys in place in the order given, so tests can pass them unsorted. The stride is
// sizeof(M::Keyframe), which must equal the managed element size.
QuarnArray* Keys(std::initializer_list<M::Keyframe> keys)
{
    QuarnArray* array = quarn_array_new(QuarnClassOf<M::Keyframe>, int32_t(keys.size()));
    int32_t i = 0;
    for (const M::Keyframe& key : keys)
        *static_cast<M::Keyframe*>(GetScriptingArrayElementPtr(array, i++, sizeof(M::Keyframe))) = key;
    return array;
}

// Needs a curve that has not been cleaned up, since the address is null afterwards; the reference
// ends with the next Cleanup.
const AnimationCurve& Native(M::AnimationCurve* curve)
{
    return *reinterpret_cast<const AnimationCurve*>(curve->m_Ptr.value);
}
} // namespace

typedef InternalCallTest AnimationCurveCallsTest;

TEST_F(AnimationCurveCallsTest, InitSortsKeysAndDropsInvalidOnes)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Each key starts with time and value. The times 2, 0, 1 and 3 go in; the key at 3 has a NaN
    // value and falls out, and sorting leaves 0, 1, 2, so key i sits at time i.
    M::AnimationCurve* curve = M::AnimationCurve_ctor(Keys({{2, 20, 0, 0}, {0, 0, 0, 0}, {1, 10, 0, 0}, {3, nan, 0, 0}}));
    const AnimationCurve& native = Native(curve);
    ASSERT_EQ(native.GetKeyCount(), 3) << "the NaN value is dropped";
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(native.GetKey(i).time, float(i));
    EXPECT_EQ(native.GetPreInfinity(), 2);
    EXPECT_EQ(native.GetPostInfinity(), 2);
    EXPECT_EQ(native.GetRotationOrder(), kOrderZXY);

    // Time 1 hits the key (1, 10) exactly, so tangents play no part. Time 5 lies past the last
    // remaining key (2, 20), and -1 lies before (0, 0).
    EXPECT_EQ(M::AnimationCurve_Evaluate(curve, 1.0f), 10.0f);
    EXPECT_EQ(M::AnimationCurve_Evaluate(curve, 5.0f), 20.0f) << "clamped after the last key";
    EXPECT_EQ(M::AnimationCurve_Evaluate(curve, -1.0f), 0.0f) << "clamped before the first";

    // A null array counts as no keys, and a curve without keys evaluates to 0.
    M::AnimationCurve* empty = M::AnimationCurve_ctor(nullptr);
    EXPECT_EQ(Native(empty).GetKeyCount(), 0);
    EXPECT_EQ(M::AnimationCurve_Evaluate(empty, 1.0f), 0.0f);
    M::AnimationCurve_Cleanup(curve);
    M::AnimationCurve_Cleanup(empty);
}

TEST_F(AnimationCurveCallsTest, CleanupTwiceThenEvaluateRaisesGetRef)
{
    M::AnimationCurve* curve = M::AnimationCurve_ctor(Keys({{0, 1, 0, 0}}));
    M::AnimationCurve_Cleanup(curve);
    EXPECT_EQ(curve->m_Ptr.value, nullptr) << "the address is zeroed";
    // The zeroed address is how the second call knows there is nothing left to free, and how
    // Evaluate below comes to raise.
    M::AnimationCurve_Cleanup(curve); // a second finaliser run frees nothing twice
    EXPECT_EQ(RaisedBy([&] { M::AnimationCurve_Evaluate(curve, 0.0f); }), "NullReferenceException: GetRef");
}

TEST_F(AnimationCurveCallsTest, TheEmptyConstructorAndTheFinaliserGoThroughInitAndCleanup)
{
    M::AnimationCurve* curve = M::AnimationCurve_ctor();
    ASSERT_NE(curve->m_Ptr.value, nullptr) << "made through Init with no keys";
    EXPECT_EQ(Native(curve).GetKeyCount(), 0);
    // Looked up by name and invoked through the runtime, so the test covers the declared Finalize
    // method and not just the C++ function behind it.
    const QuarnMethod* finalize = quarn_class_method_from_name(QuarnClassOf<M::AnimationCurve>, "Finalize", 0);
    ASSERT_NE(finalize, nullptr);
    QuarnException* thrown = nullptr;
    quarn_invoke(finalize, curve, nullptr, &thrown);
    EXPECT_EQ(thrown, nullptr);
    EXPECT_EQ(curve->m_Ptr.value, nullptr) << "released by the finaliser";

    // Only the handle crosses inside a marshalled record, both ways.
    M::AnimationCurve* keyed = M::AnimationCurve_ctor(Keys({{0, 1, 0, 0}}));
    M::AnimationCurve_marshaled native{};
    M::AnimationCurve_MarshalToNative(keyed, &native);
    EXPECT_EQ(native.m_Ptr.value, keyed->m_Ptr.value);
    // The finaliser above has already released the curve this wrapper had, so overwriting its
    // address loses nothing.
    M::AnimationCurve_MarshalFromNative(&native, curve);
    // Must leave the native curve alone: the evaluation that follows still reads its key (0, 1).
    M::AnimationCurve_MarshalCleanup(&native);
    EXPECT_EQ(M::AnimationCurve_Evaluate(curve, 0.0f), 1.0f) << "the same native curve";
    M::AnimationCurve_Cleanup(keyed);
}
