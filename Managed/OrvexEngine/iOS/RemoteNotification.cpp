#include "Managed/OrvexEngine/iOS/RemoteNotification.h"

namespace OrvexEngine::iOS
{
void DeclareRemoteNotification(QuarnImage* image)
{
    QuarnDeclareClass<RemoteNotification>(image, "OrvexEngine.iOS", "RemoteNotification")
        .Field("notificationWrapper", &RemoteNotification::notificationWrapper, kQuarnFieldPrivate);
}
} // namespace OrvexEngine::iOS
