/*
 * Declares one entry point per codec family. DecompressTextureImage picks one by format and passes
 * a byte count of 0 with a null source, so a decoder must check sourceBytes before it reads.
 */
#pragma once
// The decoders behind DecompressTextureImage; their arguments are checked by it.
#include <cstddef>
#include <cstdint>

void DecodeETCImage(int format, int width, int height, const uint8_t* source, size_t sourceBytes, int destWidth,
                    int destHeight, uint32_t* dest);
void DecodePVRTCImage(bool twoBitsPerPixel, int width, int height, const uint8_t* source, size_t sourceBytes,
                      int destWidth, int destHeight, uint32_t* dest);
void DecodeASTCImage(int footprint, int width, int height, const uint8_t* source, size_t sourceBytes, int destWidth,
                     int destHeight, uint32_t* dest);
