// Module list. Format: one `void RegisterModule_<Module>();` declaration and one call per
// module, in start-up order; each call adds the module's start-up, second and clean-up
// hooks to GlobalCallbacks. The modules, in this order: navigation, animation, audio,
// particles, physics, 2D physics, text, the UI canvas, the immediate-mode GUI; each joins
// the list when its subsystem lands.
#include "artifacts/generated/common/runtime/RegistrationLists.h"

void RegisterModule_Navigation();
void RegisterModule_Animation();
void RegisterModule_Audio();
void RegisterModule_Particles();
void RegisterModule_Physics();
void RegisterModule_Physics2D();
void RegisterModule_TextRendering();
void RegisterModule_IMGUI();

void RunModuleRegistrationList()
{
    RegisterModule_Navigation();
    RegisterModule_Animation();
    RegisterModule_Audio();
    RegisterModule_Particles();
    RegisterModule_Physics();
    RegisterModule_Physics2D();
    RegisterModule_TextRendering();
    RegisterModule_IMGUI();
}
