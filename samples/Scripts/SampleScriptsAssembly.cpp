#include "samples/Scripts/SampleScriptsAssembly.h"

#include "Managed/OrvexEngine/OrvexEngineAssembly.h"
#include "samples/Scripts/AwakeFailure.h"
#include "samples/Scripts/LifecycleLogger.h"
#include "samples/Scripts/SampleLogger.h"

namespace
{
QuarnImage* s_Image = nullptr;
} // namespace

void RegisterSampleScriptsAssembly()
{
    if (s_Image)
        return;
    RegisterOrvexEngineAssembly();
    s_Image = quarn_assembly_image(quarn_register_assembly(kSampleScriptsAssemblyName));
    DeclareSampleLogger(s_Image);
    DeclareLifecycleLogger(s_Image);
    DeclareAwakeFailure(s_Image);
}

QuarnImage* GetSampleScriptsImage()
{
    return s_Image;
}
