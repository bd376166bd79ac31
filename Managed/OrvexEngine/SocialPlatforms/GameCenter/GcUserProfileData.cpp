/*
 * Turns a GcUserProfileData value into a new UserProfile and registers the struct's fields with
 * the runtime.
 */
#include "Managed/OrvexEngine/SocialPlatforms/GameCenter/GcUserProfileData.h"

#include "Managed/OrvexEngine/Texture.h"

namespace OrvexEngine::SocialPlatforms::GameCenter
{
UserProfile* GcUserProfileData_ToUserProfile(const GcUserProfileData& data)
{
    // Only the exact value 1 means friend; 2 or -1 does not, unlike the non-zero test on
    // achievement flags. The image must be a Texture2D or null, as the cast is unchecked.
    return UserProfile_ctor(data.userName, data.userID, data.isFriend == 1, kUserStateOffline,
                            static_cast<Texture2D*>(data.image));
}

void DeclareGcUserProfileData(QuarnImage* image)
{
    QuarnDeclareValueType<GcUserProfileData>(image, "OrvexEngine.SocialPlatforms.GameCenter",
                                             "GcUserProfileData")
        .Field("userName", &GcUserProfileData::userName)
        .Field("userID", &GcUserProfileData::userID)
        .Field("isFriend", &GcUserProfileData::isFriend)
        .Field("image", &GcUserProfileData::image);
}
} // namespace OrvexEngine::SocialPlatforms::GameCenter
