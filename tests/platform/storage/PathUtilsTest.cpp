// The one path-splitting rule of the platform (split_path), case by case,
// and what the storage kit's callers of it make of the edge cases.

#include <gtest/gtest.h>

#include <string>

#include "platform/storage/BEntry.h"
#include "platform/storage/BPath.h"
#include "platform/storage/PathUtils.h"
#include "platform/storage/entry_ref.h"

namespace {

TEST(SplitPath, GivesTheLastNameAndTheFolderBeforeIt)
{
  struct Case {
    const char* path;
    const char* folder;
    const char* leaf;
  };
  // Slashes at the end do not count and runs of them are one, so "//a//b//c" splits into "/a/b"
  // and "c". "." and ".." are names like others and are not resolved. A path without a folder gets
  // ".", so folder is never empty, while the leaf is empty only for the root and for the empty
  // path.
  const Case cases[] = {
    {"/a/b", "/a", "b"},
    {"/a", "/", "a"},
    {"/", "/", ""},
    {"//", "/", ""},
    {"///", "/", ""},
    {"//x", "/", "x"},
    {"///x", "/", "x"},
    {"/a/", "/", "a"},
    {"/a//", "/", "a"},
    {"/a/b/", "/a", "b"},
    {"/a//b", "/a", "b"},
    {"/a//b//", "/a", "b"},
    {"//a//b//c", "/a/b", "c"},
    {"/a/.", "/a", "."},
    {"/a/..", "/a", ".."},
    {"/.", "/", "."},
    {"a", ".", "a"},
    {"a/", ".", "a"},
    {"a//", ".", "a"},
    {"a/b", "a", "b"},
    {"a//b/", "a", "b"},
    {".", ".", "."},
    {"", ".", ""},
    {"/a b/c\nd\xff", "/a b", "c\nd\xff"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.path + "\"");
    // Both strings start with old text, so a case that leaves one of them unwritten fails, even
    // where an empty leaf is expected.
    std::string folder = "old", leaf = "old";
    split_path(c.path, &folder, &leaf);
    EXPECT_EQ(folder, c.folder);
    EXPECT_EQ(leaf, c.leaf);
  }
}

TEST(SplitPath, JoiningTheFolderAndLeafOfACleanPathGivesThePathBack)
{
  // Clean means without doubled or trailing slashes; "/a//b" would come back as "/a/b". "/a" is
  // the edge case, since joining "/" and "a" must not double the slash.
  for (const char* path : {"/a/b", "/a", "/x y/z", "/a/b/c"}) {
    std::string folder, leaf;
    split_path(path, &folder, &leaf);
    EXPECT_EQ(join_path(folder, leaf), path);
  }
}

TEST(SplitPath, EntriesAndPathsOfEdgeCasesKeepTheirFoldersAndNames)
{
  // The root: no parent, named "/" and "." inside itself.
  for (const char* root : {"/", "//", "/./"}) {
    SCOPED_TRACE(root);
    BEntry entry(root);
    ASSERT_EQ(entry.InitCheck(), B_OK);
    entry_ref ref;
    ASSERT_EQ(entry.GetRef(&ref), B_OK);
    // The root has no name in a folder above it, so the ref uses "." to keep to the rule that a
    // ref's name is not empty.
    EXPECT_EQ(ref, entry_ref("/", "."));
    char name[B_FILE_NAME_LENGTH];
    ASSERT_EQ(entry.GetName(name), B_OK);
    EXPECT_STREQ(name, "/");
    BEntry parent;
    EXPECT_EQ(entry.GetParent(&parent), B_ENTRY_NOT_FOUND);
  }
  // Slashes doubled or at the end name the same entry.
  for (const char* tmp : {"/tmp", "/tmp/", "//tmp", "/tmp//"}) {
    SCOPED_TRACE(tmp);
    BEntry entry(tmp);
    ASSERT_EQ(entry.InitCheck(), B_OK);
    entry_ref ref;
    ASSERT_EQ(entry.GetRef(&ref), B_OK);
    EXPECT_EQ(ref, entry_ref("/", "tmp"));
    // The same text goes through BPath as well, so entries and paths must agree on the folder and
    // the name.
    BPath path(tmp);
    BPath parent;
    ASSERT_EQ(path.GetParent(&parent), B_OK);
    EXPECT_STREQ(parent.Path(), "/");
    EXPECT_STREQ(path.Leaf(), "tmp");
  }
}

}  // namespace
