#pragma once
// One vertex declaration per distinct channel layout, per device. Devices subclass it to
// make and free their own declaration objects.
#include <map>

#include "Runtime/Core/Containers/stl_allocator.h"
#include "Runtime/Graphics/Mesh/ChannelInfo.h"

/// A device's description of one vertex layout; devices extend it.
struct VertexDeclaration
{
    VertexChannelsLayout layout;
};

struct VertexChannelsLayoutLess
{
    bool operator()(const VertexChannelsLayout& a, const VertexChannelsLayout& b) const;
};

class VertexDeclarationCache
{
public:
    virtual ~VertexDeclarationCache();

    VertexDeclaration* GetVertexDeclaration(const VertexChannelsLayout& layout);
    /// Deletes every cached declaration; device destructors call it.
    void Clear();
    size_t GetCount() const { return m_Cache.size(); }

protected:
    virtual VertexDeclaration* CreateVertexDeclaration(const VertexChannelsLayout& layout) = 0;
    virtual void DeleteVertexDeclaration(VertexDeclaration* declaration) = 0;

private:
    typedef std::map<VertexChannelsLayout, VertexDeclaration*, VertexChannelsLayoutLess,
                     stl_allocator<std::pair<const VertexChannelsLayout, VertexDeclaration*>, kMemVertexData, 16>>
        Cache;
    Cache m_Cache;
};
