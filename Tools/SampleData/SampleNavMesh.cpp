/*
 * Turns the one bake line of a navigation mesh description into baked data. BakeSampleNavMesh
 * picks the bake line out of the fields, ParseBakeLine splits it into a root name and settings,
 * and the root is looked up among the objects of the same file. AddMeshesUnder then gathers
 * world-space triangles from that root downwards into one shared vertex and index list, which goes
 * to the baker. The result is stored in the NavMeshData as the last step, so a failure before it
 * leaves that object untouched.
 */
#include "Tools/SampleData/SampleNavMesh.h"

#include <cmath>
#include <cstdlib>
#include <sstream>

#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Navigation/NavMeshData.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Renderers/MeshFilter.h"
#include "Tools/NavMeshBaker/NavMeshBaker.h"

namespace
{
/// The root name and the six settings; the name may hold spaces, so the settings are read
/// from the end of the line.
bool ParseBakeLine(const SampleFieldLine& field, std::string& root, NavMeshBakeSettings& s, std::string& error)
{
    std::istringstream in(field.value);
    std::vector<std::string> words;
    for (std::string word; in >> word;)
        words.push_back(word);
    const char* const keys[6] = {"radius", "height", "climb", "slope", "cell", "tile"};
    float values[6];
    const size_t settingWords = 12;
    // Strictly more than twelve words, so that at least one is left for the name. "Old Mill radius
    // 0.5 height 2 climb 0.4 slope 45 cell 0.2 tile 64" has 14 words: the settings start at word 2
    // and the name is words 0 and 1.
    bool good = words.size() > settingWords;
    for (size_t k = 0; good && k < 6; k++)
    {
        const std::string& key = words[words.size() - settingWords + 2 * k];
        const std::string& value = words[words.size() - settingWords + 2 * k + 1];
        char* end = nullptr;
        values[k] = std::strtof(value.c_str(), &end);
        // The keys must stand in the fixed order, and the number must use up its whole word: "2m"
        // stops strtof at the m and is refused, as are infinities and NaN.
        good = key == keys[k] && end != value.c_str() && *end == 0 && std::isfinite(values[k]);
    }
    // The tile is a count of cells.
    good = good && values[5] == std::floor(values[5]) && std::fabs(values[5]) < 1e6f;
    if (!good)
    {
        error = "line " + std::to_string(field.line) +
                ": a NavMeshData takes one line, bake = ROOT radius R height H climb C slope S cell CS tile T";
        return false;
    }
    root.clear();
    // The words are joined by single spaces, so a run of spaces in the line matches only a single
    // space in the object's name.
    for (size_t w = 0; w + settingWords < words.size(); w++)
        root += (w ? " " : "") + words[w];
    s.agentRadius = values[0];
    s.agentHeight = values[1];
    s.agentClimb = values[2];
    s.agentSlope = values[3];
    s.cellSize = values[4];
    // One cell value serves both the horizontal and the vertical size.
    s.cellHeight = values[4];
    s.tileSize = int(values[5]);
    s.heightMesh = true;
    return true;
}

// Walks the hierarchy depth first and appends each mesh it finds to g; an object without a mesh
// adds nothing itself, but its children are still visited.
void AddMeshesUnder(Transform& transform, NavMeshBakeGeometry& g)
{
    if (GameObject* go = transform.GetGameObjectPtr())
        if (MeshFilter* filter = static_cast<MeshFilter*>(go->FindComponentOfExactClass(ClassID(MeshFilter))))
            if (Mesh* mesh = filter->GetMesh())
            {
                const Matrix4x4f toWorld = transform.GetLocalToWorldMatrix();
                std::vector<Vector3f> vertices(mesh->GetVertexCount());
                if (!vertices.empty())
                    mesh->GetVertices(vertices.data());
                // Taken before this mesh's vertices are appended, because indices count from the
                // mesh's own first vertex. With 8 vertices (24 floats) already stored, base is 8
                // and index 2 becomes 10.
                const int base = int(g.verts.size() / 3);
                for (const Vector3f& v : vertices)
                {
                    const Vector3f w = toWorld.MultiplyPoint3(v);
                    g.verts.insert(g.verts.end(), {w.x, w.y, w.z});
                }
                for (int sub = 0; sub < mesh->GetSubMeshCount(); sub++)
                {
                    if (mesh->GetSubMesh(sub).topology != kMeshTopologyTriangles)
                        continue;
                    std::vector<uint32_t> indices;
                    mesh->GetIndices(indices, sub);
                    // An incomplete triple at the end is left out, and so is a triangle with an
                    // index past the mesh's vertices.
                    for (size_t i = 0; i + 2 < indices.size(); i += 3)
                        if (indices[i] < vertices.size() && indices[i + 1] < vertices.size() &&
                            indices[i + 2] < vertices.size())
                            g.tris.insert(g.tris.end(), {base + int(indices[i]), base + int(indices[i + 1]),
                                                         base + int(indices[i + 2])});
                }
            }
    for (int c = 0; c < transform.GetChildrenCount(); c++)
        AddMeshesUnder(transform.GetChild(c), g);
}
} // namespace

bool BakeSampleNavMesh(NavMeshData& data, const std::vector<SampleFieldLine>& fields,
                       const std::vector<Object*>& sameFile, std::string& error)
{
    const SampleFieldLine* bake = nullptr;
    for (const SampleFieldLine& field : fields)
        if (field.path == "bake")
            bake = &field;
        else if (field.path != "m_Name")
        {
            error = "line " + std::to_string(field.line) + ": a NavMeshData takes m_Name and one bake line";
            return false;
        }
    std::string root;
    NavMeshBakeSettings settings;
    if (!bake)
    {
        error = "a NavMeshData needs a bake line";
        return false;
    }
    if (!ParseBakeLine(*bake, root, settings, error))
        return false;
    Transform* rootTransform = nullptr;
    // The name must match exactly; if several objects with a Transform carry it, the last in the
    // list is taken.
    for (Object* object : sameFile)
        if (object->IsDerivedFrom(ClassID(GameObject)) && root == object->GetName())
            if (Transform* t = static_cast<Transform*>(
                    static_cast<GameObject*>(object)->FindComponentOfExactClass(ClassID(Transform))))
                rootTransform = t;
    if (!rootTransform)
    {
        error = "line " + std::to_string(bake->line) + ": no GameObject '" + root + "' with a Transform in the file";
        return false;
    }
    NavMeshBakeGeometry geometry;
    AddMeshesUnder(*rootTransform, geometry);
    NavMeshBakeResult result;
    std::string reason;
    // The baker's own reason is passed on with the bake line's number in front.
    if (!BakeNavMesh(geometry, settings, false, &result, &reason))
    {
        error = "line " + std::to_string(bake->line) + ": " + reason;
        return false;
    }
    StoreBakeInNavMeshData(result, data);
    return true;
}
