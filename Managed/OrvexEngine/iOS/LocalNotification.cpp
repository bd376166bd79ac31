#include "Managed/OrvexEngine/iOS/LocalNotification.h"

namespace OrvexEngine::iOS
{
void DeclareLocalNotification(QuarnImage* image)
{
    QuarnDeclareClass<LocalNotification>(image, "OrvexEngine.iOS", "LocalNotification")
        .Field("notificationWrapper", &LocalNotification::notificationWrapper, kQuarnFieldPrivate);
}
} // namespace OrvexEngine::iOS
