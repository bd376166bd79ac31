#pragma once
// The playable that runs a controller asset: its parameter values and state-machine memories,
// one layer mixer over one state mixer per layer, the state-machine step in its prepare, the
// curve-driven parameters after its evaluation, and the state-machine behaviours it clones
// for its animator and delivers state messages to.
#include <cstdint>

#include "Managed/OrvexEngine/AnimatorStateInfo.h"
#include "Runtime/Animation/Kinevo/ControllerMemory.h"
#include "Runtime/Animation/Kinevo/StateMachine.h"
#include "Runtime/Animator/Playables/AnimationPlayable.h"
#include "Runtime/Animator/StateMachineBehaviourVectorDescription.h"
#include "Runtime/Mono/ScriptingArguments.h"

class AnimatorControllerPlayable;
class RuntimeAnimatorController;

/// Parameter access results; several may be OR-ed by callers over many playables.
enum ControllerParameterResult : int32_t
{
    kParameterSucceeded = 1,
    kParameterTypeMismatch = 2,
    kParameterDoesNotExist = 4,
    kParameterNoController = 8,
    kParameterIsControlledByCurve = 16,
};

/// Behaviour message IDs (bit values, as the state-machine output's masks).
enum StateMachineMessage : int32_t
{
    kOnStateEnter = 1,
    kOnStateExit = 2,
    kOnStateUpdate = 4,
    kOnStateMove = 8,
    kOnStateIK = 16,
    kOnStateMachineEnter = 32,
    kOnStateMachineExit = 64,
};

/// Every layer names a machine and a motion set that exist, no machine has more motion sets
/// than there are layers, and the parameters are there: what the playable follows.
bool IsPlayableControllerConstant(const kinevo::ControllerConstant& controller);

/// The script-cache slots of the seven messages, in message-ID order.
constexpr int kStateMachineMessageFirstSlot = 21;
/// The slot of a message ID, or −1 for an ID outside the table.
int GetStateMachineMessageSlot(int32_t message);
/// Registers the seven message names in their slots, each with a check that finds the method
/// below StateMachineBehaviour and refuses one of the message's own counts whose parameter
/// types differ; the controller's and the Animator's class set-ups run it.
void RegisterStateMachineMessageMethods();

/// One state as behaviours and the animator see it.
struct ControllerStateInfo
{
    uint32_t m_NameID = 0;
    uint32_t m_PathID = 0;
    uint32_t m_FullPathID = 0;
    float m_Time = 0;
    float m_Duration = 0;
    float m_Speed = 0;
    float m_SpeedModifier = 0;
    uint32_t m_TagID = 0;
    uint8_t m_Loop = 0;
};

/// The state as scripts receive it.
OrvexEngine::AnimatorStateInfo ToScriptStateInfo(const ControllerStateInfo& info);

class IStateMachineBehaviourSender : public kinevo::IStateMachineBehaviourSender
{
public:
    virtual bool IsValid() const = 0;
    virtual const dynamic_array<int32_t>& GetBehaviours() const = 0;
    virtual const StateMachineBehaviourVectorDescription* GetBehaviourRanges() const = 0;
    bool MayContinue() const override { return IsValid(); }
};

struct StateMachineBehaviourContext
{
    Object* m_Animator = nullptr;
    AnimatorControllerPlayable* m_Playable = nullptr;
    ::IStateMachineBehaviourSender* m_Sender = nullptr;
};

class AnimatorControllerPlayable : public AnimationPlayable
{
public:
    /// The run-time records of one controller constant.
    struct Memory
    {
        virtual ~Memory() = default;
        const kinevo::ControllerConstant* m_Constant = nullptr;
        kinevo::ControllerInput* m_Settings = nullptr;
        kinevo::ControllerMemory* m_Memory = nullptr;
        kinevo::ControllerWorkspace* m_Workspace = nullptr;
        uint64_t m_CompactSize = 0; ///< 0: separate pieces
    };

    AnimatorControllerPlayable();
    ~AnimatorControllerPlayable() override;

    void PrepareFrame(const DirectorFrameInfo& info) override;
    void ReleaseScriptObject() override;
    void AllocateMemory(const AnimationEvalConstant& constant) override;
    void Evaluate(const AnimationEvalConstant& constant, const AnimationEvalInput& input,
                  kinevo::PlayableEvaluationOutput** output) override;
    void CollectClips(dynamic_array<AnimationClip*>& clips) override;
    void PrepareLayerOutputs(const AnimationEvalConstant& constant, kinevo::PlayableEvaluationOutput* output) override;
    void CollectControllerPlayables(dynamic_array<AnimationPlayable*>& controllers) override;
    /// animatorContext: the Animator object.
    void CreateBehaviours(void* animatorContext) override;
    void DestroyBehaviours() override;
    void ReleaseClipMemory() override;
    void AddControllerUser(UserList& users) override;
    Object* GetAsset() const override;
    void Destroy(kinevo::memory::Allocator& allocator) override;

    int32_t GetFloat(uint32_t id, float* value) const;
    int32_t SetFloat(uint32_t id, float value);
    int32_t GetInteger(uint32_t id, int32_t* value) const;
    int32_t SetInteger(uint32_t id, int32_t value);
    int32_t GetBool(uint32_t id, bool* value) const;
    int32_t SetBool(uint32_t id, bool value);
    int32_t SetTrigger(uint32_t id) { return SetBool(id, true); }
    int32_t ResetTrigger(uint32_t id) { return SetBool(id, false); }

    bool HasBehaviours() const { return !m_Behaviours.empty(); }
    const dynamic_array<int32_t>& GetBehaviours() const { return m_Behaviours; }
    const StateMachineBehaviourVectorDescription* GetBehaviourRanges() const;
    bool IsValid() const { return m_State.m_Memory != nullptr; }

    /// When different from the current one: stored, then Rebind.
    void SetController(RuntimeAnimatorController* controller);
    RuntimeAnimatorController* GetController() const { return m_Controller; }
    /// Frees the run-time records, makes them anew for the controller's constant and rebuilds
    /// the tree. A constant whose layers and machines do not fit each other is not played.
    void Rebind();
    void BuildTree();
    /// Rebind when the controller's constant changed.
    void CheckController();
    void UpdateStateMachines(float deltaTime);

    bool ValidateLayerIndex(int32_t layer) const;
    int32_t GetLayerCount() const;
    bool IsInTransition(int32_t layer) const;
    /// which: 0 current, 1 next (only while in transition), 2 exit.
    bool GetStateInfo(int32_t layer, int32_t which, ControllerStateInfo& info) const;

    /// The state messages the last update left for every layer, limited to mask; what the
    /// animator sends once per message kind. True when some behaviour method ran cleanly.
    bool SendStateMessages(int32_t mask);
    bool SendStateMessage(const ControllerStateInfo& info, int32_t layer, int32_t message);
    bool SendStateMachineMessage(uint32_t pathHash, int32_t layer, int32_t message);

    const Memory& GetMemory() const { return m_State; }
    kinevo::ControllerMemory* GetControllerMemory() const { return m_State.m_Memory; }
    AnimationLayerMixerPlayable* GetLayerMixer() const;
    /// The state mixer of a state machine's motion set, or null.
    AnimationMixerPlayable* GetStateMixer(uint32_t stateMachine, uint32_t motionSet) const;
    const StateMachineBehaviourContext& GetBehaviourContext() const { return m_Context; }

private:
    class Sender : public ::IStateMachineBehaviourSender
    {
    public:
        explicit Sender(AnimatorControllerPlayable& owner) : m_Owner(owner) {}
        bool IsValid() const override { return m_Owner.IsValid(); }
        bool HasBehaviours() const override { return m_Owner.HasBehaviours(); }
        const dynamic_array<int32_t>& GetBehaviours() const override { return m_Owner.GetBehaviours(); }
        const StateMachineBehaviourVectorDescription* GetBehaviourRanges() const override
        {
            return m_Owner.GetBehaviourRanges();
        }
        void SendStateMachineMessage(uint32_t fullPathID, int32_t layerIndex, int32_t mask) override
        {
            m_Owner.SendStateMachineMessage(fullPathID, layerIndex, mask);
        }

    private:
        AnimatorControllerPlayable& m_Owner;
    };

    struct StateMixers
    {
        Playable** m_MotionSets = nullptr;
        uint32_t m_Count = 0;
    };

    void FreeState();
    void FreeStateMixers();
    void ReleaseRetired();
    const kinevo::ClipBindingSet* GetClipSet() const;
    /// Steps 1–4 of every parameter access; the value index, or the failure code.
    int32_t FindParameter(uint32_t id, bool setter, uint32_t typeA, uint32_t typeB, uint32_t& index) const;
    template <class T>
    int32_t GetParameter(uint32_t id, uint32_t typeA, uint32_t typeB, T* value) const;
    template <class T>
    int32_t SetParameter(uint32_t id, uint32_t typeA, uint32_t typeB, T value);
    bool DispatchBehaviourMessage(ScriptingArguments& arguments, const StateKey& key, int32_t message,
                                  bool withPlayable);

    Sender m_Sender{*this};
    RuntimeAnimatorController* m_Controller = nullptr;
    Memory m_State;
    dynamic_array<int32_t> m_Behaviours{kMemDynamicArray};
    StateMachineBehaviourContext m_Context;
    StateMixers* m_StateMixers = nullptr;
    uint32_t m_StateMachineCount = 0;
    /// A behaviour may change the controller while the state machines run: what they still
    /// point at waits here until the update returns.
    struct Retired
    {
        kinevo::ControllerInput* m_Settings;
        kinevo::ControllerMemory* m_Memory;
        kinevo::ControllerWorkspace* m_Workspace;
        StateMixers* m_StateMixers;
        uint32_t m_StateMachineCount;
    };
    dynamic_array<Retired> m_Retired{kMemDynamicArray};
    dynamic_array<AnimationPlayable*> m_RetiredTrees{kMemDynamicArray};
    int32_t m_Updating = 0;
};
