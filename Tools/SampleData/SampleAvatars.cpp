/*
 * Builds an Avatar from the node lines of a sample description. ReadNode turns each line into a
 * node with a parent index and, where a bone is named, an entry in the bone map; the collected
 * lists then go to the avatar builder in one call. Line order matters, since a parent has to be
 * listed before its children.
 */
#include "Tools/SampleData/SampleAvatars.h"

#include <map>
#include <sstream>

#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/Kinevo/Human.h"
#include "Tools/AnimatorBuilder/AvatarBuilder.h"

namespace
{
/// One node line into the list; the reason when it cannot be read.
std::string ReadNode(const std::string& value, std::vector<animatorbuilder::AvatarNodeDesc>& nodes,
                     std::map<int32_t, std::string>& bones)
{
    std::istringstream in(value);
    std::vector<std::string> words;
    for (std::string w; in >> w;)
        words.push_back(w);
    // Words are split at white space, so names cannot contain any. The only longer form has
    // exactly two more words, the first being "bone".
    if (words.size() != 5 && !(words.size() == 7 && words[5] == "bone"))
        return "expected NAME PARENT X Y Z [bone B]";
    animatorbuilder::AvatarNodeDesc node;
    node.name = words[0];
    for (const animatorbuilder::AvatarNodeDesc& earlier : nodes)
        if (earlier.name == node.name)
            return "a second node '" + node.name + "'";
    if (words[1] != "-")
    {
        // The loop ends at the first match because parent stops being negative, which relies on a
        // new node starting with a negative parent. Only earlier nodes are searched, so a parent's
        // index is always lower than its child's.
        for (size_t i = 0; i < nodes.size() && node.parent < 0; ++i)
            if (nodes[i].name == words[1])
                node.parent = int32_t(i);
        if (node.parent < 0)
            return "no earlier node '" + words[1] + "'";
    }
    // Both sides agree in two cases only: the first node without a parent, or a later node with
    // one. A second "-" line fails here.
    if (nodes.empty() != (node.parent < 0))
        return "the first node, and only it, is the root (parent -)";
    float t[3];
    for (int i = 0; i < 3; ++i)
        if (!ParseSampleNumber(words[size_t(2 + i)], t[i]))
            return "cannot read the position '" + words[size_t(2 + i)] + "'";
    node.local.t = {t[0], t[1], t[2], 0};
    if (words.size() == 7)
    {
        int32_t bone = 0;
        // The position in the name table is the bone's key in the map. The match is exact,
        // including case.
        while (bone < kinevo::kHumanBoneCount && words[6] != kinevo::kHumanBoneNames[bone])
            ++bone;
        if (bone == kinevo::kHumanBoneCount)
            return "no human bone '" + words[6] + "'";
        // emplace leaves an existing entry alone and reports it, so one bone cannot be given to
        // two nodes.
        if (!bones.emplace(bone, node.name).second)
            return "bone " + words[6] + " twice";
    }
    nodes.push_back(node);
    return {};
}
} // namespace

const char kSampleAvatarLines[] = "node = NAME PARENT|- X Y Z [bone HUMANBONE]\n";

bool IsSampleAvatarField(const std::string& path)
{
    return path == "node";
}

bool BuildSampleAvatar(Avatar& avatar, const std::vector<SampleFieldLine>& fields, std::string& error)
{
    std::vector<animatorbuilder::AvatarNodeDesc> nodes;
    std::map<int32_t, std::string> bones;
    // A failure of the whole tree belongs to no single line, so the last node line is reported, or
    // 0 when there were none.
    int lastLine = 0;
    for (const SampleFieldLine& field : fields)
    {
        if (!IsSampleAvatarField(field.path))
            continue;
        lastLine = field.line;
        const std::string reason = ReadNode(field.value, nodes, bones);
        if (!reason.empty())
        {
            error = "line " + std::to_string(field.line) + ": Avatar.node: " + reason;
            return false;
        }
    }
    // A single mapped bone is enough to choose the humanoid builder; without any, the nodes make a
    // generic avatar.
    const bool built = bones.empty() ? animatorbuilder::BuildGenericAvatar(nodes, -1, avatar)
                                     : animatorbuilder::BuildHumanoidAvatar(nodes, bones, avatar);
    if (!built)
    {
        error = "line " + std::to_string(lastLine) + ": Avatar: the nodes make no " +
                (bones.empty() ? "avatar" : "humanoid avatar (are the hips mapped, below the root?)");
        return false;
    }
    return true;
}
