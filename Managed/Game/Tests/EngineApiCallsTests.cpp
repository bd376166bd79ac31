// Every engine API call the game's scripts make binds: to a registered internal call or to a
// member the engine API assembly declares; what does not yet is listed in PendingApi.txt with
// the issue that brings it, and a listed call that binds must leave the list.
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Managed/Game/Tests/GameWorld.h"
#include "Managed/OrvexEngine/OrvexEngineAssembly.h"
#include "Platform/Quarn/QuarnApi.h"

namespace
{
std::vector<std::string> Lines(const std::string& file)
{
    std::ifstream in(std::string(ORVEX_GAME_TESTS_DIR) + "/" + file);
    EXPECT_TRUE(in.good()) << file;
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#')
            lines.push_back(line);
    return lines;
}

/// The list names a generic method with its "<T>" (its C++ template stands on the declared
/// form of the same name), and an operator overload by its operand ("op_MultiplyScalar").
std::string DeclaredName(std::string member)
{
    if (member.size() > 3 && member.compare(member.size() - 3, 3, "<T>") == 0)
        member.resize(member.size() - 3);
    for (const char* overload : {"op_MultiplyScalar", "op_MultiplyRotation", "op_MultiplyVector4"})
        if (member == overload)
            return "op_Multiply";
    return member;
}

bool Binds(const std::string& call)
{
    if (quarn_resolve_internal_call(call.c_str()))
        return true;
    const size_t colons = call.find("::");
    const std::string type = call.substr(0, colons), member = DeclaredName(call.substr(colons + 2));
    const size_t dot = type.rfind('.');
    QuarnClass* klass =
        quarn_class_from_name(GetOrvexEngineImage(), type.substr(0, dot).c_str(), type.substr(dot + 1).c_str());
    if (!klass)
        return false;
    // A class without a declared constructor is made by the runtime's default one.
    return quarn_class_method_from_name(klass, member.c_str(), -1) ||
           (member == ".ctor" && !quarn_class_method_from_name(klass, ".ctor", 0));
}

TEST(EngineApiCalls, EveryCallBindsOrIsPendingWithItsIssue)
{
    StartGameRuntimeOnce();
    std::set<std::string> pending;
    for (const std::string& line : Lines("PendingApi.txt"))
    {
        std::istringstream fields(line);
        std::string call, issue;
        fields >> call >> issue;
        EXPECT_FALSE(issue.empty()) << call << ": no issue named";
        pending.insert(call);
    }
    const std::vector<std::string> calls = Lines("EngineApiCalls.txt");
    EXPECT_GT(calls.size(), 400u);
    for (const std::string& call : calls)
    {
        ASSERT_NE(call.find("::"), std::string::npos) << call;
        const bool binds = Binds(call);
        if (pending.count(call))
            EXPECT_FALSE(binds) << call << " binds now: remove it from PendingApi.txt";
        else
            EXPECT_TRUE(binds) << call << " is not bound";
    }
}
} // namespace
