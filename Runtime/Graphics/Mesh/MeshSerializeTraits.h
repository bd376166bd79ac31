/*
 * Tells a transfer function how a matrix and a bounding box break down into named fields. Because
 * each body is a template, the same field order and names serve every transfer type passed in.
 */
#pragma once
// How the mesh's math fields are stored: "Matrix4x4f" as sixteen floats row by row ("e00"
// is row 0, column 0) and "AABB" as "m_Center" and "m_Extent".
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Serialize/MathTransfers.h"
#include "Runtime/Serialize/SerializeTypeName.h"

template <>
struct SerializeTraits<Matrix4x4f>
{
    template <class TransferFunction>
    static void Transfer(Matrix4x4f& m, TransferFunction& transfer)
    {
        static const char* const kNames[16] = {"e00", "e01", "e02", "e03", "e10", "e11", "e12", "e13",
                                               "e20", "e21", "e22", "e23", "e30", "e31", "e32", "e33"};
        // The name table runs row by row, so row 2, column 1 takes kNames[9], "e21". Going through
        // Get(row, column) keeps the stored order independent of how the matrix lays out its
        // elements in memory.
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
                transfer.Transfer(m.Get(row, column), kNames[row * 4 + column]);
    }
};
template <> struct SerializeTypeName<Matrix4x4f> { static const char* Get() { return "Matrix4x4f"; } };

template <>
struct SerializeTraits<AABB>
{
    template <class TransferFunction>
    static void Transfer(AABB& box, TransferFunction& transfer)
    {
        transfer.Transfer(box.m_Center, "m_Center", 0x200000);
        transfer.Transfer(box.m_Extent, "m_Extent", 0x200000);
    }
};
template <> struct SerializeTypeName<AABB> { static const char* Get() { return "AABB"; } };
