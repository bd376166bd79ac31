#pragma once
// What a mesh draw hands to the device; one record shared with the device-side draw code.
#include "Runtime/GfxDevice/MeshBuffers.h"
#include "Runtime/Graphics/Mesh/ChannelInfo.h"

static_assert(int(MeshBuffers::kMaxStreams) == kMaxVertexStreams);
