/*
 * Creates, fills, prints and registers the social platform records. Each public constructor
 * allocates an object and passes it to an Init helper; the same helpers are registered as .ctor,
 * so objects made from C++ and from scripts start out alike. The ToString functions build UTF-8
 * text and turn it into a managed string at the end. DeclareSocialRecords must run before the
 * constructors, since it registers the classes that allocation looks up, and the order of its
 * declarations matters where one class names another as its parent.
 */
#include "Managed/OrvexEngine/SocialPlatforms/SocialRecords.h"

#include <cstdio>
#include <string>

#include "Managed/OrvexEngine/StringUtf8.h"
#include "Managed/OrvexEngine/Texture.h"
#include "Platform/Quarn/QuarnCallSites.h"
#include "Platform/Quarn/QuarnCorlib.h"

namespace OrvexEngine::SocialPlatforms
{
namespace
{
// The first two fill default profiles, and the user ID also goes into scores made without one; the
// third stands in for a leaderboard's ID and title.
QuarnStringLiteral s_DefaultUserName("Uninitialized");
QuarnStringLiteral s_DefaultUserID("0");
QuarnStringLiteral s_PlaceholderID("unknown");

// Only allocates: the caller must run the matching Init helper before handing the object out. The
// class of T must be registered first.
template <class T> T* New()
{
    return static_cast<T*>(quarn_object_new(QuarnClassOf<T>));
}

std::string Text(QuarnString* s)
{
    return ToUtf8(s);
}
std::string Flag(bool value)
{
    return value ? "True" : "False";
}
std::string Date(QuarnDateTime date)
{
    // The formatter hands over a buffer that has to go back through quarn_free, so the text is
    // copied before the free. A null result becomes an empty string.
    char* text = quarn_date_time_format(date);
    std::string result = text ? text : "";
    quarn_free(text);
    return result;
}
std::string Number(double value)
{
    // %g keeps six significant digits and drops trailing zeros: 50.0 gives 50 and 33.3333333 gives
    // 33.3333. Even with sign and exponent the result fits in 32 characters.
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}
QuarnString* Managed(const std::string& text)
{
    // Only the pointer is passed, so the text ends at its first zero byte.
    return quarn_string_new(text.c_str());
}

void UserProfile_Init(UserProfile* self, QuarnString* name, QuarnString* id, bool isFriend, int32_t state,
                      Texture2D* image)
{
    self->m_UserName = name;
    self->m_ID = id;
    self->m_IsFriend = isFriend;
    self->m_State = state;
    self->m_Image = image;
}
void UserProfile_InitDefault(UserProfile* self)
{
    // Each call creates its own texture, so default profiles do not share an image.
    UserProfile_Init(self, DefaultUserName(), DefaultUserID(), false, kUserStateOffline, Texture2D_ctor(32, 32));
}
void LocalUser_Init(LocalUser* self)
{
    // Fills the inherited fields first, as a base constructor would; LocalUser_ctor calls nothing
    // else that sets them.
    UserProfile_InitDefault(self);
    self->m_Friends = quarn_array_new(QuarnClassOf<UserProfile>, 0);
    self->m_Authenticated = false;
    self->m_Underage = false;
}
void Achievement_InitFull(Achievement* self, QuarnString* id, double percent, bool completed, bool hidden,
                          QuarnDateTime date)
{
    self->id = id;
    self->percentCompleted = percent;
    self->m_Completed = completed;
    self->m_Hidden = hidden;
    self->m_LastReportedDate = date;
}
void Achievement_Init(Achievement* self, QuarnString* id, double percent)
{
    // The percentage does not set the flag: an achievement created at 100 is still not completed.
    Achievement_InitFull(self, id, percent, false, false, QuarnDateTime{0});
}
void AchievementDescription_Init(AchievementDescription* self, QuarnString* id, QuarnString* title, Texture2D* image,
                                 QuarnString* achieved, QuarnString* unachieved, bool hidden, int32_t points)
{
    self->id = id;
    self->m_Title = title;
    self->m_Image = image;
    self->m_AchievedDescription = achieved;
    self->m_UnachievedDescription = unachieved;
    self->m_Hidden = hidden;
    self->m_Points = points;
}
void Score_InitFull(Score* self, QuarnString* leaderboardID, int64_t value, QuarnString* userID, QuarnDateTime date,
                    QuarnString* formattedValue, int32_t rank)
{
    self->leaderboardID = leaderboardID;
    self->value = value;
    self->m_UserID = userID;
    self->m_Date = date;
    self->m_FormattedValue = formattedValue;
    self->m_Rank = rank;
}
void Score_Init(Score* self, QuarnString* leaderboardID, int64_t value)
{
    // Reads the clock on each call, so two scores made this way can carry different dates.
    Score_InitFull(self, leaderboardID, value, DefaultUserID(), quarn_date_time_now(), quarn_string_empty(), -1);
}
void Leaderboard_Init(Leaderboard* self)
{
    self->id = PlaceholderID();
    self->range = Range{1, 10};
    self->userScope = 0;
    self->timeScope = 2;
    self->m_Loading = false;
    // A full Score object, not null, so the local score can be read before one has been loaded; it
    // carries the default user ID and rank -1.
    self->m_LocalUserScore = Score_ctor(PlaceholderID(), 0);
    self->m_MaxRange = 0;
    // An empty array, not null, so a new leaderboard's score count can be read at once.
    // GcLeaderboard_SetScores may later store null here.
    self->m_Scores = quarn_array_new(QuarnClassOf<Score>, 0);
    self->m_Title = PlaceholderID();
    self->m_UserIDs = quarn_array_new(quarn_corlib().stringClass, 0);
}

// Registers one callback type as a sealed delegate class. D must be the alias built from the same
// Tag and A: D supplies the class slot and size, Tag and A the Invoke function, and the template
// does not check that they agree. The tags keep callbacks with the same argument type apart as C++
// types, so AchievementsCallback and ScoresCallback, which both take an array, each get their own
// class.
template <class D, class Tag, class A>
void DeclareCallback(QuarnImage* image, const char* name)
{
    QuarnDeclareClassRaw(image, "OrvexEngine.SocialPlatforms", name, &QuarnClassOf<D>, kQuarnShapeReference,
                         sizeof(D))
        .Flags(kQuarnTypePublic | kQuarnTypeSealed)
        .Parent(quarn_corlib().multicastDelegateClass)
        .Virtual("Invoke", &SocialCallback_Invoke<Tag, A>);
}
} // namespace

QuarnString* DefaultUserName() { return s_DefaultUserName.Get(); }
QuarnString* DefaultUserID() { return s_DefaultUserID.Get(); }
QuarnString* PlaceholderID() { return s_PlaceholderID.Get(); }

QuarnDateTime DateFromSeconds1970(int32_t seconds)
{
    QuarnDateTime date = quarn_date_time_make(1970, 1, 1, 0, 0, 0, 0);
    // One second is 10,000,000 units of 100 ns, so 86400 adds 864,000,000,000 and lands on 2
    // January 1970; negative values go back before 1970. Widening before the multiplication
    // matters: in 32 bits the product would already overflow at 215 seconds.
    date.dateData = uint64_t(int64_t(date.dateData) + int64_t(seconds) * 10000000);
    return date;
}

UserProfile* UserProfile_ctor()
{
    UserProfile* self = New<UserProfile>();
    UserProfile_InitDefault(self);
    return self;
}
UserProfile* UserProfile_ctor(QuarnString* name, QuarnString* id, bool isFriend, int32_t state, Texture2D* image)
{
    UserProfile* self = New<UserProfile>();
    UserProfile_Init(self, name, id, isFriend, state, image);
    return self;
}
LocalUser* LocalUser_ctor()
{
    LocalUser* self = New<LocalUser>();
    LocalUser_Init(self);
    return self;
}
Achievement* Achievement_ctor(QuarnString* id, double percentCompleted)
{
    Achievement* self = New<Achievement>();
    Achievement_Init(self, id, percentCompleted);
    return self;
}
Achievement* Achievement_ctor(QuarnString* id, double percentCompleted, bool completed, bool hidden,
                              QuarnDateTime lastReportedDate)
{
    Achievement* self = New<Achievement>();
    Achievement_InitFull(self, id, percentCompleted, completed, hidden, lastReportedDate);
    return self;
}
AchievementDescription* AchievementDescription_ctor(QuarnString* id, QuarnString* title, Texture2D* image,
                                                    QuarnString* achievedDescription,
                                                    QuarnString* unachievedDescription, bool hidden, int32_t points)
{
    AchievementDescription* self = New<AchievementDescription>();
    AchievementDescription_Init(self, id, title, image, achievedDescription, unachievedDescription, hidden, points);
    return self;
}
Score* Score_ctor(QuarnString* leaderboardID, int64_t value)
{
    Score* self = New<Score>();
    Score_Init(self, leaderboardID, value);
    return self;
}
Score* Score_ctor(QuarnString* leaderboardID, int64_t value, QuarnString* userID, QuarnDateTime date,
                  QuarnString* formattedValue, int32_t rank)
{
    Score* self = New<Score>();
    Score_InitFull(self, leaderboardID, value, userID, date, formattedValue, rank);
    return self;
}
Leaderboard* Leaderboard_ctor()
{
    Leaderboard* self = New<Leaderboard>();
    Leaderboard_Init(self);
    return self;
}

QuarnString* Range_ToString(Range* self)
{
    // The second number is the count, not the end: from 5 with count 10 prints [5,10].
    return Managed("[" + std::to_string(self->from) + "," + std::to_string(self->count) + "]");
}
QuarnString* UserProfile_ToString(UserProfile* self)
{
    // A default profile prints as 0 - Uninitialized - False - 3, the last part being the numeric
    // state. The image is left out.
    return Managed(Text(self->m_ID) + " - " + Text(self->m_UserName) + " - " + Flag(self->m_IsFriend) + " - " +
                   std::to_string(self->m_State));
}
QuarnString* LocalUser_ToString(LocalUser* self)
{
    // Calls the UserProfile version directly for the shared part, then adds its own; a default
    // user ends in 0 friends - False - False. A null friends array counts as 0.
    return Managed(Text(UserProfile_ToString(self)) + " - " + std::to_string(self->m_Friends ? self->m_Friends->length : 0) +
                   " friends - " + Flag(self->m_Authenticated) + " - " + Flag(self->m_Underage));
}
QuarnString* Achievement_ToString(Achievement* self)
{
    // The percentage is printed without a percent sign, so half done shows as 50 between the ID
    // and the two flags.
    return Managed(Text(self->id) + " - " + Number(self->percentCompleted) + " - " + Flag(self->m_Completed) + " - " +
                   Flag(self->m_Hidden) + " - " + Date(self->m_LastReportedDate));
}
QuarnString* AchievementDescription_ToString(AchievementDescription* self)
{
    // Points come before the hidden flag here, the reverse of the constructor's order, and the
    // image is not printed.
    return Managed(Text(self->id) + " - " + Text(self->m_Title) + " - " + Text(self->m_AchievedDescription) + " - " +
                   Text(self->m_UnachievedDescription) + " - " + std::to_string(self->m_Points) + " - " +
                   Flag(self->m_Hidden));
}
QuarnString* Score_ToString(Score* self)
{
    // Value is the raw 64-bit number and Formatted the text supplied with it; neither is derived
    // from the other, so they can disagree.
    return Managed("Rank: '" + std::to_string(self->m_Rank) + "' Value: '" + std::to_string(self->value) +
                   "' Category: '" + Text(self->leaderboardID) + "' PlayerID: '" + Text(self->m_UserID) +
                   "' Date: '" + Date(self->m_Date) + "' Formatted: '" + Text(self->m_FormattedValue) + "'");
}
QuarnString* Leaderboard_ToString(Leaderboard* self)
{
    // The range goes through a managed string and back to UTF-8, which keeps its format in one
    // place. Null arrays count as 0, so a new leaderboard and one whose scores were set to null
    // both print Scores: '0'. UserFilter shows the number of user IDs, not the IDs themselves.
    return Managed("ID: '" + Text(self->id) + "' Title: '" + Text(self->m_Title) + "' Loading: '" +
                   Flag(self->m_Loading) + "' Range: " + Text(Range_ToString(&self->range)) + " MaxRange: '" + std::to_string(self->m_MaxRange) +
                   "' Scores: '" + std::to_string(self->m_Scores ? self->m_Scores->length : 0) + "' UserScope: '" +
                   std::to_string(self->userScope) + "' TimeScope: '" + std::to_string(self->timeScope) +
                   "' UserFilter: '" + std::to_string(self->m_UserIDs ? self->m_UserIDs->length : 0) + "'");
}

void DeclareSocialRecords(QuarnImage* image)
{
    s_DefaultUserName.Declare();
    s_DefaultUserID.Declare();
    s_PlaceholderID.Declare();
    DeclareCallback<BoolCallback, BoolCallbackTag, bool>(image, "BoolCallback");
    DeclareCallback<AchievementDescriptionsCallback, AchievementDescriptionsTag, QuarnArray*>(
        image, "AchievementDescriptionsCallback");
    DeclareCallback<AchievementsCallback, AchievementsTag, QuarnArray*>(image, "AchievementsCallback");
    DeclareCallback<ScoresCallback, ScoresTag, QuarnArray*>(image, "ScoresCallback");
    DeclareCallback<UserProfilesCallback, UserProfilesTag, QuarnArray*>(image, "UserProfilesCallback");

    const char* ns = "OrvexEngine.SocialPlatforms";
    QuarnDeclareValueType<Range>(image, ns, "Range")
        .Field("from", &Range::from)
        .Field("count", &Range::count)
        .Virtual("ToString", &Range_ToString);
    // The two .ctor entries differ in their parameters. They point at the Init helpers, whose
    // distinct names let their address be taken without a cast, unlike the overloaded
    // UserProfile_ctor.
    QuarnDeclareClass<UserProfile>(image, ns, "UserProfile")
        .Field("m_UserName", &UserProfile::m_UserName, kQuarnFieldPrivate)
        .Field("m_ID", &UserProfile::m_ID, kQuarnFieldPrivate)
        .Field("m_IsFriend", &UserProfile::m_IsFriend, kQuarnFieldPrivate)
        .Field("m_State", &UserProfile::m_State, kQuarnFieldPrivate)
        .Field("m_Image", &UserProfile::m_Image, kQuarnFieldPrivate)
        .Method(".ctor", &UserProfile_InitDefault)
        .Method(".ctor", &UserProfile_Init)
        .Virtual("ToString", &UserProfile_ToString);
    // Must follow UserProfile, whose class is passed as the parent here and is set by the
    // declaration above.
    QuarnDeclareClass<LocalUser>(image, ns, "LocalUser")
        .Parent(QuarnClassOf<UserProfile>)
        .Field("m_Friends", &LocalUser::m_Friends, kQuarnFieldPrivate)
        .Field("m_Authenticated", &LocalUser::m_Authenticated, kQuarnFieldPrivate)
        .Field("m_Underage", &LocalUser::m_Underage, kQuarnFieldPrivate)
        .Method(".ctor", &LocalUser_Init)
        .Virtual("ToString", &LocalUser_ToString);
    QuarnDeclareClass<Achievement>(image, ns, "Achievement")
        .Field("m_Completed", &Achievement::m_Completed, kQuarnFieldPrivate)
        .Field("m_Hidden", &Achievement::m_Hidden, kQuarnFieldPrivate)
        .Field("m_LastReportedDate", &Achievement::m_LastReportedDate, kQuarnFieldPrivate)
        .Field("id", &Achievement::id)
        .Field("percentCompleted", &Achievement::percentCompleted)
        .Method(".ctor", &Achievement_Init)
        .Method(".ctor", &Achievement_InitFull)
        .Virtual("ToString", &Achievement_ToString);
    QuarnDeclareClass<AchievementDescription>(image, ns, "AchievementDescription")
        .Field("m_Title", &AchievementDescription::m_Title, kQuarnFieldPrivate)
        .Field("m_Image", &AchievementDescription::m_Image, kQuarnFieldPrivate)
        .Field("m_AchievedDescription", &AchievementDescription::m_AchievedDescription, kQuarnFieldPrivate)
        .Field("m_UnachievedDescription", &AchievementDescription::m_UnachievedDescription, kQuarnFieldPrivate)
        .Field("m_Hidden", &AchievementDescription::m_Hidden, kQuarnFieldPrivate)
        .Field("m_Points", &AchievementDescription::m_Points, kQuarnFieldPrivate)
        .Field("id", &AchievementDescription::id)
        .Method(".ctor", &AchievementDescription_Init)
        .Virtual("ToString", &AchievementDescription_ToString);
    QuarnDeclareClass<Score>(image, ns, "Score")
        .Field("m_Date", &Score::m_Date, kQuarnFieldPrivate)
        .Field("m_FormattedValue", &Score::m_FormattedValue, kQuarnFieldPrivate)
        .Field("m_UserID", &Score::m_UserID, kQuarnFieldPrivate)
        .Field("m_Rank", &Score::m_Rank, kQuarnFieldPrivate)
        .Field("leaderboardID", &Score::leaderboardID)
        .Field("value", &Score::value)
        .Method(".ctor", &Score_Init)
        .Method(".ctor", &Score_InitFull)
        .Virtual("ToString", &Score_ToString);
    // The range field is the value struct itself inside the object, not a reference, so
    // Leaderboard_ToString can pass its address to Range_ToString.
    QuarnDeclareClass<Leaderboard>(image, ns, "Leaderboard")
        .Field("m_Loading", &Leaderboard::m_Loading, kQuarnFieldPrivate)
        .Field("m_LocalUserScore", &Leaderboard::m_LocalUserScore, kQuarnFieldPrivate)
        .Field("m_MaxRange", &Leaderboard::m_MaxRange, kQuarnFieldPrivate)
        .Field("m_Scores", &Leaderboard::m_Scores, kQuarnFieldPrivate)
        .Field("m_Title", &Leaderboard::m_Title, kQuarnFieldPrivate)
        .Field("m_UserIDs", &Leaderboard::m_UserIDs, kQuarnFieldPrivate)
        .Field("id", &Leaderboard::id)
        .Field("userScope", &Leaderboard::userScope)
        .Field("range", &Leaderboard::range)
        .Field("timeScope", &Leaderboard::timeScope)
        .Method(".ctor", &Leaderboard_Init)
        .Virtual("ToString", &Leaderboard_ToString);
}
} // namespace OrvexEngine::SocialPlatforms
