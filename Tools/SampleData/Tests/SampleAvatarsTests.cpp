/*
 * Checks that node lines build an avatar and that malformed ones are refused with their line. The
 * fixture holds one Avatar for each test, and Build numbers plain strings as field lines before
 * passing them to BuildSampleAvatar. Accepted cases are judged by the skeleton and human constants
 * the avatar then holds, refused ones by the start of the error text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Animation/Avatar.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Tools/SampleData/SampleAvatars.h"

namespace
{
class SampleAvatarTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The RTTI lookup keeps the class from being registered twice in one process.
        if (!Object::GetClassRTTI(ClassID(Avatar)))
        {
            RegisterClass_Avatar();
            Object::BuildDerivationTable();
        }
    }
    void SetUp() override
    {
        m_Avatar = static_cast<Avatar*>(Object::Produce(ClassID(Avatar), 0, kMemBaseObject, kCreateObjectDefault));
    }
    void TearDown() override { DestroyObjectImmediate(m_Avatar); }
    bool Build(const std::vector<std::string>& nodes, std::string& error)
    {
        std::vector<SampleFieldLine> fields;
        int n = 1;
        for (const std::string& node : nodes)
            fields.push_back({"node", node, n++});
        return BuildSampleAvatar(*m_Avatar, fields, error);
    }
    Avatar* m_Avatar = nullptr;
};
} // namespace

TEST_F(SampleAvatarTest, NodeLinesWithBonesMakeAHumanoidScaledByTheHipsHeight)
{
    std::string error;
    ASSERT_TRUE(Build({"Figure - 0 0 0", "Hips Figure 0 0.5 0 bone Hips", "Spine Hips 0 0.1 0 bone Spine",
                       "Tail Hips 0 0 -0.2"},
                      error))
        << error;
    ASSERT_TRUE(m_Avatar->IsHuman());
    const kinevo::AvatarConstant& constant = *m_Avatar->GetAvatarConstant();
    // Tail counts here as a node of the avatar but has no bone, so the human skeleton below leaves
    // it out.
    EXPECT_EQ(constant.m_AvatarSkeleton->m_Count, 4u);
    // Hips sits at y = 0.5 above a root at 0, which gives the scale of 0.5.
    EXPECT_EQ(constant.m_Human->m_Scale, 0.5f);
    EXPECT_EQ(constant.m_Human->m_Skeleton->m_Count, 3u) << "the root and the two mapped bones";

    // TearDown destroys only what m_Avatar holds at the end, so the first avatar has to go before
    // SetUp overwrites the pointer.
    DestroyObjectImmediate(m_Avatar);
    SetUp();
    ASSERT_TRUE(Build({"Rig - 0 0 0", "Arm Rig 1 0 0"}, error)) << error;
    EXPECT_FALSE(m_Avatar->IsHuman()) << "no bones: a generic avatar";
    EXPECT_EQ(m_Avatar->GetAvatarConstant()->m_AvatarSkeleton->m_Count, 2u);
}

TEST_F(SampleAvatarTest, BadNodesAreRefusedWithTheirLine)
{
    const std::vector<std::vector<std::string>> bad = {
        {"Figure Nobody 0 0 0"},                                      // the first node has a parent
        {"Figure - 0 0 0", "Other - 0 0 0"},                          // a second root
        {"Figure - 0 0 0", "Hips Nobody 0 1 0 bone Hips"},            // an unknown parent
        {"Figure - 0 0 0", "Hips Figure 0 one 0 bone Hips"},          // a position that is no number
        {"Figure - 0 0 0", "Hips Figure 0 1 0 bone Tail"},            // no such bone
        {"Figure - 0 0 0", "Hips Figure 0 1 0 bone Hips", "Hips Hips 0 1 0"}, // a name twice
        {"Figure - 0 0 0", "Hips Figure 0 1 0 bone Hips", "Back Hips 0 1 0 bone Hips"}, // a bone twice
        {"Figure - 0 0 0", "Hips Figure 0 1 0 bone"},                 // a bone without its name
        {"Figure - 0 0 0", "Head Figure 0 1 0 bone Head"},            // a humanoid without hips
    };
    for (const auto& nodes : bad)
    {
        std::string error;
        EXPECT_FALSE(Build(nodes, error)) << nodes.back();
        EXPECT_EQ(error.rfind("line " + std::to_string(nodes.size()) + ": Avatar", 0), 0u) << error;
    }
}
