/*
 * Runs generated bytes through the objects made by CreateCompressor and CreateDecompressor and
 * compares the result with the source. LZ4 data is packed by the compressor under test, while LZMA
 * data comes from the LzmaEncode helper, because the LZMA kind has a decompressor only. Lengths
 * are in/out arguments: they go in as bytes available or room offered and come back as bytes
 * consumed or produced. Streamed decoding goes through CreateStream, DecompressStream and
 * DestroyStream, with the caller keeping the opaque state pointer between calls.
 */
#include <gtest/gtest.h>

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Files/Compression/Compression.h"
#include "Runtime/Files/Compression/LzmaDecompressor.h"
#include "Runtime/Files/Tests/CompressionTestSupport.h"

using namespace codectest;

namespace
{
// Ties a compressor to a test scope, freeing it with the same kMemFile label it was created with.
// c is null for a kind that has no compressor, so tests of such kinds must check it before use.
struct CompressorHolder
{
    explicit CompressorHolder(uint32_t kind) : c(CreateCompressor(kind, kMemFile)) {}
    ~CompressorHolder() { ORVEX_DELETE(c, kMemFile); }
    ICompressor* c;
};

// Decoding counterpart of CompressorHolder, with the same ownership and the same null d for kinds
// that cannot be decoded.
struct DecompressorHolder
{
    explicit DecompressorHolder(uint32_t kind) : d(CreateDecompressor(kind, kMemFile)) {}
    ~DecompressorHolder() { ORVEX_DELETE(d, kMemFile); }
    IDecompressor* d;
};
}

TEST(CompressionFactory, MakesOnlyTheKindsWithAnImplementation)
{
    struct Case
    {
        uint32_t kind;
        bool compressor;
        bool decompressor;
        // Compared only in rows that expect a decompressor; elsewhere kCompressionNone just fills
        // the column.
        CompressionKind decoderKind;
    };
    // Kind 3 can be decoded but not produced, and its decoder reports kCompressionLz4, not a kind
    // of its own.
    const Case cases[] = {
        {0, false, false, kCompressionNone}, {1, false, true, kCompressionLzma}, {2, true, true, kCompressionLz4},
        {3, false, true, kCompressionLz4},   {4, false, false, kCompressionNone}, {63, false, false, kCompressionNone},
    };
    for (const Case& c : cases)
    {
        CompressorHolder compressor(c.kind);
        DecompressorHolder decompressor(c.kind);
        EXPECT_EQ(compressor.c != nullptr, c.compressor) << c.kind;
        EXPECT_EQ(decompressor.d != nullptr, c.decompressor) << c.kind;
        if (decompressor.d)
        {
            EXPECT_EQ(decompressor.d->GetKind(), c.decoderKind) << c.kind;
        }
    }
}

TEST(Lz4Codec, RoundTripsAndRefusesWhatDoesNotFit)
{
    CompressorHolder compressor(kCompressionLz4);
    // LZ4 and LZ4 HC share one block format, so a decoder made for the HC kind has to read what
    // the plain LZ4 compressor wrote.
    DecompressorHolder decompressor(kCompressionLz4HC);
    // The worst case for 1000 bytes is 1000 + 3 + 16 = 1019, the integer division giving 3.
    EXPECT_EQ(compressor.c->GetMaxCompressedSize(1000), 1000u + 1000 / 255 + 16);
    // One byte above the largest input LZ4 accepts, 0x7E000000, for which the bound is 0.
    EXPECT_EQ(compressor.c->GetMaxCompressedSize(0x7E000001), 0u);

    Bytes source = Patterned(300000);
    Bytes packed(compressor.c->GetMaxCompressedSize(source.size()));
    size_t packedLength = packed.size();
    ASSERT_TRUE(compressor.c->Compress(source.data(), source.size(), packed.data(), &packedLength, 9));
    // Patterned cycles through a 20-character text, so 300000 bytes must pack into fewer than
    // 150000.
    EXPECT_LT(packedLength, source.size() / 2);

    Bytes unpacked(source.size());
    size_t sourceLength = packedLength, unpackedLength = unpacked.size();
    ASSERT_TRUE(decompressor.d->Decompress(packed.data(), &sourceLength, unpacked.data(), &unpackedLength));
    EXPECT_EQ(sourceLength, packedLength);
    EXPECT_EQ(unpackedLength, source.size());
    EXPECT_EQ(unpacked, source);

    // A destination too small for the output and a corrupt block both answer false.
    unpackedLength = source.size() / 2;
    // Set again because the previous call was free to overwrite it.
    sourceLength = packedLength;
    EXPECT_FALSE(decompressor.d->Decompress(packed.data(), &sourceLength, unpacked.data(), &unpackedLength));
    Bytes garbage = Noise(512);
    sourceLength = garbage.size();
    unpackedLength = unpacked.size();
    // The full 300000 bytes of room are offered, so a refusal can only come from the contents of
    // the block.
    EXPECT_FALSE(decompressor.d->Decompress(garbage.data(), &sourceLength, unpacked.data(), &unpackedLength));

    // Noise does not shrink, so a destination of the source's size cannot take it.
    Bytes noise = Noise(4096);
    Bytes small(noise.size());
    size_t smallLength = small.size();
    EXPECT_FALSE(compressor.c->Compress(noise.data(), noise.size(), small.data(), &smallLength, 0));

    void* state = nullptr;
    // LZ4 works in one shot only: both CreateStream calls answer false, which leaves no stream to
    // destroy.
    EXPECT_FALSE(compressor.c->CreateStream(&state, 0));
    EXPECT_FALSE(decompressor.d->CreateStream(&state, 100));
}

TEST(LzmaDecompressor, OneShotDecodesAndReportsWhatItConsumed)
{
    DecompressorHolder lzma(kCompressionLzma);
    Bytes source = Patterned(200000, 3);
    Bytes packed = LzmaEncode(source);
    // LzmaEncode returns an empty vector when the encoder fails, so this stops the test before it
    // decodes nothing.
    ASSERT_FALSE(packed.empty());

    Bytes out(source.size());
    size_t in = packed.size(), outLength = out.size();
    ASSERT_TRUE(lzma.d->Decompress(packed.data(), &in, out.data(), &outLength));
    EXPECT_EQ(outLength, source.size());
    // The consumed count includes the 5 property bytes in front of the raw stream.
    EXPECT_EQ(in, packed.size());
    EXPECT_EQ(out, source);

    // Shorter than the properties, and a truncated stream.
    in = 4;
    outLength = out.size();
    EXPECT_FALSE(lzma.d->Decompress(packed.data(), &in, out.data(), &outLength));
    in = packed.size() / 2;
    // The room stays at the full 200000 bytes, so the missing input is what makes the call fail.
    outLength = out.size();
    EXPECT_FALSE(lzma.d->Decompress(packed.data(), &in, out.data(), &outLength));
}

// Feeds the stream in pieces of the given sizes (cycled) into outputs of outputPiece bytes.
static bool DecodeInPieces(const IDecompressor& lzma, const Bytes& packed, size_t firstPiece, size_t piece,
                           size_t outputPiece, size_t expected, Bytes& out)
{
    void* state = nullptr;
    if (!lzma.CreateStream(&state, expected))
        return false;
    out.assign(expected, 0);
    size_t fed = 0, consumedTotal = 0, produced = 0;
    // Bytes handed over but not yet consumed. The decoder may leave some behind, and they go in
    // again ahead of the next piece.
    Bytes pending;
    bool ok = true;
    while (ok && produced < expected)
    {
        // The first piece has its own size because the 5 property bytes must arrive together: a
        // first call with fewer is refused. With sizes 5 and 1 the properties come whole and the
        // rest byte by byte.
        size_t want = fed == 0 ? firstPiece : piece;
        // Becomes 0 once everything is fed; later rounds then only drain output.
        size_t take = std::min(want, packed.size() - fed);
        pending.insert(pending.end(), packed.begin() + fed, packed.begin() + fed + take);
        fed += take;
        size_t inLength = pending.size();
        size_t outLength = std::min(outputPiece, expected - produced);
        // True only when no input is left to feed and the offered room ends exactly at the
        // expected size. With 150000 expected, 149850 produced and pieces of 333, the room is 150
        // and this can be the last call.
        bool finish = fed == packed.size() && produced + outLength == expected;
        ok = lzma.DecompressStream(state, pending.data(), &inLength, out.data() + produced, &outLength, finish);
        if (!ok)
            break;
        pending.erase(pending.begin(), pending.begin() + inLength);
        consumedTotal += inLength;
        produced += outLength;
        // With nothing fed, consumed or produced, the next round would be identical, so a stalled
        // decoder ends the loop as a failure.
        if (take == 0 && inLength == 0 && outLength == 0)
            ok = false;
    }
    lzma.DestroyStream(state);
    return ok;
}

TEST(LzmaDecompressor, StreamInPiecesMatchesOneShot)
{
    DecompressorHolder lzma(kCompressionLzma);
    Bytes source = Patterned(150000, 5);
    for (bool endMark : {false, true})
    {
        Bytes packed = LzmaEncode(source, endMark);
        ASSERT_FALSE(packed.empty());
        struct Pieces
        {
            size_t first, rest, output;
        };
        // The rows stress single-byte input, small input with large output, single-byte output,
        // and everything in one call, 1 MiB being more than either side holds.
        for (Pieces p : {Pieces{5, 1, 333}, Pieces{5, 7, 131072}, Pieces{64, 4096, 1}, Pieces{1 << 20, 1 << 20, 1 << 20}})
        {
            Bytes out;
            ASSERT_TRUE(DecodeInPieces(*lzma.d, packed, p.first, p.rest, p.output, source.size(), out))
                << p.first << "/" << p.rest << "/" << p.output << " mark " << endMark;
            EXPECT_EQ(out, source);
        }
    }
}

TEST(LzmaDecompressor, StreamRefusesShortPropertiesAndReusesItsState)
{
    DecompressorHolder lzma(kCompressionLzma);
    Bytes source = Patterned(5000, 9);
    Bytes packed = LzmaEncode(source);

    void* state = nullptr;
    uint8_t out[16];
    // One byte short of the 5 property bytes.
    size_t in = 4, outLength = sizeof(out);
    EXPECT_FALSE(lzma.d->DecompressStream(nullptr, packed.data(), &in, out, &outLength, false));
    ASSERT_TRUE(lzma.d->CreateStream(&state, source.size()));
    EXPECT_FALSE(lzma.d->DecompressStream(state, packed.data(), &in, out, &outLength, false));

    // A used state reset by CreateStream starts a fresh stream.
    Bytes decoded(source.size());
    // Round 0 takes over the state that has just refused its input, round 1 the one that has
    // completed a stream.
    for (int round = 0; round < 2; ++round)
    {
        ASSERT_TRUE(lzma.d->CreateStream(&state, source.size()));
        in = packed.size();
        outLength = decoded.size();
        ASSERT_TRUE(lzma.d->DecompressStream(state, packed.data(), &in, decoded.data(), &outLength, true));
        EXPECT_EQ(outLength, source.size());
        EXPECT_EQ(decoded, source);
    }
    lzma.d->DestroyStream(state);
    lzma.d->DestroyStream(nullptr);
}

TEST(LzmaDecompressor, HostileDictionarySizeIsCappedNotAllocated)
{
    DecompressorHolder lzma(kCompressionLzma);
    Bytes source = Patterned(20000, 11);
    // Byte 0 of the properties codes the literal and position bits, and bytes 1 to 4 hold the
    // dictionary size in little-endian order.
    Bytes packed = LzmaEncode(source);
    // Claim a 4 GiB dictionary: the stream still decodes (its matches are short), and the
    // decoder is not sized from the claim.
    packed[1] = packed[2] = packed[3] = packed[4] = 0xFF;
    void* state = nullptr;
    ASSERT_TRUE(lzma.d->CreateStream(&state, source.size()));
    Bytes out(source.size());
    size_t in = packed.size(), outLength = out.size();
    EXPECT_TRUE(lzma.d->DecompressStream(state, packed.data(), &in, out.data(), &outLength, true));
    EXPECT_EQ(out, source);
    lzma.d->DestroyStream(state);
    // CreateStream reuses a non-null state, so the pointer to the destroyed one must be cleared
    // first.
    state = nullptr;

    // The window follows the stream's output, not its properties: a match 8000 bytes back
    // decodes in a stream that says it makes 16000 bytes, and is a data error in one that
    // says it makes 100 (a window of the 4 KiB minimum).
    Bytes repeated = Noise(8000, 12);
    repeated.insert(repeated.end(), repeated.begin(), repeated.end());
    // Noise offers no useful matches within itself, so the second half is coded as matches
    // reaching 8000 bytes back.
    Bytes far = LzmaEncode(repeated);
    far[1] = far[2] = far[3] = far[4] = 0xFF;
    for (size_t claimed : {repeated.size(), size_t(100)})
    {
        ASSERT_TRUE(lzma.d->CreateStream(&state, claimed));
        // Room for all 16000 bytes in both rounds, so with the claim of 100 it is not the output
        // buffer that runs out.
        Bytes decoded(repeated.size());
        in = far.size();
        outLength = decoded.size();
        const bool ok = lzma.d->DecompressStream(state, far.data(), &in, decoded.data(), &outLength, true);
        EXPECT_EQ(ok && decoded == repeated, claimed == repeated.size()) << claimed;
    }
    lzma.d->DestroyStream(state);
    state = nullptr;

    // Properties outside the format's range are refused.
    packed[0] = 225;
    // CreateStream never sees the properties, so it succeeds and the refusal comes from
    // DecompressStream. The byte is coded as (pb * 5 + lp) * 9 + lc, whose largest value is 224.
    ASSERT_TRUE(lzma.d->CreateStream(&state, source.size()));
    in = packed.size();
    outLength = out.size();
    EXPECT_FALSE(lzma.d->DecompressStream(state, packed.data(), &in, out.data(), &outLength, true));
    lzma.d->DestroyStream(state);
}
