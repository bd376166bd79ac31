// OrvexEngine.ParticleEmitter's emit flag: bound under its managed names, read and written on
// the native emitter, and refused for a wrapper without one.
#include "Managed/OrvexEngine/ParticleEmitter.h"
#include "Platform/Quarn/QuarnApi.h"
#include "Runtime/Mono/Tests/InternalCalls/InternalCallTestWorld.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Particles/ParticleBindings.h"
#include "Runtime/Particles/ParticleEmitter.h"

namespace
{
TEST_F(InternalCallTest, ParticleEmitterEmitFlag)
{
    // The name lookup must yield this very function, so the addresses are compared and not the
    // results of a call.
    EXPECT_EQ(quarn_resolve_internal_call("OrvexEngine.ParticleEmitter::get_emit"),
              reinterpret_cast<const void*>(&ParticleEmitter_Get_Custom_PropEmit));
    EXPECT_EQ(quarn_resolve_internal_call("OrvexEngine.ParticleEmitter::set_emit"),
              reinterpret_cast<const void*>(&ParticleEmitter_Set_Custom_PropEmit));

    GameObject& fountain = CreateGameObject("Fountain", "Transform", "EllipsoidParticleEmitter", nullptr);
    // Index 1 below is the emitter because the Transform takes index 0; a count of 2 confirms
    // there is nothing else.
    ASSERT_EQ(fountain.GetComponentCount(), 2);
    auto* emitter = static_cast<ParticleEmitter*>(&fountain.GetComponentAtIndex(1));
    ScriptingObjectPtr self = GetOrCreateScriptingWrapper(emitter);
    ASSERT_NE(self, nullptr);
    EXPECT_EQ(ParticleEmitter_Get_Custom_PropEmit(self), 1);
    // Any non-zero word is true.
    for (int32_t value : {0, 2, -1})
    {
        // The word is reduced to a flag on the way in: 2 and -1 both turn emission on and read
        // back as 1, not as the number written.
        ParticleEmitter_Set_Custom_PropEmit(self, value);
        EXPECT_EQ(emitter->IsEmitting(), value != 0) << value;
        EXPECT_EQ(ParticleEmitter_Get_Custom_PropEmit(self), value != 0 ? 1 : 0) << value;
    }

    DestroyObjectImmediate(&fountain);
    // This wrapper has no native object behind it, so both calls raise before they reach an
    // emitter.
    auto* dead = reinterpret_cast<ScriptingObjectPtr>(DeadGameObject());
    EXPECT_EQ(RaisedBy([&] { ParticleEmitter_Get_Custom_PropEmit(dead); }), "NullReferenceException: ");
    EXPECT_EQ(RaisedBy([&] { ParticleEmitter_Set_Custom_PropEmit(dead, 1); }), "NullReferenceException: ");
}
} // namespace

namespace
{
// The same flag through the managed members, which take and return a bool where the test above
// passes a 32-bit word.
TEST_F(InternalCallTest, ParticleEmitterEmitThroughTheManagedMembers)
{
    GameObject& fountain = CreateGameObject("Fountain", "Transform", "EllipsoidParticleEmitter", nullptr);
    auto* emitter = static_cast<ParticleEmitter*>(&fountain.GetComponentAtIndex(1));
    auto* managed = Wrap<OrvexEngine::ParticleEmitter>(*emitter);
    // The object is created as an EllipsoidParticleEmitter, yet its managed class is the plain
    // ParticleEmitter.
    ASSERT_EQ(quarn_object_class(managed), QuarnClassOf<OrvexEngine::ParticleEmitter>);
    EXPECT_TRUE(OrvexEngine::ParticleEmitter_get_emit(managed));
    OrvexEngine::ParticleEmitter_set_emit(managed, false);
    EXPECT_FALSE(emitter->IsEmitting());
    EXPECT_FALSE(OrvexEngine::ParticleEmitter_get_emit(managed));
    OrvexEngine::ParticleEmitter_set_emit(managed, true);
    EXPECT_TRUE(emitter->IsEmitting());
    DestroyObjectImmediate(&fountain);
}
} // namespace
