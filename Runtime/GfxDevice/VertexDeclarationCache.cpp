#include "Runtime/GfxDevice/VertexDeclarationCache.h"

#include <cstring>

bool VertexChannelsLayoutLess::operator()(const VertexChannelsLayout& a, const VertexChannelsLayout& b) const
{
    return std::memcmp(&a, &b, sizeof(VertexChannelsLayout)) < 0;
}

VertexDeclarationCache::~VertexDeclarationCache()
{
    // Subclasses clear in their own destructors, while their delete still exists; what is
    // left here can only be freed as the base record.
    m_Cache.clear();
}

VertexDeclaration* VertexDeclarationCache::GetVertexDeclaration(const VertexChannelsLayout& layout)
{
    auto it = m_Cache.find(layout);
    if (it != m_Cache.end())
        return it->second;
    VertexDeclaration* declaration = CreateVertexDeclaration(layout);
    m_Cache.emplace(layout, declaration);
    return declaration;
}

void VertexDeclarationCache::Clear()
{
    for (auto& entry : m_Cache)
        DeleteVertexDeclaration(entry.second);
    m_Cache.clear();
}
