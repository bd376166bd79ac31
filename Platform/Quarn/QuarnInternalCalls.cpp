// The internal-call table: native implementations of managed methods, by full name.
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>

#include "Platform/Quarn/QuarnApi.h"

namespace
{
struct InternalCallTable
{
    std::mutex mutex;
    std::unordered_map<std::string, const void*> calls;
};

InternalCallTable& Table()
{
    static InternalCallTable* table = new InternalCallTable();
    return *table;
}
} // namespace

void quarn_register_internal_call(const char* name, const void* function)
{
    if (!name)
        return;
    InternalCallTable& t = Table();
    std::lock_guard<std::mutex> lock(t.mutex);
    t.calls[name] = function;
}

const void* quarn_resolve_internal_call(const char* name)
{
    if (!name)
        return nullptr;
    InternalCallTable& t = Table();
    std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.calls.find(name);
    if (it != t.calls.end())
        return it->second;
    // Names are registered without their parameter list; callers may ask with one.
    const char* paren = std::strchr(name, '(');
    if (!paren)
        return nullptr;
    it = t.calls.find(std::string(name, paren - name));
    return it == t.calls.end() ? nullptr : it->second;
}
