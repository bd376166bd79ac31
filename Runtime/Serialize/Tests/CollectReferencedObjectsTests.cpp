/*
 * Checks the reference walk by building small graphs of registered nodes, collecting from one root
 * and comparing the resulting set of instance IDs. Each node counts how often it is serialized, so
 * the tests see both which objects were reached and whether one was scanned twice. The nodes
 * belong to the test, which deletes them at the end.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Objects/ObjectTable.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialize/CollectReferencedObjects.h"
#include "Runtime/Serialize/PPtrRemapper.h"

namespace
{
/// An object with followed references and one that is not followed.
class RefNode : public Object
{
public:
    RefNode() : Object(kMemBaseObject, kCreateObjectDefault) {}

    std::vector<PPtr<Object>> followed;
    PPtr<Object> other;
    int scans = 0;

    void SerializeWith(PPtrRemapper& transfer) override
    {
        scans++;
        transfer.Transfer(followed, "followed", kMetaFlagFollowReference);
        transfer.Transfer(other, "other");
    }
};

RefNode* MakeNode()
{
    RefNode* node = ORVEX_NEW(RefNode, kMemBaseObject)();
    Object::AllocateAndRegisterInstanceID(node);
    return node;
}
} // namespace

TEST(CollectReferencedObjects, FollowsFlaggedReferencesThroughCyclesVisitingEachObjectOnce)
{
    RefNode* a = MakeNode();
    RefNode* b = MakeNode();
    RefNode* c = MakeNode();
    RefNode* unflagged = MakeNode();
    // The empty pointer and the ID -999998, under which the test makes no object, must add
    // nothing: the expected set holds only the IDs of a, b and c.
    a->followed = {PPtr<Object>(b), PPtr<Object>(c), PPtr<Object>(), PPtr<Object>::FromInstanceID(-999998)};
    b->followed = {PPtr<Object>(a), PPtr<Object>(c)};
    c->followed = {PPtr<Object>(c)};
    c->other = PPtr<Object>(unflagged);

    InstanceIDSet collected;
    CollectReferencedObjects(a, collected);
    EXPECT_EQ(collected, (InstanceIDSet{a->GetInstanceID(), b->GetInstanceID(), c->GetInstanceID()}));
    EXPECT_EQ(a->scans, 1);
    EXPECT_EQ(b->scans, 1);
    EXPECT_EQ(c->scans, 1);
    EXPECT_EQ(unflagged->scans, 0);

    // A long chain is walked without deep recursion.
    std::vector<RefNode*> chain;
    for (int i = 0; i < 2000; i++)
    {
        chain.push_back(MakeNode());
        // Node 0 has no predecessor, so 2000 nodes are joined by 1999 links.
        if (i)
            chain[i - 1]->followed = {PPtr<Object>(chain[i])};
    }
    InstanceIDSet all;
    CollectReferencedObjects(chain[0], all);
    EXPECT_EQ(all.size(), chain.size());

    for (RefNode* node : chain)
        DeleteObject(node);
    for (RefNode* node : {a, b, c, unflagged})
        DeleteObject(node);
}
