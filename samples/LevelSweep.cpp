// orvex-level-sweep PLAYER BUNDLE WORK [--jobs N] [--seed N] [--case LEVEL:INDEX] [--changes N] [--truncations N]
// Damaged levels must never bring the player down. For each level file of the sample
// bundle this makes a fixed list of damaged copies (single changed bytes, truncations),
// each from a fixed seed, and runs the player headless for 2 frames on a bundle whose
// first level is that copy. A run that dies on a signal (a crash, or a sanitizer report
// under abort_on_error), outlives its time limit or exits with another code than 0 is a
// failure: its case, its exit and the end of its log are printed. Exit code 0 when every
// run passed. --case runs one case and keeps its bundle under WORK for a closer look;
// --seed makes another list, and --changes and --truncations a longer one, for looking
// further than the test does: each run starts the whole player under the sanitizers, so
// the default list is sized for a small CI machine.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace
{
constexpr int kDefaultByteChanges = 40;
constexpr int kDefaultTruncations = 10;
constexpr int kFrames = 2;
constexpr unsigned kTimeLimitSeconds = 60;
const char* const kLevels[] = {"level0", "level1"};

/// A small fixed generator: the cases must be the same on every machine and library.
struct SplitMix64
{
    uint64_t state;
    uint64_t Next()
    {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
};

struct Case
{
    std::string level; // the sample level the bytes come from
    int index = 0;     // within that level's list
    std::string bytes;
    std::string what;
};

bool ReadFile(const std::string& path, std::string& bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

bool WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    return bool(out);
}

std::vector<Case> MakeCases(const std::string& level, const std::string& original, uint64_t seed, int byteChanges,
                            int truncations)
{
    // One seed per level file, so that one level's list does not move when another grows.
    SplitMix64 random{seed + uint64_t(level.back())};
    std::vector<Case> cases;
    for (int i = 0; i < byteChanges + truncations; ++i)
    {
        Case c;
        c.level = level;
        c.index = i;
        c.bytes = original;
        char text[96];
        if (i < byteChanges)
        {
            const size_t offset = size_t(random.Next() % original.size());
            const uint8_t before = uint8_t(original[offset]);
            const uint8_t after = uint8_t(before ^ uint8_t(1 + random.Next() % 255));
            c.bytes[offset] = char(after);
            std::snprintf(text, sizeof(text), "byte %zu 0x%02x -> 0x%02x", offset, before, after);
        }
        else
        {
            const size_t length = size_t(random.Next() % original.size());
            c.bytes.resize(length);
            std::snprintf(text, sizeof(text), "truncated to %zu of %zu bytes", length, original.size());
        }
        c.what = text;
        cases.push_back(std::move(c));
    }
    return cases;
}

/// A bundle folder whose Data holds links to the sample's files, except the first level.
bool MakeSlot(const std::string& bundle, const std::string& slot)
{
    const std::string data = slot + "/Data";
    mkdir(slot.c_str(), 0755);
    mkdir(data.c_str(), 0755);
    const char* linked[] = {"Managed",          "globalgamemanagers",   "globalgamemanagers.assets", "level1",
                            "sharedassets0.assets", "sharedassets1.assets", "orvex default resources", "Resources"};
    for (const char* name : linked)
    {
        const std::string target = bundle + "/Data/" + name;
        const std::string link = data + "/" + name;
        unlink(link.c_str());
        if (symlink(target.c_str(), link.c_str()) != 0)
        {
            std::fprintf(stderr, "cannot link %s: %s\n", link.c_str(), std::strerror(errno));
            return false;
        }
    }
    return true;
}

std::string Tail(const std::string& path, size_t lines)
{
    std::string text;
    ReadFile(path, text);
    size_t at = text.size();
    while (lines-- > 0 && at > 0)
    {
        const size_t previous = text.rfind('\n', at - 1);
        at = previous == std::string::npos ? 0 : previous;
    }
    return text.substr(at);
}

std::string DescribeExit(int status)
{
    char text[64];
    if (WIFSIGNALED(status))
    {
        const int signal = WTERMSIG(status);
        if (signal == SIGALRM)
            std::snprintf(text, sizeof(text), "still running after %u s", kTimeLimitSeconds);
        else
            std::snprintf(text, sizeof(text), "killed by signal %d (%s)", signal, strsignal(signal));
    }
    else
        std::snprintf(text, sizeof(text), "exit code %d", WEXITSTATUS(status));
    return text;
}

pid_t Start(const std::string& player, const std::string& slot)
{
    const std::string log = slot + "/log.txt";
    const std::string bundle = slot;
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0)
    {
        dup2(fd, 1);
        dup2(fd, 2);
        close(fd);
    }
    // The limit outlives exec: a run that hangs ends on the alarm's signal.
    alarm(kTimeLimitSeconds);
    const std::string frames = std::to_string(kFrames);
    execl(player.c_str(), player.c_str(), "--bundle", bundle.c_str(), "--headless", "--frames", frames.c_str(),
          static_cast<char*>(nullptr));
    std::fprintf(stderr, "cannot run %s: %s\n", player.c_str(), std::strerror(errno));
    _exit(127);
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 4)
    {
        std::fprintf(stderr, "usage: orvex-level-sweep PLAYER BUNDLE WORK [--jobs N] [--seed N] [--case LEVEL:INDEX] "
                             "[--changes N] [--truncations N]\n");
        return 2;
    }
    const std::string player = argv[1];
    // The links in the run folders must hold wherever the runs are started from.
    char* absolute = realpath(argv[2], nullptr);
    if (!absolute)
    {
        std::fprintf(stderr, "no bundle %s\n", argv[2]);
        return 2;
    }
    const std::string bundle = absolute;
    std::free(absolute);
    const std::string work = argv[3];
    int jobs = 4;
    uint64_t seed = 0x5EED;
    std::string only;
    int byteChanges = kDefaultByteChanges;
    int truncations = kDefaultTruncations;
    for (int i = 4; i + 1 < argc; i += 2)
    {
        if (std::strcmp(argv[i], "--jobs") == 0)
            jobs = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--seed") == 0)
            seed = std::strtoull(argv[i + 1], nullptr, 0);
        else if (std::strcmp(argv[i], "--case") == 0)
            only = argv[i + 1];
        else if (std::strcmp(argv[i], "--changes") == 0)
            byteChanges = std::max(0, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--truncations") == 0)
            truncations = std::max(0, std::atoi(argv[i + 1]));
    }
    mkdir(work.c_str(), 0755);

    std::vector<Case> cases;
    for (const char* level : kLevels)
    {
        std::string original;
        if (!ReadFile(bundle + "/Data/" + level, original) || original.empty())
        {
            std::fprintf(stderr, "cannot read %s/Data/%s\n", bundle.c_str(), level);
            return 2;
        }
        for (Case& c : MakeCases(level, original, seed, byteChanges, truncations))
            if (only.empty() || only == c.level + ":" + std::to_string(c.index))
                cases.push_back(std::move(c));
    }
    if (cases.empty())
    {
        std::fprintf(stderr, "no case %s\n", only.c_str());
        return 2;
    }

    std::vector<std::string> slots;
    for (int i = 0; i < jobs; ++i)
    {
        slots.push_back(work + "/slot" + std::to_string(i));
        if (!MakeSlot(bundle, slots.back()))
            return 2;
    }
    std::vector<int> freeSlots;
    for (int i = jobs - 1; i >= 0; --i)
        freeSlots.push_back(i);
    std::map<pid_t, std::pair<int, size_t>> running; // pid -> slot, case
    size_t next = 0;
    int failures = 0;
    while (next < cases.size() || !running.empty())
    {
        while (next < cases.size() && !freeSlots.empty())
        {
            const int slot = freeSlots.back();
            freeSlots.pop_back();
            if (!WriteFile(slots[size_t(slot)] + "/Data/level0", cases[next].bytes))
            {
                std::fprintf(stderr, "cannot write %s/Data/level0\n", slots[size_t(slot)].c_str());
                return 2;
            }
            running[Start(player, slots[size_t(slot)])] = {slot, next};
            ++next;
        }
        int status = 0;
        const pid_t pid = waitpid(-1, &status, 0);
        if (pid < 0)
        {
            if (errno == EINTR)
                continue;
            std::perror("waitpid");
            return 2;
        }
        auto it = running.find(pid);
        if (it == running.end())
            continue;
        const auto [slot, index] = it->second;
        running.erase(it);
        freeSlots.push_back(slot);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        {
            ++failures;
            const Case& c = cases[index];
            std::printf("FAILED %s:%d (%s as level0): %s\n%s\n", c.level.c_str(), c.index, c.what.c_str(),
                        DescribeExit(status).c_str(), Tail(slots[size_t(slot)] + "/log.txt", 40).c_str());
            std::fflush(stdout);
        }
    }
    std::printf("%zu runs, %d failed\n", cases.size(), failures);
    return failures == 0 ? 0 : 1;
}
