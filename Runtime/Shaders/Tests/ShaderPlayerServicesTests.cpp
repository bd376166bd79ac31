#include <gtest/gtest.h>

#include "Runtime/Player/PlayerServices.h"
#include "Runtime/Shaders/LumericShader.h"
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
    Lumeric::SetGlobalMaximumShaderLOD(5);
    services.initShaderStateOnce();
    EXPECT_EQ(Lumeric::GetGlobalMaximumShaderLOD(), 2147483647);
    Lumeric::SetGlobalMaximumShaderLOD(7);
    services.initShaderStateOnce();
    EXPECT_EQ(Lumeric::GetGlobalMaximumShaderLOD(), 7);
    // Before the managers and the device exist the update writes nothing and does not fail.
    services.updateShaderTimeParams();
    Lumeric::SetGlobalMaximumShaderLOD(2147483647);
    SetShaderTimeSource(nullptr);
    GetPlayerServices() = saved;
}
} // namespace
