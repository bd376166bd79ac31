#include <gtest/gtest.h>

#include "Runtime/Player/PlayerServices.h"
#include "Runtime/Shaders/LumericShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPlayerServices.h"
#include "Runtime/Shaders/ShaderTags.h"

namespace
{
TEST(ShaderPlayerServices, InitialisationRunsOnceAndTimeUpdatesNeedNoClock)
{
    const PlayerServices saved = GetPlayerServices();
    InstallShaderPlayerServices();
    PlayerServices& services = GetPlayerServices();
    ASSERT_NE(services.initShaderStateOnce, nullptr);
    ASSERT_NE(services.updateShaderTimeParams, nullptr);
    // Shaders made earlier in this process may have run it already: it runs at most once.
    services.initShaderStateOnce();
    Lumeric::SetGlobalMaximumShaderLOD(7);
    services.initShaderStateOnce();
    EXPECT_EQ(Lumeric::GetGlobalMaximumShaderLOD(), 7);
    // Before the managers and the device exist the update writes nothing and does not fail.
    services.updateShaderTimeParams();
    // The shader asset's entries: graphics start-up, the frame and graphics shut-down.
    EXPECT_EQ(services.shaderPerFrameUpdate, &Shader::ProcessPendingRepairs);
    EXPECT_EQ(services.cleanupShaders, &Shader::CleanupShaders);
    EXPECT_NE(services.loadErrorShader, nullptr);
    Lumeric::SetGlobalMaximumShaderLOD(2147483647);
    SetShaderTimeSource(nullptr);
    GetPlayerServices() = saved;
}
} // namespace
