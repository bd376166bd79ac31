#include "Managed/OrvexEngine/SocialPlatforms/GameCenter/GcUserProfileData.h"

namespace OrvexEngine::SocialPlatforms::GameCenter
{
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
