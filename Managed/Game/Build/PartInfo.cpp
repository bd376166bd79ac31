/*
 * Registers PartInfo as a script class that holds plain data and has no methods here.
 */
#include "Managed/Game/Build/PartInfo.h"

namespace Game
{
void DeclarePartInfo(QuarnImage* image)
{
    QuarnDeclareClass<PartInfo>(image, "", "PartInfo")
        .Parent(QuarnClassOf<OrvexEngine::MonoBehaviour>)
        .Field("icon", &PartInfo::icon)
        .Field("nameIndex", &PartInfo::nameIndex);
}
} // namespace Game
