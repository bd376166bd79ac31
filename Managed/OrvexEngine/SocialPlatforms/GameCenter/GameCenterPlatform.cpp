/*
 * Bridges managed social calls to native GameCenter through internal calls and static state. A
 * request that takes a callback stores it in the slot for its kind and then makes the internal
 * call; the answer comes back through a static method that reads the same slot. A second request
 * of one kind replaces the callback of the first. Friends, users and achievement descriptions
 * arrive in steps: the array is sized, entries are set by index, images are added, and a trigger
 * or wrapper method hands the array over. Leaderboard loads are also kept in a list, so their
 * loading state can be asked.
 */
#include "Managed/OrvexEngine/SocialPlatforms/GameCenter/GameCenterPlatform.h"

#include <cassert>
#include <string>

#include "Managed/OrvexEngine/Debug.h"
#include "Managed/OrvexEngine/EngineCallback.h"
#include "Managed/OrvexEngine/InternalCallSlot.h"
#include "Managed/OrvexEngine/SocialPlatforms/GameCenter/GcScoreData.h"
#include "Managed/OrvexEngine/Texture.h"
#include "Platform/Quarn/QuarnCorlib.h"

namespace OrvexEngine::SocialPlatforms::GameCenter
{
namespace
{
// Relies on adjacent string literals being joined: ORVEX_GC_NAME("Internal_UserID()") becomes the
// class name, two colons and Internal_UserID() in one constant.
#define ORVEX_GC_NAME(method) "OrvexEngine.SocialPlatforms.GameCenter.GameCenterPlatform::" method
// Each row holds an accessor name, the full managed signature and the C++ function pointer type.
// The last two must agree, since the call is made through that pointer type: System.Int64 goes
// with int64_t, System.Boolean with bool.
#define ORVEX_GAME_CENTER_INTERNAL_CALLS(X)                                                                  \
    X(AuthenticateCall, ORVEX_GC_NAME("Internal_Authenticate()"), void (*)())                               \
    X(AuthenticatedCall, ORVEX_GC_NAME("Internal_Authenticated()"), bool (*)())                             \
    X(UserNameCall, ORVEX_GC_NAME("Internal_UserName()"), QuarnString* (*)())                               \
    X(UserIDCall, ORVEX_GC_NAME("Internal_UserID()"), QuarnString* (*)())                                   \
    X(UnderageCall, ORVEX_GC_NAME("Internal_Underage()"), bool (*)())                                       \
    X(UserImageCall, ORVEX_GC_NAME("Internal_UserImage()"), Texture2D* (*)())                               \
    X(LoadFriendsCall, ORVEX_GC_NAME("Internal_LoadFriends()"), void (*)())                                 \
    X(LoadAchievementDescriptionsCall, ORVEX_GC_NAME("Internal_LoadAchievementDescriptions()"), void (*)()) \
    X(LoadAchievementsCall, ORVEX_GC_NAME("Internal_LoadAchievements()"), void (*)())                       \
    X(ReportProgressCall, ORVEX_GC_NAME("Internal_ReportProgress(System.String,System.Double)"),            \
      void (*)(QuarnString*, double))                                                                        \
    X(ReportScoreCall, ORVEX_GC_NAME("Internal_ReportScore(System.Int64,System.String)"),                   \
      void (*)(int64_t, QuarnString*))                                                                       \
    X(LoadScoresCall, ORVEX_GC_NAME("Internal_LoadScores(System.String)"), void (*)(QuarnString*))          \
    X(ShowAchievementsUICall, ORVEX_GC_NAME("Internal_ShowAchievementsUI()"), void (*)())                   \
    X(ShowLeaderboardUICall, ORVEX_GC_NAME("Internal_ShowLeaderboardUI()"), void (*)())                     \
    X(LoadUsersCall, ORVEX_GC_NAME("Internal_LoadUsers(System.String[])"), void (*)(QuarnArray*))           \
    X(ResetAllAchievementsCall, ORVEX_GC_NAME("Internal_ResetAllAchievements()"), void (*)())               \
    X(ShowDefaultAchievementBannerCall, ORVEX_GC_NAME("Internal_ShowDefaultAchievementBanner(System.Boolean)"), \
      void (*)(bool))                                                                                        \
    X(ShowSpecificLeaderboardUICall,                                                                         \
      ORVEX_GC_NAME("Internal_ShowSpecificLeaderboardUI(System.String,System.Int32)"),                      \
      void (*)(QuarnString*, int32_t))

// Expands to one accessor per row, which is why calls below have two pairs of parentheses: the
// first gets the function pointer, the second calls it.
ORVEX_GAME_CENTER_INTERNAL_CALLS(ORVEX_INTERNAL_CALL_ACCESSOR)

void GameCenterPlatform_cctor()
{
    auto* statics = QuarnStatics<GameCenterPlatformStatics>(QuarnClassOf<GameCenterPlatform>);
    // The arrays start empty rather than null, so a users result that arrives before any
    // ClearUsers still hands over an array of length 0.
    statics->s_adCache = quarn_array_new(QuarnClassOf<AchievementDescription>, 0);
    statics->s_friends = quarn_array_new(QuarnClassOf<UserProfile>, 0);
    statics->s_users = quarn_array_new(QuarnClassOf<UserProfile>, 0);
    // Must exist before the first leaderboard request, because FindOpenBoard counts the list
    // without a null check.
    statics->m_GcBoards = quarn_list_new(quarn_list_class(QuarnClassOf<GcLeaderboard>), 0);
}

// Empty because an instance has no fields; the platform's state is all in the statics. It still
// has to exist to be registered as .ctor.
void GameCenterPlatform_Init(GameCenterPlatform*) {}

void Log(const std::string& text)
{
    Debug_Log(quarn_string_new(text.c_str()));
}

/// The authentication test of the requests that need a signed-in player.
bool VerifyAuthentication()
{
    // Reads the flag cached in the local user, not the native state directly. The getter may
    // refresh that record first, so a native sign-in is noticed here even if the cached id is
    // still the default one.
    if (GameCenterPlatform_get_localUser(nullptr)->m_Authenticated)
        return true;
    Log("Must authenticate first");
    return false;
}

QuarnArray* EmptyArray(QuarnClass* elementClass)
{
    return quarn_array_new(elementClass, 0);
}

// Drops the result quietly when no callback was given. The parameter types are deduced, so one
// template serves the bool, user array and score array callbacks.
template <class D, class A> void InvokeWhenSet(D* callback, A value)
{
    if (callback)
        SocialCallback_Invoke(callback, value);
}

// Copies the native player's state into the cached local user. The object is updated in place, so
// references that scripts already hold see the new values; m_Friends is left alone, as
// FriendsCallbackWrapper sets it.
void PopulateLocalUser()
{
    GameCenterPlatformStatics* statics = GameCenterPlatform_Statics();
    // Creates the record here instead of using get_localUser: that getter calls this function
    // while the id is still the default one, so going through it could recurse without end.
    if (!statics->m_LocalUser)
        statics->m_LocalUser = LocalUser_ctor();
    LocalUser* user = statics->m_LocalUser;
    user->m_Authenticated = AuthenticatedCall()();
    user->m_UserName = UserNameCall()();
    user->m_ID = UserIDCall()();
    user->m_Underage = UnderageCall()();
    user->m_Image = UserImageCall()();
}

// Makes *array a UserProfile array of exactly the given size. When the length already matches, the
// same array stays with its entries, which remain until they are overwritten by index. With length
// 3, a size of 3 keeps the array and a size of 5 replaces it with a new one.
void SafeClearArray(QuarnArray** array, int32_t size)
{
    if (!*array || (*array)->length != size)
        *array = quarn_array_new(QuarnClassOf<UserProfile>, size);
}

// Converts one native record and stores it. A bad index is logged and the record dropped instead
// of raising, so the other entries still arrive. For an array of length 3, indices 0 to 2 are
// stored, while 3 and -1 are only logged. The what text names the array in the log.
void SafeSetUser(QuarnArray* array, const GcUserProfileData& data, int32_t index, const char* what)
{
    if (!array || index < 0 || index >= array->length)
    {
        Log(std::string("Index ") + std::to_string(index) + " is outside the " + what + " array of length " +
            std::to_string(array ? array->length : 0) + "; the user is not stored");
        return;
    }
    array->Data<UserProfile*>()[index] = GcUserProfileData_ToUserProfile(data);
}

// Adds an image to a profile that is already stored. An index outside the array is logged and
// ignored, as in SafeSetUser, but an empty entry raises.
void SafeSetUserImage(QuarnArray* users, Texture2D* texture, int32_t index)
{
    if (!users || index < 0 || index >= users->length)
    {
        Log("Failed to set the user image: index " + std::to_string(index) + " is outside the array of length " +
            std::to_string(users ? users->length : 0));
        Log("The image is not stored");
        return;
    }
    UserProfile* user = users->Data<UserProfile*>()[index];
    // A freshly sized array holds nulls, so the profile at this index must have been set before
    // its image arrives.
    if (!user)
        quarn_throw_null_reference();
    user->m_Image = texture;
}

// Checked downcast for boards that come in as plain objects. Null passes through unchanged, as a
// managed cast would let it, so the caller has to test for it; another type raises the
// invalid-cast exception.
Leaderboard* AsLeaderboard(QuarnObject* board)
{
    if (board && !quarn_object_is_instance(board, QuarnClassOf<Leaderboard>))
    {
        char* message = quarn_invalid_cast_message(quarn_object_class(board), QuarnClassOf<Leaderboard>);
        QuarnException* e = quarn_invalid_cast_exception(message);
        // Raising leaves this function, so the message text is freed first.
        quarn_free(message);
        quarn_raise_exception(e);
    }
    return static_cast<Leaderboard*>(board);
}

// The static is typed as a plain QuarnObject*, so the list cast is kept in this one place. It is
// sound because the static constructor stores a list there.
QuarnList* OpenBoards()
{
    return static_cast<QuarnList*>(GameCenterPlatform_Statics()->m_GcBoards);
}

/// The open load of board, or -1.
int32_t FindOpenBoard(Leaderboard* board)
{
    // Searches from the front and returns the first load that GcLeaderboard_Contains matches with
    // the board. The result is a position in the list, valid only until the list changes.
    QuarnList* boards = OpenBoards();
    for (int32_t i = 0; i < quarn_list_count(boards); ++i)
        if (GcLeaderboard_Contains(QuarnListGet<GcLeaderboard*>(boards, i), board))
            return i;
    return -1;
}
} // namespace

GameCenterPlatformStatics* GameCenterPlatform_Statics()
{
#ifndef NDEBUG
    // The thread that started the runtime is the first one attached.
    QuarnThread* thread = quarn_thread_current();
    // Being checked in this accessor, the rule covers the requests and callbacks that reach the
    // statics through it. With NDEBUG defined the check is gone, and a call from another thread
    // goes unnoticed.
    assert(thread && thread->managedId == 1 && "GameCenterPlatform's statics are main-thread only");
#endif
    return ReadyStatics<GameCenterPlatformStatics, GameCenterPlatform>();
}

// Only allocates: the managed constructor is empty, so there is nothing more to run.
GameCenterPlatform* GameCenterPlatform_ctor()
{
    return static_cast<GameCenterPlatform*>(quarn_object_new(QuarnClassOf<GameCenterPlatform>));
}

// ---- requests ----
void GameCenterPlatform_Authenticate(GameCenterPlatform*, BoolCallback* callback)
{
    // Stored before the internal call, so that the callback is in place even if the answer arrives
    // during that call. The other requests keep the same order. No sign-in test here, since this
    // is the request that signs in.
    GameCenterPlatform_Statics()->s_AuthenticateCallback = callback;
    AuthenticateCall()();
}

// Ignores the user argument and loads for the signed-in player. There is no sign-in test, so the
// request goes down in either case and FriendsCallbackWrapper reports the outcome.
void GameCenterPlatform_LoadFriends(GameCenterPlatform*, LocalUser*, BoolCallback* callback)
{
    GameCenterPlatform_Statics()->s_FriendsCallback = callback;
    LoadFriendsCall()();
}

// Without a signed-in player the callback gets an empty array at once, and neither the slot nor
// native code is touched. Otherwise the descriptions gather in s_adCache and
// TriggerAchievementDescriptionCallback delivers them.
void GameCenterPlatform_LoadAchievementDescriptions(GameCenterPlatform*, AchievementDescriptionsCallback* callback)
{
    if (!VerifyAuthentication())
    {
        SocialCallback_Invoke(callback, EmptyArray(QuarnClassOf<AchievementDescription>));
        return;
    }
    GameCenterPlatform_Statics()->s_AchievementDescriptionLoaderCallback = callback;
    LoadAchievementDescriptionsCall()();
}

// Refuses like LoadAchievementDescriptions, with an empty Achievement array. The answer comes in
// one piece through AchievementCallbackWrapper, so no cache is involved.
void GameCenterPlatform_LoadAchievements(GameCenterPlatform*, AchievementsCallback* callback)
{
    if (!VerifyAuthentication())
    {
        SocialCallback_Invoke(callback, EmptyArray(QuarnClassOf<Achievement>));
        return;
    }
    GameCenterPlatform_Statics()->s_AchievementLoaderCallback = callback;
    LoadAchievementsCall()();
}

// A refused report answers false through the caller's own callback and leaves s_ProgressCallback
// as it was, so an earlier report that is still waiting keeps its callback. The progress value is
// passed on without a range check.
void GameCenterPlatform_ReportProgress(GameCenterPlatform*, QuarnString* id, double progress, BoolCallback* callback)
{
    if (!VerifyAuthentication())
    {
        SocialCallback_Invoke(callback, false);
        return;
    }
    GameCenterPlatform_Statics()->s_ProgressCallback = callback;
    ReportProgressCall()(id, progress);
}

// Same pattern as ReportProgress, with its own slot, so a score and a progress report can wait at
// the same time. Two waiting score reports share the slot, and both answers go to the later
// callback.
void GameCenterPlatform_ReportScore(GameCenterPlatform*, int64_t score, QuarnString* board, BoolCallback* callback)
{
    if (!VerifyAuthentication())
    {
        SocialCallback_Invoke(callback, false);
        return;
    }
    GameCenterPlatform_Statics()->s_ScoreCallback = callback;
    ReportScoreCall()(score, board);
}

// Loads by category name and delivers Score objects through ScoreLoaderCallbackWrapper. The
// overload that takes a board uses another slot and answers only with a bool.
void GameCenterPlatform_LoadScores(GameCenterPlatform*, QuarnString* category, ScoresCallback* callback)
{
    if (!VerifyAuthentication())
    {
        SocialCallback_Invoke(callback, EmptyArray(QuarnClassOf<Score>));
        return;
    }
    GameCenterPlatform_Statics()->s_ScoreLoaderCallback = callback;
    LoadScoresCall()(category);
}

// Starts a load for a Leaderboard object, wrapped in a GcLeaderboard that is kept in the open
// list. The callback only says whether it worked, through LeaderboardCallbackWrapper.
void GameCenterPlatform_LoadScores(GameCenterPlatform*, QuarnObject* board, BoolCallback* callback)
{
    if (!VerifyAuthentication())
    {
        SocialCallback_Invoke(callback, false);
        return;
    }
    GameCenterPlatformStatics* statics = GameCenterPlatform_Statics();
    statics->s_LeaderboardCallback = callback;
    Leaderboard* generic = AsLeaderboard(board);
    // AsLeaderboard lets null through, so it is stopped here, before the board's id and range are
    // read.
    if (!generic)
        quarn_throw_null_reference();
    GcLeaderboard* load = GcLeaderboard_ctor(generic);
    // One open load per leaderboard: a later load's state is the one its loading flag asks.
    // The earlier load keeps its own object alive until it has completed.
    for (int32_t at = FindOpenBoard(generic); at >= 0; at = FindOpenBoard(generic))
        quarn_list_remove_at(OpenBoards(), at);
    // Added before the native call starts, so GetLoading can find the load from the beginning. The
    // removal loop above has left no other entry for this board.
    QuarnListAdd(OpenBoards(), load);
    // A null and an empty user list both mean no user filter, and the load then goes by range and
    // user scope. With user ids given, only the id, time scope and ids are passed, and the range
    // and user scope play no part.
    if (!generic->m_UserIDs || generic->m_UserIDs->length == 0)
        GcLeaderboard_Internal_LoadScores(load, generic->id, generic->range.from, generic->range.count,
                                          generic->userScope, generic->timeScope);
    else
        GcLeaderboard_Internal_LoadScoresWithUsers(load, generic->id, generic->timeScope, generic->m_UserIDs);
}

// Returns false when nobody is signed in, which also logs, and when the board has no open load.
// Otherwise it asks the board's latest load, the only one LoadScores keeps in the list.
bool GameCenterPlatform_GetLoading(GameCenterPlatform*, Leaderboard* board)
{
    if (!VerifyAuthentication())
        return false;
    const int32_t at = FindOpenBoard(board);
    return at >= 0 && GcLeaderboard_Loading(QuarnListGet<GcLeaderboard*>(OpenBoards(), at));
}

// The profiles are not returned here: native code fills s_users by index, and
// TriggerUsersCallbackWrapper passes that array to the callback. A refused request gets a new
// empty array, and s_users stays as it was.
void GameCenterPlatform_LoadUsers(GameCenterPlatform*, QuarnArray* userIDs, UserProfilesCallback* callback)
{
    if (!VerifyAuthentication())
    {
        SocialCallback_Invoke(callback, EmptyArray(QuarnClassOf<UserProfile>));
        return;
    }
    GameCenterPlatform_Statics()->s_UsersCallback = callback;
    LoadUsersCall()(userIDs);
}

// Goes down without the sign-in test, so a refusal can only come from the native answer, through
// TriggerResetAchievementCallback.
void GameCenterPlatform_ResetAllAchievements(GameCenterPlatform*, BoolCallback* callback)
{
    GameCenterPlatform_Statics()->s_ResetAchievements = callback;
    ResetAllAchievementsCall()();
}

void GameCenterPlatform_ShowAchievementsUI(GameCenterPlatform*)
{
    ShowAchievementsUICall()();
}

void GameCenterPlatform_ShowLeaderboardUI(GameCenterPlatform*)
{
    ShowLeaderboardUICall()();
}

// Opens one leaderboard by id. The time scope travels as a plain integer and is not checked here.
void GameCenterPlatform_ShowLeaderboardUI(GameCenterPlatform*, QuarnString* leaderboardID, int32_t timeScope)
{
    ShowSpecificLeaderboardUICall()(leaderboardID, timeScope);
}

void GameCenterPlatform_ShowDefaultAchievementCompletionBanner(GameCenterPlatform*, bool value)
{
    ShowDefaultAchievementBannerCall()(value);
}

// Returns one cached object, made on first use. The self argument is unused, so internal callers
// pass nullptr.
LocalUser* GameCenterPlatform_get_localUser(GameCenterPlatform*)
{
    GameCenterPlatformStatics* statics = GameCenterPlatform_Statics();
    if (!statics->m_LocalUser)
        statics->m_LocalUser = LocalUser_ctor();
    // Fills the record only while the native side is signed in and the cached id is still the
    // default. Once another id is stored, later calls return the cached values, and a new
    // authentication result is what refreshes them.
    if (AuthenticatedCall()() && quarn_string_equals(statics->m_LocalUser->m_ID, DefaultUserID()))
        PopulateLocalUser();
    return statics->m_LocalUser;
}

Leaderboard* GameCenterPlatform_CreateLeaderboard(GameCenterPlatform*)
{
    return Leaderboard_ctor();
}

// The new achievement starts with PlaceholderID() as its id and a progress of 0.0.
Achievement* GameCenterPlatform_CreateAchievement(GameCenterPlatform*)
{
    return Achievement_ctor(PlaceholderID(), 0.0);
}

// ---- what native code calls by name ----
void GameCenterPlatform_AuthenticateCallbackWrapper(int32_t result)
{
    // Comes first so that a callback that looks at the local user sees the values of this sign-in.
    // It runs whatever the result is, and even if no callback is waiting.
    PopulateLocalUser();
    GameCenterPlatformStatics* statics = GameCenterPlatform_Statics();
    if (statics->s_AuthenticateCallback)
    {
        SocialCallback_Invoke(statics->s_AuthenticateCallback, result == 1);
        statics->s_AuthenticateCallback = nullptr;
    }
}

// Has to come before SetFriends: the size given here fixes which indices are accepted.
void GameCenterPlatform_ClearFriends(int32_t size)
{
    SafeClearArray(&GameCenterPlatform_Statics()->s_friends, size);
}

// Sizes s_users in the same way, and independently of the friends array, so the two loads do not
// disturb each other's entries.
void GameCenterPlatform_ClearUsers(int32_t size)
{
    SafeClearArray(&GameCenterPlatform_Statics()->s_users, size);
}

void GameCenterPlatform_SetFriends(GcUserProfileData data, int32_t index)
{
    SafeSetUser(GameCenterPlatform_Statics()->s_friends, data, index, "friends");
}

void GameCenterPlatform_SetUser(GcUserProfileData data, int32_t index)
{
    SafeSetUser(GameCenterPlatform_Statics()->s_users, data, index, "users");
}

void GameCenterPlatform_SetFriendImage(Texture2D* texture, int32_t index)
{
    SafeSetUserImage(GameCenterPlatform_Statics()->s_friends, texture, index);
}

void GameCenterPlatform_SetUserImage(Texture2D* texture, int32_t index)
{
    SafeSetUserImage(GameCenterPlatform_Statics()->s_users, texture, index);
}

// Publishes the friends array to the local user before calling back, so the callback can read
// m_Friends. The array itself is assigned, not a copy, and this happens whatever the result. Only
// a result of 1 counts as success; 0 or 2 reaches the callback as false.
void GameCenterPlatform_FriendsCallbackWrapper(int32_t result)
{
    GameCenterPlatformStatics* statics = GameCenterPlatform_Statics();
    if (statics->s_friends)
        GameCenterPlatform_get_localUser(nullptr)->m_Friends = statics->s_friends;
    InvokeWhenSet(statics->s_FriendsCallback, result == 1);
}

// Does the same work under a second name that is registered for native code.
void GameCenterPlatform_TriggerFriendsCallbackWrapper(int32_t result)
{
    GameCenterPlatform_FriendsCallbackWrapper(result);
}

// Takes no result code: the callback gets s_users as it stands, which may be empty or have null
// entries where no user was set.
void GameCenterPlatform_TriggerUsersCallbackWrapper()
{
    GameCenterPlatformStatics* statics = GameCenterPlatform_Statics();
    InvokeWhenSet(statics->s_UsersCallback, statics->s_users);
}

// Sizes the description cache before it is filled. As in SafeClearArray, a matching length keeps
// the old array and its entries. That helper is not used because it creates UserProfile arrays,
// and this one needs AchievementDescription as its element type.
void GameCenterPlatform_ClearAchievementDescriptions(int32_t size)
{
    GameCenterPlatformStatics* statics = GameCenterPlatform_Statics();
    if (!statics->s_adCache || statics->s_adCache->length != size)
        statics->s_adCache = quarn_array_new(QuarnClassOf<AchievementDescription>, size);
}

// Stricter than SafeSetUser: an index outside the cache raises the out-of-range exception instead
// of being logged. ClearAchievementDescriptions must therefore have set a large enough size first;
// after a size of 2, index 2 raises.
void GameCenterPlatform_SetAchievementDescription(GcAchievementDescriptionData data, int32_t index)
{
    QuarnArray* cache = GameCenterPlatform_Statics()->s_adCache;
    if (!cache)
        quarn_throw_null_reference();
    if (index < 0 || index >= cache->length)
        quarn_raise_exception(quarn_index_out_of_range_exception());
    cache->Data<AchievementDescription*>()[index] = GcAchievementDescriptionData_ToAchievementDescription(data);
}

// A bad index is only logged here, unlike in SetAchievementDescription. An empty entry raises, so
// the description has to be set before its image.
void GameCenterPlatform_SetAchievementDescriptionImage(Texture2D* texture, int32_t index)
{
    QuarnArray* cache = GameCenterPlatform_Statics()->s_adCache;
    if (!cache || index < 0 || index >= cache->length)
    {
        Log("Achievement description image index " + std::to_string(index) + " is outside the cache of length " +
            std::to_string(cache ? cache->length : 0));
        return;
    }
    AchievementDescription* description = cache->Data<AchievementDescription*>()[index];
    if (!description)
        quarn_throw_null_reference();
    description->m_Image = texture;
}

// Hands over the cache array itself once it is filled. An empty cache is logged but still
// delivered, so the caller learns that the load has ended; without a callback nothing happens, not
// even the log.
void GameCenterPlatform_TriggerAchievementDescriptionCallback()
{
    GameCenterPlatformStatics* statics = GameCenterPlatform_Statics();
    if (!statics->s_AchievementDescriptionLoaderCallback || !statics->s_adCache)
        return;
    if (statics->s_adCache->length == 0)
        Log("No achievement descriptions returned");
    SocialCallback_Invoke(statics->s_AchievementDescriptionLoaderCallback, statics->s_adCache);
}

// Converts the native records, which lie by value in the result array, into a new array of managed
// Achievement objects. The callback is tested first, so without one a null result is ignored and
// no conversion is done; with one, null raises.
void GameCenterPlatform_AchievementCallbackWrapper(QuarnArray* result)
{
    GameCenterPlatformStatics* statics = GameCenterPlatform_Statics();
    if (!statics->s_AchievementLoaderCallback)
        return;
    if (!result)
        quarn_throw_null_reference();
    // Only logged: the callback still runs, with an empty array.
    if (result->length == 0)
        Log("No achievements returned");
    QuarnArray* achievements = quarn_array_new(QuarnClassOf<Achievement>, result->length);
    for (int32_t i = 0; i < result->length; ++i)
        achievements->Data<Achievement*>()[i] = GcAchievementData_ToAchievement(result->Data<GcAchievementData>()[i]);
    SocialCallback_Invoke(statics->s_AchievementLoaderCallback, achievements);
}

// The slot is not emptied afterwards, so each later progress answer goes to the same callback
// until a new report replaces it.
void GameCenterPlatform_ProgressCallbackWrapper(bool success)
{
    InvokeWhenSet(GameCenterPlatform_Statics()->s_ProgressCallback, success);
}

void GameCenterPlatform_ScoreCallbackWrapper(bool success)
{
    InvokeWhenSet(GameCenterPlatform_Statics()->s_ScoreCallback, success);
}

// Passes on the answer to ResetAllAchievements; a request made with a null callback ends here
// without effect.
void GameCenterPlatform_TriggerResetAchievementCallback(bool result)
{
    InvokeWhenSet(GameCenterPlatform_Statics()->s_ResetAchievements, result);
}

// Unlike AchievementCallbackWrapper, this checks and converts the result before looking at the
// callback, so a null result raises even if nobody is waiting.
void GameCenterPlatform_ScoreLoaderCallbackWrapper(QuarnArray* result)
{
    if (!result)
        quarn_throw_null_reference();
    QuarnArray* scores = GcScoreData_ToScores(result);
    InvokeWhenSet(GameCenterPlatform_Statics()->s_ScoreLoaderCallback, scores);
}

// Answers the LoadScores overload that takes a board, with 1 as the only success value. It does
// not remove the load from the open list; that happens when the same board is loaded again.
void GameCenterPlatform_LeaderboardCallbackWrapper(int32_t result)
{
    InvokeWhenSet(GameCenterPlatform_Statics()->s_LeaderboardCallback, result == 1);
}

void DeclareGameCenterPlatform(QuarnImage* image)
{
    using S = GameCenterPlatformStatics;
    // Binds the statics and methods to their managed names. Native code finds the callback methods
    // by these strings, so renaming one breaks the call without a compile error. LoadScores and
    // ShowLeaderboardUI are overloaded, and the casts pick which function each entry means.
    // PopulateLocalUser and SafeSetUserImage are registered as private, matching their place in
    // the unnamed namespace.
    QuarnDeclareClass<GameCenterPlatform>(image, "OrvexEngine.SocialPlatforms.GameCenter", "GameCenterPlatform")
        .StaticField("s_AuthenticateCallback", &S::s_AuthenticateCallback, kQuarnFieldPrivate)
        .StaticField("s_FriendsCallback", &S::s_FriendsCallback, kQuarnFieldPrivate)
        .StaticField("s_AchievementDescriptionLoaderCallback", &S::s_AchievementDescriptionLoaderCallback,
                     kQuarnFieldPrivate)
        .StaticField("s_AchievementLoaderCallback", &S::s_AchievementLoaderCallback, kQuarnFieldPrivate)
        .StaticField("s_ProgressCallback", &S::s_ProgressCallback, kQuarnFieldPrivate)
        .StaticField("s_ScoreCallback", &S::s_ScoreCallback, kQuarnFieldPrivate)
        .StaticField("s_ScoreLoaderCallback", &S::s_ScoreLoaderCallback, kQuarnFieldPrivate)
        .StaticField("s_LeaderboardCallback", &S::s_LeaderboardCallback, kQuarnFieldPrivate)
        .StaticField("s_UsersCallback", &S::s_UsersCallback, kQuarnFieldPrivate)
        .StaticField("s_adCache", &S::s_adCache, kQuarnFieldPrivate)
        .StaticField("s_friends", &S::s_friends, kQuarnFieldPrivate)
        .StaticField("s_users", &S::s_users, kQuarnFieldPrivate)
        .StaticField("s_ResetAchievements", &S::s_ResetAchievements, kQuarnFieldPrivate)
        .StaticField("m_LocalUser", &S::m_LocalUser, kQuarnFieldPrivate)
        .StaticField("m_GcBoards", &S::m_GcBoards, kQuarnFieldPrivate)
        .StaticConstructor(&GameCenterPlatform_cctor)
        .Method(".ctor", &GameCenterPlatform_Init)
        .Method("Authenticate", &GameCenterPlatform_Authenticate)
        .Method("LoadFriends", &GameCenterPlatform_LoadFriends)
        .Method("LoadAchievementDescriptions", &GameCenterPlatform_LoadAchievementDescriptions)
        .Method("LoadAchievements", &GameCenterPlatform_LoadAchievements)
        .Method("ReportProgress", &GameCenterPlatform_ReportProgress)
        .Method("ReportScore", &GameCenterPlatform_ReportScore)
        .Method("LoadScores",
                static_cast<void (*)(GameCenterPlatform*, QuarnString*, ScoresCallback*)>(&GameCenterPlatform_LoadScores))
        .Method("LoadScores",
                static_cast<void (*)(GameCenterPlatform*, QuarnObject*, BoolCallback*)>(&GameCenterPlatform_LoadScores))
        .Method("GetLoading", &GameCenterPlatform_GetLoading)
        .Method("LoadUsers", &GameCenterPlatform_LoadUsers)
        .Method("ResetAllAchievements", &GameCenterPlatform_ResetAllAchievements)
        .Method("ShowAchievementsUI", &GameCenterPlatform_ShowAchievementsUI)
        .Method("ShowLeaderboardUI",
                static_cast<void (*)(GameCenterPlatform*)>(&GameCenterPlatform_ShowLeaderboardUI))
        .Method("ShowLeaderboardUI", static_cast<void (*)(GameCenterPlatform*, QuarnString*, int32_t)>(
                                         &GameCenterPlatform_ShowLeaderboardUI))
        .Method("ShowDefaultAchievementCompletionBanner", &GameCenterPlatform_ShowDefaultAchievementCompletionBanner)
        .Method("get_localUser", &GameCenterPlatform_get_localUser)
        .Method("CreateLeaderboard", &GameCenterPlatform_CreateLeaderboard)
        .Method("CreateAchievement", &GameCenterPlatform_CreateAchievement)
        .StaticMethod("PopulateLocalUser", &PopulateLocalUser, kQuarnMethodPrivate)
        .StaticMethod("SafeSetUserImage", &SafeSetUserImage, kQuarnMethodPrivate)
        .StaticMethod("AchievementCallbackWrapper", &GameCenterPlatform_AchievementCallbackWrapper)
        .StaticMethod("AuthenticateCallbackWrapper", &GameCenterPlatform_AuthenticateCallbackWrapper)
        .StaticMethod("ClearAchievementDescriptions", &GameCenterPlatform_ClearAchievementDescriptions)
        .StaticMethod("ClearFriends", &GameCenterPlatform_ClearFriends)
        .StaticMethod("ClearUsers", &GameCenterPlatform_ClearUsers)
        .StaticMethod("FriendsCallbackWrapper", &GameCenterPlatform_FriendsCallbackWrapper)
        .StaticMethod("LeaderboardCallbackWrapper", &GameCenterPlatform_LeaderboardCallbackWrapper)
        .StaticMethod("ProgressCallbackWrapper", &GameCenterPlatform_ProgressCallbackWrapper)
        .StaticMethod("ScoreCallbackWrapper", &GameCenterPlatform_ScoreCallbackWrapper)
        .StaticMethod("ScoreLoaderCallbackWrapper", &GameCenterPlatform_ScoreLoaderCallbackWrapper)
        .StaticMethod("SetAchievementDescription", &GameCenterPlatform_SetAchievementDescription)
        .StaticMethod("SetAchievementDescriptionImage", &GameCenterPlatform_SetAchievementDescriptionImage)
        .StaticMethod("SetFriendImage", &GameCenterPlatform_SetFriendImage)
        .StaticMethod("SetFriends", &GameCenterPlatform_SetFriends)
        .StaticMethod("SetUser", &GameCenterPlatform_SetUser)
        .StaticMethod("SetUserImage", &GameCenterPlatform_SetUserImage)
        .StaticMethod("TriggerAchievementDescriptionCallback", &GameCenterPlatform_TriggerAchievementDescriptionCallback)
        .StaticMethod("TriggerFriendsCallbackWrapper", &GameCenterPlatform_TriggerFriendsCallbackWrapper)
        .StaticMethod("TriggerResetAchievementCallback", &GameCenterPlatform_TriggerResetAchievementCallback)
        .StaticMethod("TriggerUsersCallbackWrapper", &GameCenterPlatform_TriggerUsersCallbackWrapper);
}
} // namespace OrvexEngine::SocialPlatforms::GameCenter
