// What a file panel lists of a folder: the order, the screen form of odd
// names, hidden entries, links, the filter, and the folder shown for a
// path that is no folder; the places beside the list.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/kernel/OS.h"
#include "platform/storage/BNode.h"
#include "platform/storage/BRefFilter.h"
#include "platform/storage/FileUtils.h"
#include "platform/storage/PanelEntries.h"
#include "platform/storage/PanelPlaces.h"
#include "tests/platform/storage/TempFolder.h"

namespace {

// Keeps the order of the entries, so comparing the result with a list checks the sorting as well
// as the content.
std::vector<std::string> Names(const std::vector<PanelEntry>& entries) {
  std::vector<std::string> out;
  for (const PanelEntry& e : entries)
    out.push_back(e.name);
  return out;
}

TEST(PanelEntries, NamesSortAsAPersonReadsThem) {
  struct Case {
    const char* a;
    const char* b;
    int order;  // sign of CompareNames(a, b)
  };
  // Runs of digits compare as numbers: 2 comes before 10, though by bytes "1" would put img10
  // first. When the numbers are equal the bytes settle it, so "007" precedes "7" because '0' is
  // less than '7'.
  const Case cases[] = {
    {"img2.png", "img10.png", -1},
    {"IMG2.png", "img10.png", -1},
    {"apple", "Banana", -1},
    {"Apple", "apple", -1},  // equal but for case: by bytes, so the order is total
    {"photo 007", "photo 7", -1},  // equal numbers: by bytes
    {"a", "a", 0},
    {"a", "ab", -1},
    {"x9", "x10y", -1},
    {"99999999999999999999999", "100000000000000000000000", -1},  // longer than any integer type
    {"z", "\xc3\xa9t\xc3\xa9", -1},  // bytes past ASCII after the letters
  };
  for (const Case& c : cases) {
    int forward = panel_entries::CompareNames(c.a, c.b);
    // Each pair is also compared the other way round, since a sort needs an order that reverses
    // exactly; only a name against itself may give 0.
    int backward = panel_entries::CompareNames(c.b, c.a);
    EXPECT_EQ(forward, c.order) << c.a << " vs " << c.b;
    EXPECT_EQ(backward, -c.order) << c.b << " vs " << c.a;
  }
}

TEST(PanelEntries, LabelsAreValidTextAndKeepReadableNames) {
  struct Case {
    std::string name;
    std::string label;
  };
  // Labels must be valid UTF-8 whatever bytes the name holds. Line breaks become a visible sign,
  // other control characters become U+FFFD, and an invalid sequence gives one U+FFFD for each of
  // its bytes: a surrogate's three bytes give three, the four bytes past U+10FFFF give four.
  // Different names can therefore share a label, so a file must be reached by its name.
  const Case cases[] = {
    {"plain.jpg", "plain.jpg"},
    {"with space \"and\" 'quotes'", "with space \"and\" 'quotes'"},
    {"caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x93\xb7", "caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x93\xb7"},
    {"two\nlines\r", "two\xe2\x86\xb5lines\xe2\x86\xb5"},  // U+21B5
    {"tab\there", "tab\xef\xbf\xbdhere"},
    {"del\x7f", "del\xef\xbf\xbd"},
    {"latin1 \xe9t\xe9", "latin1 \xef\xbf\xbdt\xef\xbf\xbd"},  // each stray byte a U+FFFD
    {"cut \xe6\x97", "cut \xef\xbf\xbd\xef\xbf\xbd"},
    {"overlong \xc0\xaf", "overlong \xef\xbf\xbd\xef\xbf\xbd"},
    {"surrogate \xed\xa0\x80", "surrogate \xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
    {"past \xf4\x90\x80\x80", "past \xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(panel_entries::Label(c.name), c.label) << c.name;
}

TEST(PanelEntries, AFolderListsFoldersFirstWithoutHiddenEntries) {
  TempFolder folder;
  ASSERT_TRUE(folder.Valid());
  // The names cover capitals, numbers, a hidden file, a line break and bytes that are not UTF-8;
  // the entries must keep these bytes exactly, and only the label may differ.
  for (const char* name : {"b.jpg", "A.png", "img10.png", "img2.png", ".hidden.png", "two\nlines", "\xff\xfe.png"})
    ASSERT_TRUE(folder.Write(name, "x"));
  for (const char* name : {"zeta", "Alpha", ".config"})
    ASSERT_EQ(mkdir((folder / name).c_str(), 0755), 0);
  ASSERT_EQ(symlink((folder / "zeta").c_str(), (folder / "link to zeta").c_str()), 0);
  ASSERT_EQ(symlink((folder / "b.jpg").c_str(), (folder / "link to b").c_str()), 0);
  // The target is never created. The link must still be listed, and as a file, because nothing
  // tells that it leads to a folder.
  ASSERT_EQ(symlink((folder / "gone").c_str(), (folder / "dangling").c_str()), 0);

  std::vector<PanelEntry> entries;
  ASSERT_EQ(panel_entries::ReadFolder(folder.Path(), nullptr, &entries), B_OK);
  // Folders and links to folders come first, then the files, each group in the order of
  // CompareNames: "link to zeta" stands between Alpha and zeta. The names that begin with a dot
  // are gone although no filter was given.
  EXPECT_EQ(Names(entries), (std::vector<std::string>{"Alpha", "link to zeta", "zeta", "A.png", "b.jpg", "dangling",
                                                      "img2.png", "img10.png", "link to b", "two\nlines",
                                                      "\xff\xfe.png"}));
  for (const PanelEntry& e : entries) {
    EXPECT_EQ(e.folder, e.name == "Alpha" || e.name == "zeta" || e.name == "link to zeta") << e.name;
    // rfind with position 0 can match only at the start, so this asks whether the name begins with
    // "link".
    EXPECT_EQ(e.link, e.name.rfind("link", 0) == 0 || e.name == "dangling") << e.name;
    EXPECT_EQ(e.label, panel_entries::Label(e.name));
  }
}

// Lists only PNG files, by the type the node reports, and counts its calls.
class PngOnly : public BRefFilter {
public:
  // The expectations sit inside the callback because only here can the test see that the panel
  // passes a node and its stat data along with the type.
  bool Filter(const entry_ref* ref, BNode* node, struct stat* st, const char* mimeType) override {
    asked.push_back(ref->name);
    EXPECT_NE(node, nullptr);
    EXPECT_NE(st, nullptr);
    return std::string(mimeType) == "image/png";
  }
  // The names in the order the calls came, including those the filter turned down.
  std::vector<std::string> asked;
};

TEST(PanelEntries, TheFilterDecidesOnFilesWhileFoldersStayListed) {
  TempFolder folder;
  ASSERT_TRUE(folder.Valid());
  // The explicit 33 keeps the zeros in the string: 8 signature bytes, 4 of length, 4 of chunk
  // name, 13 of header data and 4 of checksum. The "\r" after three zeros is the last byte of the
  // length, 13.
  const std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\1\0\0\0\1\x08\x06\0\0\0\x1f\x15\xc4\x89", 33);
  ASSERT_TRUE(folder.Write("picture", png));  // recognised by content, not by name
  ASSERT_TRUE(folder.Write("notes.png", "just text"));
  ASSERT_EQ(mkdir((folder / "Album").c_str(), 0755), 0);
  PngOnly filter;
  std::vector<PanelEntry> entries;
  ASSERT_EQ(panel_entries::ReadFolder(folder.Path(), &filter, &entries), B_OK);
  EXPECT_EQ(Names(entries), (std::vector<std::string>{"Album", "picture"}));
  // The order in which the filter is asked is no promise, so it is sorted away before comparing.
  std::sort(filter.asked.begin(), filter.asked.end());
  // Album is listed but missing here: folders are not put to the filter, or a filter for files
  // would leave the user no way into them.
  EXPECT_EQ(filter.asked, (std::vector<std::string>{"notes.png", "picture"}));
}

TEST(PanelEntries, AFolderThatCannotBeReadFailsWithNoEntries) {
  TempFolder folder;
  ASSERT_TRUE(folder.Valid());
  // The list starts with one entry, so the check for emptiness below proves that a failed read
  // clears what was there before.
  std::vector<PanelEntry> entries{PanelEntry{}};
  EXPECT_NE(panel_entries::ReadFolder(folder / "missing", nullptr, &entries), B_OK);
  EXPECT_TRUE(entries.empty());
  ASSERT_TRUE(folder.Write("file", "x"));
  EXPECT_NE(panel_entries::ReadFolder(folder / "file", nullptr, &entries), B_OK);
}

TEST(PanelEntries, APathThatIsNoFolderShowsItsNearestFolder) {
  TempFolder folder;
  ASSERT_TRUE(folder.Valid());
  ASSERT_EQ(mkdir((folder / "a").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((folder / "a/b").c_str(), 0755), 0);
  ASSERT_TRUE(folder.Write("a/file.jpg", "x"));
  ASSERT_EQ(symlink((folder / "a/b").c_str(), (folder / "link").c_str()), 0);
  // NearestFolder answers with links resolved, so the expected paths need a resolved base too;
  // otherwise the test would fail where the temporary folder itself lies behind a link.
  char* real = realpath(folder.Path().c_str(), nullptr);
  ASSERT_NE(real, nullptr);
  std::string base = real;
  free(real);
  struct Case {
    std::string path;
    std::string shown;
  };
  // Names are dropped from the end until a folder is left: "a/deleted/long/ago" loses three and
  // shows a, and a file shows the folder it is in. The empty path ends at the root, so there is
  // always something to show.
  const Case cases[] = {
    {folder / "a/b", base + "/a/b"},
    {folder / "a/b/", base + "/a/b"},
    {folder / "a/file.jpg", base + "/a"},
    {folder / "a/deleted/long/ago", base + "/a"},
    {folder / "a/b/../b/./", base + "/a/b"},
    {folder / "link", base + "/a/b"},
    {"/", "/"},
    {"", "/"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(panel_entries::NearestFolder(c.path), c.shown) << c.path;
}

TEST(PanelPlaces, ThePicturesFolderComesFromTheUserDirsOrFallsBack) {
  // xdg-user-dir reads $XDG_CONFIG_HOME/user-dirs.dirs; without it (or
  // without the program) ~/Pictures is the place when it exists.
  TempFolder home;
  ASSERT_TRUE(home.Valid());
  const char* oldHome = getenv("HOME");
  // The values are copied at once because setenv may invalidate the pointers that getenv returned.
  // Later oldConfig is only compared with null, to tell an unset variable from an empty one.
  std::string savedHome = oldHome != nullptr ? oldHome : "";
  const char* oldConfig = getenv("XDG_CONFIG_HOME");
  std::string savedConfig = oldConfig != nullptr ? oldConfig : "";
  setenv("HOME", home.Path().c_str(), 1);
  // Both variables are redirected, so neither the real home nor the user's own folder settings can
  // influence the answers.
  setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
  ASSERT_EQ(mkdir((home / ".config").c_str(), 0755), 0);

  // Neither a setting nor ~/Pictures exists yet, and the answer is an empty string and not a path
  // that leads nowhere.
  EXPECT_EQ(panel_places::UserFolder("PICTURES", "Pictures"), "");
  ASSERT_EQ(mkdir((home / "Pictures").c_str(), 0755), 0);
  EXPECT_EQ(panel_places::UserFolder("PICTURES", "Pictures"), home / "Pictures");

  std::string out;
  // Only finds out whether the program can be run here; the cases that depend on it are left out
  // where it is not installed.
  bool haveTool = read_program_output("xdg-user-dir", {"PICTURES"}, &out, 4096, 5000000) == B_OK;
  if (haveTool) {
    // A folder of the user's choice, with a space and a quote in its name.
    ASSERT_EQ(mkdir((home / "My \"Photos\"").c_str(), 0755), 0);
    // After C++ unescaping the file holds XDG_PICTURES_DIR="$HOME/My \"Photos\"", so both $HOME
    // and the escaped quotes must be resolved to reach the folder.
    ASSERT_TRUE(home.Write(".config/user-dirs.dirs", "XDG_PICTURES_DIR=\"$HOME/My \\\"Photos\\\"\"\n"));
    EXPECT_EQ(panel_places::UserFolder("PICTURES", "Pictures"), home / "My \"Photos\"");
    // A choice that does not exist falls back.
    ASSERT_TRUE(home.Write(".config/user-dirs.dirs", "XDG_PICTURES_DIR=\"$HOME/Nowhere\"\n"));
    EXPECT_EQ(panel_places::UserFolder("PICTURES", "Pictures"), home / "Pictures");
  }
  std::vector<PanelPlace> places = panel_places::Places();
  ASSERT_GE(places.size(), 3u);
  EXPECT_EQ(places.front().path, home.Path());
  // This holds with or without the program, because the last choice written above does not exist
  // and so falls back to ~/Pictures.
  EXPECT_EQ(places[1].path, home / "Pictures");
  EXPECT_EQ(places.back().path, "/");

  // The environment belongs to the whole process, so it is put back for the tests that run after
  // this one.
  setenv("HOME", savedHome.c_str(), 1);
  if (oldConfig != nullptr)
    setenv("XDG_CONFIG_HOME", savedConfig.c_str(), 1);
  else
    unsetenv("XDG_CONFIG_HOME");
}

TEST(ProgramOutput, IsCollectedBoundedAndTimedWithoutAShell) {
  std::string out;
  // Arguments reach the program as they are: no shell reads them.
  EXPECT_EQ(read_program_output("printf", {"%s|", "a b", "$(id)", "'q'"}, &out, 100, 5000000), B_OK);
  EXPECT_EQ(out, "a b|$(id)|'q'|");
  EXPECT_EQ(read_program_output("false", {}, &out, 100, 5000000), B_ERROR);
  EXPECT_EQ(read_program_output("no-such-program-here", {}, &out, 100, 5000000), B_ENTRY_NOT_FOUND);
  // 5000 bytes against a limit of 1000: too much output is an error and leaves the string empty,
  // so a caller never takes a cut answer for a whole one.
  EXPECT_EQ(read_program_output("head", {"-c", "5000", "/dev/zero"}, &out, 1000, 5000000), B_BAD_DATA);
  EXPECT_TRUE(out.empty());
  bigtime_t start = system_time();
  EXPECT_EQ(read_program_output("sleep", {"30"}, &out, 100, 200000), B_TIMED_OUT);
  // Times are in microseconds: the limit is 0.2 seconds and the bound 20 seconds. That is generous
  // for a slow machine but below the 30 seconds of sleep, so waiting for the program to end would
  // fail.
  EXPECT_LT(system_time() - start, 20000000);
}

}  // namespace
