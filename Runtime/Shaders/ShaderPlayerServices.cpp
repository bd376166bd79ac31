/*
 * Connects the shader system to the player by storing function pointers in the player's service
 * table, so that the player can call shader code through that table. The clock runs the other way:
 * the shader code pulls its time inputs through ReadTimeManager, registered as the time source.
 * Thin wrappers adapt functions whose arguments or results do not fit an entry.
 */
#include "Runtime/Shaders/ShaderPlayerServices.h"

#include "Runtime/Player/PlayerServices.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Shaders/LumericShader.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderTags.h"

namespace
{
ShaderTimeInputs ReadTimeManager()
{
    ShaderTimeInputs inputs;
    // With no time manager the inputs keep their initial values.
    if (TimeManager* time = GetTimeManagerPtr())
    {
        inputs.currentTime = time->GetTimeSinceLevelLoad();
        inputs.deltaTime = time->GetDeltaTime();
        inputs.smoothDeltaTime = time->GetSmoothDeltaTime();
    }
    return inputs;
}


// The start-up call asks for the time manager's own time.
void UpdateShaderTimeParamsService() { UpdateShaderTimeParams(-1.0f); }

void LoadErrorShaderService() { Shader::GetErrorShader(); }
} // namespace

void InstallShaderPlayerServices()
{
    SetShaderTimeSource(&ReadTimeManager);
    PlayerServices& services = GetPlayerServices();
    services.initShaderStateOnce = &Lumeric::EnsureShaderStateInitialized;
    services.updateShaderTimeParams = &UpdateShaderTimeParamsService;
    services.loadErrorShader = &LoadErrorShaderService;
    services.shaderPerFrameUpdate = &Shader::ProcessPendingRepairs;
    services.cleanupShaders = &Shader::CleanupShaders;
    services.resetMaterialsSharedData = &ResetAllMaterialsSharedData;
    InstallMaterialRenderNodeHooks();
}
