#pragma once
// Where the state-machine behaviours of each state sit in a controller's behaviour list: per
// (state, layer) a range of an index array, whose entries index the behaviour list.
#include <cstdint>
#include <utility>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Serialize/SerializeTypeName.h"

struct StateKey
{
    uint32_t m_StateID = 0;
    int32_t m_LayerIndex = 0;

    /// By state ID (unsigned), then layer (signed): the order of the stored ranges.
    bool operator<(const StateKey& other) const
    {
        return m_StateID != other.m_StateID ? m_StateID < other.m_StateID : m_LayerIndex < other.m_LayerIndex;
    }
    bool operator==(const StateKey& other) const
    {
        return m_StateID == other.m_StateID && m_LayerIndex == other.m_LayerIndex;
    }

    static const char* GetTypeString() { return "StateKey"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_StateID, "m_StateID");
        transfer.Transfer(m_LayerIndex, "m_LayerIndex");
    }
};

struct StateRange
{
    uint32_t m_StartIndex = 0;
    uint32_t m_Count = 0;

    bool operator==(const StateRange& other) const
    {
        return m_StartIndex == other.m_StartIndex && m_Count == other.m_Count;
    }

    static const char* GetTypeString() { return "StateRange"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_StartIndex, "m_StartIndex");
        transfer.Transfer(m_Count, "m_Count");
    }
};

/// The ranges sorted by key, stored as a "map"; readers keep the stored order.
struct StateRangeMap : dynamic_array<std::pair<StateKey, StateRange>>
{
    explicit StateRangeMap(MemLabelIdentifier label = kMemDynamicArray) : dynamic_array(label) {}
};
template <>
struct ArrayTransferTraits<StateRangeMap> : ArrayTransferTraits<dynamic_array<std::pair<StateKey, StateRange>>>
{
};
template <>
struct SerializeTypeName<StateRangeMap>
{
    static const char* Get() { return "map"; }
};

struct StateMachineBehaviourVectorDescription
{
    StateRangeMap m_StateMachineBehaviourRanges;
    dynamic_array<uint32_t> m_StateMachineBehaviourIndices{kMemDynamicArray};

    /// Empty, the index array's storage freed.
    void Clear()
    {
        m_StateMachineBehaviourRanges.clear();
        m_StateMachineBehaviourIndices = dynamic_array<uint32_t>(kMemDynamicArray);
    }

    static const char* GetTypeString() { return "StateMachineBehaviourVectorDescription"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_StateMachineBehaviourRanges, "m_StateMachineBehaviourRanges");
        transfer.Transfer(m_StateMachineBehaviourIndices, "m_StateMachineBehaviourIndices");
    }
};
