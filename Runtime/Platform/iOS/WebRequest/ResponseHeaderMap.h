#pragma once
// Response headers by name, ordered and compared with ASCII letters folded to lower case
// (nothing else is folded), so names that differ in case are one entry.
#include <cstddef>
#include <map>
#include <string>

struct ResponseHeaderNameLess
{
    bool operator()(const std::string& a, const std::string& b) const;
};

class ResponseHeaderMap
{
public:
    typedef std::map<std::string, std::string, ResponseHeaderNameLess> Map;

    /// Replaces the value of an equal name, which keeps the case it was first stored with.
    void Set(const std::string& name, const std::string& value);
    /// Lines of "name: value", cut at CR and LF; lines without a colon are skipped. The
    /// status line "Status: HTTP/1.1 200 no error" becomes the entry "Status".
    void Parse(const char* text, size_t length);
    void Parse(const char* text);
    /// Every entry as name, ": ", value and CR LF, in map order.
    std::string GetText() const;

    const std::string* Find(const std::string& name) const;
    const Map& GetMap() const { return m_Map; }
    size_t size() const { return m_Map.size(); }
    void clear() { m_Map.clear(); }

private:
    Map m_Map;
};
