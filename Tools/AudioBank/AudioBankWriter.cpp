/*
 * Turns interleaved float samples into the bytes of a sound bank, a WAV file or an Ogg Vorbis
 * stream, built in memory for the caller to store. A bank is made in two passes: the clips are
 * first checked and encoded into separate bodies, then the header, the table of entries and the
 * bodies are laid out, because the table in front needs the encoded sizes. Vorbis clips go through
 * the same encoder that callers can use alone. Numbers in the bank and WAV layouts are written low
 * byte first, whatever the host's byte order.
 */
#include "Tools/AudioBank/AudioBankWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vorbis/vorbisenc.h>

namespace
{
// Keeps the low 16 bits and drops the rest, which Put32 relies on. Negative samples arrive as
// two's complement, so -1 becomes FF FF.
void Put16(std::vector<uint8_t>& v, uint32_t x)
{
    v.push_back(uint8_t(x));
    v.push_back(uint8_t(x >> 8));
}
void Put32(std::vector<uint8_t>& v, uint32_t x)
{
    Put16(v, x);
    Put16(v, x >> 16);
}
void Put64(std::vector<uint8_t>& v, uint64_t x)
{
    Put32(v, uint32_t(x));
    Put32(v, uint32_t(x >> 32));
}
// Scales to a signed integer of the given width. The second clamp is needed because the positive
// side has one step less: at 16 bits 0.5 gives 16384 and -1.0 gives -32768, but 1.0 gives 32768
// and is cut to 32767. The work is done in double since float cannot hold 32-bit steps exactly.
int32_t Quantise(float v, int bits)
{
    const double scale = double(int64_t(1) << (bits - 1));
    const double x = std::clamp(double(v), -1.0, 1.0) * scale;
    return int32_t(std::clamp(std::lround(x), -int64_t(scale), int64_t(scale) - 1));
}
} // namespace

// The samples are converted first because the header carries their size. With tag 3 each sample
// takes four bytes whatever bits says, so bits must be 32 for the header to agree.
std::vector<uint8_t> WriteWav(const std::vector<float>& samples, uint32_t channels, uint32_t rate, int tag, int bits)
{
    const uint32_t bytes = uint32_t(bits / 8);
    std::vector<uint8_t> data;
    for (float s : samples)
    {
        if (tag == 3)
        {
            uint32_t u;
            std::memcpy(&u, &s, 4);
            Put32(data, u);
        }
        else if (bits == 8)
            data.push_back(uint8_t(Quantise(s, 8) + 128));
        else
        {
            // The low bytes of the two's complement value are the narrower sample: -1.0 at 24 bits
            // is FF800000 and is stored as 00 00 80.
            const uint32_t q = uint32_t(Quantise(s, bits));
            for (uint32_t b = 0; b < bytes; ++b)
                data.push_back(uint8_t(q >> (8 * b)));
        }
    }
    std::vector<uint8_t> out;
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    // Counts what follows this field: 4 bytes of WAVE, 24 of the fmt chunk, 8 of the data chunk's
    // header, then the samples. 100 stereo frames at 16 bits give 400 + 36 = 436.
    Put32(out, uint32_t(36 + data.size()));
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    Put32(out, 16);
    Put16(out, uint32_t(tag));
    Put16(out, channels);
    Put32(out, rate);
    Put32(out, rate * channels * bytes);
    Put16(out, channels * bytes);
    Put16(out, uint32_t(bits));
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    Put32(out, uint32_t(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

bool EncodeVorbis(const std::vector<float>& samples, uint32_t channels, uint32_t rate, float quality,
                  std::vector<uint8_t>& out, std::string& error)
{
    out.clear();
    if (channels == 0 || samples.size() % channels)
    {
        error = "the samples are not whole frames";
        return false;
    }
    vorbis_info info;
    vorbis_info_init(&info);
    // Even a refused setup is cleared, since vorbis_info_init has already allocated.
    if (vorbis_encode_init_vbr(&info, long(channels), long(rate), quality) != 0)
    {
        vorbis_info_clear(&info);
        error = "the Vorbis encoder refuses " + std::to_string(channels) + " channels at " + std::to_string(rate) + " Hz";
        return false;
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_block block;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, 1); // a fixed serial: the same input gives the same bytes
    // Without force only pages that have filled up are emitted; with force the remaining packets
    // go out on a short page.
    auto flushPages = [&](bool force) {
        ogg_page page;
        while (force ? ogg_stream_flush(&stream, &page) : ogg_stream_pageout(&stream, &page))
        {
            out.insert(out.end(), page.header, page.header + page.header_len);
            out.insert(out.end(), page.body, page.body + page.body_len);
        }
    };
    ogg_packet header, headerComment, headerCode;
    vorbis_analysis_headerout(&dsp, &comment, &header, &headerComment, &headerCode);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &headerComment);
    ogg_stream_packetin(&stream, &headerCode);
    // Vorbis in Ogg requires the first audio packet to begin on a fresh page, so the headers are
    // flushed here.
    flushPages(true);
    const size_t frames = samples.size() / channels;
    size_t at = 0;
    // Ends with a round of 0 frames, which tells libvorbis that the input is over and lets it
    // release its last blocks. 2500 frames go in as 1024, 1024, 452 and 0, so the break must stay
    // behind the draining loop.
    for (;;)
    {
        const size_t n = std::min<size_t>(1024, frames - at);
        float** buffer = vorbis_analysis_buffer(&dsp, int(n));
        for (size_t f = 0; f < n; ++f)
            for (uint32_t c = 0; c < channels; ++c)
                buffer[c][f] = samples[(at + f) * channels + c];
        vorbis_analysis_wrote(&dsp, int(n));
        at += n;
        while (vorbis_analysis_blockout(&dsp, &block) == 1)
        {
            // No packet is taken here; the bitrate manager collects the block and hands out
            // packets below.
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet))
            {
                ogg_stream_packetin(&stream, &packet);
                flushPages(false);
            }
        }
        if (n == 0)
            break;
    }
    flushPages(true);
    ogg_stream_clear(&stream);
    // The block and the encoder state refer to info, so info is cleared last.
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return true;
}

// Nothing is appended to out until each clip has been checked and encoded, so a failure leaves it
// empty.
bool WriteAudioBank(const std::vector<AudioBankClip>& clips, std::vector<uint8_t>& out, std::string& error)
{
    out.clear();
    if (clips.size() > kAudioBankMaxEntries)
    {
        error = "a bank holds at most " + std::to_string(kAudioBankMaxEntries) + " clips";
        return false;
    }
    std::vector<std::vector<uint8_t>> bodies;
    for (size_t i = 0; i < clips.size(); ++i)
    {
        const AudioBankClip& clip = clips[i];
        const std::string which = "clip " + std::to_string(i) + ": ";
        // The channel test comes first and keeps the remainder from dividing by zero.
        if (clip.channels < 1 || clip.channels > 8 || clip.rate < 1000 || clip.rate > 384000 ||
            clip.samples.size() % clip.channels)
        {
            error = which + "1 to 8 channels, 1000 to 384000 Hz and whole frames are needed";
            return false;
        }
        const uint64_t frames = clip.samples.size() / clip.channels;
        // loopEnd is inclusive, so 99 is the highest value for a clip of 100 frames.
        if ((clip.loopStart || clip.loopEnd) && (clip.loopStart > clip.loopEnd || clip.loopEnd >= frames))
        {
            error = which + "the loop lies outside the clip";
            return false;
        }
        std::vector<uint8_t> body;
        if (clip.codec == kAudioBankPCM16)
            for (float s : clip.samples)
                Put16(body, uint32_t(Quantise(s, 16)));
        else if (clip.codec == kAudioBankFloat32)
            for (float s : clip.samples)
            {
                uint32_t u;
                std::memcpy(&u, &s, 4);
                Put32(body, u);
            }
        else if (!EncodeVorbis(clip.samples, clip.channels, clip.rate, clip.vorbisQuality, body, error))
        {
            error = which + error;
            return false;
        }
        bodies.push_back(std::move(body));
    }
    out.insert(out.end(), kAudioBankMagic, kAudioBankMagic + 4);
    Put32(out, kAudioBankVersion);
    Put32(out, uint32_t(clips.size()));
    Put32(out, 0);
    // The first body follows the table. The offsets are right only while the two constants equal
    // what is written: 16 bytes of header above and 40 bytes per entry below. Two clips then put
    // the first body at 96.
    uint64_t offset = kAudioBankHeaderSize + uint64_t(kAudioBankEntrySize) * clips.size();
    for (size_t i = 0; i < clips.size(); ++i)
    {
        const AudioBankClip& clip = clips[i];
        Put64(out, offset);
        Put64(out, bodies[i].size());
        Put32(out, clip.codec);
        Put32(out, clip.channels);
        Put32(out, clip.rate);
        Put32(out, uint32_t(clip.samples.size() / clip.channels));
        Put32(out, clip.loopStart);
        Put32(out, clip.loopEnd);
        offset += bodies[i].size();
    }
    // Same order as the entries and no padding, as the running offset assumes.
    for (const std::vector<uint8_t>& body : bodies)
        out.insert(out.end(), body.begin(), body.end());
    return true;
}
