#pragma once
// BuildListItem: one entry of the saved-build browser. Its buttons ask the object with the
// controller tag to load or delete the build of the entry's name.
#include "Managed/OrvexEngine/GameObject.h"
#include "Managed/OrvexEngine/MonoBehaviour.h"

namespace Game
{
struct BuildListItem : OrvexEngine::MonoBehaviour
{
    QuarnString* buildName; ///< without extension, written by the browser
    OrvexEngine::GameObject* controllerObject;
};

void BuildListItem_Start(BuildListItem* self);
void BuildListItem_SetBuildName(BuildListItem* self, QuarnString* name);
void BuildListItem_RequestDelete(BuildListItem* self);
void BuildListItem_RequestLoad(BuildListItem* self);
void DeclareBuildListItem(QuarnImage* image);
} // namespace Game
