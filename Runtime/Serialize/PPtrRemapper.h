#pragma once
// The reference-remapping transfer kind: carries no stream. A transfer routine run with it
// visits the fields, and every reference reaches the functor together with the meta flags
// of the fields it sits in; with write-back on, the functor's answer replaces it.
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Serialize/GenerateIDFunctor.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Serialize/StreamingInfo.h"
#include "Runtime/Serialize/TransferBase.h"

class PPtrRemapper : public TransferBase
{
public:
    PPtrRemapper(uint32_t flags, bool writeBack);

    bool IsRemapping() const { return true; }
    /// The functor's answers replace the references visited.
    bool IsWritingBack() const { return m_WriteBack; }
    void SetGenerateIDFunctor(GenerateIDFunctor* functor) { m_Functor = functor; }
    GenerateIDFunctor* GetGenerateIDFunctor() const { return m_Functor; }

    template <class T>
    void Transfer(T& data, const char* name, uint32_t metaFlags = 0)
    {
        if constexpr (kIsBasicTransferType<T> || StringTransferTraits<T>::kIsString)
            return;
        else
        {
            if (metaFlags)
                PushMetaFlag(metaFlags);
            if constexpr (ArrayTransferTraits<T>::kIsArray)
                TransferSTLStyleArray(data);
            else
                SerializeTraits<T>::Transfer(data, *this);
            if (metaFlags)
                PopMetaFlag();
        }
    }

    template <class T>
    void TransferSTLStyleArray(T& data)
    {
        typedef typename ArrayTransferTraits<T>::Element Element;
        if constexpr (!kIsBasicTransferType<Element> && !StringTransferTraits<Element>::kIsString)
            for (Element& element : data)
                Transfer(element, "data");
    }

    template <class T>
    void TransferBasicData(T&)
    {
    }
    void Align() {}
    void TransferTypelessData(uint32_t&, void*, uint32_t = 0, const char* = nullptr) {}
    void TransferTypelessDataContent(uint32_t, const void*) {}
    void TransferStreamingInfo(StreamingInfo&) {}

    void PushMetaFlag(uint32_t flags);
    void PopMetaFlag();
    uint32_t GetMetaFlags() const { return m_CurrentMetaFlags; }

    /// Asks the functor; stores the answer when writing back.
    void TransferInstanceID(int& instanceID);
    /// The same for an array of references.
    void TransferInstanceIDArray(int* instanceIDs, size_t count);

private:
    GenerateIDFunctor* m_Functor = nullptr;
    dynamic_array<uint32_t> m_MetaFlagStack;
    uint32_t m_CurrentMetaFlags = 0;
    bool m_WriteBack;
};

void TransferPPtr(int& instanceID, PPtrRemapper& transfer);
