// Paths and entries: absolute forms, normalising, links, refs and odd bytes.

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <unistd.h>

#include "platform/storage/BEntry.h"
#include "platform/storage/BPath.h"
#include "tests/platform/storage/TempFolder.h"

namespace {

// Gives an empty string when the working folder cannot be read.
std::string Cwd()
{
  char buffer[PATH_MAX];
  return getcwd(buffer, sizeof(buffer)) != nullptr ? buffer : "";
}

TEST(BPathTest, SetToForms)
{
  struct Case {
    const char* path;
    const char* leaf;
    bool normalize;
    status_t status;
    const char* expected;  // NULL: Path() must be NULL
    const char* expectedLeaf;
  };
  // Doubled and trailing slashes go in any case, while "." and ".." are resolved only when
  // normalising is asked for. That works for missing folders too: "/no-such/./b/../c" becomes
  // "/no-such/c". A leaf may hold several names but must not be absolute, and an empty leaf adds
  // nothing.
  const Case cases[] = {
    {"/a/b", nullptr, false, B_OK, "/a/b", "b"},
    {"/a//b/", nullptr, false, B_OK, "/a/b", "b"},
    {"/a/./b", nullptr, false, B_OK, "/a/./b", "b"},
    {"/no-such/./b/../c", nullptr, true, B_OK, "/no-such/c", "c"},
    {"/..", nullptr, true, B_OK, "/", ""},
    {"/", nullptr, false, B_OK, "/", ""},
    {"/a", "b c", false, B_OK, "/a/b c", "b c"},
    {"/a", "x/y", false, B_OK, "/a/x/y", "y"},
    {"/a", "", false, B_OK, "/a", "a"},
    {"/a", "/b", false, B_BAD_VALUE, nullptr, nullptr},
    {"", nullptr, false, B_BAD_VALUE, nullptr, nullptr},
    {nullptr, nullptr, false, B_BAD_VALUE, nullptr, nullptr},
    {"/q\"u'o te\nnew\xff\xfe", nullptr, false, B_OK, "/q\"u'o te\nnew\xff\xfe", "q\"u'o te\nnew\xff\xfe"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path != nullptr ? c.path : "(null)");
    BPath path;
    EXPECT_EQ(path.SetTo(c.path, c.leaf, c.normalize), c.status);
    // The object remembers the result of SetTo, so a caller may check either one.
    EXPECT_EQ(path.InitCheck(), c.status);
    if (c.expected == nullptr) {
      EXPECT_EQ(path.Path(), nullptr);
      EXPECT_EQ(path.Leaf(), nullptr);
    } else {
      ASSERT_NE(path.Path(), nullptr);
      EXPECT_STREQ(path.Path(), c.expected);
      EXPECT_STREQ(path.Leaf(), c.expectedLeaf);
    }
  }
}

TEST(BPathTest, RelativePathsAreMadeAbsoluteAgainstTheWorkingFolder)
{
  BPath path("x/y");
  ASSERT_EQ(path.InitCheck(), B_OK);
  EXPECT_EQ(std::string(path.Path()), Cwd() + "/x/y");
}

TEST(BPathTest, AppendAndGetParent)
{
  BPath path("/one");
  EXPECT_EQ(path.Append("two/three"), B_OK);
  EXPECT_STREQ(path.Path(), "/one/two/three");
  EXPECT_EQ(path.Append("/abs"), B_BAD_VALUE);
  EXPECT_STREQ(path.Path(), "/one/two/three");  // a refused append changes nothing
  // Appending gives "/one/two/three/../four", and normalising takes "three" away together with the
  // "..".
  EXPECT_EQ(path.Append("../four", true), B_OK);
  EXPECT_STREQ(path.Path(), "/one/two/four");

  BPath parent;
  ASSERT_EQ(path.GetParent(&parent), B_OK);
  EXPECT_STREQ(parent.Path(), "/one/two");
  BPath top("/one");
  ASSERT_EQ(top.GetParent(&parent), B_OK);
  EXPECT_STREQ(parent.Path(), "/");
  BPath root("/");
  // The root has no parent. The object still held "/" from the call before, and the failure must
  // clear it so that an old path is not mistaken for the answer.
  EXPECT_EQ(root.GetParent(&parent), B_ENTRY_NOT_FOUND);
  EXPECT_EQ(parent.Path(), nullptr);

  BPath unset;
  EXPECT_EQ(unset.Append("x"), B_NO_INIT);
}

TEST(BPathTest, NormalizingFollowsLinkedFoldersAsTheSystemDoes)
{
  TempFolder temp;
  ASSERT_TRUE(temp.Valid());
  // One call makes both levels, real and the sub inside it.
  ASSERT_EQ(create_directory((temp / "real/sub").c_str(), 0755), B_OK);
  ASSERT_EQ(symlink((temp / "real/sub").c_str(), (temp / "link").c_str()), 0);

  // "link/.." is real/ to the system, not the temporary folder.
  BPath path((temp / "link/../x").c_str(), nullptr, true);
  ASSERT_EQ(path.InitCheck(), B_OK);
  char real[PATH_MAX];
  ASSERT_NE(realpath((temp / "real").c_str(), real), nullptr);
  EXPECT_EQ(std::string(path.Path()), std::string(real) + "/x");

  // Without normalising the path stays as written.
  BPath plain((temp / "link/../x").c_str());
  EXPECT_EQ(std::string(plain.Path()), temp / "link/../x");
}

TEST(BEntryTest, ExistingFileGivesPathRefAndName)
{
  TempFolder temp;
  ASSERT_TRUE(temp.Valid());
  ASSERT_TRUE(temp.Write("pic ture.png", "x"));
  char real[PATH_MAX];
  // An entry resolves the folders on its way, so what it returns is compared with the resolved
  // temporary folder and not with the path as TempFolder gives it.
  ASSERT_NE(realpath(temp.Path().c_str(), real), nullptr);

  BEntry entry((temp / "pic ture.png").c_str());
  ASSERT_EQ(entry.InitCheck(), B_OK);
  EXPECT_TRUE(entry.Exists());
  EXPECT_TRUE(entry.IsFile());
  EXPECT_FALSE(entry.IsDirectory());

  BPath path;
  ASSERT_EQ(entry.GetPath(&path), B_OK);
  EXPECT_EQ(std::string(path.Path()), std::string(real) + "/pic ture.png");
  EXPECT_STREQ(path.Leaf(), "pic ture.png");

  entry_ref ref;
  ASSERT_EQ(entry.GetRef(&ref), B_OK);
  // A ref holds the resolved folder and the leaf apart, and an entry made from it must equal the
  // one it came from.
  EXPECT_EQ(ref.directory, real);
  EXPECT_EQ(ref.name, "pic ture.png");

  char name[B_FILE_NAME_LENGTH];
  ASSERT_EQ(entry.GetName(name), B_OK);
  EXPECT_STREQ(name, "pic ture.png");

  BEntry again(&ref);
  EXPECT_EQ(again, entry);
  BEntry parent;
  ASSERT_EQ(entry.GetParent(&parent), B_OK);
  EXPECT_TRUE(parent.IsDirectory());
}

TEST(BEntryTest, AbstractAndMissingEntries)
{
  TempFolder temp;
  ASSERT_TRUE(temp.Valid());
  ASSERT_TRUE(temp.Write("file", "x"));

  // A missing leaf in an existing folder is a valid entry that does not exist.
  BEntry abstract((temp / "not yet").c_str());
  EXPECT_EQ(abstract.InitCheck(), B_OK);
  EXPECT_FALSE(abstract.Exists());

  struct Case {
    std::string path;
    status_t status;
  };
  // Only the leaf may be missing. A missing folder before it and a file in the place of a folder
  // are told apart by their errors.
  const Case cases[] = {
    {temp / "no folder/leaf", B_ENTRY_NOT_FOUND},
    {temp / "file/leaf", B_NOT_A_DIRECTORY},
    {"", B_BAD_VALUE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    BEntry entry(c.path.c_str());
    EXPECT_EQ(entry.InitCheck(), c.status);
    BPath path;
    EXPECT_NE(entry.GetPath(&path), B_OK);
    // A failed GetPath leaves the path unset, so its result must not be used as a string without
    // checking.
    EXPECT_EQ(path.Path(), nullptr);
  }

  // A ref needs an absolute folder and exactly one name: an empty name, a name with a slash, and a
  // relative or empty folder are each refused.
  const entry_ref badRefs[] = {
    entry_ref(temp.Path(), ""),
    entry_ref(temp.Path(), "a/b"),
    entry_ref("relative", "x"),
    entry_ref("", "x"),
  };
  for (const entry_ref& ref : badRefs) {
    BEntry entry(&ref);
    EXPECT_EQ(entry.InitCheck(), B_BAD_VALUE) << ref.directory << " | " << ref.name;
  }
  // The cast picks the constructor: a bare nullptr would fit the one taking a path just as well
  // and would not compile.
  BEntry none(static_cast<const entry_ref*>(nullptr));
  EXPECT_EQ(none.InitCheck(), B_BAD_VALUE);
}

TEST(BEntryTest, LinksAreNotFollowedUnlessAsked)
{
  TempFolder temp;
  ASSERT_TRUE(temp.Valid());
  ASSERT_EQ(create_directory((temp / "real").c_str(), 0755), B_OK);
  ASSERT_TRUE(temp.Write("real/target", "x"));
  ASSERT_EQ(symlink((temp / "real/target").c_str(), (temp / "link").c_str()), 0);
  ASSERT_EQ(symlink((temp / "real").c_str(), (temp / "folderlink").c_str()), 0);
  ASSERT_EQ(symlink((temp / "gone").c_str(), (temp / "dangling").c_str()), 0);
  char real[PATH_MAX];
  ASSERT_NE(realpath(temp.Path().c_str(), real), nullptr);
  std::string base = real;

  BEntry link((temp / "link").c_str());
  EXPECT_TRUE(link.IsSymLink());
  EXPECT_FALSE(link.IsFile());
  EXPECT_EQ(link.FullPath(), base + "/link");

  // The second argument asks for the leaf to be followed too, so the entry names the target and
  // the link's own name is gone from its path.
  BEntry followed((temp / "link").c_str(), true);
  EXPECT_TRUE(followed.IsFile());
  EXPECT_EQ(followed.FullPath(), base + "/real/target");

  // Folders on the way are always resolved: an entry names a place.
  BEntry through((temp / "folderlink/target").c_str());
  EXPECT_EQ(through.FullPath(), base + "/real/target");

  // With nothing to follow to, the entry stays on the link itself and remains valid, so a broken
  // link can still be handled.
  BEntry dangling((temp / "dangling").c_str(), true);
  EXPECT_EQ(dangling.InitCheck(), B_OK);
  EXPECT_TRUE(dangling.IsSymLink());
}

TEST(BEntryTest, OddBytesInNamesSurviveTheRoundTrip)
{
  TempFolder temp;
  ASSERT_TRUE(temp.Valid());
  // Spaces, quotes, line breaks, invalid UTF-8, a leading dash and shell characters are ordinary
  // bytes in a file name; Linux forbids only the slash and NUL.
  const char* names[] = {"with space", "quo\"te's", "new\nline", "bad\xff\xfe utf8", "-dash", "$(x)`y`;z"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(temp.Write(name, "x"));
    BEntry entry((temp / name).c_str());
    ASSERT_EQ(entry.InitCheck(), B_OK);
    EXPECT_TRUE(entry.IsFile());
    entry_ref ref;
    ASSERT_EQ(entry.GetRef(&ref), B_OK);
    EXPECT_EQ(ref.name, name);
    BPath path(&ref);
    EXPECT_STREQ(path.Leaf(), name);
    // Comparing the leaf is not enough: this checks that the path, handed back to the system,
    // still reaches the file.
    EXPECT_EQ(access(path.Path(), F_OK), 0);
  }
}

TEST(BEntryTest, RemoveAndRename)
{
  TempFolder temp;
  ASSERT_TRUE(temp.Valid());
  ASSERT_TRUE(temp.Write("a", "A"));
  ASSERT_TRUE(temp.Write("b", "B"));

  BEntry entry((temp / "a").c_str());
  // Without the second argument a rename never replaces an existing file, and after the refusal
  // the entry still names "a".
  EXPECT_EQ(entry.Rename("b"), B_FILE_EXISTS);
  EXPECT_TRUE(entry.Exists());
  EXPECT_EQ(entry.Rename("c"), B_OK);
  char name[B_FILE_NAME_LENGTH];
  entry.GetName(name);
  EXPECT_STREQ(name, "c");
  EXPECT_EQ(access((temp / "a").c_str(), F_OK), -1);
  // The entry moves along with its file, from a to c and now onto b, whose old content is
  // replaced. The Remove that follows therefore deletes b.
  EXPECT_EQ(entry.Rename("b", true), B_OK);
  EXPECT_EQ(entry.Remove(), B_OK);
  EXPECT_FALSE(entry.Exists());
  // After the removal the entry is still valid, as its folder exists; it only names something that
  // is not there. A second Remove reports that as an error.
  EXPECT_EQ(entry.InitCheck(), B_OK);
  EXPECT_EQ(entry.Remove(), B_ENTRY_NOT_FOUND);
}

}  // namespace
