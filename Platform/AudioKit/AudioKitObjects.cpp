// The calls on channels, channel groups, DSP units, connections and reverbs. Each takes the
// system's lock, so the mixer sees a change between two blocks, never inside one.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Platform/AudioKit/AudioKitInternal.h"

using namespace audiokit;

namespace
{
// Bounds a value from both sides: 7 in the range 0 to 5 gives 5, and -1 gives 0. A NaN would come
// out as `hi`, since comparisons with it are false, so the setters test Finite before they call
// this.
float Clamp(float v, float lo, float hi) { return std::max(lo, std::min(hi, v)); }

// The object behind each FMOD::Reverb handle: createReverb makes it and lists it with the system,
// and the Reverb methods cast `this` back to it. Those methods only store and return its values.
struct ReverbImpl : FMOD::Reverb
{
    // Filled in by createReverb; release needs it to reach the lock and the list that holds the
    // reverb.
    SystemImpl* system = nullptr;
    // The values getProperties answers until setProperties replaces the whole struct.
    FMOD_REVERB_PROPERTIES properties{0, -1, 1.0f, -10000, 0, 0, 1.49f, 0.83f, 1.0f, -2602, 0.007f, 200, 0.011f,
                                      0.25f, 0.0f, 5000.0f, 250.0f, 100.0f, 100.0f, 0};
    FMOD_VECTOR position{};
    float minDistance = 0.0f, maxDistance = 0.0f;
    bool active = true;
    void* userData = nullptr;
};
} // namespace

// Every call on a channel: the system's lock (unless this thread's run of calls holds it), and
// 36 for a slot that does not play.
#define CHANNEL_CALL                                                                                                   \
    ChannelImpl* c = static_cast<ChannelImpl*>(this);                                                                  \
    SystemGuard guard(c->system);                                                                                      \
    if (!c->inUse)                                                                                                     \
        return FMOD_ERR_INVALID_HANDLE;

// The system whose lock the innermost AudioKitCallRun of this thread took, or null when there is
// none. As it is thread-local, reading and writing it needs no lock.
thread_local SystemImpl* audiokit::t_HeldSystem = nullptr;

// Takes the system's lock once for a run of channel calls, so the mixer sees all their changes
// together. A null channel, or a run nested directly in one on the same system, takes nothing, and
// the destructor then has nothing to undo.
AudioKitCallRun::AudioKitCallRun(FMOD::Channel* channel)
{
    SystemImpl* s = channel ? static_cast<ChannelImpl*>(channel)->system : nullptr;
    if (!s || t_HeldSystem == s)
        return;
    s->lock.lock();
    m_Held = s;
    // Remembers the enclosing run. With a run on system A and a run on B inside it, t_HeldSystem
    // goes A, B and back to A.
    m_Outer = t_HeldSystem;
    t_HeldSystem = s;
}

// Must run on the thread that made the object, and nested runs must end in reverse order, or
// t_HeldSystem would name the wrong system. Scoped local objects give both.
AudioKitCallRun::~AudioKitCallRun()
{
    if (!m_Held)
        return;
    // Put back while the lock is still held, so this thread never counts the system as held after
    // giving the lock up.
    t_HeldSystem = static_cast<SystemImpl*>(m_Outer);
    static_cast<SystemImpl*>(m_Held)->lock.unlock();
}

// ---- Channel ------------------------------------------------------------------------------
FMOD_RESULT FMOD::Channel::stop()
{
    ChannelImpl* c = static_cast<ChannelImpl*>(this);
    // Unlike its neighbours, this takes no guard and makes no inUse test of its own; StopChannel's
    // result is passed on as it is.
    return c->system->StopChannel(c, true);
}

FMOD_RESULT FMOD::Channel::setPaused(bool paused)
{
    CHANNEL_CALL
    c->paused = paused;
    return FMOD_OK;
}

FMOD_RESULT FMOD::Channel::getPaused(bool* paused)
{
    CHANNEL_CALL
    return Answer(paused, c->paused);
}

FMOD_RESULT FMOD::Channel::setVolume(float volume)
{
    CHANNEL_CALL
    if (!Finite(volume))
        return FMOD_ERR_INVALID_FLOAT;
    // A negative volume becomes 0, with no upper limit, so 2.0 is kept. The Finite test has to
    // come first: std::max(0.0f, NaN) yields 0, which would silence the channel without an error.
    c->volume = std::max(0.0f, volume);
    return FMOD_OK;
}

FMOD_RESULT FMOD::Channel::getVolume(float* volume)
{
    CHANNEL_CALL
    return Answer(volume, c->volume);
}

FMOD_RESULT FMOD::Channel::setFrequency(float frequency)
{
    CHANNEL_CALL
    if (!Finite(frequency))
        return FMOD_ERR_INVALID_FLOAT;
    // A negative rate is refused rather than raised to 0 as a volume is; 0 itself is accepted.
    if (frequency < 0)
        return FMOD_ERR_INVALID_PARAM;
    c->frequency = frequency;
    return FMOD_OK;
}

FMOD_RESULT FMOD::Channel::getFrequency(float* frequency)
{
    CHANNEL_CALL
    return Answer(frequency, c->frequency);
}

FMOD_RESULT FMOD::Channel::setPan(float pan)
{
    CHANNEL_CALL
    if (!Finite(pan))
        return FMOD_ERR_INVALID_FLOAT;
    // Out-of-range pans are pulled in rather than refused: -1.5 is stored as -1.
    c->pan = Clamp(pan, -1.0f, 1.0f);
    return FMOD_OK;
}

FMOD_RESULT FMOD::Channel::getPan(float* pan)
{
    CHANNEL_CALL
    return Answer(pan, c->pan);
}

FMOD_RESULT FMOD::Channel::setMute(bool mute)
{
    CHANNEL_CALL
    c->mute = mute;
    return FMOD_OK;
}

FMOD_RESULT FMOD::Channel::getMute(bool* mute)
{
    CHANNEL_CALL
    return Answer(mute, c->mute);
}

// Both ends count, so there are 257 valid priorities, 0 to 256. A value outside is an error and
// leaves the old one in place.
FMOD_RESULT FMOD::Channel::setPriority(int priority)
{
    CHANNEL_CALL
    if (priority < 0 || priority > 256)
        return FMOD_ERR_INVALID_PARAM;
    c->priority = priority;
    return FMOD_OK;
}

FMOD_RESULT FMOD::Channel::getPriority(int* priority)
{
    CHANNEL_CALL
    return Answer(priority, c->priority);
}

// Turns the position into sample frames, the unit the channel counts in, and stores it only after
// all tests have passed. A channel without a sound has nothing to measure a position against and
// answers FMOD_ERR_UNSUPPORTED.
FMOD_RESULT FMOD::Channel::setPosition(unsigned int position, FMOD_TIMEUNIT postype)
{
    CHANNEL_CALL
    if (!c->sound)
        return FMOD_ERR_UNSUPPORTED;
    uint64_t frame = 0;
    if (!SoundToFrames(c->sound, position, postype, &frame))
        return FMOD_ERR_INVALID_PARAM;
    // The last valid frame is one below the length: a sound of 1000 frames takes 999 and refuses
    // 1000. When the length is unknown there is no end to compare with, so the test is skipped.
    if (c->sound->frames != kUnknownLength && frame >= c->sound->frames)
        return FMOD_ERR_INVALID_POSITION;
    c->position = frame;
    // The part of a frame left from the old position goes too, so playback resumes exactly on the
    // frame asked for.
    c->fraction = 0.0;
    return FMOD_OK;
}

// The unit is checked here because SoundFromFrames returns the position itself and its result is
// not tested for an error. A channel without a sound answers 0 and FMOD_OK, although setPosition
// refuses it.
FMOD_RESULT FMOD::Channel::getPosition(unsigned int* position, FMOD_TIMEUNIT postype)
{
    CHANNEL_CALL
    if (!position || (postype != FMOD_TIMEUNIT_MS && postype != FMOD_TIMEUNIT_PCM && postype != FMOD_TIMEUNIT_PCMBYTES))
        return FMOD_ERR_INVALID_PARAM;
    *position = c->sound ? SoundFromFrames(c->sound, c->position, postype) : 0;
    return FMOD_OK;
}

// Stores a 64-bit DSP clock value handed over as two 32-bit halves. The delay type is the index
// into the channel's delay array, so the range test also keeps the write inside it.
FMOD_RESULT FMOD::Channel::setDelay(FMOD_DELAYTYPE delaytype, unsigned int delayhi, unsigned int delaylo)
{
    CHANNEL_CALL
    if (delaytype < FMOD_DELAYTYPE_DSPCLOCK_START || delaytype > FMOD_DELAYTYPE_DSPCLOCK_PAUSE)
        return FMOD_ERR_INVALID_PARAM;
    // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    // High 1 and low 5 give 4294967301.
    c->delay[delaytype] = uint64_t(delayhi) << 32 | delaylo;
    return FMOD_OK;
}

// Splits the stored clock value back into the halves setDelay took. Either pointer may be null
// when only the other half is wanted.
FMOD_RESULT FMOD::Channel::getDelay(FMOD_DELAYTYPE delaytype, unsigned int* delayhi, unsigned int* delaylo)
{
    CHANNEL_CALL
    if (delaytype < FMOD_DELAYTYPE_DSPCLOCK_START || delaytype > FMOD_DELAYTYPE_DSPCLOCK_PAUSE)
        return FMOD_ERR_INVALID_PARAM;
    if (delayhi)
        *delayhi = unsigned(c->delay[delaytype] >> 32);
    if (delaylo)
        *delaylo = unsigned(c->delay[delaytype]);
    return FMOD_OK;
}

// Changes only the loop bits and the 2D/3D bits, each as a set; other bits in the argument are
// ignored without an error. FMOD_LOOP_NORMAL alone replaces the loop choice and keeps the channel
// 2D or 3D as it was.
FMOD_RESULT FMOD::Channel::setMode(FMOD_MODE mode)
{
    CHANNEL_CALL
    const FMOD_MODE loops = FMOD_LOOP_OFF | FMOD_LOOP_NORMAL | FMOD_LOOP_BIDI;
    // A set is cleared only when the argument names one of its bits, so a call about the other set
    // cannot leave the channel without a loop mode.
    if (mode & loops)
        c->mode = (c->mode & ~loops) | (mode & loops);
    if (mode & (FMOD_2D | FMOD_3D))
        c->mode = (c->mode & ~(FMOD_2D | FMOD_3D)) | (mode & (FMOD_2D | FMOD_3D));
    return FMOD_OK;
}

FMOD_RESULT FMOD::Channel::getMode(FMOD_MODE* mode)
{
    CHANNEL_CALL
    return Answer(mode, c->mode);
}

// Moves the channel to another group; null means the master group. Groups of another system are
// refused before anything is detached, so a failed call leaves the channel where it was.
FMOD_RESULT FMOD::Channel::setChannelGroup(ChannelGroup* channelgroup)
{
    CHANNEL_CALL
    ChannelGroupImpl* g = channelgroup ? static_cast<ChannelGroupImpl*>(channelgroup) : c->system->masterGroup;
    if (g->system != c->system)
        return FMOD_ERR_INVALID_PARAM;
    // Detach comes before attach so that the channel is not listed in two groups. The lock spans
    // both steps, which hides the moment without a group from the mixer.
    DetachFromGroup(c);
    AttachToGroup(c, g);
    return FMOD_OK;
}

FMOD_RESULT FMOD::Channel::getChannelGroup(ChannelGroup** channelgroup)
{
    CHANNEL_CALL
    return Answer(channelgroup, c->group);
}

FMOD_RESULT FMOD::Channel::setCallback(FMOD_CHANNEL_CALLBACK callback)
{
    CHANNEL_CALL
    c->callback = callback;
    return FMOD_OK;
}

// Both vectors are tested before either is stored, so a bad velocity does not leave a new position
// behind. A null pointer keeps the old value.
FMOD_RESULT FMOD::Channel::set3DAttributes(const FMOD_VECTOR* pos, const FMOD_VECTOR* vel)
{
    CHANNEL_CALL
    if ((pos && (!Finite(pos->x) || !Finite(pos->y) || !Finite(pos->z))) ||
        (vel && (!Finite(vel->x) || !Finite(vel->y) || !Finite(vel->z))))
        return FMOD_ERR_INVALID_FLOAT;
    if (pos)
        c->pos3D = *pos;
    if (vel)
        c->vel3D = *vel;
    return FMOD_OK;
}

FMOD_RESULT FMOD::Channel::get3DAttributes(FMOD_VECTOR* pos, FMOD_VECTOR* vel)
{
    CHANNEL_CALL
    if (pos)
        *pos = c->pos3D;
    if (vel)
        *vel = c->vel3D;
    return FMOD_OK;
}

FMOD_RESULT FMOD::Channel::set3DMinMaxDistance(float mindistance, float maxdistance)
{
    CHANNEL_CALL
    if (!Finite(mindistance) || !Finite(maxdistance))
        return FMOD_ERR_INVALID_FLOAT;
    // Equal distances are allowed; only a maximum below the minimum is refused. Nothing is stored
    // unless the pair is valid.
    if (mindistance < 0 || maxdistance < mindistance)
        return FMOD_ERR_INVALID_PARAM;
    c->minDistance = mindistance;
    c->maxDistance = maxdistance;
    return FMOD_OK;
}

FMOD_RESULT FMOD::Channel::get3DMinMaxDistance(float* mindistance, float* maxdistance)
{
    CHANNEL_CALL
    if (mindistance)
        *mindistance = c->minDistance;
    if (maxdistance)
        *maxdistance = c->maxDistance;
    return FMOD_OK;
}

FMOD_RESULT FMOD::Channel::set3DDopplerLevel(float level)
{
    CHANNEL_CALL
    if (!Finite(level))
        return FMOD_ERR_INVALID_FLOAT;
    // The level is held to 0 to 5: a request for 8 is stored as 5 and still answers FMOD_OK.
    c->dopplerLevel = Clamp(level, 0.0f, 5.0f);
    return FMOD_OK;
}

FMOD_RESULT FMOD::Channel::set3DPanLevel(float level)
{
    CHANNEL_CALL
    if (!Finite(level))
        return FMOD_ERR_INVALID_FLOAT;
    c->panLevel3D = Clamp(level, 0.0f, 1.0f);
    return FMOD_OK;
}

FMOD_RESULT FMOD::Channel::set3DSpread(float angle)
{
    CHANNEL_CALL
    if (!Finite(angle))
        return FMOD_ERR_INVALID_FLOAT;
    // The angle is in degrees up to a full circle; 400 is stored as 360, not wrapped to 40.
    c->spread = Clamp(angle, 0.0f, 360.0f);
    return FMOD_OK;
}

FMOD_RESULT FMOD::Channel::set3DConeOrientation(FMOD_VECTOR* orientation)
{
    CHANNEL_CALL
    if (!orientation)
        return FMOD_ERR_INVALID_PARAM;
    c->coneOrientation = *orientation;
    return FMOD_OK;
}

FMOD_RESULT FMOD::Channel::set3DConeSettings(float insideconeangle, float outsideconeangle, float outsidevolume)
{
    CHANNEL_CALL
    if (!Finite(insideconeangle) || !Finite(outsideconeangle) || !Finite(outsidevolume))
        return FMOD_ERR_INVALID_FLOAT;
    // The inner cone may equal the outer one but not exceed it. Nothing has been stored at this
    // point, so the old cone stays whole.
    if (insideconeangle > outsideconeangle)
        return FMOD_ERR_INVALID_PARAM;
    c->coneInside = insideconeangle;
    c->coneOutside = outsideconeangle;
    c->coneOutsideVolume = Clamp(outsidevolume, 0.0f, 1.0f);
    return FMOD_OK;
}

FMOD_RESULT FMOD::Channel::setReverbProperties(const FMOD_REVERB_CHANNELPROPERTIES* prop)
{
    CHANNEL_CALL
    if (!prop)
        return FMOD_ERR_INVALID_PARAM;
    c->reverb = *prop;
    return FMOD_OK;
}

FMOD_RESULT FMOD::Channel::getReverbProperties(FMOD_REVERB_CHANNELPROPERTIES* prop)
{
    CHANNEL_CALL
    return Answer(prop, c->reverb);
}

// Written without CHANNEL_CALL because it fills in the answer even for a dead slot: the caller
// gets false together with FMOD_ERR_INVALID_HANDLE. A channel that has ended but still holds its
// slot gives false with FMOD_OK.
FMOD_RESULT FMOD::Channel::isPlaying(bool* isplaying)
{
    if (!isplaying)
        return FMOD_ERR_INVALID_PARAM;
    ChannelImpl* c = static_cast<ChannelImpl*>(this);
    SystemGuard guard(c->system);
    *isplaying = c->inUse && !c->ended;
    return c->inUse ? FMOD_OK : FMOD_ERR_INVALID_HANDLE;
}

FMOD_RESULT FMOD::Channel::isVirtual(bool* isvirtual)
{
    CHANNEL_CALL
    return Answer(isvirtual, c->isVirtual);
}

FMOD_RESULT FMOD::Channel::getCurrentSound(Sound** sound)
{
    CHANNEL_CALL
    return Answer(sound, c->sound);
}

FMOD_RESULT FMOD::Channel::getIndex(int* index)
{
    CHANNEL_CALL
    return Answer(index, c->index);
}

FMOD_RESULT FMOD::Channel::setUserData(void* userdata)
{
    CHANNEL_CALL
    c->userData = userdata;
    return FMOD_OK;
}

FMOD_RESULT FMOD::Channel::getUserData(void** userdata)
{
    CHANNEL_CALL
    return Answer(userdata, c->userData);
}

// ---- ChannelGroup -------------------------------------------------------------------------
#define GROUP_CALL                                                                                                     \
    ChannelGroupImpl* g = static_cast<ChannelGroupImpl*>(this);                                                        \
    std::lock_guard<std::recursive_mutex> guard(g->system->lock);

// The master group cannot be released, since Channel::setChannelGroup falls back on it for null.
// GROUP_CALL locks even inside an AudioKitCallRun; the mutex is recursive, so the same thread may
// take it again.
FMOD_RESULT FMOD::ChannelGroup::release()
{
    GROUP_CALL
    if (g->master)
        return FMOD_ERR_INVALID_PARAM;
    FreeGroup(g);
    return FMOD_OK;
}

FMOD_RESULT FMOD::ChannelGroup::setVolume(float volume)
{
    GROUP_CALL
    if (!Finite(volume))
        return FMOD_ERR_INVALID_FLOAT;
    g->volume = std::max(0.0f, volume);
    return FMOD_OK;
}

FMOD_RESULT FMOD::ChannelGroup::getVolume(float* volume)
{
    GROUP_CALL
    return Answer(volume, g->volume);
}

FMOD_RESULT FMOD::ChannelGroup::setGain(float gain)
{
    GROUP_CALL
    if (!Finite(gain))
        return FMOD_ERR_INVALID_FLOAT;
    g->gain = std::max(0.0f, gain);
    return FMOD_OK;
}

FMOD_RESULT FMOD::ChannelGroup::getGain(float* gain)
{
    GROUP_CALL
    return Answer(gain, g->gain);
}

FMOD_RESULT FMOD::ChannelGroup::setPitch(float pitch)
{
    GROUP_CALL
    if (!Finite(pitch))
        return FMOD_ERR_INVALID_FLOAT;
    // As with a channel's frequency, a negative pitch is an error and 0 is allowed.
    if (pitch < 0)
        return FMOD_ERR_INVALID_PARAM;
    g->pitch = pitch;
    return FMOD_OK;
}

FMOD_RESULT FMOD::ChannelGroup::getPitch(float* pitch)
{
    GROUP_CALL
    return Answer(pitch, g->pitch);
}

FMOD_RESULT FMOD::ChannelGroup::setPaused(bool paused)
{
    GROUP_CALL
    g->paused = paused;
    return FMOD_OK;
}

FMOD_RESULT FMOD::ChannelGroup::getPaused(bool* paused)
{
    GROUP_CALL
    return Answer(paused, g->paused);
}

FMOD_RESULT FMOD::ChannelGroup::setMute(bool mute)
{
    GROUP_CALL
    g->mute = mute;
    return FMOD_OK;
}

FMOD_RESULT FMOD::ChannelGroup::getMute(bool* mute)
{
    GROUP_CALL
    return Answer(mute, g->mute);
}

namespace
{
// Appends the group's own channels and then, depth first, those of its subgroups. The caller must
// hold the system's lock. The recursion ends because addGroup refuses to close a circle of groups.
void CollectChannels(const ChannelGroupImpl* g, KitVector<ChannelImpl*>& out)
{
    out.insert(out.end(), g->channels.begin(), g->channels.end());
    for (const ChannelGroupImpl* child : g->children)
        CollectChannels(child, out);
}

// Walks up from `g` through the parents, starting with `g` itself, so a group counts as its own
// ancestor. With A over B over C, asking for A from C gives true and asking for C from A gives
// false.
bool IsAncestor(const ChannelGroupImpl* maybe, const ChannelGroupImpl* g)
{
    for (; g; g = g->parent)
        if (g == maybe)
            return true;
    return false;
}
} // namespace

// Stops the channels of the group and of all groups below it in two steps: list them under the
// lock, then stop them one by one with this method's lock released.
FMOD_RESULT FMOD::ChannelGroup::stop()
{
    ChannelGroupImpl* g = static_cast<ChannelGroupImpl*>(this);
    KitVector<ChannelImpl*> all;
    {
        std::lock_guard<std::recursive_mutex> guard(g->system->lock);
        CollectChannels(g, all);
    }
    // Walks the copy, so it does not matter if stopping a channel alters the groups' own lists.
    // The results are dropped: one channel that can't be stopped does not keep the rest from being
    // stopped.
    for (ChannelImpl* c : all)
        g->system->StopChannel(c, true);
    return FMOD_OK;
}

// Puts a group under this one. Two structures have to agree: the tree of parents and children,
// which stop and getGroup walk, and the DSP connections, which carry the sound.
FMOD_RESULT FMOD::ChannelGroup::addGroup(ChannelGroup* group)
{
    GROUP_CALL
    ChannelGroupImpl* child = static_cast<ChannelGroupImpl*>(group);
    // IsAncestor(child, g) rejects adding a group to itself or to one of its own descendants,
    // which would make both the tree and the signal path circular. The master group stays at the
    // top.
    if (!child || child->system != g->system || child->master || IsAncestor(child, g))
        return FMOD_ERR_INVALID_PARAM;
    // Already in place: the connection and the child's index stay as they are.
    if (child->parent == g)
        return FMOD_OK;
    // Cuts only the head's outputs. Its inputs stay, so the channels and subgroups of the moved
    // group keep feeding it.
    DisconnectAllOf(child->head, false, true);
    if (child->parent)
    {
        KitVector<ChannelGroupImpl*>& siblings = child->parent->children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), child), siblings.end());
    }
    // Connect takes the receiving unit first and the feeding one second: here the child's head
    // feeds the parent's mix unit at full level.
    const FMOD_RESULT r = Connect(g->mix, child->head, 1.0f, nullptr);
    if (r != FMOD_OK)
        return r;
    child->parent = g;
    g->children.push_back(child);
    return FMOD_OK;
}

FMOD_RESULT FMOD::ChannelGroup::getNumGroups(int* numgroups)
{
    GROUP_CALL
    return Answer(numgroups, int(g->children.size()));
}

// The index follows the order in which groups were added. It shifts down when an earlier group
// moves to another parent, so it is no lasting handle.
FMOD_RESULT FMOD::ChannelGroup::getGroup(int index, ChannelGroup** group)
{
    GROUP_CALL
    if (!group || index < 0 || size_t(index) >= g->children.size())
        return FMOD_ERR_INVALID_PARAM;
    *group = g->children[size_t(index)];
    return FMOD_OK;
}

FMOD_RESULT FMOD::ChannelGroup::getParentGroup(ChannelGroup** group)
{
    GROUP_CALL
    return Answer(group, g->parent);
}

FMOD_RESULT FMOD::ChannelGroup::getDSPHead(DSP** dsp)
{
    GROUP_CALL
    return Answer(dsp, g->head);
}

// Inserts a unit directly before the group's head. Each later unit lands nearer the head: adding A
// and then B gives inputs, A, B, head, so B works on what A has produced.
FMOD_RESULT FMOD::ChannelGroup::addDSP(DSP* dsp, DSPConnection** connection)
{
    GROUP_CALL
    DSPImpl* d = static_cast<DSPImpl*>(dsp);
    // Voices and group heads belong to channels and groups and can't serve as effects in a chain.
    if (!d || d->system != g->system || d->kind == kDSPVoice || d->kind == kDSPGroupHead)
        return FMOD_ERR_INVALID_PARAM;
    // A unit already in a group's chain leaves through remove(), which joins its neighbours so the
    // old chain keeps sounding. Any other unit just loses its connections.
    if (d->chainOf)
        d->remove();
    else
        DisconnectAllOf(d, true, true);
    // Everything that fed the head now feeds the unit, and the unit feeds the head.
    for (ConnectionImpl* c : g->head->inputs)
    {
        // The existing connections are redirected instead of made anew, which keeps their levels
        // and the pointers callers may hold. The feeding units list the same objects, so their
        // side needs no change.
        c->output = d;
        d->inputs.push_back(c);
    }
    // The connections now belong to the unit's input list; left here as well, they would be
    // counted twice. After the next Connect the unit is the head's one input.
    g->head->inputs.clear();
    ConnectionImpl* made = nullptr;
    const FMOD_RESULT r = Connect(g->head, d, 1.0f, &made);
    if (r != FMOD_OK)
        return r;
    // Marks the unit as part of a chain, which is what a later addDSP tests to choose between
    // remove() and a plain disconnect.
    d->chainOf = g;
    if (connection)
        *connection = made;
    return FMOD_OK;
}

FMOD_RESULT FMOD::ChannelGroup::getName(char* name, int namelen)
{
    GROUP_CALL
    if (!name || namelen <= 0)
        return FMOD_ERR_INVALID_PARAM;
    // A long name is cut and still terminated: "Music" with a length of 4 comes back as "Mus".
    std::snprintf(name, size_t(namelen), "%s", g->name);
    return FMOD_OK;
}

FMOD_RESULT FMOD::ChannelGroup::getNumChannels(int* numchannels)
{
    GROUP_CALL
    return Answer(numchannels, int(g->channels.size()));
}

FMOD_RESULT FMOD::ChannelGroup::getChannel(int index, Channel** channel)
{
    GROUP_CALL
    if (!channel || index < 0 || size_t(index) >= g->channels.size())
        return FMOD_ERR_INVALID_PARAM;
    *channel = g->channels[size_t(index)];
    return FMOD_OK;
}

FMOD_RESULT FMOD::ChannelGroup::setUserData(void* userdata)
{
    GROUP_CALL
    g->userData = userdata;
    return FMOD_OK;
}

FMOD_RESULT FMOD::ChannelGroup::getUserData(void** userdata)
{
    GROUP_CALL
    return Answer(userdata, g->userData);
}

// ---- DSP units ----------------------------------------------------------------------------
FMOD_RESULT FMOD::System::createDSP(FMOD_DSP_DESCRIPTION* description, DSP** dsp)
{
    SystemImpl* s = Impl(this);
    if (!description || !dsp)
        return FMOD_ERR_INVALID_PARAM;
    if (!s->initialised)
        return FMOD_ERR_UNINITIALIZED;
    // A description may declare 0 to 256 parameters, and must bring their table when it declares
    // any.
    if (description->numparameters < 0 || description->numparameters > 256 ||
        (description->numparameters > 0 && !description->paramdesc))
        return FMOD_ERR_INVALID_PARAM;
    std::lock_guard<std::recursive_mutex> g(s->lock);
    DSPImpl* d = NewUnit(s, kDSPUser);
    if (!d)
        return FMOD_ERR_MEMORY;
    // Copies the struct, so the caller's description need not outlive the call. The parameter
    // table and the callbacks are copied as pointers only.
    d->desc = *description;
    // getInfo prints the name as a C string, so it must end inside the array even if the caller
    // filled every byte.
    d->desc.name[sizeof(d->desc.name) - 1] = '\0';
    // Set before the create callback runs, so that the callback can already read it.
    d->userData = description->userdata;
    if (d->desc.create)
    {
        const FMOD_RESULT r = d->desc.create(&d->state);
        if (r != FMOD_OK)
        {
            // The unit is not yet in the system's list, so freeing it is all there is to undo. Its
            // release callback is not called after a failed create, and `*dsp` is left untouched.
            FreeUnit(d);
            return r;
        }
    }
    s->dsps.push_back(d);
    *dsp = d;
    return FMOD_OK;
}

// Makes one of the built-in units, which need no description or callbacks; only the name in the
// description is filled in here.
FMOD_RESULT FMOD::System::createDSPByType(FMOD_DSP_TYPE type, DSP** dsp)
{
    SystemImpl* s = Impl(this);
    if (!dsp)
        return FMOD_ERR_INVALID_PARAM;
    if (!s->initialised)
        return FMOD_ERR_UNINITIALIZED;
    DSPKind kind;
    const char* name;
    switch (type)
    {
    case FMOD_DSP_TYPE_MIXER: kind = kDSPPass, name = "Mixer"; break;
    case FMOD_DSP_TYPE_LOWPASS: kind = kDSPLowpass, name = "Lowpass"; break;
    case FMOD_DSP_TYPE_HIGHPASS: kind = kDSPHighpass, name = "Highpass"; break;
    // Tells a type that is not offered from a value that is no type at all: 500 answers
    // FMOD_ERR_UNSUPPORTED, 1000 answers FMOD_ERR_INVALID_PARAM.
    default: return type > 0 && type < 1000 ? FMOD_ERR_UNSUPPORTED : FMOD_ERR_INVALID_PARAM;
    }
    std::lock_guard<std::recursive_mutex> g(s->lock);
    DSPImpl* d = NewUnit(s, kind);
    if (!d)
        return FMOD_ERR_MEMORY;
    d->type = type;
    std::snprintf(d->desc.name, sizeof(d->desc.name), "%s", name);
    // The highpass gets its own starting value; the other kinds keep the one NewUnit gave them.
    // setParameter later changes the same slot.
    if (kind == kDSPHighpass)
        d->params[0] = 5000.0f;
    s->dsps.push_back(d);
    *dsp = d;
    return FMOD_OK;
}

// Locks for the rest of the method. The mutex has to be recursive, since release and addDSP call
// remove(), which locks again. The guard refers to the system's lock and not to the unit, so it
// still unlocks after release has freed the unit.
#define DSP_CALL                                                                                                       \
    DSPImpl* d = static_cast<DSPImpl*>(this);                                                                          \
    std::lock_guard<std::recursive_mutex> guard(d->system->lock);

// Takes a unit apart in a fixed order: channels that play it, connections, its own release
// callback, the system's list, and last its memory.
FMOD_RESULT FMOD::DSP::release()
{
    DSP_CALL
    if (d->kind == kDSPVoice || d->kind == kDSPGroupHead || d == d->system->systemHead)
        return FMOD_ERR_INVALID_PARAM; // the system's own
    SystemImpl* s = d->system;
    // A channel that plays the unit ends with it.
    for (ChannelImpl* c : s->channels)
        if (c->inUse && c->source == d)
        {
            // Cuts the voice's inputs before remove() runs; otherwise remove() would join whatever
            // feeds this unit straight to the voice.
            DisconnectAllOf(c->voice, true, false);
            c->source = nullptr;
            // The slot stays in use but isPlaying now answers false, and with `source` cleared the
            // channel no longer points at the unit about to be freed.
            c->ended = true;
        }
    // Joins the unit's neighbours, so sound that passed through it still reaches its outputs.
    d->remove();
    // The callback runs once the unit is out of the signal path but while its state still exists.
    if (d->kind == kDSPUser && d->desc.release)
        d->desc.release(&d->state);
    s->dsps.erase(std::remove(s->dsps.begin(), s->dsps.end(), d), s->dsps.end());
    FreeUnit(d);
    return FMOD_OK;
}

FMOD_RESULT FMOD::DSP::getSystemObject(System** system)
{
    return Answer(system, static_cast<DSPImpl*>(this)->system);
}

// Makes `target` feed this unit at full level. A voice can't be attached by hand. `*connection` is
// written only when Connect succeeds.
FMOD_RESULT FMOD::DSP::addInput(DSP* target, DSPConnection** connection)
{
    DSP_CALL
    DSPImpl* t = static_cast<DSPImpl*>(target);
    if (!t || t->kind == kDSPVoice)
        return FMOD_ERR_INVALID_PARAM;
    ConnectionImpl* made = nullptr;
    const FMOD_RESULT r = Connect(d, t, 1.0f, &made);
    if (r == FMOD_OK && connection)
        *connection = made;
    return r;
}

// Breaks the links between the two units in both directions. Finding none is not an error.
FMOD_RESULT FMOD::DSP::disconnectFrom(DSP* target)
{
    DSP_CALL
    DSPImpl* t = static_cast<DSPImpl*>(target);
    // Runs from the back because Disconnect takes entries out of the list being walked: dropping
    // index 2 leaves 0 and 1 where they were.
    for (size_t i = d->inputs.size(); i-- > 0;)
        if (d->inputs[i]->input == t)
            Disconnect(d->inputs[i]);
    for (size_t i = d->outputs.size(); i-- > 0;)
        if (d->outputs[i]->output == t)
            Disconnect(d->outputs[i]);
    return FMOD_OK;
}

FMOD_RESULT FMOD::DSP::disconnectAll(bool inputs, bool outputs)
{
    DSP_CALL
    DisconnectAllOf(d, inputs, outputs);
    return FMOD_OK;
}

// Takes the unit out of the path without breaking it. Two inputs and one output give two new
// connections; two of each give four.
FMOD_RESULT FMOD::DSP::remove()
{
    DSP_CALL
    if (d->kind == kDSPVoice || d->kind == kDSPGroupHead)
        return FMOD_ERR_INVALID_PARAM;
    // Join every input to every output, keeping the inputs' levels.
    const KitVector<ConnectionImpl*> ins = d->inputs, outs = d->outputs;
    // The new connections are made while the old ones still exist, since their ends and levels are
    // read from them. An input at 0.5 with an output at 0.8 is joined at 0.5; the outgoing level
    // is not multiplied in.
    for (ConnectionImpl* o : outs)
        for (ConnectionImpl* i : ins)
            Connect(o->output, i->input, i->mix, nullptr);
    DisconnectAllOf(d, true, true);
    // The unit belongs to no group now, so a later addDSP treats it as a loose one.
    d->chainOf = nullptr;
    return FMOD_OK;
}

FMOD_RESULT FMOD::DSP::getNumInputs(int* numinputs)
{
    DSP_CALL
    return Answer(numinputs, int(d->inputs.size()));
}

FMOD_RESULT FMOD::DSP::getNumOutputs(int* numoutputs)
{
    DSP_CALL
    return Answer(numoutputs, int(d->outputs.size()));
}

FMOD_RESULT FMOD::DSP::getInput(int index, DSP** input, DSPConnection** inputconnection)
{
    DSP_CALL
    if (index < 0 || size_t(index) >= d->inputs.size())
        return FMOD_ERR_INVALID_PARAM;
    if (input)
        *input = d->inputs[size_t(index)]->input;
    if (inputconnection)
        *inputconnection = d->inputs[size_t(index)];
    return FMOD_OK;
}

FMOD_RESULT FMOD::DSP::getOutput(int index, DSP** output, DSPConnection** outputconnection)
{
    DSP_CALL
    if (index < 0 || size_t(index) >= d->outputs.size())
        return FMOD_ERR_INVALID_PARAM;
    if (output)
        *output = d->outputs[size_t(index)]->output;
    if (outputconnection)
        *outputconnection = d->outputs[size_t(index)];
    return FMOD_OK;
}

FMOD_RESULT FMOD::DSP::setActive(bool active)
{
    DSP_CALL
    d->active = active;
    return FMOD_OK;
}

FMOD_RESULT FMOD::DSP::getActive(bool* active)
{
    DSP_CALL
    return Answer(active, d->active);
}

FMOD_RESULT FMOD::DSP::setBypass(bool bypass)
{
    DSP_CALL
    d->bypass = bypass;
    return FMOD_OK;
}

FMOD_RESULT FMOD::DSP::getBypass(bool* bypass)
{
    DSP_CALL
    return Answer(bypass, d->bypass);
}

// Clears the built-in filters' memory, so no remainder of earlier sound carries over. A user unit
// also has its own reset callback run, under the lock, and that result is the answer.
FMOD_RESULT FMOD::DSP::reset()
{
    DSP_CALL
    std::fill(std::begin(d->filterMemory), std::end(d->filterMemory), 0.0f);
    if (d->kind == kDSPUser && d->desc.reset)
        return d->desc.reset(&d->state);
    return FMOD_OK;
}

// The two filters have one parameter, index 0, held between 10 and 22000, so 5 is stored as 10. A
// user unit gets the value unchanged through its callback, which runs under the system's lock.
FMOD_RESULT FMOD::DSP::setParameter(int index, float value)
{
    DSP_CALL
    if (!Finite(value))
        return FMOD_ERR_INVALID_FLOAT;
    if (d->kind == kDSPLowpass || d->kind == kDSPHighpass)
    {
        if (index != 0)
            return FMOD_ERR_INVALID_PARAM;
        d->params[0] = Clamp(value, 10.0f, 22000.0f);
        return FMOD_OK;
    }
    // Range is tested before the callback: a wrong index is an invalid parameter even for a unit
    // that can't set any.
    if (d->kind != kDSPUser || index < 0 || index >= d->desc.numparameters)
        return FMOD_ERR_INVALID_PARAM;
    return d->desc.setparameter ? d->desc.setparameter(&d->state, index, value) : FMOD_ERR_UNSUPPORTED;
}

FMOD_RESULT FMOD::DSP::getParameter(int index, float* value, char* valuestr, int valuestrlen)
{
    DSP_CALL
    if (d->kind == kDSPLowpass || d->kind == kDSPHighpass)
    {
        if (index != 0)
            return FMOD_ERR_INVALID_PARAM;
        if (value)
            *value = d->params[0];
        // Shown as a whole number without a unit: 5000 gives "5000". The text is cut to the
        // caller's length.
        if (valuestr && valuestrlen > 0)
            std::snprintf(valuestr, size_t(valuestrlen), "%.0f", double(d->params[0]));
        return FMOD_OK;
    }
    if (d->kind != kDSPUser || index < 0 || index >= d->desc.numparameters)
        return FMOD_ERR_INVALID_PARAM;
    if (!d->desc.getparameter)
        return FMOD_ERR_UNSUPPORTED;
    // The callback writes to locals, so it gets usable pointers even when the caller passes null
    // for the value or the text.
    float v = 0.0f;
    char text[32] = {};
    const FMOD_RESULT r = d->desc.getparameter(&d->state, index, &v, text);
    // Ends the text even if the callback filled all 32 bytes, since it is printed as a C string
    // below.
    text[sizeof(text) - 1] = '\0';
    if (value)
        *value = v;
    if (valuestr && valuestrlen > 0)
        std::snprintf(valuestr, size_t(valuestrlen), "%s", text);
    return r;
}

// Agrees with the indexes setParameter accepts: the declared count for a user unit, 1 for a filter
// and 0 for the rest.
FMOD_RESULT FMOD::DSP::getNumParameters(int* numparams)
{
    DSP_CALL
    return Answer(numparams, d->kind == kDSPUser ? d->desc.numparameters : d->kind == kDSPLowpass || d->kind == kDSPHighpass ? 1 : 0);
}

// There is no length argument: `name` must have room for 32 bytes, of which up to 31 are text.
// Each pointer may be null.
FMOD_RESULT FMOD::DSP::getInfo(char* name, unsigned int* version, int* channels, int* configwidth, int* configheight)
{
    DSPImpl* d = static_cast<DSPImpl*>(this);
    if (name)
    {
        const char* text = d->desc.name;
        // The system's own units answer with a fixed name that depends on their role and not on
        // the stored description.
        if (d->kind == kDSPGroupHead)
            text = "ChannelGroup";
        else if (d->kind == kDSPVoice)
            text = "Channel";
        else if (d == d->system->systemHead)
            text = "Soundcard";
        std::snprintf(name, 32, "%s", text);
    }
    if (version)
        *version = d->desc.version;
    if (channels)
        *channels = d->desc.channels;
    // No unit offers a configuration window, so both sizes are 0.
    if (configwidth)
        *configwidth = 0;
    if (configheight)
        *configheight = 0;
    return FMOD_OK;
}

FMOD_RESULT FMOD::DSP::getType(FMOD_DSP_TYPE* type)
{
    return Answer(type, static_cast<DSPImpl*>(this)->type);
}

// Without the lock: read callbacks ask for it on the mixer thread.
FMOD_RESULT FMOD::DSP::setUserData(void* userdata)
{
    static_cast<DSPImpl*>(this)->userData = userdata;
    return FMOD_OK;
}

FMOD_RESULT FMOD::DSP::getUserData(void** userdata)
{
    return Answer(userdata, static_cast<DSPImpl*>(this)->userData);
}

// ---- Connections --------------------------------------------------------------------------
FMOD_RESULT FMOD::DSPConnection::getInput(DSP** input)
{
    // Ends are named from the connection's view: where A feeds B, the input is A and the output is
    // B.
    return Answer(input, static_cast<ConnectionImpl*>(this)->input);
}

FMOD_RESULT FMOD::DSPConnection::getOutput(DSP** output)
{
    return Answer(output, static_cast<ConnectionImpl*>(this)->output);
}

FMOD_RESULT FMOD::DSPConnection::setMix(float volume)
{
    ConnectionImpl* c = static_cast<ConnectionImpl*>(this);
    if (!Finite(volume))
        return FMOD_ERR_INVALID_FLOAT;
    // A connection keeps no system pointer here, so the lock is reached through the unit that
    // feeds it.
    std::lock_guard<std::recursive_mutex> guard(c->input->system->lock);
    // A negative level becomes 0, which silences the link but keeps it in place; values above 1
    // are kept.
    c->mix = std::max(0.0f, volume);
    return FMOD_OK;
}

FMOD_RESULT FMOD::DSPConnection::getMix(float* volume)
{
    return Answer(volume, static_cast<ConnectionImpl*>(this)->mix);
}

// ---- Reverb -------------------------------------------------------------------------------
FMOD_RESULT FMOD::System::createReverb(Reverb** reverb)
{
    SystemImpl* s = Impl(this);
    if (!reverb)
        return FMOD_ERR_INVALID_PARAM;
    if (!s->initialised)
        return FMOD_ERR_UNINITIALIZED;
    ReverbImpl* r = KitNew<ReverbImpl>();
    if (!r)
        return FMOD_ERR_MEMORY;
    // Set before the reverb enters the list and before the caller gets the handle, as release
    // depends on it.
    r->system = s;
    std::lock_guard<std::recursive_mutex> g(s->lock);
    s->reverbs.push_back(r);
    *reverb = r;
    return FMOD_OK;
}

FMOD_RESULT FMOD::Reverb::release()
{
    ReverbImpl* r = static_cast<ReverbImpl*>(this);
    SystemImpl* s = r->system;
    std::lock_guard<std::recursive_mutex> g(s->lock);
    // Leaves the list before the memory goes, so the system is not left with a pointer to a
    // deleted reverb.
    s->reverbs.erase(std::remove(s->reverbs.begin(), s->reverbs.end(), this), s->reverbs.end());
    // Deleted as ReverbImpl, the type KitNew made, and not through the FMOD::Reverb handle.
    KitDelete(r);
    return FMOD_OK;
}

// Tests both distances before storing anything. A null position keeps the old one, but the
// distances are replaced on each successful call.
FMOD_RESULT FMOD::Reverb::set3DAttributes(const FMOD_VECTOR* position, float mindistance, float maxdistance)
{
    ReverbImpl* r = static_cast<ReverbImpl*>(this);
    if (!Finite(mindistance) || !Finite(maxdistance))
        return FMOD_ERR_INVALID_FLOAT;
    if (mindistance < 0 || maxdistance < mindistance)
        return FMOD_ERR_INVALID_PARAM;
    if (position)
        r->position = *position;
    r->minDistance = mindistance;
    r->maxDistance = maxdistance;
    return FMOD_OK;
}

FMOD_RESULT FMOD::Reverb::get3DAttributes(FMOD_VECTOR* position, float* mindistance, float* maxdistance)
{
    const ReverbImpl* r = static_cast<ReverbImpl*>(this);
    if (position)
        *position = r->position;
    if (mindistance)
        *mindistance = r->minDistance;
    if (maxdistance)
        *maxdistance = r->maxDistance;
    return FMOD_OK;
}

// Copies the whole struct, so a caller that wants to change one value should fetch the rest with
// getProperties first.
FMOD_RESULT FMOD::Reverb::setProperties(const FMOD_REVERB_PROPERTIES* properties)
{
    if (!properties)
        return FMOD_ERR_INVALID_PARAM;
    static_cast<ReverbImpl*>(this)->properties = *properties;
    return FMOD_OK;
}

FMOD_RESULT FMOD::Reverb::getProperties(FMOD_REVERB_PROPERTIES* properties)
{
    return Answer(properties, static_cast<ReverbImpl*>(this)->properties);
}

FMOD_RESULT FMOD::Reverb::setActive(bool active)
{
    // Only the flag changes: an inactive reverb stays in the system's list with its settings until
    // release.
    static_cast<ReverbImpl*>(this)->active = active;
    return FMOD_OK;
}

FMOD_RESULT FMOD::Reverb::getActive(bool* active)
{
    return Answer(active, static_cast<ReverbImpl*>(this)->active);
}

FMOD_RESULT FMOD::Reverb::setUserData(void* userdata)
{
    static_cast<ReverbImpl*>(this)->userData = userdata;
    return FMOD_OK;
}

FMOD_RESULT FMOD::Reverb::getUserData(void** userdata)
{
    return Answer(userdata, static_cast<ReverbImpl*>(this)->userData);
}
