/*
 * Forwards the animation component's calls to engine functions looked up by their managed
 * signature, and registers the component, its play and wrap modes and its enumerator with the
 * runtime. The short forms of Play and CrossFade fill in defaults and go through the full forms,
 * so each operation has one engine call behind it. Enumeration keeps only the component and an
 * index: MoveNext advances the index against the current state count, and get_Current fetches the
 * state at that index. DeclareAnimation also adds the AnimationState methods, so that class must
 * have been declared before it runs.
 */
#include "Managed/OrvexEngine/Animation.h"

#include "Managed/OrvexEngine/InternalCallSlot.h"

namespace OrvexEngine
{
namespace
{
// Used only by the CrossFade overload that takes just a name; callers of the longer overload pass
// their own length.
constexpr float kDefaultFadeLength = 0.3f;

// slot, name, signature
#define ORVEX_ANIMATION_INTERNAL_CALLS(X)                                                                    \
    X(InternalCallStop, "OrvexEngine.Animation::INTERNAL_CALL_Stop(OrvexEngine.Animation)",                  \
      void (*)(Animation*))                                                                                  \
    X(GetIsPlaying, "OrvexEngine.Animation::get_isPlaying()", bool (*)(Animation*))                          \
    X(IsPlayingCall, "OrvexEngine.Animation::IsPlaying(System.String)", bool (*)(Animation*, QuarnString*))  \
    X(GetStateCall, "OrvexEngine.Animation::GetState(System.String)",                                       \
      AnimationState* (*)(Animation*, QuarnString*))                                                         \
    X(PlayCall, "OrvexEngine.Animation::Play(System.String,OrvexEngine.PlayMode)",                           \
      bool (*)(Animation*, QuarnString*, int32_t))                                                           \
    X(CrossFadeCall, "OrvexEngine.Animation::CrossFade(System.String,System.Single,OrvexEngine.PlayMode)",  \
      void (*)(Animation*, QuarnString*, float, int32_t))                                                    \
    X(GetStateAtIndexCall, "OrvexEngine.Animation::GetStateAtIndex(System.Int32)",                          \
      AnimationState* (*)(Animation*, int32_t))                                                              \
    X(GetStateCountCall, "OrvexEngine.Animation::GetStateCount()", int32_t (*)(Animation*))                 \
    X(SetWrapMode, "OrvexEngine.AnimationState::set_wrapMode(OrvexEngine.WrapMode)",                         \
      void (*)(AnimationState*, int32_t))                                                                    \
    X(GetTime, "OrvexEngine.AnimationState::get_time()", float (*)(AnimationState*))                         \
    X(SetSpeed, "OrvexEngine.AnimationState::set_speed(System.Single)", void (*)(AnimationState*, float))   \
    X(GetLength, "OrvexEngine.AnimationState::get_length()", float (*)(AnimationState*))

// Each row becomes an accessor that returns a function pointer of the listed type, hence the
// double call in GetLength()(self). The engine function is found by its text name, so the compiler
// cannot check the C++ signature against it: when a row changes, the name, parameter types and
// return type have to be changed together.
ORVEX_ANIMATION_INTERNAL_CALLS(ORVEX_INTERNAL_CALL_ACCESSOR)

void INTERNAL_CALL_Stop(Animation* self) { InternalCallStop()(self); }
} // namespace

void Animation_Stop(Animation* self) { INTERNAL_CALL_Stop(self); }
bool Animation_get_isPlaying(Animation* self) { return GetIsPlaying()(self); }
bool Animation_IsPlaying(Animation* self, QuarnString* name) { return IsPlayingCall()(self, name); }
// Registered twice, as the public indexer get_Item and as the assembly-level GetState, so a change
// here affects both.
AnimationState* Animation_GetState(Animation* self, QuarnString* name) { return GetStateCall()(self, name); }
bool Animation_Play(Animation* self, QuarnString* animation, int32_t mode) { return PlayCall()(self, animation, mode); }
bool Animation_Play(Animation* self, QuarnString* animation)
{
    // With this mode clips on other layers go on playing; pass StopAll to the longer overload to
    // stop them as well.
    return Animation_Play(self, animation, int32_t(PlayMode::StopSameLayer));
}
void Animation_CrossFade(Animation* self, QuarnString* animation, float fadeLength, int32_t mode)
{
    CrossFadeCall()(self, animation, fadeLength, mode);
}
void Animation_CrossFade(Animation* self, QuarnString* animation)
{
    Animation_CrossFade(self, animation, kDefaultFadeLength, int32_t(PlayMode::StopSameLayer));
}
AnimationState* Animation_GetStateAtIndex(Animation* self, int32_t index) { return GetStateAtIndexCall()(self, index); }
int32_t Animation_GetStateCount(Animation* self) { return GetStateCountCall()(self); }

// The index starts at -1 because MoveNext increments before it compares, so the first move lands
// on state 0. The component is stored unchecked; a null one raises at the first MoveNext or
// get_Current.
QuarnObject* Animation_GetEnumerator(Animation* self)
{
    auto* enumerator = static_cast<AnimationEnumerator*>(quarn_object_new(QuarnClassOf<AnimationEnumerator>));
    enumerator->outer = self;
    enumerator->currentIndex = -1;
    return enumerator;
}

bool AnimationEnumerator_MoveNext(AnimationEnumerator* self)
{
    if (!self->outer)
        quarn_throw_null_reference();
    // The count is read at every move: states added or removed meanwhile change the walk.
    const int32_t count = Animation_GetStateCount(self->outer);
    // With two states the index goes from -1 to 0 and 1, both returning true, then to 2, which
    // returns false. With no states the first move already gives 0 < 0 and returns false. The
    // index is advanced even when the result is false, so a further call moves it past the end
    // until Reset.
    return ++self->currentIndex < count;
}

QuarnObject* AnimationEnumerator_get_Current(AnimationEnumerator* self)
{
    if (!self->outer)
        quarn_throw_null_reference();
    // Meaningful only after a MoveNext that returned true. The index is handed on as it stands: -1
    // before the first move, and the state count or more after the last. Nothing is cached, so
    // each read asks the engine again.
    return Animation_GetStateAtIndex(self->outer, self->currentIndex);
}

// Returns to the position before the first state and keeps the component, so the same enumerator
// can walk the states again.
void AnimationEnumerator_Reset(AnimationEnumerator* self) { self->currentIndex = -1; }

// WrapMode gives Once and Clamp the same code, 1, so the engine receives an identical value for
// either.
void AnimationState_set_wrapMode(AnimationState* self, int32_t value) { SetWrapMode()(self, value); }
float AnimationState_get_time(AnimationState* self) { return GetTime()(self); }
void AnimationState_set_speed(AnimationState* self, float value) { SetSpeed()(self, value); }
float AnimationState_get_length(AnimationState* self) { return GetLength()(self); }

namespace
{
// Play and CrossFade are overloaded, so their plain addresses would be ambiguous when passed to
// the builder's Method. These wrappers give each overload a distinct name to register; the
// behaviour stays in the functions they call.
bool AnimationPlay2(Animation* self, QuarnString* animation, int32_t mode) { return Animation_Play(self, animation, mode); }
bool AnimationPlay1(Animation* self, QuarnString* animation) { return Animation_Play(self, animation); }
void AnimationCrossFade3(Animation* self, QuarnString* animation, float fadeLength, int32_t mode)
{
    Animation_CrossFade(self, animation, fadeLength, mode);
}
void AnimationCrossFade1(Animation* self, QuarnString* animation) { Animation_CrossFade(self, animation); }
} // namespace

void DeclareAnimation(QuarnImage* image)
{
    QuarnDeclareEnum<PlayMode>(image, "OrvexEngine", "PlayMode");
    QuarnDeclareEnum<WrapMode>(image, "OrvexEngine", "WrapMode");
    // Reopens the class that DeclareAnimationState has declared instead of declaring it again; its
    // class slot must be filled by then.
    QuarnClassBuilder(QuarnClassOf<AnimationState>)
        .Method("set_wrapMode", &AnimationState_set_wrapMode)
        .Method("get_time", &AnimationState_get_time)
        .Method("set_speed", &AnimationState_set_speed)
        .Method("get_length", &AnimationState_get_length);
    QuarnDeclareClass<Animation>(image, "OrvexEngine", "Animation")
        .Parent(QuarnClassOf<Behaviour>)
        .Flags(kQuarnTypePublic | kQuarnTypeSealed)
        .Interface(quarn_corlib().enumerableInterface)
        .Method("Stop", &Animation_Stop)
        .StaticMethod("INTERNAL_CALL_Stop", &INTERNAL_CALL_Stop, kQuarnMethodPrivate)
        .Method("get_isPlaying", &Animation_get_isPlaying)
        .Method("IsPlaying", &Animation_IsPlaying)
        .Method("get_Item", &Animation_GetState)
        .Method("GetState", &Animation_GetState, kQuarnMethodAssembly)
        .Method("Play", &AnimationPlay2)
        .Method("Play", &AnimationPlay1)
        .Method("CrossFade", &AnimationCrossFade3)
        .Method("CrossFade", &AnimationCrossFade1)
        .Method("GetStateAtIndex", &Animation_GetStateAtIndex, kQuarnMethodAssembly)
        .Method("GetStateCount", &Animation_GetStateCount, kQuarnMethodAssembly)
        .Virtual("GetEnumerator", &Animation_GetEnumerator);
    // Comes after Animation because both the declaring class and the type of the outer field are
    // read from Animation's class slot.
    QuarnDeclareClass<AnimationEnumerator>(image, "OrvexEngine", "Enumerator")
        .DeclaringClass(QuarnClassOf<Animation>)
        .Flags(kQuarnTypeNestedPublic | kQuarnTypeSealed)
        .Interface(quarn_corlib().enumeratorInterface)
        .Field("outer", QUARN_OFFSETOF(AnimationEnumerator, outer), QuarnTypeRefOfClass(QuarnClassOf<Animation>),
               kQuarnFieldPrivate)
        .Field("currentIndex", &AnimationEnumerator::currentIndex, kQuarnFieldPrivate)
        .Virtual("MoveNext", &AnimationEnumerator_MoveNext)
        .Virtual("get_Current", &AnimationEnumerator_get_Current)
        .Virtual("Reset", &AnimationEnumerator_Reset);
}
} // namespace OrvexEngine
