#pragma once
// The command line every tool of ours reads the same way: "--help" anywhere prints the
// usage and succeeds, an option the tool does not know names itself, a writing mode takes
// its output with "-o PATH" and refuses to replace an existing file without "--force".
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

/// Prints "tool: problem" and the usage to standard error; returns the usage exit code.
inline int RefuseCommandLine(const char* tool, const std::string& problem, const char* usage)
{
    std::fprintf(stderr, "%s: %s\n%s", tool, problem.c_str(), usage);
    return 2;
}

class ToolCommandLine
{
public:
    /// flags take no value; valued options take the next argument. "--help" and "-h" are
    /// always known.
    ToolCommandLine(int argc, char** argv, std::initializer_list<const char*> flags,
                    std::initializer_list<const char*> valued)
    {
        for (int i = 1; i < argc && m_Error.empty(); i++)
        {
            const std::string arg = argv[i];
            if (arg == "--help" || arg == "-h")
                m_Help = true;
            else if (arg.size() < 2 || arg[0] != '-')
                m_Operands.push_back(arg);
            else if (Contains(flags, arg))
                m_Given.push_back({arg, std::string()});
            else if (Contains(valued, arg))
            {
                if (i + 1 >= argc)
                    m_Error = "option '" + arg + "' needs a value";
                else
                    m_Given.push_back({arg, argv[++i]});
            }
            else
                m_Error = "unknown option '" + arg + "'";
        }
    }

    /// Empty when every argument was understood.
    const std::string& GetError() const { return m_Error; }
    /// What main returns before its mode runs: 0 once --help printed the usage, 2 once a
    /// bad argument was named; -1 to go on.
    int AnswerHelpOrRefusal(const char* tool, const char* usage) const
    {
        if (m_Help)
        {
            std::fputs(usage, stdout);
            return 0;
        }
        return m_Error.empty() ? -1 : RefuseCommandLine(tool, m_Error, usage);
    }
    const std::vector<std::string>& GetOperands() const { return m_Operands; }
    bool Has(const char* option) const
    {
        for (const Given& g : m_Given)
            if (g.option == option)
                return true;
        return false;
    }
    /// The last value given to option, or null.
    const char* GetValue(const char* option) const
    {
        const char* value = nullptr;
        for (const Given& g : m_Given)
            if (g.option == option)
                value = g.value.c_str();
        return value;
    }

private:
    struct Given
    {
        std::string option;
        std::string value;
    };
    static bool Contains(std::initializer_list<const char*> names, const std::string& arg)
    {
        for (const char* name : names)
            if (arg == name)
                return true;
        return false;
    }

    std::vector<std::string> m_Operands;
    std::vector<Given> m_Given;
    std::string m_Error;
    bool m_Help = false;
};

/// Whether a writing mode may write path: it may not replace what is there unless forced.
inline bool MayWriteOutput(const char* tool, const char* path, bool force)
{
    struct stat info;
    if (force || lstat(path, &info) != 0)
        return true;
    std::fprintf(stderr, "%s: %s already exists; add --force to replace it\n", tool, path);
    return false;
}
