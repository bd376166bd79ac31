#pragma once
// OrvexEngine.SocialPlatforms: the records scripts see of a social platform (users, the local
// user, achievements and their descriptions, scores, leaderboards and their ranges) and the
// callback types its requests answer through. Accessors are the fields themselves.
#include <cstdint>

#include "Platform/Quarn/QuarnDelegate.h"
#include "Platform/Quarn/QuarnLibrary.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct Texture2D;
}

namespace OrvexEngine::SocialPlatforms
{
/// A request's answer: the callback types hold one argument each. The runtime has no generic
/// Action; a native part is called with the argument as it stands.
template <class Tag, class A> struct SocialCallback : QuarnDelegate
{
};
template <class Tag, class A> void SocialCallback_Invoke(SocialCallback<Tag, A>* self, A value)
{
    QuarnDelegateInvoke<void, A>(self, value);
}

using BoolCallback = SocialCallback<struct BoolCallbackTag, bool>;
/// The array arguments hold the records below.
using AchievementDescriptionsCallback = SocialCallback<struct AchievementDescriptionsTag, QuarnArray*>;
using AchievementsCallback = SocialCallback<struct AchievementsTag, QuarnArray*>;
using ScoresCallback = SocialCallback<struct ScoresTag, QuarnArray*>;
using UserProfilesCallback = SocialCallback<struct UserProfilesTag, QuarnArray*>;

struct Range
{
    int32_t from;
    int32_t count;
};

/// State 3 is "offline", the state of every profile a platform hands out.
inline constexpr int32_t kUserStateOffline = 3;

struct UserProfile : QuarnObject
{
    QuarnString* m_UserName;
    QuarnString* m_ID;
    bool m_IsFriend;
    int32_t m_State;
    Texture2D* m_Image;
};

struct LocalUser : UserProfile
{
    QuarnArray* m_Friends; ///< of UserProfile
    bool m_Authenticated;
    bool m_Underage;
};

struct Achievement : QuarnObject
{
    bool m_Completed;
    bool m_Hidden;
    QuarnDateTime m_LastReportedDate;
    QuarnString* id;
    double percentCompleted;
};

struct AchievementDescription : QuarnObject
{
    QuarnString* m_Title;
    Texture2D* m_Image;
    QuarnString* m_AchievedDescription;
    QuarnString* m_UnachievedDescription;
    bool m_Hidden;
    int32_t m_Points;
    QuarnString* id;
};

struct Score : QuarnObject
{
    QuarnDateTime m_Date;
    QuarnString* m_FormattedValue;
    QuarnString* m_UserID;
    int32_t m_Rank;
    QuarnString* leaderboardID;
    int64_t value;
};

struct Leaderboard : QuarnObject
{
    bool m_Loading;
    Score* m_LocalUserScore;
    uint32_t m_MaxRange;
    QuarnArray* m_Scores;  ///< of Score
    QuarnString* m_Title;
    QuarnArray* m_UserIDs; ///< of string
    QuarnString* id;
    int32_t userScope;
    Range range;
    int32_t timeScope;
};

/// The placeholder texts: a profile's ID keeps the default until the platform fills it in.
QuarnString* DefaultUserName();
QuarnString* DefaultUserID();
QuarnString* PlaceholderID();

/// A placeholder name, the default ID, not a friend, offline, a new 32 x 32 texture.
UserProfile* UserProfile_ctor();
UserProfile* UserProfile_ctor(QuarnString* name, QuarnString* id, bool isFriend, int32_t state, Texture2D* image);
/// No friends, neither authenticated nor underage.
LocalUser* LocalUser_ctor();
/// Not completed, not hidden, the earliest date.
Achievement* Achievement_ctor(QuarnString* id, double percentCompleted);
Achievement* Achievement_ctor(QuarnString* id, double percentCompleted, bool completed, bool hidden,
                              QuarnDateTime lastReportedDate);
AchievementDescription* AchievementDescription_ctor(QuarnString* id, QuarnString* title, Texture2D* image,
                                                    QuarnString* achievedDescription,
                                                    QuarnString* unachievedDescription, bool hidden, int32_t points);
/// The default user ID, dated now, no formatted value, rank -1.
Score* Score_ctor(QuarnString* leaderboardID, int64_t value);
Score* Score_ctor(QuarnString* leaderboardID, int64_t value, QuarnString* userID, QuarnDateTime date,
                  QuarnString* formattedValue, int32_t rank);
/// Placeholder ID and title, range (1, 10), user scope 0, time scope 2, a local score of 0.
Leaderboard* Leaderboard_ctor();

QuarnString* Range_ToString(Range* self);
QuarnString* UserProfile_ToString(UserProfile* self);
QuarnString* LocalUser_ToString(LocalUser* self);
QuarnString* Achievement_ToString(Achievement* self);
QuarnString* AchievementDescription_ToString(AchievementDescription* self);
QuarnString* Score_ToString(Score* self);
QuarnString* Leaderboard_ToString(Leaderboard* self);

/// 1 January 1970 00:00:00 plus seconds.
QuarnDateTime DateFromSeconds1970(int32_t seconds);

void DeclareSocialRecords(QuarnImage* image);
} // namespace OrvexEngine::SocialPlatforms
