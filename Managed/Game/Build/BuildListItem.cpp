/*
 * Passes the load and delete requests of one browser entry to the controller object as messages
 * carrying the build's name. BuildListItem_Start finds that object by its tag and SetBuildName
 * stores the name, and both need to have run before a request. The entry touches no files itself.
 */
#include "Managed/Game/Build/BuildListItem.h"

#include "Managed/Game/GameLiterals.h"
#include "Managed/OrvexEngine/Component.h"
#include "Managed/OrvexEngine/Debug.h"
#include "Managed/OrvexEngine/Object.h"
#include "Platform/Quarn/QuarnCallSites.h"
#include "Platform/Quarn/QuarnException.h"

namespace Game
{
namespace
{
namespace M = OrvexEngine;

QuarnStringLiteral s_ListItemControllerTag(GameLiterals::kTagController);
QuarnStringLiteral s_LoadBuild(GameLiterals::kMessageLoadBuild);
QuarnStringLiteral s_DeleteBuild(GameLiterals::kMessageDeleteBuild);

void SendToController(BuildListItem* self, const QuarnStringLiteral& message)
{
    // Covers a tag search that found nothing as well as a controller destroyed since.
    if (!M::Object_op_Implicit(self->controllerObject))
        quarn_throw_null_reference();
    // With this option a controller that has no method for the message is not an error.
    M::GameObject_SendMessage(self->controllerObject, message.Get(), self->buildName,
                              M::kSendMessageDontRequireReceiver);
}
} // namespace

void BuildListItem_Start(BuildListItem* self)
{
    self->controllerObject = M::GameObject_FindGameObjectWithTag(s_ListItemControllerTag.Get());
}

void BuildListItem_SetBuildName(BuildListItem* self, QuarnString* name)
{
    M::Debug_Log(name);
    self->buildName = name;
}

void BuildListItem_RequestDelete(BuildListItem* self)
{
    // Sent before the entry is destroyed: if the controller is missing, this raises and the entry
    // stays in the list.
    SendToController(self, s_DeleteBuild);
    M::Object_Destroy(M::Component_get_gameObject(self));
}

void BuildListItem_RequestLoad(BuildListItem* self)
{
    SendToController(self, s_LoadBuild);
}

void DeclareBuildListItem(QuarnImage* image)
{
    for (QuarnStringLiteral* literal : {&s_ListItemControllerTag, &s_LoadBuild, &s_DeleteBuild})
        literal->Declare();
    QuarnDeclareClass<BuildListItem>(image, "", "BuildListItem")
        .Parent(QuarnClassOf<M::MonoBehaviour>)
        .Field("buildName", &BuildListItem::buildName)
        .Field("controllerObject", &BuildListItem::controllerObject)
        .Method("Start", &BuildListItem_Start, kQuarnMethodPrivate)
        .Method("SetBuildName", &BuildListItem_SetBuildName)
        .Method("RequestDelete", &BuildListItem_RequestDelete)
        .Method("RequestLoad", &BuildListItem_RequestLoad);
}
} // namespace Game
