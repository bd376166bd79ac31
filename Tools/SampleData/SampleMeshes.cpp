/*
 * Builds mesh data from a description's geometry lines, either as lists of numbers or as a named
 * primitive. BuildSampleMesh runs the lines in order through ParseLine, which collects everything
 * in one Geometry; the mesh itself is changed only after all lines have parsed and the array sizes
 * agree. Primitive picks a shape by name, and the Make and Add functions append vertices and
 * triangle indices for it. Indices count from the start of the shared vertex arrays, so each Add
 * function offsets its own by the number of vertices already there.
 */
#include "Tools/SampleData/SampleMeshes.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Tools/SampleData/FieldValues.h"

namespace
{
// The vertex arrays run in parallel. Normals, uvs and colours may each be empty, else they must be
// as long as positions by the time BuildSampleMesh checks them. Each entry of subMeshes is a list
// of triangle indices into those arrays.
struct Geometry
{
    std::vector<Vector3f> positions;
    std::vector<Vector3f> normals;
    std::vector<Vector2f> uvs;
    std::vector<ColorRGBA32> colours;
    std::vector<std::vector<uint32_t>> subMeshes;
};

/// Corners corner, +right, +right+up, +up; clockwise seen from the side right and up are
/// seen as on screen, which is where the normal points.
void AddQuad(Geometry& g, const Vector3f& corner, const Vector3f& right, const Vector3f& up, const Vector3f& normal)
{
    // Taken before the corners are added: a second quad starts at 4 and gets the indices 4 6 5 and
    // 4 7 6.
    const uint32_t first = uint32_t(g.positions.size());
    const Vector3f corners[4] = {corner, corner + right, corner + right + up, corner + up};
    const Vector2f uvs[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int k = 0; k < 4; ++k)
    {
        g.positions.push_back(corners[k]);
        g.normals.push_back(normal);
        g.uvs.push_back(uvs[k]);
    }
    // Writes to the last sub-mesh, so the caller must have made one.
    std::vector<uint32_t>& indices = g.subMeshes.back();
    for (uint32_t i : {0u, 2u, 1u, 0u, 3u, 2u})
        indices.push_back(first + i);
}

/// A box of the three sizes about centre, each face of its own four corners.
void AddBox(Geometry& g, const Vector3f& centre, const Vector3f& size)
{
    const Vector3f axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int axis = 0; axis < 3; ++axis)
        for (float side : {-1.0f, 1.0f})
        {
            // Every face laid out as the quad is: its triangles wind clockwise seen from outside.
            const int a = (axis + 1) % 3, b = (axis + 2) % 3;
            const Vector3f normal = axes[axis] * side;
            // The sign turns u round between opposite faces. Without it one of each pair would
            // wind the wrong way, since its normal is reversed while v is not.
            const Vector3f u = axes[a] * (-side * size[a]);
            const Vector3f v = axes[b] * size[b];
            // Steps out to the face, then back half of u and v. For a unit cube about the origin,
            // the +x face has u = (0, -1, 0) and v = (0, 0, 1), so the corner is (0.5, 0.5, -0.5).
            const Vector3f corner = centre + normal * (0.5f * size[axis]) - u * 0.5f - v * 0.5f;
            AddQuad(g, corner, u, v, normal);
        }
}

void MakeCube(Geometry& g)
{
    g.subMeshes.resize(1);
    AddBox(g, Vector3f(0, 0, 0), Vector3f(1, 1, 1));
}

// A flat square at y = 0 about the origin, facing up, whose cells share their vertices: 10 cells a
// side make 11 x 11 = 121 vertices and 200 triangles. cells must be above 0, as it is a divisor.
void MakePlane(Geometry& g, int cells, float size)
{
    g.subMeshes.resize(1);
    const int n = cells + 1;
    for (int z = 0; z < n; ++z)
        for (int x = 0; x < n; ++x)
        {
            const float fx = float(x) / float(cells), fz = float(z) / float(cells);
            g.positions.push_back(Vector3f((fx - 0.5f) * size, 0, (fz - 0.5f) * size));
            g.normals.push_back(Vector3f(0, 1, 0));
            g.uvs.push_back(Vector2f(fx, fz));
        }
    for (int z = 0; z < cells; ++z)
        for (int x = 0; x < cells; ++x)
        {
            // a is the cell's corner at the lowest x and z, b the next in x, c and d the same two
            // one row on. With 10 cells, the cell x = 2, z = 1 has 13, 14, 24 and 25.
            const uint32_t a = uint32_t(z * n + x), b = a + 1, c = a + uint32_t(n), d = c + 1;
            for (uint32_t i : {a, c, d, a, d, b})
                g.subMeshes[0].push_back(i);
        }
}

// A sphere of radius 0.5 built in rows from the bottom pole to the top. The first and last vertex
// of a row share a place but have u = 0 and u = 1, so the texture does not run backwards across
// the seam. 24 segments and 16 rings make 25 x 17 = 425 vertices.
void MakeSphere(Geometry& g, int segments, int rings)
{
    g.subMeshes.resize(1);
    const float pi = 3.14159265f;
    for (int r = 0; r <= rings; ++r)
    {
        const float theta = pi * float(r) / float(rings);
        for (int s = 0; s <= segments; ++s)
        {
            const float phi = 2.0f * pi * float(s) / float(segments);
            const Vector3f n(std::sin(theta) * std::cos(phi), -std::cos(theta), std::sin(theta) * std::sin(phi));
            g.positions.push_back(n * 0.5f);
            g.normals.push_back(n);
            g.uvs.push_back(Vector2f(float(s) / float(segments), float(r) / float(rings)));
        }
    }
    const uint32_t row = uint32_t(segments + 1);
    for (int r = 0; r < rings; ++r)
        for (int s = 0; s < segments; ++s)
        {
            // The same cell layout as the plane's. A row at a pole has all its vertices in one
            // point, so one of the two triangles in each cell there has no area.
            const uint32_t a = uint32_t(r) * row + uint32_t(s), b = a + 1, c = a + row, d = c + 1;
            for (uint32_t i : {a, c, d, a, d, b})
                g.subMeshes[0].push_back(i);
        }
}

/// The light volumes: normals copy the positions; triangles wind as the cube's faces do.
void AddVolumeTriangle(Geometry& g, const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    for (const Vector3f& p : {a, b, c})
    {
        // The index is taken before the position is pushed, so it names the vertex about to be
        // added. Triangles made here share no vertices.
        g.subMeshes[0].push_back(uint32_t(g.positions.size()));
        g.positions.push_back(p);
        g.normals.push_back(p);
        g.uvs.push_back(Vector2f(0, 0));
    }
}

/// Twelve vertices on the unit sphere, twenty faces; each subdivision splits every face in four
/// and pushes the new corners out to radius 1.
void MakeIcosahedron(Geometry& g, int subdivisions)
{
    g.subMeshes.resize(1);
    // The golden ratio, about 1.618. The corners built from 1 and t are all equally far from the
    // centre and are then scaled to length 1.
    const float t = (1.0f + std::sqrt(5.0f)) / 2.0f;
    std::vector<Vector3f> v = {{-1, t, 0}, {1, t, 0}, {-1, -t, 0}, {1, -t, 0}, {0, -1, t}, {0, 1, t},
                               {0, -1, -t}, {0, 1, -t}, {t, 0, -1}, {t, 0, 1}, {-t, 0, -1}, {-t, 0, 1}};
    for (Vector3f& p : v)
        p = Normalize(p);
    std::vector<std::array<int, 3>> faces = {{0, 11, 5}, {0, 5, 1},  {0, 1, 7},   {0, 7, 10}, {0, 10, 11},
                                             {1, 5, 9},  {5, 11, 4}, {11, 10, 2}, {10, 7, 6}, {7, 1, 8},
                                             {3, 9, 4},  {3, 4, 2},  {3, 2, 6},   {3, 6, 8},  {3, 8, 9},
                                             {4, 9, 5},  {2, 4, 11}, {6, 2, 10},  {8, 6, 7},  {9, 8, 1}};
    for (int s = 0; s < subdivisions; ++s)
    {
        std::vector<std::array<int, 3>> split;
        for (const std::array<int, 3>& f : faces)
        {
            int m[3];
            for (int e = 0; e < 3; ++e)
            {
                // m[e] is the middle of the edge from corner e to the next, pushed out to the
                // sphere. Faces hold indices and not references, so they stay valid while v grows.
                // An edge shared by two faces gets its middle twice, as the points are not merged.
                v.push_back(Normalize(v[size_t(f[size_t(e)])] + v[size_t(f[size_t((e + 1) % 3)])]));
                m[e] = int(v.size() - 1);
            }
            // Three corner faces and the middle one, each listed in the turning order of the face
            // they replace, so the winding survives every pass.
            split.push_back({f[0], m[0], m[2]});
            split.push_back({f[1], m[1], m[0]});
            split.push_back({f[2], m[2], m[1]});
            split.push_back({m[0], m[1], m[2]});
        }
        faces.swap(split);
    }
    // Without subdivision the result is 12 vertices and 60 indices. Otherwise each triangle gets
    // its own three: two passes take 20 faces to 320, which makes 960 vertices.
    if (subdivisions == 0)
    {
        // The twelve shared corners, indexed.
        for (const Vector3f& p : v)
        {
            g.positions.push_back(p);
            g.normals.push_back(p);
            g.uvs.push_back(Vector2f(0, 0));
        }
        for (const std::array<int, 3>& f : faces)
            for (int i : {0, 1, 2})
                g.subMeshes[0].push_back(uint32_t(f[size_t(i)]));
        return;
    }
    for (const std::array<int, 3>& f : faces)
        AddVolumeTriangle(g, v[size_t(f[0])], v[size_t(f[1])], v[size_t(f[2])]);
}

/// Apex at the origin, the square base at z = 1 with corners at x, y = ±1.
void MakePyramid(Geometry& g)
{
    g.subMeshes.resize(1);
    const Vector3f apex(0, 0, 0);
    const Vector3f c[4] = {{-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}};
    // The next corner comes before the current one so that the sides wind clockwise seen from
    // outside, as the two base triangles below do.
    for (int i = 0; i < 4; ++i)
        AddVolumeTriangle(g, apex, c[(i + 1) % 4], c[i]);
    AddVolumeTriangle(g, c[0], c[1], c[2]);
    AddVolumeTriangle(g, c[0], c[2], c[3]);
}

/// A closed cylinder about the axis (0 x, 1 y): the side with a seam of doubled vertices and a
/// fanned cap at each end.
void AddCylinder(Geometry& g, float radius, float length, int sides, int axis)
{
    const float pi = 3.14159265f;
    // Places a point of the circle (c, s) at a distance along the chosen axis, so the code below
    // serves both directions.
    auto at = [&](float along, float c, float s) {
        return axis == 0 ? Vector3f(along, c, s) : Vector3f(c, along, s);
    };
    const Vector3f up = axis == 0 ? Vector3f(1, 0, 0) : Vector3f(0, 1, 0);
    const uint32_t first = uint32_t(g.positions.size());
    // Runs one step past the last side to repeat the first pair with u = 1. Each step adds the
    // lower end and then the upper end, so lower ends have even offsets from first.
    for (int i = 0; i <= sides; ++i)
    {
        const float angle = 2.0f * pi * float(i) / float(sides);
        const float c = std::cos(angle), s = std::sin(angle);
        for (float end : {-0.5f, 0.5f})
        {
            g.positions.push_back(at(end * length, c * radius, s * radius));
            g.normals.push_back(at(0, c, s));
            g.uvs.push_back(Vector2f(float(i) / float(sides), end + 0.5f));
        }
    }
    std::vector<uint32_t>& indices = g.subMeshes.back();
    for (int i = 0; i < sides; ++i)
    {
        // a and b are the two ends at this step, c and d those at the next. For i = 1 and first =
        // 0 they are 2, 3, 4 and 5.
        const uint32_t a = first + uint32_t(i) * 2, b = a + 1, c = a + 2, d = a + 3;
        // Clockwise seen from outside: the angle runs the other way round an x axis.
        for (uint32_t k : axis == 1 ? std::array<uint32_t, 6>{a, b, d, a, d, c} : std::array<uint32_t, 6>{a, d, b, a, c, d})
            indices.push_back(k);
    }
    for (float end : {-0.5f, 0.5f})
    {
        // The caps repeat the rim positions with vertices of their own, because their normals
        // point along the axis and not outwards. With both caps the cylinder has 4 x (sides + 1)
        // vertices.
        const uint32_t centre = uint32_t(g.positions.size());
        const Vector3f normal = up * (end < 0 ? -1.0f : 1.0f);
        g.positions.push_back(up * (end * length));
        g.normals.push_back(normal);
        g.uvs.push_back(Vector2f(0.5f, 0.5f));
        for (int i = 0; i < sides; ++i)
        {
            const float angle = 2.0f * pi * float(i) / float(sides);
            const float c = std::cos(angle), s = std::sin(angle);
            g.positions.push_back(at(end * length, c * radius, s * radius));
            g.normals.push_back(normal);
            g.uvs.push_back(Vector2f(0.5f + 0.5f * c, 0.5f + 0.5f * s));
        }
        for (int i = 0; i < sides; ++i)
        {
            // The ring has no doubled vertex, so the last triangle wraps round to the first rim
            // point.
            const uint32_t p = centre + 1 + uint32_t(i), q = centre + 1 + uint32_t((i + 1) % sides);
            // Both caps wind clockwise seen from outside.
            const bool flip = (end > 0) == (axis == 1);
            for (uint32_t k : {centre, flip ? q : p, flip ? p : q})
                indices.push_back(k);
        }
    }
}

/// A wing along x: a six-sided profile in the y-z plane (blunt leading edge at +z, sharp
/// trailing edge at −z) extruded over the span, with flat end plates.
void AddWing(Geometry& g, float span, float chord, float thickness)
{
    const float h = thickness * 0.5f, c = chord * 0.5f;
    // In each point x is the height and y the place along z. The six run from the leading edge
    // over the top to the trailing edge and back underneath.
    const Vector2f profile[6] = {{0, c}, {h, c * 0.6f}, {h * 0.6f, -c * 0.4f}, {0, -c}, {-h * 0.6f, -c * 0.4f}, {-h, c * 0.6f}};
    const float x0 = -span * 0.5f;
    for (int i = 0; i < 6; ++i)
    {
        const Vector2f p = profile[i], q = profile[(i + 1) % 6];
        const Vector3f a(x0, p.x, p.y), b(x0, q.x, q.y);
        // The edge (dy, dz) turned by a right angle, which may point inwards or outwards; the test
        // against the edge's middle below settles it. That works because the profile surrounds the
        // origin.
        Vector3f normal(0, q.y - p.y, -(q.x - p.x));
        normal = Normalize(normal);
        // Outward: away from the profile's centre.
        const Vector3f middle(0, (p.x + q.x) * 0.5f, (p.y + q.y) * 0.5f);
        if (Dot(normal, middle) < 0)
            normal = -normal;
        const Vector3f right(span, 0, 0), up = b - a;
        // AddQuad's triangles face along up x right. Where that disagrees with the normal, the
        // quad starts from b with up reversed, which covers the same area with the other winding.
        if (Dot(Cross(up, right), normal) > 0)
            AddQuad(g, a, right, up, normal);
        else
            AddQuad(g, b, right, a - b, normal);
    }
    std::vector<uint32_t>& indices = g.subMeshes.back();
    for (float side : {-1.0f, 1.0f})
    {
        // Each end plate has six vertices of its own, since its normal points along x and cannot
        // be shared with the skin.
        const uint32_t first = uint32_t(g.positions.size());
        for (const Vector2f& p : profile)
        {
            g.positions.push_back(Vector3f(side * span * 0.5f, p.x, p.y));
            g.normals.push_back(Vector3f(side, 0, 0));
            g.uvs.push_back(Vector2f(p.y / chord + 0.5f, p.x / thickness + 0.5f));
        }
        // A fan of four triangles from the leading edge, which fills the profile because it is
        // convex. The order is swapped between the two ends so that both face outwards.
        for (uint32_t i = 1; i + 1 < 6; ++i)
            for (uint32_t k : side > 0 ? std::array<uint32_t, 3>{0, i + 1, i} : std::array<uint32_t, 3>{0, i, i + 1})
                indices.push_back(first + k);
    }
}

/// A low four-legged body: trunk, head and four legs, boxes all, standing on y = 0.
void MakeCreature(Geometry& g)
{
    g.subMeshes.resize(1);
    // The trunk spans y from 0.5 to 0.9 and the legs 0 to 0.5, so they meet; a change to one
    // height needs the other moved as well. The six boxes make 144 vertices.
    AddBox(g, Vector3f(0, 0.7f, 0), Vector3f(0.6f, 0.4f, 1.0f));
    AddBox(g, Vector3f(0, 0.95f, 0.6f), Vector3f(0.35f, 0.35f, 0.35f));
    for (float x : {-0.2f, 0.2f})
        for (float z : {-0.35f, 0.35f})
            AddBox(g, Vector3f(x, 0.25f, z), Vector3f(0.15f, 0.5f, 0.15f));
}

/// The numbers after a primitive's name: exactly count of them, each finite in low..high.
bool PrimitiveArguments(std::istringstream& in, int count, float low, float high, float* out)
{
    for (int i = 0; i < count; ++i)
        if (!(in >> out[i]) || !(out[i] >= low && out[i] <= high))
            return false;
    std::string rest;
    return !(in >> rest);
}

// The error texts in Primitive spell out 10000 and 256, so they must be changed along with these
// limits.
constexpr float kMaxPrimitiveSize = 10000.0f;
constexpr int kMaxPrimitiveSides = 256;

// Reads the name and then, for shapes that take them, the numbers after it. The numbers are
// checked before any geometry is added, so a refused size adds no vertices.
bool Primitive(Geometry& g, const std::string& line, std::string& reason)
{
    std::istringstream in(line);
    std::string name;
    in >> name;
    float a[3] = {};
    auto sizes = [&](int count, const char* form) {
        if (PrimitiveArguments(in, count, 1e-4f, kMaxPrimitiveSize, a))
            return true;
        reason = std::string("expected ") + form + ", sizes above 0 and at most 10000";
        return false;
    };
    // The count is read as a float like the sizes, so it is compared with its floor: 8 passes, 8.5
    // does not.
    auto sized = [&](const char* form) {
        // Two sizes and a whole count of sides (or cells).
        if (PrimitiveArguments(in, 3, 1e-4f, kMaxPrimitiveSize, a) && a[2] == std::floor(a[2]) && a[2] >= 1 &&
            a[2] <= kMaxPrimitiveSides)
            return true;
        reason = std::string("expected ") + form + ", sizes above 0 and at most 10000 and a count up to 256";
        return false;
    };
    // AddBox, AddCylinder and AddWing write to the last sub-mesh and do not make one themselves.
    g.subMeshes.resize(1);
    if (name == "box")
    {
        if (!sizes(3, "box WIDTH HEIGHT DEPTH"))
            return false;
        AddBox(g, Vector3f(0, 0, 0), Vector3f(a[0], a[1], a[2]));
        return true;
    }
    if (name == "cylinder" || name == "wheel")
    {
        if (!sized(name == "wheel" ? "wheel RADIUS WIDTH SIDES" : "cylinder RADIUS HEIGHT SIDES"))
            return false;
        // Two sides would enclose no volume. A grid uses the same check of its arguments but may
        // have a single cell, so this limit stands here.
        if (a[2] < 3)
        {
            reason = "a round primitive has 3 sides at least";
            return false;
        }
        // A wheel lies along x and a cylinder stands along y; otherwise they are the same shape.
        AddCylinder(g, a[0], a[1], int(a[2]), name == "wheel" ? 0 : 1);
        return true;
    }
    if (name == "wing")
    {
        if (!sizes(3, "wing SPAN CHORD THICKNESS"))
            return false;
        AddWing(g, a[0], a[1], a[2]);
        return true;
    }
    if (name == "grid")
    {
        if (!sized("grid WIDTH DEPTH CELLS"))
            return false;
        g.subMeshes.clear();
        MakePlane(g, int(a[2]), 1.0f);
        // Stretches a plane of size 1, whose normals stay right because it is flat. "grid 20 10 4"
        // has 25 vertices, with x from -10 to 10 and z from -5 to 5.
        for (Vector3f& p : g.positions)
            p = Vector3f(p.x * a[0], p.y, p.z * a[1]);
        return true;
    }
    g.subMeshes.clear();
    std::string rest;
    if (in >> rest)
    {
        reason = "the primitive " + name + " takes no sizes";
        return false;
    }
    if (name == "creature")
        MakeCreature(g);
    else if (name == "cube")
        MakeCube(g);
    else if (name == "quad")
    {
        g.subMeshes.resize(1);
        // A unit square in the x-y plane, facing -z.
        AddQuad(g, Vector3f(-0.5f, -0.5f, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, -1));
    }
    else if (name == "plane")
        MakePlane(g, 10, 10.0f);
    else if (name == "sphere")
        MakeSphere(g, 24, 16);
    else if (name == "icosahedron")
        MakeIcosahedron(g, 0);
    else if (name == "icosphere")
        MakeIcosahedron(g, 2);
    else if (name == "pyramid")
        MakePyramid(g);
    else
    {
        reason = "the primitives are cube, quad, plane, sphere, icosahedron, icosphere, pyramid, creature, "
                 "box W H D, cylinder R H SIDES, wheel R W SIDES, wing SPAN CHORD THICKNESS and grid W D CELLS";
        return false;
    }
    return true;
}

/// "[a b c, d e f]" into groups of exactly `width` numbers.
bool ParseGroups(const std::string& text, size_t width, std::vector<float>& out)
{
    // The groups are laid end to end in out: "[0 0 0, 1 0 0]" with width 3 gives six floats.
    std::vector<std::string> items;
    if (!SplitListText(text, items))
        return false;
    out.clear();
    for (const std::string& item : items)
    {
        std::istringstream in(item);
        size_t count = 0;
        float value;
        while (in >> value)
        {
            out.push_back(value);
            ++count;
        }
        // Reading stops at the end of the item or at something that is no number, and only the
        // first sets eof. So "1 2 x" fails here even for a width of 2.
        if (!in.eof() || count != width)
            return false;
    }
    return true;
}

// A positions, normals, uvs or colours line replaces what its array held, from a primitive too,
// while each submesh line adds a sub-mesh. Order therefore matters: a colours line can follow a
// primitive to colour it.
bool ParseLine(Geometry& g, const SampleFieldLine& field, std::string& reason)
{
    std::vector<float> values;
    if (field.path == "primitive")
        return Primitive(g, field.value, reason);
    // Numbers per item; 3 serves positions and normals. A submesh line has one index per item, as
    // in "[0, 2, 1]".
    const size_t width = field.path == "uvs" ? 2 : field.path == "colours" ? 4 : field.path == "submesh" ? 1 : 3;
    if (!ParseGroups(field.value, width, values))
    {
        reason = "a list of items of " + std::to_string(width) + " numbers is expected";
        return false;
    }
    if (field.path == "positions" || field.path == "normals")
    {
        std::vector<Vector3f>& into = field.path == "positions" ? g.positions : g.normals;
        into.clear();
        // ParseGroups has made sure that the count is a multiple of the width, so i + 2 stays
        // inside.
        for (size_t i = 0; i < values.size(); i += 3)
            into.push_back(Vector3f(values[i], values[i + 1], values[i + 2]));
    }
    else if (field.path == "uvs")
    {
        g.uvs.clear();
        for (size_t i = 0; i < values.size(); i += 2)
            g.uvs.push_back(Vector2f(values[i], values[i + 1]));
    }
    else if (field.path == "colours")
    {
        g.colours.clear();
        for (size_t i = 0; i < values.size(); i += 4)
        {
            uint8_t c[4];
            for (int k = 0; k < 4; ++k)
            {
                // Checked before the cast, because converting a float outside the byte range is
                // undefined. A fraction is dropped: 127.9 becomes 127.
                if (values[i + k] < 0 || values[i + k] > 255)
                {
                    reason = "colour components are bytes, 0 to 255";
                    return false;
                }
                c[k] = uint8_t(values[i + k]);
            }
            g.colours.push_back(ColorRGBA32(c[0], c[1], c[2], c[3]));
        }
    }
    else
    {
        std::vector<uint32_t> indices;
        for (float v : values)
        {
            // Checks the form of the index alone; whether it fits the mesh is decided by
            // SetTriangles in BuildSampleMesh.
            if (v < 0 || v != std::floor(v))
            {
                reason = "indices are whole numbers from 0";
                return false;
            }
            indices.push_back(uint32_t(v));
        }
        g.subMeshes.push_back(std::move(indices));
    }
    return true;
}
} // namespace

// ParseLine takes a name it does not know as a submesh line, so a name added here needs its own
// branch there.
bool IsSampleMeshField(const std::string& path)
{
    return path == "primitive" || path == "positions" || path == "normals" || path == "uvs" || path == "colours" ||
           path == "submesh";
}

// A bad line or a size mismatch returns before the mesh is touched. A refused sub-mesh comes
// later, when the old contents are gone and the new vertices are set.
bool BuildSampleMesh(Mesh& mesh, const std::vector<SampleFieldLine>& fields, std::string& error)
{
    Geometry g;
    bool any = false;
    for (const SampleFieldLine& field : fields)
    {
        if (!IsSampleMeshField(field.path))
            continue;
        any = true;
        std::string reason;
        if (!ParseLine(g, field, reason))
        {
            error = "line " + std::to_string(field.line) + ": Mesh." + field.path + ": " + reason;
            return false;
        }
    }
    // A mesh described by its stored fields alone keeps its contents and counts as success.
    if (!any)
        return true;
    const uint32_t count = uint32_t(g.positions.size());
    auto sameCount = [&](size_t size, const char* what) {
        // An empty array means that the mesh goes without that data. With 4 positions, 3 normals
        // fail as "Mesh: normals do not match the 4 positions".
        if (size == 0 || size == count)
            return true;
        error = std::string("Mesh: ") + what + " do not match the " + std::to_string(count) + " positions";
        return false;
    };
    if (!sameCount(g.normals.size(), "normals") || !sameCount(g.uvs.size(), "uvs") ||
        !sameCount(g.colours.size(), "colours"))
        return false;
    mesh.Clear(false);
    mesh.SetVertices(g.positions.data(), count);
    if (!g.normals.empty())
        mesh.SetNormals(g.normals.data(), count);
    if (!g.uvs.empty())
        mesh.SetUV(0, g.uvs.data(), count);
    if (!g.colours.empty())
        mesh.SetColors(g.colours.data(), count);
    // There is at least one sub-mesh, even when the lines gave vertices and no indices.
    mesh.SetSubMeshCount(int(std::max<size_t>(g.subMeshes.size(), 1)), false);
    for (size_t s = 0; s < g.subMeshes.size(); ++s)
        if (!mesh.SetTriangles(g.subMeshes[s].data(), uint32_t(g.subMeshes[s].size()), int(s)))
        {
            error = "Mesh: sub-mesh " + std::to_string(s) + " has indices the mesh cannot take";
            return false;
        }
    // Comes last so that the bounds reflect the new vertices and triangles.
    mesh.RecalculateBounds();
    return true;
}
