// The mixer: the DSP graph pulled once per block from the system's head, the channel groups'
// faders, and the voices (decode, linear resampling, volume, pan, 3-D) with their sample-
// accurate delays, loops and virtualisation.
//
// Pan law: a channel at pan p feeds left × min(1, 1 − p) and right × min(1, 1 + p), so pan 0
// keeps the whole signal on both sides and a stereo source's pan only lowers the far side.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "Platform/AudioKit/AudioKitInternal.h"

namespace audiokit
{
// ---- Units and connections ----------------------------------------------------------------
DSPImpl* NewUnit(SystemImpl* s, DSPKind kind)
{
    // The unit starts without block buffers; Pull makes them the first time it needs them. Null
    // comes back when memory runs out.
    DSPImpl* d = KitNew<DSPImpl>();
    if (!d)
        return nullptr;
    d->system = s;
    d->kind = kind;
    // The read callback is handed only the address of state, so this pointer is its way back to
    // the unit.
    d->state.instance = d;
    return d;
}

FMOD_RESULT AllocateUnitBuffers(DSPImpl* d)
{
    // Testing one pointer is enough, because the failure path below leaves either both buffers or
    // neither.
    if (d->in)
        return FMOD_OK;
    // Bytes for one block: 1024 frames of 2 channels take 1024 × 2 × 4 = 8192.
    const size_t n = size_t(d->system->blockLength) * size_t(d->system->mixChannels) * sizeof(float);
    d->in = static_cast<float*>(KitAlloc(n, FMOD_MEMORY_DSP_BUFFER, "unit"));
    d->out = static_cast<float*>(KitAlloc(n, FMOD_MEMORY_DSP_BUFFER, "unit"));
    if (!d->in || !d->out)
    {
        KitFree(d->in, FMOD_MEMORY_DSP_BUFFER, "unit");
        KitFree(d->out, FMOD_MEMORY_DSP_BUFFER, "unit");
        d->in = d->out = nullptr;
        return FMOD_ERR_MEMORY;
    }
    return FMOD_OK;
}

void FreeUnit(DSPImpl* d)
{
    if (!d)
        return;
    // Connections are separate allocations listed at both ends. They have to go first, or the
    // neighbours would keep pointers to a freed unit.
    DisconnectAllOf(d, true, true);
    KitFree(d->in, FMOD_MEMORY_DSP_BUFFER, "unit");
    KitFree(d->out, FMOD_MEMORY_DSP_BUFFER, "unit");
    KitDelete(d);
}

namespace
{
// Whether target is upstream of (feeds into) from.
bool Feeds(const DSPImpl* from, const DSPImpl* target, int depth)
{
    if (from == target)
        return true;
    if (depth > 4096)
        return true; // deeper than any graph we build: refuse rather than recurse further
    // Paths are walked depth first without marking units, so a unit reachable by several paths is
    // visited once for each.
    for (const ConnectionImpl* c : from->inputs)
        if (Feeds(c->input, target, depth + 1))
            return true;
    return false;
}

template <class T>
void Erase(KitVector<T>& v, T value)
{
    // Takes out every element equal to value and keeps the order of the rest; a value that is
    // absent changes nothing.
    v.erase(std::remove(v.begin(), v.end(), value), v.end());
}
} // namespace

FMOD_RESULT Connect(DSPImpl* output, DSPImpl* input, float mix, ConnectionImpl** made)
{
    if (!output || !input || output->system != input->system)
        return FMOD_ERR_DSP_CONNECTION;
    // Signal flows from input to output, so a loop would arise if output already fed input. With B
    // feeding A, connecting A into B finds B among A's inputs and is refused; a unit connected to
    // itself matches at once.
    if (Feeds(input, output, 0))
        return FMOD_ERR_DSP_CONNECTION; // would close a loop
    ConnectionImpl* c = KitNew<ConnectionImpl>();
    if (!c)
        return FMOD_ERR_MEMORY;
    c->input = input;
    c->output = output;
    c->mix = mix;
    // Both ends list the same object, and Disconnect relies on that to unhook it before freeing
    // it.
    output->inputs.push_back(c);
    input->outputs.push_back(c);
    if (made)
        *made = c;
    return FMOD_OK;
}

void Disconnect(ConnectionImpl* c)
{
    Erase(c->output->inputs, c);
    Erase(c->input->outputs, c);
    KitDelete(c);
}

void DisconnectAllOf(DSPImpl* d, bool inputs, bool outputs)
{
    // Disconnect erases the connection from this very list, so the loop takes the last one until
    // none is left; iterators would not survive the erasing.
    while (inputs && !d->inputs.empty())
        Disconnect(d->inputs.back());
    while (outputs && !d->outputs.empty())
        Disconnect(d->outputs.back());
}

// ---- Groups -------------------------------------------------------------------------------
ChannelGroupImpl* NewGroup(SystemImpl* s, const char* name, bool master)
{
    ChannelGroupImpl* g = KitNew<ChannelGroupImpl>();
    if (!g)
        return nullptr;
    // Channels and child groups enter at mix and leave through head, which applies the fader. The
    // new group has no parent yet; hooking it into the tree is left to the caller.
    g->head = NewUnit(s, kDSPGroupHead);
    g->mix = NewUnit(s, kDSPPass);
    if (!g->head || !g->mix || Connect(g->head, g->mix, 1.0f, nullptr) != FMOD_OK)
    {
        // Either unit may be null here, which FreeUnit accepts. It also removes a connection that
        // was made.
        FreeUnit(g->head);
        FreeUnit(g->mix);
        KitDelete(g);
        return nullptr;
    }
    g->system = s;
    g->master = master;
    g->head->headOf = g;
    std::snprintf(g->name, sizeof(g->name), "%s", name ? name : "");
    s->groups.push_back(g);
    return g;
}

void FreeGroup(ChannelGroupImpl* g)
{
    SystemImpl* s = g->system;
    // Null when the master itself is being freed, in which case children and channels are cut
    // loose instead of being moved.
    ChannelGroupImpl* master = s->masterGroup != g ? s->masterGroup : nullptr;
    while (!g->children.empty())
    {
        ChannelGroupImpl* child = g->children.back();
        // The loop runs until children is empty, so it counts on addGroup taking the child out of
        // this group's list.
        if (master)
            master->addGroup(child);
        else
        {
            DisconnectAllOf(child->head, false, true);
            child->parent = nullptr;
            g->children.pop_back();
        }
    }
    while (!g->channels.empty())
    {
        ChannelImpl* c = g->channels.back();
        // Detaching comes first because AttachToGroup only adds. Without a master the channel ends
        // with a null group, which the group functions below treat as pitch 1, not paused and
        // audibility 1.
        DetachFromGroup(c);
        if (master)
            AttachToGroup(c, master);
    }
    // The chain's units stay alive (their owners release them) but leave the group.
    for (DSPImpl* d : s->dsps)
        if (d->chainOf == g)
        {
            DisconnectAllOf(d, true, true);
            d->chainOf = nullptr;
        }
    if (g->parent)
        Erase(g->parent->children, g);
    FreeUnit(g->head);
    FreeUnit(g->mix);
    Erase(s->groups, g);
    KitDelete(g);
}

void AttachToGroup(ChannelImpl* c, ChannelGroupImpl* g)
{
    // The voice enters below the chain, so the group's units and fader all act on it. A channel
    // that already has a group must be detached first, or it would be heard through both.
    Connect(g->mix, c->voice, 1.0f, nullptr);
    g->channels.push_back(c);
    c->group = g;
}

void DetachFromGroup(ChannelImpl* c)
{
    if (!c->group)
        return;
    // Only the outgoing side is cut; whatever feeds the voice unit stays connected.
    DisconnectAllOf(c->voice, false, true);
    Erase(c->group->channels, c);
    c->group = nullptr;
}

float GroupPitch(const ChannelGroupImpl* g)
{
    // A group at 2.0 inside one at 0.5 gives 1.0, and a null group gives 1.0.
    float p = 1.0f;
    for (; g; g = g->parent)
        p *= g->pitch;
    return p;
}

bool GroupPaused(const ChannelGroupImpl* g)
{
    for (; g; g = g->parent)
        if (g->paused)
            return true;
    return false;
}

float GroupAudibility(const ChannelGroupImpl* g)
{
    // One muted group on the way up makes the whole product 0. This figure serves to rank voices;
    // the signal itself gets the same factors group by group at each head in Pull.
    float a = 1.0f;
    for (; g; g = g->parent)
        a *= g->mute ? 0.0f : g->volume * g->gain;
    return a;
}

// ---- Channels: 3-D and the choice of real voices ------------------------------------------
float ChannelImpl::EffectivePan() const
{
    if (!(mode & FMOD_3D))
        return pan;
    // Blends the set pan with the computed one: pan 0, pan3D 1 and panLevel3D 0.25 give 0.25.
    return (1.0f - panLevel3D) * pan + panLevel3D * pan3D;
}

float ChannelImpl::EffectiveGain() const
{
    if (!(mode & FMOD_3D))
        return 1.0f;
    // At panLevel3D 0 distance has no effect and at 1 it has its full effect; level 0.5 with
    // gain3D 0.2 gives 0.5 + 0.1 = 0.6.
    return (1.0f - panLevel3D) + panLevel3D * gain3D;
}

namespace
{
float Dot(const FMOD_VECTOR& a, const FMOD_VECTOR& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
FMOD_VECTOR Sub(const FMOD_VECTOR& a, const FMOD_VECTOR& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
FMOD_VECTOR Cross(const FMOD_VECTOR& a, const FMOD_VECTOR& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
} // namespace

void SystemImpl::Update3D()
{
    // Only the first listener is used. The results are stored in each channel and take effect when
    // RenderVoice next runs.
    const ListenerState& l = listeners[0];
    // Left-handed, y up: right = up × forward.
    FMOD_VECTOR right = Cross(l.up, l.forward);
    const float rl = std::sqrt(Dot(right, right));
    // When up and forward are parallel there is no right-hand direction; the pan below then stays
    // in the middle instead of dividing by nearly zero.
    if (rl > 1e-9f)
        right = {right.x / rl, right.y / rl, right.z / rl};
    const float speed = 340.0f * distanceFactor;
    for (ChannelImpl* c : channels)
    {
        if (!c->inUse || c->ended || !(c->mode & FMOD_3D))
            continue;
        const FMOD_VECTOR d = Sub(c->pos3D, l.pos);
        const float dist = std::sqrt(Dot(d, d));
        float p = 0.0f;
        // The sine of the source's bearing: 1 straight to the right, 0 ahead or behind. The clamp
        // absorbs rounding, and a source on top of the listener stays centred.
        if (dist > 1e-6f && rl > 1e-9f)
            p = std::max(-1.0f, std::min(1.0f, Dot(d, right) / dist));
        // A wider spread pulls the source to the middle: 180 halves the pan and 360 removes it.
        c->pan3D = p * (1.0f - c->spread / 360.0f);
        if (rolloff)
            c->gain3D = rolloff(c, dist);
        else
        {
            // Inverse roll-off with the distance held between minimum and maximum. With minimum 1,
            // scale 1 and distance 4 the gain is 1 / (1 + 3) = 0.25; nearer than the minimum it is
            // 1, and beyond the maximum it falls no further.
            const float dd = std::max(c->minDistance, std::min(dist, c->maxDistance));
            c->gain3D = c->minDistance > 0 ? c->minDistance / (c->minDistance + rolloffScale * (dd - c->minDistance)) : 1.0f;
        }
        // Catches NaN, infinity and negative values from the callback as well as from the formula,
        // before they can reach the mix.
        if (!std::isfinite(c->gain3D) || c->gain3D < 0)
            c->gain3D = 0;
        const float k = dopplerScale * c->dopplerLevel;
        c->doppler = 1.0f;
        if (dist > 1e-6f && k > 0)
        {
            const FMOD_VECTOR u{-d.x / dist, -d.y / dist, -d.z / dist}; // source towards listener
            const float vs = Dot(c->vel3D, u), vl = Dot(l.vel, u);
            // Positive vs means the source approaches, positive vl that the listener moves away.
            // At speed 340 and k 1, an approach at 34 gives 340 / 306, about 1.11. The floor under
            // den keeps sources near or above that speed from dividing by zero or turning the
            // sign. A num of 0 gives pitch 0, and Generate then holds the voice still.
            const float num = std::max(0.0f, speed - k * vl);
            const float den = std::max(0.1f * speed, speed - k * vs);
            c->doppler = std::min(10.0f, num / den);
        }
    }
}

void SystemImpl::ChooseRealVoices()
{
    // Most blocks have fewer voices than real ones and none virtual: nothing to choose.
    if (!someVirtual && channels.size() - freeSlots.size() <= size_t(softwareChannels))
        return;
    ChannelImpl* order[4096];
    size_t n = 0;
    bool heldVirtual = false; // a paused voice keeps its state until it plays again
    for (ChannelImpl* c : channels)
        if (c->inUse && !c->ended && !c->paused && !GroupPaused(c->group))
            order[n++] = c;
        else if (c->inUse && c->isVirtual)
            heldVirtual = true;
    if (n <= size_t(softwareChannels))
    {
        for (size_t i = 0; i < n; ++i)
            order[i]->isVirtual = false;
        // A paused virtual voice was not looked at, so the flag has to stay set; otherwise the
        // shortcut above could leave it virtual after it resumes.
        someVirtual = heldVirtual;
        return;
    }
    auto audibility = [](const ChannelImpl* c) {
        return (c->mute ? 0.0f : c->volume) * c->EffectiveGain() * GroupAudibility(c->group);
    };
    // The lowest priority number comes first, then the louder voice, then the one that started
    // earlier. Full ties keep their pool order, so the choice does not flicker between blocks.
    std::stable_sort(order, order + n, [&](const ChannelImpl* a, const ChannelImpl* b) {
        if (a->priority != b->priority)
            return a->priority < b->priority;
        const float aa = audibility(a), ab = audibility(b);
        if (aa != ab)
            return aa > ab;
        return a->startOrder < b->startOrder;
    });
    // With 40 candidates and 32 software channels, the first 32 are real and the last 8 virtual.
    for (size_t i = 0; i < n; ++i)
        order[i]->isVirtual = i >= size_t(softwareChannels);
    someVirtual = true;
}

FMOD_RESULT SystemImpl::EnsureScratch(uint32_t frames, int channels)
{
    // A sound may carry more channels than the system was told to expect: size for the sound.
    const uint64_t want64 = uint64_t(frames) * uint64_t(std::max({2, maxInputChannels, channels}));
    // The product is formed in 64 bits and checked before narrowing, so the byte count stays below
    // 2 GiB.
    if (want64 > 0x7fffffffu / sizeof(float))
        return FMOD_ERR_MEMORY;
    const uint32_t want = uint32_t(want64);
    // Despite its name, mixScratchFrames counts floats: 1026 frames at 6 channels are stored as
    // 6156. The buffer only grows here.
    if (want <= mixScratchFrames)
        return FMOD_OK;
    float* p = static_cast<float*>(KitRealloc(mixScratch, size_t(want) * sizeof(float), FMOD_MEMORY_DSP_BUFFER, "scratch"));
    if (!p)
        return FMOD_ERR_MEMORY;
    mixScratch = p;
    mixScratchFrames = want;
    return FMOD_OK;
}

// ---- Voices -------------------------------------------------------------------------------
namespace
{
// Factors for the two sides with volume, 3-D gain, connection mix and pan already multiplied in.
struct VoiceGains
{
    float left, right;
};

bool Loops(const ChannelImpl* c)
{
    // FMOD_LOOP_OFF overrides the other loop bits. Both loop modes run forwards, since Advance and
    // FetchUnrolled wrap to loopStart. An open-ended sound does not loop.
    return (c->mode & (FMOD_LOOP_NORMAL | FMOD_LOOP_BIDI)) && !(c->mode & FMOD_LOOP_OFF) && c->sound &&
           c->sound->loopEnd >= c->sound->loopStart && c->sound->frames != kUnknownLength && c->sound->frames > 0;
}

uint64_t Advance(const ChannelImpl* c, uint64_t pos, uint64_t d)
{
    // A position already past the loop's end plays on to the end of the sound; FetchUnrolled
    // applies the same test, and the two must agree.
    if (!Loops(c) || pos > c->sound->loopEnd)
        return pos + d;
    const uint64_t end = uint64_t(c->sound->loopEnd) + 1;
    if (pos + d < end)
        return pos + d;
    const uint64_t len = end - c->sound->loopStart;
    // The remainder copes with steps longer than the loop. For a loop from 100 to 199, position
    // 195 plus 10 passes the end at 200 by 5 and lands on 105.
    return c->sound->loopStart + (pos + d - end) % len;
}

uint32_t FetchRaw(ChannelImpl* c, uint64_t first, uint32_t n, float* dst)
{
    SoundImpl* s = c->sound;
    const int ch = s->Channels();
    if (s->samples)
    {
        if (first >= s->frames)
            return 0;
        const uint32_t k = uint32_t(std::min<uint64_t>(n, s->frames - first));
        std::memcpy(dst, s->samples + first * ch, size_t(k) * ch * sizeof(float));
        return k;
    }
    // The channel's own decoder goes before the sound's shared stream cache. With neither, 0
    // frames are reported, which the callers take as the end of the data.
    FrameCache* cache = c->cache ? c->cache : s->stream;
    return cache ? cache->Fetch(first, n, dst) : 0;
}

// The frames from pos on, loops unrolled; fewer at the end of a sound that does not loop.
uint32_t FetchUnrolled(ChannelImpl* c, uint64_t pos, uint32_t count, float* dst)
{
    const int ch = c->sound->Channels();
    const bool loop = Loops(c) && pos <= c->sound->loopEnd;
    uint32_t got = 0;
    uint64_t p = pos;
    while (got < count)
    {
        const uint64_t limit = loop ? uint64_t(c->sound->loopEnd) + 1 : c->sound->frames;
        if (p >= limit)
        {
            if (!loop)
                break;
            // For a loop from 100 to 199, ten frames from 195 are read as five from 195 and five
            // from 100.
            p = c->sound->loopStart;
            continue;
        }
        const uint32_t n = uint32_t(std::min<uint64_t>(count - got, limit - p));
        const uint32_t k = FetchRaw(c, p, n, dst + size_t(got) * ch);
        got += k;
        p += k;
        if (k < n)
            break; // the data ended before the sound said
    }
    return got;
}

struct VoiceWindow
{
    const float* frames;
    uint32_t count;
    int channels;
};

// Mixes frames of the window into out (mcRun channels per frame) from position x, linearly
// interpolated; answers the frames made before the window ran out. CH and MC fix the strides
// at compile time; 0 takes them from the window and mcRun.
template <int CH, int MC>
uint32_t Resample(const VoiceWindow& win, double x, double step, float* out, uint32_t frames, int mcRun, VoiceGains g)
{
    const int ch = CH ? CH : win.channels;
    const int mc = MC ? MC : mcRun;
    // A mono output has no sides, so a mono source gets the average of both gains.
    const float gm = 0.5f * (g.left + g.right);
    for (uint32_t j = 0; j < frames; ++j, x += step)
    {
        // Position 2.25 blends frame 2 with a quarter of the step towards frame 3. Results are
        // added to out, which already holds the other voices.
        const uint32_t i = uint32_t(x);
        if (i >= win.count)
            return j;
        const float f = float(x - double(i));
        const float* a = win.frames + size_t(i) * ch;
        const float* b = a + ch; // within the window: it holds need64 frames
        float* o = out + size_t(j) * mc;
        if (ch == 1)
        {
            const float v = a[0] + (b[0] - a[0]) * f;
            if (mc == 1)
                o[0] += v * gm;
            else
            {
                o[0] += v * g.left;
                o[1] += v * g.right;
            }
        }
        else
        {
            // Sources with more than two channels are heard through their first two, and outputs
            // beyond the second receive nothing.
            const float l = a[0] + (b[0] - a[0]) * f;
            const float r = a[1] + (b[1] - a[1]) * f;
            if (mc == 1)
                o[0] += 0.5f * (l * g.left + r * g.right);
            else
            {
                o[0] += l * g.left;
                o[1] += r * g.right;
            }
        }
    }
    return frames;
}

// Mixes frames of channel c into out (mix channels per frame) from its position; false when
// the sound ended within them.
bool Generate(ChannelImpl* c, float* out, uint32_t frames, VoiceGains g, bool write)
{
    SystemImpl* s = c->system;
    SoundImpl* sound = c->sound;
    const int ch = sound->Channels();
    const int mc = s->mixChannels;
    // Source frames per output frame: 44100 Hz at pitch 1 on a 48000 Hz system steps by 0.91875.
    const double step = double(c->frequency) * double(GroupPitch(c->group)) * double(c->doppler) / double(s->sampleRate);
    if (!(step > 0.0))
        return true; // at frequency 0 the voice holds still
    // The last output frame sits at span, and interpolation also reads the frame after it, hence
    // the 2. At step 1 from fraction 0, 1024 frames need 1025. RenderVoice does not call with an
    // empty range, so frames - 1 cannot wrap.
    const double span = c->fraction + double(frames - 1) * step;
    const uint64_t need64 = uint64_t(span) + 2;
    const bool loop = Loops(c);
    uint32_t produced = frames;
    if (write)
    {
        const float* w = nullptr;
        uint32_t avail = 0;
        const uint64_t limit = loop && c->position <= sound->loopEnd ? uint64_t(sound->loopEnd) + 1 : sound->frames;
        if (sound->samples && c->position + need64 <= limit)
        {
            // The window lies inside the decoded data and before the loop's end: read it in place.
            w = sound->samples + c->position * ch;
            avail = uint32_t(need64);
        }
        else
        {
            if (need64 > 0x7fffffff || s->EnsureScratch(uint32_t(need64), ch) != FMOD_OK)
                return true;
            float* scratch = s->mixScratch;
            avail = FetchUnrolled(c, c->position, uint32_t(need64), scratch);
            // The last real frame is interpolated towards its successor, so the rest of the window
            // has to hold zeros and not an earlier voice's data.
            std::memset(scratch + size_t(avail) * ch, 0, size_t(need64 - avail) * ch * sizeof(float));
            w = scratch;
        }
        // The usual shapes get fixed strides; any other takes them at run time.
        const VoiceWindow win{w, avail, ch};
        if (mc == 2 && ch == 1)
            produced = Resample<1, 2>(win, c->fraction, step, out, frames, mc, g);
        else if (mc == 2 && ch == 2)
            produced = Resample<2, 2>(win, c->fraction, step, out, frames, mc, g);
        else
            produced = Resample<0, 0>(win, c->fraction, step, out, frames, mc, g);
    }
    else if (!loop && sound->frames != kUnknownLength)
    {
        // A virtual voice keeps its place without decoding.
        const double left = double(sound->frames - std::min(sound->frames, c->position)) - c->fraction;
        if (left <= 0)
            produced = 0;
        else if (left < double(frames) * step)
            produced = uint32_t(std::ceil(left / step));
    }
    // The fraction is carried into the next block so the pitch does not drift: 0.5 + 1024 × 0.75 =
    // 768.5 moves 768 frames and keeps 0.5.
    const double advanced = c->fraction + double(produced) * step;
    const uint64_t whole = uint64_t(advanced);
    c->fraction = advanced - double(whole);
    c->position = Advance(c, c->position, whole);
    if (produced < frames)
        return false;
    // A sound that finishes exactly with the block is ended now and not one silent block later.
    if (!loop && sound->frames != kUnknownLength && c->position >= sound->frames)
        return false;
    return true;
}

void MixInput(const float* src, float* dst, uint32_t frames, int mc, VoiceGains g)
{
    for (uint32_t j = 0; j < frames; ++j)
        for (int k = 0; k < mc; ++k)
            dst[j * mc + k] += src[j * mc + k] * (k == 0 ? g.left : k == 1 ? g.right : 0.5f * (g.left + g.right));
}
} // namespace

// One block of channel c into dst, scaled by mix; with its delays, end and pause inside it.
void RenderVoice(ChannelImpl* c, float* dst, float mix)
{
    if (!c->inUse || c->ended || c->paused || GroupPaused(c->group))
        return;
    SystemImpl* s = c->system;
    const uint32_t length = s->blockLength;
    const uint64_t blockStart = s->dspClock.load(std::memory_order_relaxed);
    const uint64_t blockEnd = blockStart + length;
    // The voice plays in the half-open range from a to b. With the block starting at 48000, a
    // start delay of 48100 makes a 100.
    uint32_t a = 0, b = length;
    const uint64_t start = c->delay[FMOD_DELAYTYPE_DSPCLOCK_START];
    if (start)
    {
        if (start >= blockEnd)
            return;
        if (start > blockStart)
            a = uint32_t(start - blockStart);
    }
    bool endHere = false, pauseHere = false;
    if (const uint64_t end = c->delay[FMOD_DELAYTYPE_DSPCLOCK_END])
    {
        if (end <= blockStart + a)
        {
            c->ended = true;
            return;
        }
        if (end < blockEnd)
        {
            b = uint32_t(end - blockStart);
            endHere = true;
        }
    }
    if (const uint64_t pause = c->delay[FMOD_DELAYTYPE_DSPCLOCK_PAUSE])
    {
        if (pause <= blockStart + a)
        {
            c->paused = true;
            // Cleared so that the channel does not pause again as soon as it is resumed.
            c->delay[FMOD_DELAYTYPE_DSPCLOCK_PAUSE] = 0;
            return;
        }
        // A pause before the end wins and cancels the end for this block; at the same frame the
        // end stands.
        if (pause < blockStart + b)
        {
            b = uint32_t(pause - blockStart);
            pauseHere = true;
            endHere = false;
        }
    }
    // A muted voice gets volume 0 but still runs through Generate, so its position moves on.
    const float vol = c->mute ? 0.0f : c->volume * c->EffectiveGain() * mix;
    const float p = c->EffectivePan();
    const VoiceGains g{vol * std::min(1.0f, 1.0f - p), vol * std::min(1.0f, 1.0f + p)};
    const int mc = s->mixChannels;
    bool goesOn = true;
    if (c->source)
    {
        // The unit is pulled even for a virtual voice, so its own state keeps up; just the mixing
        // is skipped.
        const float* src = Pull(c->source, s->blocks);
        if (!c->isVirtual)
            MixInput(src + size_t(a) * mc, dst + size_t(a) * mc, b - a, mc, g);
    }
    else if (c->sound)
        goesOn = Generate(c, dst + size_t(a) * mc, b - a, g, !c->isVirtual);
    if (!goesOn || endHere)
        c->ended = true;
    if (pauseHere)
    {
        c->paused = true;
        c->delay[FMOD_DELAYTYPE_DSPCLOCK_PAUSE] = 0;
    }
}

// ---- Pulling the graph --------------------------------------------------------------------
namespace
{
void Filter(DSPImpl* d, const float* in, float* out, uint32_t frames, int mc)
{
    const float rate = float(d->system->sampleRate);
    const float cutoff = std::max(10.0f, std::min(d->params[0], 0.49f * rate));
    // One-pole smoothing factor: a cutoff of 5000 at 48000 Hz gives about 0.48. The clamp above
    // keeps the cutoff below half the sample rate.
    const float k = 1.0f - std::exp(-2.0f * 3.14159265f * cutoff / rate);
    for (uint32_t j = 0; j < frames; ++j)
        for (int c = 0; c < mc && c < 8; ++c)
        {
            const float x = in[j * mc + c];
            // The memory is updated in place and carries over to the next block, so there is no
            // jump at the boundary. The high-pass is the input less this low-passed value.
            float& y = d->filterMemory[c];
            y += k * (x - y);
            out[j * mc + c] = d->kind == kDSPLowpass ? y : x - y;
        }
}
} // namespace

const float* Pull(DSPImpl* d, uint64_t block)
{
    SystemImpl* s = d->system;
    // A unit with several listeners is computed once per block and later pulls share the result.
    // Running it again would advance voices and filters twice.
    if (d->processed == block)
        return d->result ? d->result : s->silence;
    d->processed = block;
    d->result = nullptr;
    // No buffer is needed here, and the pointer belongs to the input unit. A voice is excluded
    // because it is mixed straight into this unit's own buffer below.
    if (d->active && d->kind == kDSPPass && d->inputs.size() == 1 && d->inputs[0]->mix == 1.0f &&
        d->inputs[0]->input->kind != kDSPVoice)
    {
        // A plain pass of one input hands on that input's block unchanged.
        d->result = Pull(d->inputs[0]->input, block);
        return d->result;
    }
    if (AllocateUnitBuffers(d) != FMOD_OK)
        return s->silence;
    const uint32_t frames = s->blockLength;
    const int mc = s->mixChannels;
    const size_t n = size_t(frames) * size_t(mc);
    float* in = d->in;
    std::memset(in, 0, n * sizeof(float));
    d->result = in;
    // An inactive unit answers silence without pulling its inputs, so voices reached only through
    // it stand still.
    if (!d->active)
        return in;
    if (d->kind == kDSPVoice)
    {
        RenderVoice(d->voiceOf, in, 1.0f);
        return in;
    }
    for (ConnectionImpl* c : d->inputs)
    {
        DSPImpl* src = c->input;
        if (src->kind == kDSPVoice && src->outputs.size() == 1 && src->active)
        {
            // A voice with one listener mixes straight into it.
            src->processed = block;
            // The voice's own buffers were not filled, so it is marked done for this block with no
            // result.
            src->result = nullptr;
            RenderVoice(src->voiceOf, in, c->mix);
            continue;
        }
        const float* from = Pull(src, block);
        // An input with mix 0 adds nothing but has been pulled all the same, so it keeps running.
        if (c->mix == 1.0f)
            for (size_t i = 0; i < n; ++i)
                in[i] += from[i];
        else if (c->mix != 0.0f)
            for (size_t i = 0; i < n; ++i)
                in[i] += from[i] * c->mix;
    }
    switch (d->kind)
    {
    case kDSPGroupHead:
    {
        const ChannelGroupImpl* g = d->headOf;
        const float gain = g->mute ? 0.0f : g->volume * g->gain;
        if (gain != 1.0f)
            for (size_t i = 0; i < n; ++i)
                in[i] *= gain;
        break;
    }
    case kDSPUser:
        if (d->bypass || !d->desc.read)
            break;
        // What the unit leaves unwritten passes through.
        std::memcpy(d->out, in, n * sizeof(float));
        d->desc.read(&d->state, in, d->out, frames, mc, mc);
        d->result = d->out;
        break;
    case kDSPLowpass:
    case kDSPHighpass:
        if (d->bypass)
            break;
        Filter(d, in, d->out, frames, mc);
        d->result = d->out;
        break;
    default: break;
    }
    return d->result;
}
} // namespace audiokit
