// The animation event record and the animator's records as scripts reach them: the event's
// defaults, its property pairs and source checks, the name tests of the state and transition
// records over a counted name hash, and the native forms of the records that have one.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Managed/OrvexEngine/AnimationEvent.h"
#include "Managed/OrvexEngine/AnimatorStateInfo.h"
#include "Managed/OrvexEngine/AnimatorTransitionInfo.h"
#include "Managed/OrvexEngine/HumanBone.h"
#include "Managed/OrvexEngine/Tests/ManagedTestWorld.h"
#include "Platform/Quarn/QuarnCorlib.h"
#include "Runtime/Core/Hash/CRC32.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/InternalCalls/DebugBindings.h"
#include "Runtime/Mono/Tests/ScriptingLogCapture.h"
#include "Runtime/Testing/DeclaredMetadata.h"

namespace M = OrvexEngine;

namespace
{
std::string Text(QuarnString* s)
{
    return ManagedText(s);
}

// The name hash counted: the engine's CRC-32 of the name's UTF-8 bytes. The Animator's own
// calls are tested over the native Animator in Runtime/Animator/Tests/Scripting.
int g_HashCalls = 0;
// The unsigned CRC is cast to int32_t because the records store their hashes signed; a CRC of
// 0x80000000 or above therefore becomes a negative number.
int32_t Hash(const std::string& name)
{
    return int32_t(CRC32End(UpdateCRC32(CRC32Begin(), name.data(), name.size())));
}
int32_t StringToHash(QuarnString* name)
{
    // Counted before the null test, so a null name also adds one although it hashes to 0.
    ++g_HashCalls;
    return name ? Hash(Text(name)) : 0;
}

// Registers the natives these records call and gives each test a hash counter that starts at zero.
class AnimationRecordsApiTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GetManagedTestWorld();
        // The function-local static runs the registration once per process, however many tests use
        // the fixture; the counter below it is reset for each test.
        static const bool s_Registered = [] {
            EXPECT_TRUE(LoadDeclaredMetadata()); // the logger's static constructor
            RegisterInternalCall("OrvexEngine.Animator::StringToHash(System.String)",
                                 reinterpret_cast<const void*>(&StringToHash));
            // The real logging call: the getters' errors reach the native log.
            RegisterInternalCall("OrvexEngine.DebugLogHandler::Internal_Log",
                                 reinterpret_cast<const void*>(&DebugLogHandler_CUSTOM_Internal_Log));
            return true;
        }();
        (void)s_Registered;
        g_HashCalls = 0;
    }
    // Looks the method up on the object's runtime class by name and argument count. A missing
    // method fails the test and yields null instead of invoking a null pointer. No exception slot
    // is passed, so use it for calls that are not expected to raise.
    static QuarnObject* Invoke(QuarnObject* self, const char* method, void** args, int count)
    {
        const QuarnMethod* m = quarn_class_method_from_name(quarn_object_class(self), method, count);
        EXPECT_NE(m, nullptr) << method;
        return m ? quarn_invoke(m, self, args, nullptr) : nullptr;
    }
};

TEST_F(AnimationRecordsApiTest, ANewEventIsEmptyAndDataIsTheStringParameter)
{
    M::AnimationEvent* e = M::AnimationEvent_ctor();
    EXPECT_EQ(M::AnimationEvent_get_time(e), 0.0f);
    EXPECT_EQ(Text(M::AnimationEvent_get_functionName(e)), "");
    EXPECT_EQ(Text(M::AnimationEvent_get_stringParameter(e)), "");
    EXPECT_EQ(M::AnimationEvent_get_objectReferenceParameter(e), nullptr);
    EXPECT_EQ(M::AnimationEvent_get_intParameter(e), 0);
    EXPECT_EQ(M::AnimationEvent_get_messageOptions(e), 0);
    EXPECT_FALSE(M::AnimationEvent_get_isFiredByLegacy(e));
    EXPECT_FALSE(M::AnimationEvent_get_isFiredByAnimator(e));

    // Through the declared members, as a script reaches them.
    QuarnString* text = quarn_string_new("footstep");
    // A reference argument goes into the array as the object pointer itself, not as the address of
    // a variable holding it.
    void* set[] = {text};
    Invoke(e, "set_data", set, 1);
    // Compares pointers, not text: data and stringParameter must give back the very same string
    // object, whichever of the two was set.
    EXPECT_EQ(reinterpret_cast<QuarnString*>(Invoke(e, "get_stringParameter", nullptr, 0)), text);
    QuarnString* other = quarn_string_new("jump");
    void* setOther[] = {other};
    Invoke(e, "set_stringParameter", setOther, 1);
    EXPECT_EQ(reinterpret_cast<QuarnString*>(Invoke(e, "get_data", nullptr, 0)), other);
}

TEST_F(AnimationRecordsApiTest, TheSendersAreReadWithAnErrorWhenTheOtherSideFiredTheEvent)
{
    M::AnimationEvent* e = M::AnimationEvent_ctor();
    // Recognisable values, so that the getters below can be seen to return the stored records even
    // when they log an error.
    e->m_AnimatorStateInfo.m_Name = 5;
    e->m_AnimatorClipInfo = M::AnimatorClipInfo{9, 0.5f};
    struct Case
    {
        int32_t source;
        size_t stateErrors;   ///< of animationState
        size_t animatorErrors; ///< of the two animator records together
    };
    // Source 1 is a legacy event and 2 an animator event; 0 is neither, so all three getters
    // complain: one error for animationState and two for the animator records. With 1 only the
    // animator pair logs, with 2 only animationState.
    for (const Case& c : {Case{0, 1, 2}, Case{1, 0, 2}, Case{2, 1, 0}})
    {
        e->m_Source = c.source;
        EXPECT_EQ(M::AnimationEvent_get_isFiredByLegacy(e), c.source == 1);
        EXPECT_EQ(M::AnimationEvent_get_isFiredByAnimator(e), c.source == 2);
        {
            // This capture lives in its own scope, so it ends before the next one starts and the
            // errors of animationState are not mixed with those of the animator getters.
            ScriptingLogCapture log;
            EXPECT_EQ(M::AnimationEvent_get_animationState(e), nullptr) << "returned anyway";
            EXPECT_EQ(log.Get().size(), c.stateErrors) << c.source;
            for (const CapturedLogEntry& entry : log.Get())
                EXPECT_EQ(entry.type, kLogTypeError);
        }
        // One capture covers both animator getters, which is why the expected count is 2 or 0.
        ScriptingLogCapture log;
        EXPECT_EQ(M::AnimationEvent_get_animatorStateInfo(e).m_Name, 5) << "returned as stored";
        EXPECT_EQ(M::AnimationEvent_get_animatorClipInfo(e).m_ClipInstanceID, 9);
        EXPECT_EQ(log.Get().size(), c.animatorErrors) << c.source;
    }
}

TEST_F(AnimationRecordsApiTest, TheEventHashAddsTheTimesBitsToThirtyThreeNameHashes)
{
    QuarnString* name = quarn_string_new("OnHit");
    const int32_t atZero = M::AnimationEvent_GetHash(name, 0.0f);
    // The product is taken in uint32_t so that it wraps; a signed product could overflow, which is
    // undefined. The time 0.0f has all bits clear and adds nothing.
    EXPECT_EQ(atZero, static_cast<int32_t>(static_cast<uint32_t>(quarn_string_hash(name)) * 33u));
    // 0x3F800000 is the bit pattern of the float 1.0f. Subtracting as unsigned leaves exactly what
    // the time added, even if the sum wrapped.
    EXPECT_EQ(static_cast<uint32_t>(M::AnimationEvent_GetHash(name, 1.0f)) - static_cast<uint32_t>(atZero),
              0x3F800000u);
    // A second string object with the same characters, so the hash has to come from the content
    // and not from the address.
    EXPECT_EQ(M::AnimationEvent_GetHash(quarn_string_new("OnHit"), 0.0f), atZero) << "equal names hash alike";
    // rfind with position 0 returning 0 means the text starts with the exception's name; the
    // message after it is left open.
    EXPECT_EQ(RaisedBy([] { M::AnimationEvent_GetHash(nullptr, 0.0f); }).rfind("NullReferenceException", 0), 0u);
}

TEST_F(AnimationRecordsApiTest, AStateMatchesItsFullPathItsNameOrItsPathWithOneHash)
{
    M::AnimatorStateInfo info{};
    // Each field holds the hash of a different word, so a match shows which field was compared.
    // "Tagged" sits in the tag field and must not match as a name.
    info.m_Name = Hash("Run");
    info.m_Path = Hash("Legs");
    info.m_FullPath = Hash("Base.Run");
    info.m_Tag = Hash("Tagged");
    const struct
    {
        const char* name;
        bool matches;
    } cases[] = {{"Run", true}, {"Base.Run", true}, {"Legs", true}, {"Walk", false}, {"Tagged", false}};
    for (const auto& c : cases)
    {
        g_HashCalls = 0;
        EXPECT_EQ(M::AnimatorStateInfo_IsName(&info, quarn_string_new(c.name)), c.matches) << c.name;
        // The name is hashed once and that value compared with all three fields, also for "Walk",
        // where every comparison fails.
        EXPECT_EQ(g_HashCalls, 1) << c.name;
    }
    EXPECT_TRUE(M::AnimatorStateInfo_IsTag(&info, quarn_string_new("Tagged")));
    EXPECT_FALSE(M::AnimatorStateInfo_IsTag(&info, quarn_string_new("Run")));
}

TEST_F(AnimationRecordsApiTest, ATransitionMatchesItsNameThenItsFullPathAndReadsItsTypeBits)
{
    M::AnimatorTransitionInfo info{};
    info.m_Name = Hash("Fade");
    info.m_FullPath = Hash("Base.Fade");
    // Kept apart from the other two names: IsName must refuse "Mine", while IsUserName accepts it.
    info.m_UserName = Hash("Mine");
    g_HashCalls = 0;
    EXPECT_TRUE(M::AnimatorTransitionInfo_IsName(&info, quarn_string_new("Fade")));
    EXPECT_EQ(g_HashCalls, 1);
    EXPECT_TRUE(M::AnimatorTransitionInfo_IsName(&info, quarn_string_new("Base.Fade")));
    // The counter is not reset in between. "Fade" matched at the first comparison and cost one
    // hash; "Base.Fade" misses the name and is hashed again for the full path, so 1 + 2 = 3.
    EXPECT_EQ(g_HashCalls, 3) << "hashed again for the full path";
    EXPECT_FALSE(M::AnimatorTransitionInfo_IsName(&info, quarn_string_new("Mine")));
    EXPECT_TRUE(M::AnimatorTransitionInfo_IsUserName(&info, quarn_string_new("Mine")));

    // Bit 1 has the value 2 and bit 2 the value 4. Type 6 is 2 + 4 and sets both; type 1 sets bit
    // 0 alone, which neither getter reads.
    const struct
    {
        int32_t type;
        bool bit1;
        bool bit2;
    } types[] = {{6, true, true}, {1, false, false}, {2, true, false}, {4, false, true}, {0, false, false}};
    for (const auto& t : types)
    {
        info.m_TransitionType = t.type;
        EXPECT_EQ(M::AnimatorTransitionInfo_get_transitionTypeBit1(&info), t.bit1) << t.type;
        EXPECT_EQ(M::AnimatorTransitionInfo_get_transitionTypeBit2(&info), t.bit2) << t.type;
    }
}

TEST_F(AnimationRecordsApiTest, TheTransitionsAnyStateByteIsAWordInItsNativeForm)
{
    // Different numbers per field, so that a swapped copy would show: 1 is the full path, 3 the
    // name and 6 the type.
    M::AnimatorTransitionInfo info{1, 2, 3, 0.5f, false, 6};
    // Writes the field's single byte directly; the native form holds the same flag as a 32-bit
    // word.
    std::memset(&info.m_AnyState, 1, 1);
    M::AnimatorTransitionInfo_marshaled native{};
    M::AnimatorTransitionInfo_MarshalToNative(&info, &native);
    EXPECT_EQ(native.m_AnyState, 1);
    EXPECT_EQ(native.m_FullPath, 1);
    EXPECT_EQ(native.m_Name, 3);
    EXPECT_EQ(native.m_TransitionType, 6);
    info.m_AnyState = false;
    M::AnimatorTransitionInfo_MarshalToNative(&info, &native);
    EXPECT_EQ(native.m_AnyState, 0);

    // Any non-zero word reads back as true, so 5 and -1 count as well as 1. The other native
    // fields still hold the values marshalled above, hence the 0.5 time.
    for (int32_t word : {5, 1, -1, 0})
    {
        native.m_AnyState = word;
        M::AnimatorTransitionInfo back{};
        M::AnimatorTransitionInfo_MarshalFromNative(&native, &back);
        EXPECT_EQ(back.m_AnyState, word != 0) << word;
        EXPECT_FLOAT_EQ(back.m_NormalizedTime, 0.5f);
    }
}

TEST_F(AnimationRecordsApiTest, BoneNamesCrossAsNewCStringsAndNullStaysNull)
{
    // The bone name stays null on purpose, to show that null crosses as a null pointer and not as
    // an empty C string.
    M::HumanBone bone{};
    bone.m_HumanName = quarn_string_new("Hips");
    bone.limit.m_AxisLength = 0.25f;
    M::HumanBone_marshaled native{};
    M::HumanBone_MarshalToNative(&bone, &native);
    EXPECT_EQ(native.m_BoneName, nullptr);
    ASSERT_NE(native.m_HumanName, nullptr);
    EXPECT_STREQ(native.m_HumanName, "Hips");
    EXPECT_FLOAT_EQ(native.limit.m_AxisLength, 0.25f);
    M::HumanBone back{};
    // Filled beforehand to prove that a null native name overwrites the old managed value instead
    // of leaving it in place.
    back.m_BoneName = quarn_string_new("stale");
    M::HumanBone_MarshalFromNative(&native, &back);
    EXPECT_EQ(back.m_BoneName, nullptr);
    EXPECT_EQ(Text(back.m_HumanName), "Hips");
    EXPECT_NE(back.m_HumanName, bone.m_HumanName) << "a new managed string";
    // Comes after the copy back, because the cleanup clears the C string pointers that
    // MarshalFromNative reads.
    M::HumanBone_MarshalCleanup(&native);
    EXPECT_EQ(native.m_HumanName, nullptr);

    // In order: name, position, rotation, scale and the modified value. The 3 in position.z and
    // the 1 in rotation.w are checked after the round trip.
    M::SkeletonBone skeleton{quarn_string_new("Spine"), {1, 2, 3}, {0, 0, 0, 1}, {1, 1, 1}, 7};
    M::SkeletonBone_marshaled nativeSkeleton{};
    M::SkeletonBone_MarshalToNative(&skeleton, &nativeSkeleton);
    EXPECT_STREQ(nativeSkeleton.name, "Spine");
    EXPECT_EQ(nativeSkeleton.transformModified, 7);
    M::SkeletonBone skeletonBack{};
    M::SkeletonBone_MarshalFromNative(&nativeSkeleton, &skeletonBack);
    EXPECT_EQ(Text(skeletonBack.name), "Spine");
    EXPECT_FLOAT_EQ(skeletonBack.position.z, 3.0f);
    EXPECT_FLOAT_EQ(skeletonBack.rotation.w, 1.0f);
    M::SkeletonBone_MarshalCleanup(&nativeSkeleton);
    EXPECT_EQ(nativeSkeleton.name, nullptr);
}
} // namespace
