#pragma once
// The small sample that "orvex-data sample" and "seeds" write: a game object and a
// transform as plain structs, and a reference to the default resources.
#include "Runtime/Core/Containers/EngineString.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Serialize/MathTransfers.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

struct SampleGameObject
{
    EngineString m_Name = "Crate";
    int32_t m_Layer = 8;
    bool m_IsActive = true;

    template <class T>
    void Transfer(T& transfer)
    {
        transfer.Transfer(m_Name, "m_Name");
        transfer.Align();
        transfer.Transfer(m_Layer, "m_Layer");
        transfer.Transfer(m_IsActive, "m_IsActive");
        transfer.Align();
    }
};

struct SampleTransform
{
    Vector3f m_LocalPosition = Vector3f(1.0f, 2.5f, -3.0f);
    Vector3f m_LocalScale = Vector3f(1.0f, 1.0f, 1.0f);
    dynamic_array<float> m_Weights;

    template <class T>
    void Transfer(T& transfer)
    {
        transfer.Transfer(m_LocalPosition, "m_LocalPosition");
        transfer.Transfer(m_LocalScale, "m_LocalScale");
        transfer.Transfer(m_Weights, "m_Weights");
    }
};

/// Objects 1 (GameObject) and 2 (Transform, weights 0.25 and 0.75), external file ID 1.
inline void AddSampleObjects(SerializedFileWriter& writer)
{
    SampleGameObject gameObject;
    SampleTransform transform;
    transform.m_Weights.push_back(0.25f);
    transform.m_Weights.push_back(0.75f);
    writer.AddStruct(gameObject, 1, 1, "GameObject");
    writer.AddStruct(transform, 2, 4, "Transform");
    writer.AddExternal("library/orvex default resources");
}
