/*
 * Links a script's Leaderboard to a native score load. The wrapper keeps a pointer to the
 * Leaderboard; the load, loading and dispose methods go straight to native code through
 * internal-call accessors, while the Set methods write what arrives into the Leaderboard, turning
 * score records into Score objects on the way. A Set method on a wrapper with no Leaderboard
 * raises a null reference before it converts or stores anything. The finaliser goes through
 * Dispose, so a wrapper that scripts merely drop is disposed of as well.
 */
#include "Managed/OrvexEngine/SocialPlatforms/GameCenter/GcLeaderboard.h"

#include "Managed/OrvexEngine/Finalizer.h"
#include "Managed/OrvexEngine/InternalCallSlot.h"
#include "Managed/OrvexEngine/SocialPlatforms/GameCenter/GcScoreData.h"

namespace OrvexEngine::SocialPlatforms::GameCenter
{
namespace
{
// Each entry gives an accessor name, the managed signature and the matching native function
// pointer type. The signature leaves out the object itself, but the pointer type takes it first:
// Internal_LoadScores lists a string and four integers, which makes six parameters with self.
// Change both together, since the compiler cannot compare the text with the type.
#define ORVEX_GC_LEADERBOARD_INTERNAL_CALLS(X)                                                               \
    X(BoardLoadScoresCall,                                                                                        \
      "OrvexEngine.SocialPlatforms.GameCenter.GcLeaderboard::Internal_LoadScores(System.String,System.Int32," \
      "System.Int32,System.Int32,System.Int32)",                                                             \
      void (*)(GcLeaderboard*, QuarnString*, int32_t, int32_t, int32_t, int32_t))                            \
    X(BoardLoadScoresWithUsersCall,                                                                               \
      "OrvexEngine.SocialPlatforms.GameCenter.GcLeaderboard::Internal_LoadScoresWithUsers(System.String,"     \
      "System.Int32,System.String[])",                                                                       \
      void (*)(GcLeaderboard*, QuarnString*, int32_t, QuarnArray*))                                          \
    X(BoardLoadingCall, "OrvexEngine.SocialPlatforms.GameCenter.GcLeaderboard::Loading()", bool (*)(GcLeaderboard*)) \
    X(BoardDisposeCall, "OrvexEngine.SocialPlatforms.GameCenter.GcLeaderboard::Dispose()", void (*)(GcLeaderboard*))

ORVEX_GC_LEADERBOARD_INTERNAL_CALLS(ORVEX_INTERNAL_CALL_ACCESSOR)

void GcLeaderboard_Init(GcLeaderboard* self, Leaderboard* board)
{
    self->m_GenericLeaderboard = board;
}
} // namespace

GcLeaderboard* GcLeaderboard_ctor(Leaderboard* board)
{
    // Allocation and initialisation are separate steps, since the .ctor registered with the
    // runtime is GcLeaderboard_Init, which works on an object that already exists.
    // m_InternalLeaderboard is not set by either function.
    auto* self = static_cast<GcLeaderboard*>(quarn_object_new(QuarnClassOf<GcLeaderboard>));
    GcLeaderboard_Init(self, board);
    return self;
}

bool GcLeaderboard_Contains(GcLeaderboard* self, Leaderboard* board)
{
    return self->m_GenericLeaderboard == board;
}

void GcLeaderboard_SetScores(GcLeaderboard* self, QuarnArray* data)
{
    if (!self->m_GenericLeaderboard)
        quarn_throw_null_reference();
    // Builds a fresh array, so earlier scores are replaced, not extended; null data leaves
    // m_Scores null, not empty.
    self->m_GenericLeaderboard->m_Scores = GcScoreData_ToScores(data);
}

void GcLeaderboard_SetLocalScore(GcLeaderboard* self, GcScoreData data)
{
    if (!self->m_GenericLeaderboard)
        quarn_throw_null_reference();
    // Takes the place of the placeholder score that Leaderboard_Init creates.
    self->m_GenericLeaderboard->m_LocalUserScore = GcScoreData_ToScore(data);
}

void GcLeaderboard_SetMaxRange(GcLeaderboard* self, uint32_t value)
{
    if (!self->m_GenericLeaderboard)
        quarn_throw_null_reference();
    self->m_GenericLeaderboard->m_MaxRange = value;
}

void GcLeaderboard_SetTitle(GcLeaderboard* self, QuarnString* title)
{
    if (!self->m_GenericLeaderboard)
        quarn_throw_null_reference();
    self->m_GenericLeaderboard->m_Title = title;
}

void GcLeaderboard_Internal_LoadScores(GcLeaderboard* self, QuarnString* category, int32_t from, int32_t count,
                                       int32_t userScope, int32_t timeScope)
{
    BoardLoadScoresCall()(self, category, from, count, userScope, timeScope);
}

void GcLeaderboard_Internal_LoadScoresWithUsers(GcLeaderboard* self, QuarnString* category, int32_t timeScope,
                                                QuarnArray* userIDs)
{
    BoardLoadScoresWithUsersCall()(self, category, timeScope, userIDs);
}

bool GcLeaderboard_Loading(GcLeaderboard* self)
{
    return BoardLoadingCall()(self);
}

void GcLeaderboard_Dispose(GcLeaderboard* self)
{
    BoardDisposeCall()(self);
}

// Dispose keeps no flag of its own here, so an explicit call followed by finalisation reaches the
// internal call twice.
void GcLeaderboard_Finalize(GcLeaderboard* self)
{
    FinalizeAfterRelease(self, &GcLeaderboard_Dispose);
}

void DeclareGcLeaderboard(QuarnImage* image)
{
    QuarnDeclareClass<GcLeaderboard>(image, "OrvexEngine.SocialPlatforms.GameCenter", "GcLeaderboard")
        .Field("m_InternalLeaderboard", &GcLeaderboard::m_InternalLeaderboard, kQuarnFieldPrivate)
        .Field("m_GenericLeaderboard", &GcLeaderboard::m_GenericLeaderboard, kQuarnFieldPrivate)
        .Method(".ctor", &GcLeaderboard_Init)
        .Virtual("Finalize", &GcLeaderboard_Finalize, kQuarnMethodPrivate)
        .Method("Contains", &GcLeaderboard_Contains)
        .Method("SetScores", &GcLeaderboard_SetScores, kQuarnMethodPrivate)
        .Method("SetLocalScore", &GcLeaderboard_SetLocalScore, kQuarnMethodPrivate)
        .Method("SetMaxRange", &GcLeaderboard_SetMaxRange, kQuarnMethodPrivate)
        .Method("SetTitle", &GcLeaderboard_SetTitle, kQuarnMethodPrivate)
        .Method("Internal_LoadScores", &GcLeaderboard_Internal_LoadScores)
        .Method("Internal_LoadScoresWithUsers", &GcLeaderboard_Internal_LoadScoresWithUsers)
        .Method("Loading", &GcLeaderboard_Loading)
        .Method("Dispose", &GcLeaderboard_Dispose);
}
} // namespace OrvexEngine::SocialPlatforms::GameCenter
