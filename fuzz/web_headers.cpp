// The response header text the shell hands the engine, and the URL parser of URL loading:
// both read bytes from the network or from a project.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Platform/Host/HostURL.h"
#include "Runtime/Platform/iOS/WebRequest/ResponseHeaderMap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ResponseHeaderMap map;
    map.Parse(reinterpret_cast<const char*>(data), size);
    const std::string text = map.GetText();
    ResponseHeaderMap again;
    again.Parse(text.c_str());
    if (again.size() > map.size())
        __builtin_trap();

    const std::string line(reinterpret_cast<const char*>(data), size);
    const std::string first = line.substr(0, line.find('\n'));
    if (HostURLRef url = HostURL::URLWithString(first))
        (void)url->StringWithoutUserInfo();
    return 0;
}
