// Playlist files on disk: what reads back as entries (line ends of any
// system, empty lines, lines as long as a path may be and longer, bytes of
// any value, hostile files), and writing that replaces a playlist in one
// step or not at all.

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "app/Playlist.h"
#include "platform/interface/BStringItem.h"
#include "platform/storage/BNode.h"
#include "platform/storage/BNodeInfo.h"
#include "platform/support/BList.h"
#include "tests/platform/storage/TempFolder.h"

namespace {

// Each test gets its own TempFolder and drives ReadPlaylist and WritePlaylist on real files in it.
// Reading tests hand bytes to Read and compare the entries that come back. Writing tests wrap
// their paths in a PathList, then check the result by raw bytes, stored type and folder listing,
// so that a mistake shared by reader and writer can't hide itself.
constexpr const char* kType = "application/x-vnd.qz_vistrolalist";

// Every call reuses the name "list", so one test can feed many inputs in turn. The checks are
// EXPECT because gtest's ASSERT macros return without a value and don't compile in a function that
// returns one.
std::vector<std::string> Read(const TempFolder& folder, const std::string& bytes) {
  EXPECT_TRUE(folder.Write("list", bytes));
  std::vector<std::string> lines;
  EXPECT_TRUE(ReadPlaylist((folder / "list").c_str(), &lines));
  return lines;
}

// Binary mode keeps the bytes as they are on disk. A file that can't be opened gives an empty
// string, just as an empty file does.
std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

// Gives an empty string when no type can be read, so comparing with kType also fails for a missing
// file.
std::string TypeOf(const std::string& path) {
  BNode node(path.c_str());
  BNodeInfo info(&node);
  char type[B_MIME_TYPE_LENGTH] = "";
  return info.GetStoredType(type) == B_OK ? type : "";
}

// The names in a folder, "." and ".." left out.
std::vector<std::string> Names(const std::string& folder) {
  // Hidden names are kept, so a leftover temporary file shows up even if its name starts with a
  // dot. A folder that can't be opened gives an empty list.
  std::vector<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* e = readdir(dir))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
        names.push_back(e->d_name);
    closedir(dir);
  }
  // readdir promises no order; sorting lets callers compare with a fixed list.
  std::sort(names.begin(), names.end());
  return names;
}

// Owns the items: BList holds bare pointers and doesn't delete them, so the destructor does. It
// must outlive the call that is given its list.
struct PathList {
  explicit PathList(const std::vector<std::string>& paths) {
    for (const std::string& p : paths)
      list.AddItem(new BStringItem(p.c_str(), 0, true));
  }
  ~PathList() {
    for (int32 i = 0; i < list.CountItems(); i++)
      delete static_cast<BStringItem*>(list.ItemAt(i));
  }
  BList list{20};
};

}  // namespace

TEST(Playlist, LinesOfEverySystemReadAsTheirEntries) {
  TempFolder folder;
  ASSERT_TRUE(folder.Valid());
  // Exactly at the limit, so it must be kept; the case that appends one "y" is one byte over and
  // must vanish without disturbing its neighbours "/a" and "/b".
  const std::string longest(kMaxPlaylistLine, 'x');
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::string> entries;
  };
  // The split literals before "e.png" stop the hex escape \x9f from taking the "e" as another
  // digit. The NUL case needs an explicit length, as a plain C string would end at the NUL; its 10
  // bytes stop right after "/d", which therefore has no line end.
  const Case cases[] = {
    {"line feeds", "/a/b.png\n/c/d.jpg\n", {"/a/b.png", "/c/d.jpg"}},
    {"CR LF adds no empty entries", "/a/b.png\r\n/c/d.jpg\r\n", {"/a/b.png", "/c/d.jpg"}},
    {"carriage returns", "/a/b.png\r/c/d.jpg\r", {"/a/b.png", "/c/d.jpg"}},
    {"empty lines", "\n\n/a/b.png\n\n\n/c/d.jpg\n\n", {"/a/b.png", "/c/d.jpg"}},
    {"a last line without its end", "/a/b.png\n/c/d.jpg", {"/a/b.png", "/c/d.jpg"}},
    {"spaces, tabs and quotes are part of a name", " /a b/\"c\"\t.png \n", {" /a b/\"c\"\t.png "}},
    {"UTF-8 and the byte 0xFF", "/Bilder/Gr\xc3\xbc\xc3\x9f" "e.png\n/x/\xff\xfe.png\n",
     {"/Bilder/Gr\xc3\xbc\xc3\x9f" "e.png", "/x/\xff\xfe.png"}},
    {"a line of the longest path", "/a\n" + longest + "\n/b\n", {"/a", longest, "/b"}},
    {"a longer line is skipped whole, not split", "/a\n" + longest + "y\n/b\n", {"/a", "/b"}},
    {"a very long last line", "/a\n" + std::string(1 << 20, 'z'), {"/a"}},
    {"a line with a NUL names no file", std::string("/a\n/b\0c\n/d\n", 10), {"/a", "/d"}},
    {"nothing", "", {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Read(folder, c.bytes), c.entries) << c.what;
}

TEST(Playlist, LinesAcrossTheReadBufferAreWhole) {
  TempFolder folder;
  // 10 000 entries of varied length, so lines and CR LF pairs fall across
  // every boundary of the reader's blocks.
  std::string bytes;
  std::vector<std::string> expected;
  // The filler runs from 0 to 96 characters and each third line ends in CR LF. As 97 and 3 share
  // no factor, each length meets both kinds of line end: i = 0 gives "/photos//IMG_0.jpg" with CR
  // LF, i = 97 the same empty filler with a line feed.
  for (int i = 0; i < 10000; i++) {
    std::string p = "/photos/" + std::string(i % 97, 'p') + "/IMG_" + std::to_string(i) + ".jpg";
    expected.push_back(p);
    bytes += p + (i % 3 == 0 ? "\r\n" : "\n");
  }
  EXPECT_EQ(Read(folder, bytes), expected);
}

TEST(Playlist, HostileFilesFailOrReadCleanly) {
  TempFolder folder;
  // Shared by all the failing calls, so the check for emptiness at the end covers each of them.
  std::vector<std::string> lines;
  EXPECT_FALSE(ReadPlaylist((folder / "missing").c_str(), &lines));
  EXPECT_FALSE(ReadPlaylist(folder.Path().c_str(), &lines)) << "a folder";
  // Nothing opens the pipe for writing, so an ordinary blocking open for reading would wait
  // forever and hang the test.
  ASSERT_EQ(mkfifo((folder / "pipe").c_str(), 0600), 0);
  EXPECT_FALSE(ReadPlaylist((folder / "pipe").c_str(), &lines)) << "a named pipe must not block";
  EXPECT_FALSE(ReadPlaylist(nullptr, &lines));
  EXPECT_TRUE(lines.empty());

  // Binary noise: whatever lines it has, none holds a NUL or is too long.
  std::string noise;
  // A fixed seed makes the noise the same on each run. The product wraps at 32 bits, and the top
  // byte is used because the low bits of such a generator repeat after short periods: the first
  // step gives 3554416254, hence the byte 0xD3.
  uint32 seed = 12345;
  for (int i = 0; i < 300000; i++) {
    seed = seed * 1103515245 + 12345;
    noise += static_cast<char>(seed >> 24);
  }
  for (const std::string& line : Read(folder, noise)) {
    EXPECT_EQ(line.find('\0'), std::string::npos);
    EXPECT_LE(line.size(), kMaxPlaylistLine);
    EXPECT_FALSE(line.empty());
  }
}

TEST(Playlist, WritingGivesExactlyThePathsAndTheType) {
  TempFolder folder;
  // The type is kept in a file attribute, so the checks with TypeOf need a file system that takes
  // them.
  ASSERT_TRUE(folder.HasUserAttributes());
  // The third path is one slash plus kMaxPlaylistLine - 1 letters, exactly the longest line the
  // reader keeps, so it must survive the round trip below.
  const std::vector<std::string> paths = {"/home/u/Bilder/Gr\xc3\xbc\xc3\x9f" "e 1.png", "/x/\xff.jpg",
                                          "/" + std::string(kMaxPlaylistLine - 1, 'l')};
  PathList list(paths);
  std::string reason;
  ASSERT_TRUE(WritePlaylist((folder / "show").c_str(), list.list, kType, &reason)) << reason;
  EXPECT_EQ(Contents(folder / "show"), paths[0] + "\n" + paths[1] + "\n" + paths[2] + "\n");
  EXPECT_EQ(TypeOf(folder / "show"), kType);
  EXPECT_EQ(Names(folder.Path()), std::vector<std::string>{"show"}) << "nothing left beside it";

  std::vector<std::string> back;
  ASSERT_TRUE(ReadPlaylist((folder / "show").c_str(), &back));
  EXPECT_EQ(back, paths);

  // An empty list is an empty playlist.
  PathList none({});
  ASSERT_TRUE(WritePlaylist((folder / "empty").c_str(), none.list, kType, &reason));
  EXPECT_EQ(Contents(folder / "empty"), "");
  // Also shows that the file exists, which the empty contents alone would not.
  EXPECT_EQ(TypeOf(folder / "empty"), kType);
}

TEST(Playlist, ReplacingKeepsTheFilesModeAndWritesThroughALink) {
  TempFolder folder;
  ASSERT_TRUE(folder.Write("old", "/old/entry.png\n/another.png\n"));
  // A mode unlike the 0644 a new file commonly gets, so a replacement that didn't carry the old
  // mode over would be noticed.
  ASSERT_EQ(chmod((folder / "old").c_str(), 0640), 0);
  // The target is relative and resolves from the link's own folder.
  ASSERT_EQ(symlink("old", (folder / "link").c_str()), 0);
  PathList list({"/new.png"});
  std::string reason;
  ASSERT_TRUE(WritePlaylist((folder / "link").c_str(), list.list, kType, &reason)) << reason;
  EXPECT_EQ(Contents(folder / "old"), "/new.png\n");
  struct stat st;
  // lstat looks at the link itself; the stat below follows a path to the file and reads its mode.
  ASSERT_EQ(lstat((folder / "link").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays a link";
  ASSERT_EQ(stat((folder / "old").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(Names(folder.Path()), (std::vector<std::string>{"link", "old"}));
}

TEST(Playlist, AFailedWriteKeepsTheOldPlaylistAndSaysWhy) {
  TempFolder folder;
  const std::string old = "/old/entry.png\n";
  ASSERT_TRUE(folder.Write("list", old));
  // Comes to 6002 bytes with the line ends, far over the 1000-byte limit set below; even the first
  // entry doesn't fit.
  PathList big({std::string(3000, 'a'), std::string(3000, 'b')});
  std::string reason;

  // The disk fills up part way (a file size limit works for every user).
  struct rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  struct rlimit small = saved;
  // Only the soft limit is lowered, since an ordinary user may raise it again up to the hard
  // limit.
  small.rlim_cur = 1000;
  // By default SIGXFSZ ends the process. Ignored, it leaves the write to fail with an error, so it
  // must be set before the limit is.
  void (*previous)(int) = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const bool written = WritePlaylist((folder / "list").c_str(), big.list, kType, &reason);
  // The limit holds for the whole process, including the test's own output, so it is lifted before
  // any check can report.
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);
  EXPECT_FALSE(written);
  EXPECT_FALSE(reason.empty());
  EXPECT_EQ(Contents(folder / "list"), old);
  EXPECT_EQ(Names(folder.Path()), std::vector<std::string>{"list"}) << "no half-written file left";

  // A name with a line break would come back as two entries.
  PathList broken({"/a/fine.png", "/a/two\nlines.png"});
  // Cleared before each further attempt, so that a reason left from the previous failure can't
  // satisfy the check.
  reason.clear();
  // The first path is fine, yet the whole list is refused and the old file stays: no partial
  // playlist is written.
  EXPECT_FALSE(WritePlaylist((folder / "list").c_str(), broken.list, kType, &reason));
  EXPECT_NE(reason.find("two\nlines.png"), std::string::npos) << reason;
  EXPECT_EQ(Contents(folder / "list"), old);

  // A folder in the way, and a folder that does not exist.
  ASSERT_EQ(mkdir((folder / "sub").c_str(), 0755), 0);
  reason.clear();
  EXPECT_FALSE(WritePlaylist((folder / "sub").c_str(), big.list, kType, &reason));
  EXPECT_FALSE(reason.empty());
  reason.clear();
  EXPECT_FALSE(WritePlaylist((folder / "nowhere/list").c_str(), big.list, kType, &reason));
  EXPECT_FALSE(reason.empty());
  // Covers both failures at once: no temporary file remains, and "nowhere" was not created to make
  // room for the list.
  EXPECT_EQ(Names(folder.Path()), (std::vector<std::string>{"list", "sub"}));
  EXPECT_TRUE(Names(folder / "sub").empty());
}
