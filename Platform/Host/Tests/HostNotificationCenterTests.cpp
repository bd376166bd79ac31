/*
 * Checks how a notification center picks observers, hands over typed user info and copes with its
 * list changing while a post runs. Each test builds its own center, so no registrations carry
 * over. Post answers how many observers it called, and the tests hold that count against what the
 * callbacks recorded.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/Host/HostNotificationCenter.h"

namespace
{
TEST(HostNotificationCenter, ObserversMatchByNameAndSender)
{
    HostNotificationCenter center;
    int senderA = 0, senderB = 0;
    std::vector<std::string> calls;
    // Each callback copies who, because the parameter is gone once record returns; calls is held
    // by reference and outlives the center's use of it.
    auto record = [&](const char* who) {
        return [&calls, who](const HostNotification& n) { calls.push_back(std::string(who) + ":" + n.name.c_str()); };
    };
    center.AddObserver("kOrvexOnOpenURL", nullptr, record("any sender"));
    center.AddObserver("kOrvexOnOpenURL", &senderA, record("only A"));
    // An empty name matches every name, just as a null sender matches every sender.
    center.AddObserver("", nullptr, record("every name"));
    center.AddObserver("kOrvexViewDidAppear", nullptr, record("other name"));

    // Sender B reaches "any sender" and "every name", so 2; sender A also reaches "only A", so 3.
    EXPECT_EQ(center.Post("kOrvexOnOpenURL", &senderB), 2u);
    EXPECT_EQ(center.Post("kOrvexOnOpenURL", &senderA), 3u);
    const std::vector<std::string> expected = {
        "any sender:kOrvexOnOpenURL", "every name:kOrvexOnOpenURL",
        "any sender:kOrvexOnOpenURL", "only A:kOrvexOnOpenURL", "every name:kOrvexOnOpenURL"};
    EXPECT_EQ(calls, expected);

    // Only the observer registered for sender A goes. Those with a null sender stay, leaving 4 - 1
    // = 3.
    EXPECT_EQ(center.RemoveObserversOfObject(&senderA), 1u);
    EXPECT_EQ(center.GetObserverCount(), 3u);
}

TEST(HostNotificationCenter, UserInfoReachesTheObserver)
{
    HostNotificationCenter center;
    std::string url;
    // Starts true so that the final false proves the callback ran and found no such key.
    bool hasSource = true;
    center.AddObserver("kOrvexOnOpenURL", nullptr, [&](const HostNotification& n) {
        if (const std::string* value = n.Get<std::string>("url"))
            url = *value;
        hasSource = n.Get<std::string>("sourceApplication") != nullptr;
        EXPECT_EQ(n.Get<int>("url"), nullptr) << "a value of another type is not returned";
    });
    center.Post("kOrvexOnOpenURL", nullptr, HostUserInfo{{"url", std::string("orvex://level/2")}});
    EXPECT_EQ(url, "orvex://level/2");
    EXPECT_FALSE(hasSource);
}

// An observer that removes itself and another one while a post runs: neither is called
// again, and one added meanwhile waits for the next post.
TEST(HostNotificationCenter, ObserversChangeDuringAPost)
{
    HostNotificationCenter center;
    std::vector<int> calls;
    HostObserverID first = 0, second = 0;
    first = center.AddObserver("n", nullptr, [&](const HostNotification&) {
        calls.push_back(1);
        // The callback goes on using its captures after removing itself, so the center has to keep
        // a running observer alive until it returns.
        EXPECT_TRUE(center.RemoveObserver(first));
        EXPECT_TRUE(center.RemoveObserver(second));
        center.AddObserver("n", nullptr, [&](const HostNotification&) { calls.push_back(3); });
    });
    second = center.AddObserver("n", nullptr, [&](const HostNotification&) { calls.push_back(2); });

    // The first post counts only observer 1, since 2 is removed before its turn. The second post
    // finds only the newcomer, which gives {1, 3}.
    EXPECT_EQ(center.Post("n"), 1u);
    EXPECT_EQ(center.Post("n"), 1u);
    EXPECT_EQ(calls, (std::vector<int>{1, 3}));
    EXPECT_FALSE(center.RemoveObserver(first));
    EXPECT_EQ(center.AddObserver("n", nullptr, HostObserver()), 0u) << "an empty observer is refused";
}
} // namespace
