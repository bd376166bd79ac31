/*
 * Checks string-only path helpers that join, shorten and split slash-separated paths. The tables
 * pair an input with its expected result, and the edge cases are empty parts, doubled slashes and
 * a slash at either end.
 */
#include <gtest/gtest.h>

#include "Runtime/Core/Utilities/PathNameUtility.h"

namespace
{
struct PathCase
{
    const char* in;
    const char* out;
};
} // namespace

TEST(PathNameUtility, JoinPath)
{
    struct Case
    {
        const char* a;
        const char* b;
        const char* out;
    };
    // At most one slash is dropped from each side of the joint before one is put in, so "a//" and
    // "//b" give "a/" + "/" + "/b". An empty side adds no slash.
    const Case cases[] = {{"a/", "/b", "a/b"}, {"a", "b", "a/b"}, {"", "b", "b"}, {"a", "", "a"},
                          {"a/", "b", "a/b"},  {"a", "/b", "a/b"}, {"/", "/", "/"}, {"a//", "//b", "a///b"}};
    for (const Case& c : cases)
        EXPECT_EQ(JoinPath(c.a, c.b), c.out) << c.a << " + " << c.b;
}

TEST(PathNameUtility, DeleteLastPathNameComponent)
{
    // One trailing slash does not count as a component, and the separators before the removed name
    // go with it. A root slash survives while a name follows it, but "/" alone becomes empty.
    const PathCase cases[] = {{"a/b/c", "a/b"}, {"a/b/c/", "a/b"}, {"a//b", "a"}, {"/a", "/"}, {"/a/", "/"},
                              {"a", ""},        {"/", ""},         {"", ""},      {"//a", "/"}, {"/a/b", "/a"}};
    for (const PathCase& c : cases)
        EXPECT_EQ(DeleteLastPathNameComponent(c.in), c.out) << c.in;
}

TEST(PathNameUtility, Extensions)
{
    // A dot counts only in the last component, and only the last dot there splits the name.
    EXPECT_EQ(GetPathExtension("dir.x/file"), "");
    EXPECT_EQ(RemovePathExtension("dir.x/file"), "dir.x/file");
    EXPECT_EQ(GetPathExtension("dir/file.tar.gz"), "gz");
    EXPECT_EQ(RemovePathExtension("dir/file.tar.gz"), "dir/file.tar");
    EXPECT_EQ(GetPathExtension("file."), "");
    EXPECT_EQ(RemovePathExtension("file."), "file");
    EXPECT_EQ(GetPathExtension("noext"), "");
    EXPECT_EQ(AppendPathExtension("level0", ""), "level0");
    EXPECT_EQ(AppendPathExtension("sharedassets0", "assets"), "sharedassets0.assets");
}

TEST(PathNameUtility, Components)
{
    EXPECT_EQ(GetLastPathComponent("a/b/c"), "c");
    // Unlike DeleteLastPathNameComponent, a trailing slash here means an empty last component.
    EXPECT_EQ(GetLastPathComponent("a/b/"), "");
    EXPECT_EQ(GetLastPathComponent("c"), "c");
    EXPECT_EQ(SkipFirstPathComponent("a/b/c"), "b/c");
    EXPECT_EQ(SkipFirstPathComponent("abc"), "");
    EXPECT_EQ(SkipFirstPathComponent("/abc"), "abc");

    // Only a single leading slash followed by a name is removed; "//a" and "/" stay whole.
    const PathCase strip[] = {{"/a", "a"}, {"//a", "//a"}, {"a", "a"}, {"/", "/"}, {"", ""}};
    for (const PathCase& c : strip)
        EXPECT_EQ(StripLeadingSlash(c.in), c.out) << c.in;

    // The conversion works in place, so it needs a writable array. Doubled separators are kept.
    char path[] = "C:\\data\\\\file";
    ConvertBackslashesToSlashes(path);
    EXPECT_STREQ(path, "C:/data//file");
}

TEST(PathNameUtility, SkipPathPrefix)
{
    EXPECT_EQ(SkipPathPrefix("archive://CAB-1/file", "archive:", 8, true), "CAB-1/file");
    EXPECT_EQ(SkipPathPrefix("x/archive:/a", "archive:", 8, true), "x/archive:/a");
    // With false the prefix may stand anywhere, and the text before it is dropped too. Slashes
    // right after the prefix are also skipped.
    EXPECT_EQ(SkipPathPrefix("x/archive:/a", "archive:", 8, false), "a");
    EXPECT_EQ(SkipPathPrefix("nothing", "archive:", 8, false), "nothing");
    // Only the first length characters of the prefix take part.
    EXPECT_EQ(SkipPathPrefix("mem:/f", "mem:/xyz", 5, true), "f");
}
