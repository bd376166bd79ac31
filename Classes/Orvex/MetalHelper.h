#pragma once
// The Metal display surface record. There is no Metal device in this build: a Metal
// surface is created by initRendering and carries its settings, and its routines come with
// the Metal device.
#include "Classes/Orvex/DisplayManager.h"

struct OrvexDisplaySurfaceMTL : OrvexDisplaySurfaceBase
{
    void* layer;
    void* device;
    void* commandQueue;
    void* drawable;
    void* systemColorTexture;
    void* targetColorRT;
    void* targetAAColorRT;
    void* depthTexture;
    void* stencilTexture;
    uint32_t colorFormat;
};
