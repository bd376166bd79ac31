#pragma once
// The behaviour managers: global lists of behaviours walked once per pass, calling
// Update, FixedUpdate or LateUpdate in ascending execution-order key, insertion order
// within a key. A behaviour may be added or removed at any moment, also from inside its
// own call, without disturbing the walk; a pass allocates nothing. Main thread only.
#include <cstdint>
#include <map>

#include "Runtime/Core/Containers/stl_allocator.h"
#include "Runtime/Objects/ListNode.h"

class Behaviour;
typedef ListNode<Behaviour> BehaviourListNode;

class BaseBehaviourManager
{
public:
    BaseBehaviourManager() = default;
    /// Frees the groups; the behaviours' nodes are expected to be unlinked by then.
    virtual ~BaseBehaviourManager();
    BaseBehaviourManager(const BaseBehaviourManager&) = delete;
    BaseBehaviourManager& operator=(const BaseBehaviourManager&) = delete;

    virtual void Update() = 0;

    /// Into the pending list of the key's group (created on first use); a node already in
    /// a list is unlinked first. It is first called in the next pass.
    void InsertBehaviour(BehaviourListNode& node, int executionOrder);
    /// Every group's pending list onto the end of its running list, keys ascending.
    void MergePendingLists();
    bool IsEmpty() const;

protected:
    struct Group
    {
        List<Behaviour>* running;
        List<Behaviour>* pending;
    };
    template <class Call>
    void CommonUpdate(Call call);

    std::map<int, Group, std::less<int>, stl_allocator<std::pair<const int, Group>, kMemManager>> m_Groups;
};

class BehaviourManager : public BaseBehaviourManager
{
public:
    void Update() override;
};
class FixedBehaviourManager : public BaseBehaviourManager
{
public:
    void Update() override;
};
class LateBehaviourManager : public BaseBehaviourManager
{
public:
    void Update() override;
};
/// Walks with Behaviour::Update, late in the frame; no component here joins it.
class UpdateManager : public BaseBehaviourManager
{
public:
    void Update() override;
};

BaseBehaviourManager& GetBehaviourManager();
BaseBehaviourManager& GetFixedBehaviourManager();
BaseBehaviourManager& GetLateBehaviourManager();
BaseBehaviourManager& GetUpdateManager();
/// True between the Behaviour class's initialisation and clean-up.
bool AreBehaviourManagersCreated();

void CreateBehaviourManagers();
void DestroyBehaviourManagers();
