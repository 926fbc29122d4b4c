// The desktop side: settings and data folders, the MIME database and
// opening documents with xdg-open.

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>

#include "platform/kernel/OS.h"
#include "platform/storage/BEntry.h"
#include "platform/storage/BMimeType.h"
#include "platform/storage/BPath.h"
#include "platform/storage/BRoster.h"
#include "platform/storage/FindDirectory.h"
#include "tests/platform/storage/TempFolder.h"
#include "tests/support/WaitUntil.h"

using testwait::WaitUntil;

namespace {

// Checks where settings are kept, how a MIME type's description is stored as XML and read back,
// and how a document is handed to xdg-open. The folder, database and roster tests steer the
// platform code through environment variables pointed into a temporary folder. Those variables
// belong to the whole process and nothing here puts them back, so such a test has to set what it
// relies on before its first call; the two fixtures do so in SetUp. Slurp, stat and kill then look
// at the outcome from outside the classes under test. Slurp returns an empty string for a file it
// can't open, so a missing file fails the comparison that follows.
std::string Slurp(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(FindDirectoryTest, SettingsFolderFollowsXdgConfigHome)
{
  TempFolder temp;
  ASSERT_TRUE(temp.Valid());
  // The fallback cases below expect a folder under HOME, so without this they would resolve to the
  // real user's settings.
  setenv("HOME", temp.Path().c_str(), 1);

  // Kept in a named string because Case stores only the pointer; c_str() of a temporary would
  // dangle before the loop runs.
  const std::string conf = temp / "conf";
  struct Case {
    const char* value;  // XDG_CONFIG_HOME, NULL: unset
    std::string expected;
  };
  const Case cases[] = {
    {conf.c_str(), conf},
    {nullptr, temp / ".config"},
    {"relative/conf", temp / ".config"},  // ignored, as the convention asks
    {"", temp / ".config"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value != nullptr ? c.value : "(unset)");
    if (c.value != nullptr)
      setenv("XDG_CONFIG_HOME", c.value, 1);
    else
      unsetenv("XDG_CONFIG_HOME");
    BPath path;
    ASSERT_EQ(find_directory(B_COMMON_SETTINGS_DIRECTORY, &path), B_OK);
    EXPECT_EQ(std::string(path.Path()), c.expected);
    EXPECT_FALSE(BEntry(path.Path()).Exists());  // not created unless asked
  }

  // Neither "made" nor "deep" exists yet, so the create flag has to make the missing parents too.
  setenv("XDG_CONFIG_HOME", (temp / "made/deep").c_str(), 1);
  BPath path;
  ASSERT_EQ(find_directory(B_COMMON_SETTINGS_DIRECTORY, &path, true), B_OK);
  struct stat st;
  ASSERT_EQ(stat(path.Path(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  // The mask drops the file type bits that st_mode also carries. The usual umask of 022 takes
  // nothing from 0700, so the comparison can be exact.
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // A plain file stands where a parent folder is needed, so creation fails even for root, which
  // removing write permission would not achieve.
  ASSERT_TRUE(temp.Write("blocker", ""));
  setenv("XDG_CONFIG_HOME", (temp / "blocker/sub").c_str(), 1);
  EXPECT_NE(find_directory(B_COMMON_SETTINGS_DIRECTORY, &path, true), B_OK);
  EXPECT_EQ(find_directory(static_cast<directory_which>(12345), &path), B_BAD_VALUE);
  // The same object held made/deep after the earlier success. It must come back empty, so a caller
  // who overlooks the status can't go on with an old folder.
  EXPECT_EQ(path.Path(), nullptr);
}

TEST(BMimeTypeTest, Validity)
{
  struct Case {
    std::string type;
    bool valid;
  };
  // The length limit lies between 255 and 256 characters. Dots inside a part are fine, as in
  // "c-d.e_f", but a part that is just ".." is refused. A supertype alone is valid, while a slash
  // with nothing on one side is not.
  const Case cases[] = {
    {"image/png", true}, {"application/x-vnd.qz_vistrolalist", true}, {"image", true},
    {"a+b/c-d.e_f", true}, {"", false}, {"image/", false}, {"/png", false},
    {"image/png/x", false}, {"image png", false}, {"image/p;ng", false},
    {"image/p\xffng", false}, {std::string(255, 'a'), true}, {std::string(256, 'a'), false},
    {"../etc", false}, {"..", false}, {"x/..", false},
  };
  for (const Case& c : cases) {
    // The static check, the constructor's status and a non-null Type() must agree on each name, so
    // callers may rely on whichever they have at hand.
    EXPECT_EQ(BMimeType::IsValid(c.type.c_str()), c.valid) << c.type;
    BMimeType type(c.type.c_str());
    EXPECT_EQ(type.InitCheck() == B_OK, c.valid) << c.type;
    EXPECT_EQ(type.Type() != nullptr, c.valid) << c.type;
  }
  EXPECT_FALSE(BMimeType::IsValid(nullptr));

  BMimeType png("image/png"), super;
  ASSERT_EQ(png.GetSupertype(&super), B_OK);
  EXPECT_STREQ(super.Type(), "image");
  EXPECT_TRUE(super.IsSupertypeOnly());
  // "image" has nothing above it, so asking for its supertype is an error rather than a copy of
  // itself.
  EXPECT_EQ(super.GetSupertype(&png), B_BAD_VALUE);
  EXPECT_TRUE(BMimeType("Image/PNG") == "image/png");
}

class MimeDatabaseTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    ASSERT_TRUE(fTemp.Valid());
    // Both variables are needed: the first receives what the tests write, the second is searched
    // for types that came with the system. Left alone, the machine's own MIME database could
    // answer IsInstalled.
    setenv("XDG_DATA_HOME", (fTemp / "data").c_str(), 1);
    setenv("XDG_DATA_DIRS", (fTemp / "system").c_str(), 1);
  }
  TempFolder fTemp;
};

TEST_F(MimeDatabaseTest, ShortDescriptionIsWrittenToOurPackage)
{
  BMimeType type("application/x-vnd.test_list");
  EXPECT_FALSE(type.IsInstalled());
  char description[B_MIME_TYPE_LENGTH];
  EXPECT_EQ(type.GetShortDescription(description), B_ENTRY_NOT_FOUND);

  // Holds the five characters that XML escapes and one beyond ASCII, so the text survives only if
  // reading undoes what writing did.
  const char* text = "Test <List> & \"Quotes\" 'ü'";
  ASSERT_EQ(type.SetShortDescription(text), B_OK);
  // The slash in the type becomes a dash, which puts all packages side by side in one folder.
  EXPECT_EQ(type.PackagePath(), fTemp / "data/mime/packages/application-x-vnd.test_list.xml");
  std::string xml = Slurp(type.PackagePath());
  EXPECT_NE(xml.find("<mime-type type=\"application/x-vnd.test_list\">"), std::string::npos) << xml;
  // The search stops before the apostrophe and the umlaut; the comparison of the text read back
  // covers those.
  EXPECT_NE(xml.find("&lt;List&gt; &amp; &quot;Quotes&quot;"), std::string::npos) << xml;
  EXPECT_TRUE(type.IsInstalled());
  ASSERT_EQ(type.GetShortDescription(description), B_OK);
  EXPECT_STREQ(description, text);

  // Setting the same text again leaves the file alone.
  struct stat before, after;
  ASSERT_EQ(stat(type.PackagePath().c_str(), &before), 0);
  ASSERT_EQ(type.SetShortDescription(text), B_OK);
  ASSERT_EQ(stat(type.PackagePath().c_str(), &after), 0);
  // A file replaced by renaming a new one over it gets a different inode, so equal numbers show
  // that no such swap took place.
  EXPECT_EQ(before.st_ino, after.st_ino);

  // The database was rebuilt when update-mime-database is installed.
  if (access("/usr/bin/update-mime-database", X_OK) == 0) {
    std::string built = Slurp(fTemp / "data/mime/application/x-vnd.test_list.xml");
    EXPECT_NE(built.find("Test &lt;List&gt;"), std::string::npos) << built;
  }

  EXPECT_EQ(type.Delete(), B_OK);
  EXPECT_FALSE(BEntry(type.PackagePath().c_str()).Exists());
  EXPECT_EQ(type.Delete(), B_ENTRY_NOT_FOUND);
}

TEST_F(MimeDatabaseTest, BadDescriptionsChangeNothing)
{
  BMimeType type("application/x-vnd.test_bad");
  // Gives the rejected calls something to damage; the same text is expected back after all of
  // them.
  ASSERT_EQ(type.SetShortDescription("Good"), B_OK);
  // The bytes C0 AF would decode to 2F, a slash, in two bytes where one is enough, which UTF-8
  // forbids. The last entry is too long by its length alone.
  const std::string bad[] = {"line\nbreak", "tab\there", "bad\xff utf8", "\xc0\xaf overlong",
                             std::string(256, 'x')};
  for (const std::string& text : bad)
    EXPECT_EQ(type.SetShortDescription(text.c_str()), B_BAD_VALUE) << text;
  EXPECT_EQ(type.SetShortDescription(nullptr), B_BAD_VALUE);
  char description[B_MIME_TYPE_LENGTH];
  ASSERT_EQ(type.GetShortDescription(description), B_OK);
  EXPECT_STREQ(description, "Good");

  BMimeType invalid("not a type");
  EXPECT_EQ(invalid.SetShortDescription("x"), B_BAD_VALUE);
  EXPECT_EQ(invalid.Install(), B_BAD_VALUE);
}

TEST_F(MimeDatabaseTest, SystemTypesAreInstalledWithTheirComment)
{
  ASSERT_EQ(create_directory((fTemp / "system/mime/image").c_str(), 0755), B_OK);
  // Two comments are present, and the one without a language has to win over the German one.
  ASSERT_TRUE(fTemp.Write("system/mime/image/x-test.xml",
                          "<mime-type type=\"image/x-test\"><comment>Test picture</comment>"
                          "<comment xml:lang=\"de\">Testbild</comment></mime-type>"));
  BMimeType type("image/x-test");
  EXPECT_TRUE(type.IsInstalled());
  char description[B_MIME_TYPE_LENGTH];
  ASSERT_EQ(type.GetShortDescription(description), B_OK);
  EXPECT_STREQ(description, "Test picture");
  EXPECT_FALSE(BMimeType("image/x-other").IsInstalled());

  BMimeType fresh("image/x-fresh");
  EXPECT_EQ(fresh.Install(), B_OK);
  EXPECT_TRUE(fresh.IsInstalled());
  // Being installed and having a description are separate: Install alone leaves no text to find.
  EXPECT_EQ(fresh.GetShortDescription(description), B_ENTRY_NOT_FOUND);
}

class RosterTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    ASSERT_TRUE(fTemp.Valid());
    ASSERT_EQ(create_directory((fTemp / "bin").c_str(), 0755), B_OK);
    // A stand-in for xdg-open that records its arguments, one per line
    // count first, so a path with a newline stays recognisable.
    std::string script = "#!/bin/sh\nprintf '%s' \"$#\" > \"" + fTemp / "argc" + "\"\n"
                         "printf '%s' \"$1\" > \"" + fTemp / "argv1.tmp" + "\"\n"
                         "mv \"" + fTemp / "argv1.tmp" + "\" \"" + fTemp / "argv1" + "\"\n";
    // The script writes argc first and renames argv1.tmp last. A rename within one folder is
    // atomic, so once argv1 exists both files are complete.
    ASSERT_TRUE(fTemp.Write("bin/xdg-open", script));
    // A file without the execute bit is passed over in the PATH search, which could then reach a
    // real xdg-open.
    ASSERT_EQ(chmod((fTemp / "bin/xdg-open").c_str(), 0755), 0);
    // The fixture's folder comes first so that its script is found; the system folders stay
    // because the script itself needs mv.
    setenv("PATH", (fTemp / "bin:/usr/bin:/bin").c_str(), 1);
  }
  TempFolder fTemp;
};

TEST_F(RosterTest, DocumentPathReachesXdgOpenAsOneArgument)
{
  ASSERT_EQ(create_directory((fTemp / "docs").c_str(), 0755), B_OK);
  // If a shell ever parsed this name, the quotes would split it and the substitution would create
  // "pwned". The newline and the byte FF check that the path isn't rewritten on its way.
  const std::string name = "it's a \"doc\" $(touch pwned);\nnext \xff.png";
  ASSERT_TRUE(fTemp.Write("docs/" + name, "x"));
  BEntry entry((fTemp / "docs/" + name).c_str());
  entry_ref ref;
  ASSERT_EQ(entry.GetRef(&ref), B_OK);

  team_id team = -1;
  ASSERT_EQ(be_roster->Launch(&ref, nullptr, &team), B_OK);
  EXPECT_GT(team, 0);
  // The script runs as a process of its own and may still be starting when Launch returns.
  ASSERT_TRUE(WaitUntil([&] { return access((fTemp / "argv1").c_str(), F_OK) == 0; }))
    << "xdg-open never ran";
  EXPECT_EQ(Slurp(fTemp / "argc"), "1");
  EXPECT_EQ(Slurp(fTemp / "argv1"), entry.FullPath());
  EXPECT_FALSE(BEntry((fTemp / "pwned").c_str()).Exists());
  EXPECT_FALSE(BEntry((fTemp / "docs/pwned").c_str()).Exists());

  // The child is reaped: once gone it is not even a zombie.
  EXPECT_TRUE(WaitUntil([&] { return kill(team, 0) != 0 && errno == ESRCH; }))
    << "xdg-open " << team << " was left a zombie";
}

TEST_F(RosterTest, Failures)
{
  entry_ref missing(fTemp.Path(), "missing");
  EXPECT_EQ(be_roster->Launch(&missing), B_ENTRY_NOT_FOUND);
  EXPECT_EQ(be_roster->Launch(nullptr), B_BAD_VALUE);

  ASSERT_TRUE(fTemp.Write("doc", "x"));
  // This folder is never created, so no xdg-open can be found. The document does exist, which
  // makes the launch the only thing that can fail.
  setenv("PATH", (fTemp / "empty").c_str(), 1);
  entry_ref doc(fTemp.Path(), "doc");
  EXPECT_EQ(be_roster->Launch(&doc), B_LAUNCH_FAILED);
}

}  // namespace
