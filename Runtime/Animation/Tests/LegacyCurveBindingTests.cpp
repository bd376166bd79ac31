// The legacy component's binding by text: key hashing and the key table, transform channels
// and the outermost animated transforms, fields by type tree, active flags, blend shapes,
// material properties with their grammar, and Light properties through the custom binding.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Animation/Binding/LegacyCurveBinding.h"
#include "Runtime/Animation/Tests/BindingTestWorld.h"
#include "Runtime/Camera/Lighting/Light.h"
#include "Runtime/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Testing/LogCapture.h"

namespace bindingtest
{
namespace
{
// Hashes last, once path and attribute are set, because the hash comes from those texts. A field
// changed afterwards needs another UpdateHash call.
LegacyCurveKey Key(const char* path, int classID, const char* attribute)
{
    LegacyCurveKey key;
    key.path = path;
    key.classID = classID;
    key.attribute = attribute;
    key.UpdateHash();
    return key;
}

// Fixture for tests that bind keys against live objects. The targets it hands out point into those
// objects, so they are usable just as long as the objects exist.
class LegacyBindingTest : public BindingTest
{
protected:
    /// One target per key, in key order.
    std::vector<LegacyCurveTarget> Bind(Transform& root, std::initializer_list<LegacyCurveKey> keys)
    {
        // The table is local, so the tests work on copied targets after the keys are gone.
        LegacyCurveKeyTable table;
        table.Init();
        std::vector<int> indices;
        // Insert returns the existing index for a repeated key, so the caller still gets one
        // target per key passed, even when two keys share a table entry.
        for (const LegacyCurveKey& key : keys)
            indices.push_back(table.Insert(key));
        dynamic_array<LegacyCurveTarget> targets(kMemTempAlloc);
        // Starts with stale bits so that an exact comparison afterwards shows that the binder
        // replaces the mask instead of adding to it.
        m_Mask = 0xFFFF;
        BindLegacyCurves(table, root, targets, m_Animated, m_Mask);
        // The binder places targets by table index; this puts them back in the order in which the
        // caller listed its keys.
        std::vector<LegacyCurveTarget> ordered;
        for (int index : indices)
            ordered.push_back(targets[size_t(index)]);
        return ordered;
    }
    // The empty path names the root of the binding itself, so this looks at the given object and
    // not at a child. One key always gives one target, bound or not, which makes index 0 valid.
    LegacyCurveTarget BindOne(GameObject& go, int classID, const char* attribute)
    {
        return Bind(go.GetTransform(), {Key("", classID, attribute)})[0];
    }

    // Receives the outermost animated transforms from the binder.
    dynamic_array<Transform*> m_Animated{kMemTempAlloc};
    uint32_t m_Mask = 0;
};
} // namespace

TEST(LegacyCurveKeyTest, KeysHashTheirTextsAsSignedBytesAndStayDistinctByClass)
{
    // PJW over signed bytes: 0x80 enters as -128.
    EXPECT_EQ(Key("", 4, "\x80").hash, 0x0FFFFF70u ^ 4u);
    // 'a' is 0x61 and starts from a zero hash, so it passes through unchanged up to the final xor.
    // That 4 is not the class ID passed in: the same texts under another class hash alike further
    // down.
    EXPECT_EQ(Key("a", 4, "").hash, 0x61u ^ 4u);
    // The text hashes to 4, and 4 ^ 4 = 0. The table reserves 0 and 1 as slot markers, so a real
    // key landing on either is moved to 2. The next case gets there from 5 ^ 4 = 1.
    EXPECT_EQ(Key("", 4, "\x04").hash, 2u) << "0 is the empty key's";
    EXPECT_EQ(Key("", 4, "\x05").hash, 2u) << "1 is the deleted key's";

    LegacyCurveKeyTable table;
    table.Init();
    const LegacyCurveKey transform = Key("Arm", 4, "m_LocalPosition");
    const LegacyCurveKey probe = Key("Arm", AnimatedProbe::kClassIDStatic, "m_LocalPosition");
    EXPECT_EQ(transform.hash, probe.hash) << "the class does not enter the hash";
    EXPECT_EQ(table.Insert(transform), 0);
    // Same hash, different class: the key comparison has to include the class, or this insert
    // would return 0 and the two curves would share one target.
    EXPECT_EQ(table.Insert(probe), 1);
    // The text now sits in another buffer than the literal, so a match has to come from the
    // characters and not from the pointer.
    std::string samePath = "Arm";
    LegacyCurveKey again = Key(samePath.c_str(), 4, "m_LocalPosition");
    EXPECT_EQ(table.Insert(again), 0) << "equal texts are one key";
    // UpdateHash is left out here, so Insert has to cope with a key whose hash was not computed by
    // the caller. Index 2 also shows that the duplicate before it used up no index.
    LegacyCurveKey unhashed;
    unhashed.path = "Leg";
    unhashed.classID = 4;
    EXPECT_EQ(table.Insert(unhashed), 2) << "never taken for the empty key";
    EXPECT_EQ(table.Size(), 3u);
}

TEST_F(LegacyBindingTest, TransformChannelsMarkTheOutermostAnimatedTransforms)
{
    GameObject& root = MakeGameObject("Root");
    GameObject& arm = MakeChild(root, "Arm");
    GameObject& hand = MakeChild(arm, "Hand");
    GameObject& leg = MakeChild(root, "Leg");
    GameObject& still = MakeChild(root, "Still");
    still.GetTransform().SetTemporaryMark(true); // left over: the binder starts from clean marks

    // Paths are relative to the root, leave out its name and join levels with a slash. Leg gets
    // two channels and Arm two keys, to show that a transform with several curves is listed once.
    const std::vector<LegacyCurveTarget> targets =
        Bind(root.GetTransform(), {Key("Arm", 4, "m_LocalPosition"), Key("Arm/Hand", 4, "m_LocalRotation"),
                                   Key("Leg", 4, "m_LocalScale"), Key("Leg", 4, "m_LocalEuler"),
                                   Key("Missing", 4, "m_LocalPosition"), Key("Arm", 4, "m_LocalPosition.y")});
    Transform& armTransform = arm.GetTransform();
    EXPECT_EQ(targets[0].kind, 1u);
    EXPECT_EQ(targets[0].targetAddress, &armTransform.GetLocalPosition());
    EXPECT_EQ(targets[0].targetObject, &armTransform);
    EXPECT_EQ(targets[0].targetID, armTransform.GetInstanceID());
    EXPECT_EQ(targets[1].kind, 2u);
    EXPECT_EQ(targets[1].targetAddress, &hand.GetTransform().GetLocalRotation());
    EXPECT_EQ(targets[2].kind, 3u);
    EXPECT_EQ(targets[3].kind, 4u);
    EXPECT_EQ(targets[3].targetAddress, &leg.GetTransform().GetLocalRotation()) << "Euler curves write the rotation";
    EXPECT_EQ(targets[4].kind, 0u) << "no such path";
    EXPECT_EQ(targets[4].targetObject, nullptr);
    EXPECT_EQ(targets[5].kind, 5u) << "other transform fields by type tree";
    // The suffix picks a single float inside the vector, so the address is that of y and not of
    // the whole position.
    EXPECT_EQ(targets[5].targetAddress, &armTransform.GetLocalPosition().y);

    // Five curves bind but three bits are set, so not every curve has a bit of its own. The
    // equality also fails if any of the preset 0xFFFF bits survive.
    EXPECT_EQ(m_Mask, 1u | 2u | 8u);
    // Root is absent because no curve animates it. Stops the test here on a wrong size, as the
    // next lines index the array.
    ASSERT_EQ(m_Animated.size(), 2u) << "the hand is below the marked arm";
    EXPECT_EQ(m_Animated[0], &armTransform);
    EXPECT_EQ(m_Animated[1], &leg.GetTransform());
    // The marks are scratch state of the binder and must be gone on return, including the stale
    // one on Still; a leftover could disturb later code that relies on clean marks.
    for (GameObject* go : {&root, &arm, &hand, &leg, &still})
        EXPECT_FALSE(go->GetTransform().HasTemporaryMark()) << go->GetName();
}

TEST_F(LegacyBindingTest, FieldsResolveByTypeTreeAndWriteWithTheBoolThreshold)
{
    GameObject& go = MakeGameObject("Probe");
    AnimatedProbe& probe = Add<AnimatedProbe>(go);
    const int probeClass = AnimatedProbe::kClassIDStatic;
    // The object has a probe but no Light, which separates fields looked up at bind time from
    // Light curves looked up at write time.
    const std::vector<LegacyCurveTarget> targets =
        Bind(go.GetTransform(), {Key("", probeClass, "m_Speed"), Key("", probeClass, "m_Color.g"),
                                 Key("", probeClass, "m_Flag"), Key("", probeClass, "m_Visible"),
                                 Key("", probeClass, "m_Count"), Key("", probeClass, "m_Material"),
                                 Key("", probeClass, "m_Nothing"), Key("", ClassID(Light), "m_Intensity")});
    EXPECT_EQ(targets[0].kind, 5u);
    EXPECT_EQ(targets[0].targetAddress, &probe.m_Speed);
    EXPECT_EQ(targets[1].targetAddress, &probe.m_Color.g);
    EXPECT_EQ(targets[2].kind, 6u) << "an integer shown as bool";
    EXPECT_EQ(targets[3].kind, 6u);
    EXPECT_EQ(targets[4].kind, 0u) << "a plain integer";
    // A reference field does bind, with its own kind, and it is the float write further down that
    // refuses it.
    EXPECT_EQ(targets[5].kind, 10u);
    EXPECT_EQ(targets[6].kind, 0u);
    EXPECT_EQ(targets[7].kind, 9u) << "Light curves bind without a Light; writes find out";

    EXPECT_TRUE(WriteLegacyCurveValue(targets[0], 1.5f));
    EXPECT_EQ(probe.m_Speed, 1.5f);
    EXPECT_TRUE(WriteLegacyCurveValue(targets[2], 0.0005f));
    EXPECT_EQ(probe.m_Flag, 0);
    // The threshold applies to the magnitude: 0.0005 gives 0, while -0.002 gives 1 despite its
    // sign. The cut therefore lies between 0.0005 and 0.002.
    EXPECT_TRUE(WriteLegacyCurveValue(targets[2], -0.002f));
    EXPECT_EQ(probe.m_Flag, 1);
    EXPECT_FALSE(WriteLegacyCurveValue(targets[5], 1.0f)) << "a float never drives a reference";
    // Writing to an unbound target reports false, so a caller may pass such targets along without
    // filtering them first.
    EXPECT_FALSE(WriteLegacyCurveValue(targets[6], 1.0f));
    EXPECT_FALSE(WriteLegacyCurveValue(targets[7], 1.0f)) << "no Light to resolve";
}

// Both keys name the base class while the objects are of two derived classes. A type tree cached
// under the key's class would let the second bind reuse the layout found for the first.
TEST_F(LegacyBindingTest, EachDerivedClassKeepsItsOwnTypeTree)
{
    GameObject& a = MakeGameObject("A");
    GameObject& b = MakeGameObject("B");
    NearValue& near = Add<NearValue>(a);
    FarValue& far = Add<FarValue>(b);
    const LegacyCurveTarget first = BindOne(a, ValueBase::kClassIDStatic, "m_Value");
    const LegacyCurveTarget second = BindOne(b, ValueBase::kClassIDStatic, "m_Value");
    EXPECT_EQ(first.targetAddress, &near.m_Value);
    EXPECT_EQ(second.targetAddress, &far.m_Value);
    ASSERT_NE(GetLegacyTypeTreeCache(), nullptr);
}

TEST_F(LegacyBindingTest, ActiveFlagsOfChildrenBindAndSwitch)
{
    GameObject& root = MakeGameObject("Root");
    GameObject& door = MakeChild(root, "Door");
    // The key's class is GameObject, so the target is the child object itself and not one of its
    // components.
    const LegacyCurveTarget target = Bind(root.GetTransform(), {Key("Door", ClassID(GameObject), "m_IsActive")})[0];
    ASSERT_EQ(target.kind, 8u);
    EXPECT_EQ(target.targetObject, &door);
    EXPECT_TRUE(WriteLegacyCurveValue(target, 0.0f));
    EXPECT_FALSE(door.IsActive());
    // The target was bound while the door was active and still works after it was switched off. A
    // value of 0.5 is enough to switch it on.
    EXPECT_TRUE(WriteLegacyCurveValue(target, 0.5f));
    EXPECT_TRUE(door.IsActive());
}

TEST_F(LegacyBindingTest, MaterialAttributesFollowTheirGrammar)
{
    MeshRenderer& renderer = MakeMeshRenderer();
    renderer.SetMaterialCount(2);
    renderer.SetMaterial(0, &MakeMaterial("First"));
    renderer.SetMaterial(1, &MakeMaterial("Second"));
    GameObject& go = renderer.GetGameObject();
    // An attribute is an optional "[slot]." prefix, a property name and an optional suffix. No
    // suffix gives kind 12, a one-letter component 13, and scale or offset with an axis 14.
    struct Case
    {
        const char* attribute;
        uint32_t kind; ///< 0: does not bind
        const char* property;
        // Colors count r, g, b, a as 0 to 3, with x and w accepted for r and a. Texture scale
        // takes 0 and 1, and offset 2 and 3.
        uint32_t component;
        int slot;
    } cases[] = {
        {"_Color.r", 13, "_Color", 0, 0},
        {"_Color.g", 13, "_Color", 1, 0},
        {"_Color.b", 13, "_Color", 2, 0},
        {"_Color.a", 13, "_Color", 3, 0},
        {"[1]._Color.g", 13, "_Color", 1, 1},
        {"_Color.x", 13, "_Color", 0, 0},
        {"_Color.w", 13, "_Color", 3, 0},
        {"_MainTex.offset.y", 14, "_MainTex", 3, 0},
        {"_MainTex.offset.x", 14, "_MainTex", 2, 0},
        {"_MainTex.scale.x", 14, "_MainTex", 0, 0},
        {"_MainTex.scale.y", 14, "_MainTex", 1, 0},
        {"_Glossiness", 12, "_Glossiness", 0, 0},
        {"[12]._Glossiness", 12, "_Glossiness", 0, 12},
        {"_Color.red", 0, "", 0, 0},
        {"_Color.q", 0, "", 0, 0},
        {"[1]_Color", 0, "", 0, 0}, // a slot without its "."
    };
    for (const Case& c : cases)
    {
        const LegacyCurveTarget target = BindOne(go, ClassID(Material), c.attribute);
        // The kind word is packed: the low 4 bits are the kind, the next 24 the property ID and
        // the top 4 the component. "_Color.g" is thus 13 | id << 4 | 1 << 28.
        ASSERT_EQ(target.kind & 0xF, c.kind) << c.attribute;
        if (c.kind == 0)
            continue;
        EXPECT_EQ(int((target.kind >> 4) & 0xFFFFFF), GetPropertyIdByName(c.property)) << c.attribute;
        EXPECT_EQ(target.kind >> 28, c.component) << c.attribute;
        // For materials the address field carries the slot number, not a pointer. Slot 0 gives a
        // null address on a bound target, so test the kind, not the address, to see whether a
        // curve is bound.
        EXPECT_EQ(target.targetAddress, reinterpret_cast<void*>(intptr_t(c.slot))) << c.attribute;
        EXPECT_EQ(target.targetObject, &renderer);
    }

    const int color = GetPropertyIdByName("_Color");
    EXPECT_TRUE(WriteLegacyCurveValue(BindOne(go, ClassID(Material), "[1]._Color.g"), 0.25f));
    EXPECT_EQ(renderer.GetMaterial(1)->GetColor(color).g, 0.25f) << "on the renderer's own copy";
    // Component 3 of the scale and offset vector is the y offset, which is why the value is read
    // back from w.
    EXPECT_TRUE(WriteLegacyCurveValue(BindOne(go, ClassID(Material), "_MainTex.offset.y"), 0.75f));
    EXPECT_EQ(renderer.GetMaterial(0)->GetTextureScaleAndOffset(GetPropertyIdByName("_MainTex")).w, 0.75f);
    EXPECT_TRUE(WriteLegacyCurveValue(BindOne(go, ClassID(Material), "_Glossiness"), 0.5f));
    EXPECT_EQ(renderer.GetMaterial(0)->GetFloat(GetPropertyIdByName("_Glossiness")), 0.5f);
    // Binding accepts slot 12 although the renderer has two materials; the range is checked at the
    // write.
    EXPECT_FALSE(WriteLegacyCurveValue(BindOne(go, ClassID(Material), "[12]._Glossiness"), 1.0f))
        << "a slot beyond the renderer's materials is skipped";
    EXPECT_EQ(BindOne(MakeGameObject("Bare"), ClassID(Material), "_Color.r").kind, 0u) << "no renderer";
}

TEST_F(LegacyBindingTest, BlendShapesBindByExactNameAndRefuseIndicesPastTheMesh)
{
    Mesh& mesh = MakeMesh();
    BlendShapeData shapes;
    // The order here sets the channel indices: Smile is 0 and Frown is 1.
    for (const char* name : {"Smile", "Frown"})
    {
        MeshBlendShapeChannel channel;
        channel.name = name;
        channel.nameHash = Hash(name);
        shapes.channels.push_back(channel);
    }
    mesh.SetBlendShapes(shapes);
    EXPECT_EQ(mesh.GetBlendShapeChannelIndex("Frown"), 1);
    // A prefix of a name must not match.
    EXPECT_EQ(mesh.GetBlendShapeChannelIndex("Frow"), -1);
    GameObject& go = MakeGameObject("Face");
    SkinnedMeshRenderer& renderer = Add<SkinnedMeshRenderer>(go);
    renderer.SetMesh(&mesh);

    const LegacyCurveTarget frown = BindOne(go, ClassID(SkinnedMeshRenderer), "blendShape.Frown");
    // The channel index sits above the 4 kind bits: 7 | 1 << 4 is 23, which means blend shape
    // channel 1.
    EXPECT_EQ(frown.kind, 7u | 1u << 4);
    EXPECT_EQ(frown.targetObject, &renderer);
    EXPECT_TRUE(WriteLegacyCurveValue(frown, 30.0f));
    EXPECT_EQ(renderer.GetBlendShapeChannelWeight(1), 30.0f);
    EXPECT_EQ(BindOne(go, ClassID(SkinnedMeshRenderer), "blendShape.Grin").kind, 0u)
        << "an unknown shape falls through to the type tree and fails";

    // Forges a target with index 5 on a mesh of two shapes, as could remain if the mesh changed
    // after binding. The write has to check the index itself.
    LegacyCurveTarget past = frown;
    past.kind = 7u | 5u << 4;
    // Must exist before the write, so that the message is captured.
    LogCapture log;
    WriteLegacyCurveValue(past, 1.0f);
    EXPECT_TRUE(log.Contains("Array index (5) is out of bounds (size=2)"));
}

TEST_F(LegacyBindingTest, LightPropertiesResolveThroughTheLightBindingAtEveryWrite)
{
    // The registry is given this local's address, so it must stay alive until the Unregister call
    // at the end.
    LightPropertyBinding binding;
    ASSERT_TRUE(Registry().Register(ClassID(Light), 25, &binding));
    GameObject& root = MakeGameObject("Root");
    GameObject& lamp = MakeChild(root, "Lamp");
    Light& light = Add<Light>(lamp);
    const std::vector<LegacyCurveTarget> targets =
        Bind(root.GetTransform(), {Key("Lamp", ClassID(Light), "m_Intensity"), Key("Lamp", ClassID(Light), "m_Flare")});
    ASSERT_EQ(targets[0].kind, 9u);
    // The target holds the Transform, not the Light, so each write has to find the Light from
    // there.
    EXPECT_EQ(targets[0].targetObject, &lamp.GetTransform());
    EXPECT_EQ(targets[0].binding.customType, 25);
    // The attribute travels as a hash, and the custom binding decides at the write whether it
    // knows it. That is why m_Flare binds below but fails to write.
    EXPECT_EQ(targets[0].customAttribute, Hash("m_Intensity"));
    EXPECT_TRUE(WriteLegacyCurveValue(targets[0], 3.0f));
    EXPECT_EQ(light.GetLightData().m_Intensity, 3.0f);
    EXPECT_EQ(targets[1].kind, 9u) << "binding always succeeds";
    EXPECT_FALSE(WriteLegacyCurveValue(targets[1], 1.0f)) << "the Light binding does not know it";
    Registry().Unregister(ClassID(Light), 25);
}

TEST_F(LegacyBindingTest, CompactingKeepsOneTargetPerKey)
{
    GameObject& go = MakeGameObject("Probe");
    Add<AnimatedProbe>(go);
    // Built by hand instead of through Bind, because compacting needs the same table that the
    // targets were bound from.
    LegacyCurveKeyTable table;
    table.Init();
    table.Insert(Key("", AnimatedProbe::kClassIDStatic, "m_Speed"));
    table.Insert(Key("Missing", AnimatedProbe::kClassIDStatic, "m_Speed"));
    dynamic_array<LegacyCurveTarget> targets(kMemTempAlloc);
    BindLegacyCurves(table, go.GetTransform(), targets, m_Animated, m_Mask);
    ASSERT_EQ(targets.size(), 2u);
    // Copied before compacting, which may rearrange the array.
    const void* address = targets[0].targetAddress;
    CompactLegacyCurveTargets(table, targets);
    ASSERT_EQ(targets.size(), 2u);
    EXPECT_EQ(targets[0].targetAddress, address);
    EXPECT_EQ(targets[1].kind, 0u) << "unbound targets keep their index";
}
} // namespace bindingtest
