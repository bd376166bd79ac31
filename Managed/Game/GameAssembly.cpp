#include "Managed/Game/GameAssembly.h"

#include "Managed/Game/Build/BuildRecord.h"

namespace
{
QuarnImage* s_Image = nullptr;
} // namespace

void RegisterGameAssembly()
{
    if (s_Image)
        return;
    s_Image = quarn_assembly_image(quarn_register_assembly(kGameAssemblyName));
    DeclareBuildRecord(s_Image);
}

QuarnImage* GetGameImage()
{
    return s_Image;
}
