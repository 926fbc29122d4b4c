// The settings store: its file in the settings folder (XDG_CONFIG_HOME set
// to a temporary folder), type rules, foreign fields, damaged files, the
// file surviving a failed write, and a settings folder that is not wholly
// the user's: links to other people's files, leftovers, huge files.

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <memory>
#include <sstream>
#include <sys/resource.h>
#include <thread>
#include <vector>

#include "platform/storage/BDirectory.h"
#include "platform/storage/BFile.h"
#include "tests/platform/storage/TempFolder.h"
#include "toolkit/TPreferences.h"

namespace {

// Checks the settings store through its files: a case plants a settings file, a link or leftovers
// in a temporary folder, lets a TPreferences live for a moment, and looks at what is on the disk
// afterwards. The constructor reads the file and the destructor writes it, so the inner braces in
// the cases decide when the write happens, and a second store or ReadBack then shows what was
// kept. SetUp has to point XDG_CONFIG_HOME at the folder before the first store is made. The link
// cases add a fixture that runs one such read and write and judges what stands at the settings
// path.
constexpr const char* kFile = "Zozizuduz_orazidor";

std::string Slurp(const std::string& path)
{
  // A file that can't be opened gives an empty string, so a missing file and an empty one look the
  // same here.
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string FlattenToString(const BMessage& message)
{
  // The buffer has exactly the size the message announces, so the result can be compared byte for
  // byte with the file on the disk.
  std::string bytes(static_cast<size_t>(message.FlattenedSize()), '\0');
  EXPECT_EQ(message.Flatten(bytes.data(), static_cast<ssize_t>(bytes.size())), B_OK);
  return bytes;
}

class TPreferencesTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    // A failed assertion in SetUp keeps the test body from running, so no case can touch the
    // user's real settings because the folder is missing.
    ASSERT_TRUE(fTemp.Valid());
    fFolder = fTemp / "config";
    ASSERT_EQ(create_directory(fFolder.c_str(), 0700), B_OK);
    setenv("XDG_CONFIG_HOME", fFolder.c_str(), 1);
    fPath = fFolder + "/" + kFile;
  }

  // Writes the settings file as a flattened message.
  void WriteMessage(const BMessage& message) { ASSERT_TRUE(fTemp.Write("config/" + std::string(kFile), FlattenToString(message))); }

  // Reads the settings file back as a message.
  status_t ReadBack(BMessage* message)
  {
    // Goes through BFile and BMessage rather than a TPreferences, whose destructor would rewrite
    // the very file being examined.
    BFile file(fPath.c_str(), B_READ_ONLY);
    if (file.InitCheck() != B_OK)
      return file.InitCheck();
    return message->Unflatten(&file);
  }

  TempFolder fTemp;
  std::string fFolder;
  std::string fPath;
};

TEST_F(TPreferencesTest, FirstRunCreatesTheFileAtExit)
{
  // Held by pointer so that the test can trigger the write of the destructor with reset and look
  // at the folder right after it.
  auto prefs = std::make_unique<TPreferences>(kFile);
  // A missing file is reported, but the store is ready for use all the same: it has its message
  // code and its path and takes values.
  EXPECT_EQ(prefs->InitCheck(), B_ENTRY_NOT_FOUND);
  EXPECT_EQ(prefs->what, kPrefsCode);
  EXPECT_EQ(std::string(prefs->SettingsPath().Path()), fPath);
  const char* language = nullptr;
  EXPECT_EQ(prefs->GetString("language", &language), B_NAME_NOT_FOUND);
  BRect frame;
  EXPECT_EQ(prefs->GetRect("SetupWnd_pos", &frame), B_NAME_NOT_FOUND);

  EXPECT_EQ(prefs->SetString("language", "Deutsch"), B_OK);
  EXPECT_EQ(prefs->SetRect("SetupWnd_pos", BRect(10, 20, 300, 400)), B_OK);
  // The store is itself a message, so its bytes can be taken before it goes and compared with what
  // the destructor wrote.
  std::string expected = FlattenToString(*prefs);
  prefs.reset();

  // The file holds exactly what Flatten writes, and nothing is left beside it.
  EXPECT_EQ(Slurp(fPath), expected);
  BDirectory folder(fFolder.c_str());
  // The single entry is the settings file; a temporary file left by the write would make it two.
  EXPECT_EQ(folder.CountEntries(), 1);

  TPreferences again(kFile);
  EXPECT_EQ(again.InitCheck(), B_OK);
  ASSERT_EQ(again.GetString("language", &language), B_OK);
  EXPECT_STREQ(language, "Deutsch");
  ASSERT_EQ(again.GetRect("SetupWnd_pos", &frame), B_OK);
  EXPECT_EQ(frame, BRect(10, 20, 300, 400));
}

TEST_F(TPreferencesTest, EveryTypeRoundTripsThroughTheFile)
{
  {
    TPreferences prefs(kFile);
    EXPECT_EQ(prefs.SetBool("b", true), B_OK);
    EXPECT_EQ(prefs.SetInt8("i8", -8), B_OK);
    EXPECT_EQ(prefs.SetInt16("i16", -1600), B_OK);
    // -320000 doesn't fit into 16 bits, and the value for the 64-bit field doesn't fit into 32, so
    // storing through a narrower type would show.
    EXPECT_EQ(prefs.SetInt32("i32", -320000), B_OK);
    EXPECT_EQ(prefs.SetInt64("i64", -6400000000LL), B_OK);
    EXPECT_EQ(prefs.SetFloat("f", 1.5f), B_OK);
    EXPECT_EQ(prefs.SetDouble("d", 2.25), B_OK);
    // The last byte is not valid UTF-8, and the string must come back byte for byte, without being
    // checked or converted.
    EXPECT_EQ(prefs.SetString("s", "line\nwith \"quotes\" \xff"), B_OK);
    EXPECT_EQ(prefs.SetPoint("p", BPoint(3, 4)), B_OK);
    EXPECT_EQ(prefs.SetRect("r", BRect(1, 2, 3, 4)), B_OK);
  }
  // The first store has written its file at the closing brace, so everything below comes from the
  // disk and not from memory.
  TPreferences prefs(kFile);
  ASSERT_EQ(prefs.InitCheck(), B_OK);
  bool b = false;
  int8 i8 = 0;
  int16 i16 = 0;
  int32 i32 = 0;
  int64 i64 = 0;
  float f = 0;
  double d = 0;
  const char* s = nullptr;
  BPoint p;
  BRect r;
  EXPECT_EQ(prefs.GetBool("b", &b), B_OK);
  EXPECT_EQ(prefs.GetInt8("i8", &i8), B_OK);
  EXPECT_EQ(prefs.GetInt16("i16", &i16), B_OK);
  EXPECT_EQ(prefs.GetInt32("i32", &i32), B_OK);
  EXPECT_EQ(prefs.GetInt64("i64", &i64), B_OK);
  EXPECT_EQ(prefs.GetFloat("f", &f), B_OK);
  EXPECT_EQ(prefs.GetDouble("d", &d), B_OK);
  EXPECT_EQ(prefs.GetString("s", &s), B_OK);
  EXPECT_EQ(prefs.GetPoint("p", &p), B_OK);
  EXPECT_EQ(prefs.GetRect("r", &r), B_OK);
  EXPECT_TRUE(b);
  EXPECT_EQ(i8, -8);
  EXPECT_EQ(i16, -1600);
  EXPECT_EQ(i32, -320000);
  EXPECT_EQ(i64, -6400000000LL);
  EXPECT_EQ(f, 1.5f);
  EXPECT_EQ(d, 2.25);
  EXPECT_STREQ(s, "line\nwith \"quotes\" \xff");
  EXPECT_EQ(p, BPoint(3, 4));
  EXPECT_EQ(r, BRect(1, 2, 3, 4));
}

TEST_F(TPreferencesTest, KeySetTwiceKeepsOneValue)
{
  TPreferences prefs(kFile);
  EXPECT_EQ(prefs.SetString("gPanelDir", "/first"), B_OK);
  EXPECT_EQ(prefs.SetString("gPanelDir", "/second"), B_OK);
  EXPECT_EQ(prefs.SetInt32("n", 1), B_OK);
  EXPECT_EQ(prefs.SetInt32("n", 2), B_OK);
  type_code type;
  int32 count = 0;
  // Reading the value alone wouldn't show a second one added under the same name; the count does.
  ASSERT_EQ(prefs.GetInfo("gPanelDir", &type, &count), B_OK);
  EXPECT_EQ(count, 1);
  ASSERT_EQ(prefs.GetInfo("n", &type, &count), B_OK);
  EXPECT_EQ(count, 1);
  const char* dir = nullptr;
  ASSERT_EQ(prefs.GetString("gPanelDir", &dir), B_OK);
  EXPECT_STREQ(dir, "/second");
  int32 n = 0;
  EXPECT_EQ(prefs.GetInt32("n", &n), B_OK);
  EXPECT_EQ(n, 2);
}

TEST_F(TPreferencesTest, TypeMismatchKeepsTheStoredValue)
{
  {
    TPreferences prefs(kFile);
    ASSERT_EQ(prefs.SetString("SetupWnd_pos", "a string"), B_OK);
    // A name keeps the type it was first given. Setting it with another type is refused instead of
    // replacing the value, and reading it with another type is an error as well.
    EXPECT_EQ(prefs.SetRect("SetupWnd_pos", BRect(0, 0, 10, 10)), B_BAD_TYPE);
    EXPECT_EQ(prefs.SetInt32("SetupWnd_pos", 5), B_BAD_TYPE);
    BRect frame;
    EXPECT_EQ(prefs.GetRect("SetupWnd_pos", &frame), B_BAD_TYPE);
  }
  TPreferences prefs(kFile);
  const char* text = nullptr;
  ASSERT_EQ(prefs.GetString("SetupWnd_pos", &text), B_OK);
  EXPECT_STREQ(text, "a string");
}

TEST_F(TPreferencesTest, FieldsNobodyUsesSurviveUnchanged)
{
  BMessage original(kPrefsCode);
  original.AddString("language", "English");
  // Three values under one name, raw bytes containing a NUL, and a nested message: shapes that the
  // store's own setters don't produce in these cases but must carry along.
  original.AddInt32("several", 1);
  original.AddInt32("several", 2);
  original.AddInt32("several", 3);
  const char raw[] = {0, 1, 2, 3, '\xff'};
  original.AddData("raw", 0x52415754 /* 'RAWT' */, raw, sizeof(raw));
  BMessage nested(0x6e657374);  // 'nest'
  nested.AddString("inner", "value");
  original.AddMessage("nested", &nested);
  WriteMessage(original);

  {
    TPreferences prefs(kFile);
    ASSERT_EQ(prefs.InitCheck(), B_OK);
    // Adds a field of its own, so the rewritten file really differs from the one that was read.
    EXPECT_EQ(prefs.SetString("panelDir", "/home/user/lists"), B_OK);
  }
  BMessage after;
  ASSERT_EQ(ReadBack(&after), B_OK);
  EXPECT_EQ(after.what, kPrefsCode);
  // With the added field gone, the flattened bytes must be equal, which covers the order, the
  // types and the counts of the foreign fields along with their values.
  after.RemoveName("panelDir");
  EXPECT_EQ(FlattenToString(after), FlattenToString(original));
}

TEST_F(TPreferencesTest, DamagedFilesAreReplacedByAValidStore)
{
  BMessage good(kPrefsCode);
  good.AddString("language", "Français");
  good.AddRect("SetupWnd_pos", BRect(1, 2, 3, 4));
  std::string bytes = FlattenToString(good);

  struct Case {
    const char* what;
    std::string contents;
  };
  // Half a body, less than the 16-byte header, nothing, and plain text. The last case flips bits
  // near the end and in byte 12, where the length of the body is stored.
  const Case cases[] = {
    {"truncated", bytes.substr(0, bytes.size() / 2)},
    {"header only", bytes.substr(0, 8)},
    {"empty", ""},
    {"text", "language=English\n"},
    {"flipped", [&] { std::string b = bytes; b[b.size() - 3] ^= 0x5a; b[12] ^= 0x7f; return b; }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(fTemp.Write("config/" + std::string(kFile), c.contents));
    {
      TPreferences prefs(kFile);
      // The load must report an error and still leave an empty store with the right code, so that
      // the program can go on and save.
      EXPECT_NE(prefs.InitCheck(), B_OK);
      EXPECT_EQ(prefs.what, kPrefsCode);
      EXPECT_EQ(prefs.SetString("after", "damage"), B_OK);
    }
    BMessage after;
    // The file is read without the store, to show that the write produced a whole message and not
    // just something the store forgives.
    ASSERT_EQ(ReadBack(&after), B_OK);
    EXPECT_EQ(after.what, kPrefsCode);
    const char* text = nullptr;
    ASSERT_EQ(after.FindString("after", &text), B_OK);
    EXPECT_STREQ(text, "damage");
  }
}

TEST_F(TPreferencesTest, FailedWriteLeavesTheOldFileWhole)
{
  BMessage old(kPrefsCode);
  old.AddString("language", "English");
  WriteMessage(old);
  std::string before = Slurp(fPath);

  {
    TPreferences prefs(kFile);
    ASSERT_EQ(prefs.InitCheck(), B_OK);
    // Far more than the file-size limit below lets through.
    prefs.SetString("big", std::string(64 * 1024, 'x').c_str());

    // A disk that fills up during the write: the file-size limit makes every
    // write past it fail (EFBIG) instead of raising SIGXFSZ.
    struct sigaction ignore = {}, previous = {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &previous);
    struct rlimit saved;
    getrlimit(RLIMIT_FSIZE, &saved);
    // Only the soft limit is lowered; the hard one stays, so the old value can be set again
    // without special rights.
    struct rlimit small = saved;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // WriteFile is called directly because a destructor has no way to return the error.
    EXPECT_NE(prefs.WriteFile(), B_OK);
    // The limit holds for the whole process, so it is lifted before anything else is written, the
    // test's own output included.
    setrlimit(RLIMIT_FSIZE, &saved);
    sigaction(SIGXFSZ, &previous, nullptr);

    EXPECT_EQ(Slurp(fPath), before);
    BDirectory folder(fFolder.c_str());
    EXPECT_EQ(folder.CountEntries(), 1) << "a temporary file was left behind";
  }
  // Without the limit the destructor's write goes through.
  TPreferences prefs(kFile);
  const char* big = nullptr;
  // The failed write has lost nothing in memory: the store still held the big value, and the
  // destructor saved it.
  ASSERT_EQ(prefs.GetString("big", &big), B_OK);
  EXPECT_EQ(strlen(big), 64u * 1024u);
}

TEST_F(TPreferencesTest, FileKeepsItsLinkAndPermissions)
{
  ASSERT_EQ(create_directory((fTemp / "dotfiles").c_str(), 0700), B_OK);
  BMessage old(kPrefsCode);
  ASSERT_TRUE(fTemp.Write("dotfiles/settings", FlattenToString(old)));
  ASSERT_EQ(chmod((fTemp / "dotfiles/settings").c_str(), 0600), 0);
  // Both the link and the file it leads to belong to the user, as when settings are kept in
  // another folder; such a link is followed.
  ASSERT_EQ(symlink((fTemp / "dotfiles/settings").c_str(), fPath.c_str()), 0);
  {
    TPreferences prefs(kFile);
    EXPECT_EQ(prefs.InitCheck(), B_OK);
    prefs.SetInt32("n", 7);
  }
  struct stat st;
  // lstat looks at the link itself and stat at the file behind it. A write that put a new file
  // over the link would fail the first check.
  ASSERT_EQ(lstat(fPath.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(stat((fTemp / "dotfiles/settings").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  TPreferences prefs(kFile);
  int32 n = 0;
  EXPECT_EQ(prefs.GetInt32("n", &n), B_OK);
  EXPECT_EQ(n, 7);
}

TEST_F(TPreferencesTest, MissingSettingsFolderIsCreatedAtExit)
{
  // Both fresh and the config folder inside it are missing, so the store has to create more than
  // one level.
  setenv("XDG_CONFIG_HOME", (fTemp / "fresh/config").c_str(), 1);
  {
    TPreferences prefs(kFile);
    EXPECT_EQ(prefs.InitCheck(), B_ENTRY_NOT_FOUND);
    prefs.SetString("language", "English");
  }
  TPreferences prefs(kFile);
  EXPECT_EQ(prefs.InitCheck(), B_OK);
}

TEST_F(TPreferencesTest, ThreadsShareTheStore)
{
  TPreferences prefs(kFile);
  constexpr int kThreads = 4;
  constexpr int kRounds = 500;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // Each thread counts under its own key, and all of them write the shared one. A lost update
    // would show in a final count other than 499, a race between remove and add in a second value
    // under the shared name.
    threads.emplace_back([&prefs, t] {
      std::string key = "count" + std::to_string(t);
      for (int i = 0; i < kRounds; ++i) {
        prefs.SetInt32(key.c_str(), i);
        prefs.SetString("shared", key.c_str());
        const char* shared = nullptr;
        // The text behind the pointer isn't read, since another thread may be replacing the value
        // at that moment.
        prefs.GetString("shared", &shared);
      }
    });
  }
  for (std::thread& thread : threads)
    thread.join();
  for (int t = 0; t < kThreads; ++t) {
    int32 value = -1;
    EXPECT_EQ(prefs.GetInt32(("count" + std::to_string(t)).c_str(), &value), B_OK);
    EXPECT_EQ(value, kRounds - 1);
  }
  type_code type;
  int32 count = 0;
  ASSERT_EQ(prefs.GetInfo("shared", &type, &count), B_OK);
  EXPECT_EQ(count, 1);
}

// What the process has read so far, in bytes (from /proc/self/io).
uint64 BytesReadSoFar()
{
  // The file holds pairs of a name and a number; rchar counts the bytes of all read calls,
  // including the ones made here. Without that entry the result is 0.
  std::ifstream io("/proc/self/io");
  std::string key;
  uint64 value = 0;
  while (io >> key >> value)
    if (key == "rchar:")
      return value;
  return 0;
}

// A file of size bytes that starts like a flattened store whose body fills
// the rest; sparse, so it takes no disk.
void WriteHugeStore(const std::string& path, off_t size)
{
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  // The header takes 16 bytes, so the body length is the rest: 2147483632 for a file of 2 GB. It
  // goes into the last four header bytes, lowest first, and size must be at least 16 for it to
  // make sense.
  uint32 body = uint32(size - 16);
  const unsigned char header[16] = {'Z', 'v', 'M', 's', 1, 0, 0, 0, 0x66, 0x65, 0x72, 0x70,
                                    uint8(body), uint8(body >> 8), uint8(body >> 16), uint8(body >> 24)};
  ASSERT_EQ(write(fd, header, sizeof(header)), ssize_t(sizeof(header)));
  // Extending the file this way fills it with zeros that are never written.
  ASSERT_EQ(ftruncate(fd, size), 0);
  close(fd);
}

off_t FileSize(const std::string& path)
{
  // Doesn't follow links, so a link put in place of the file would not pass with the size of its
  // target. -1 keeps a missing file apart from an empty one.
  struct stat st;
  return lstat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

TEST_F(TPreferencesTest, AHugeFileIsNeitherReadNorDestroyed)
{
  // A valid header announcing a 2 GB body: reading it would take seconds
  // and gigabytes at every start.
  constexpr off_t kHuge = off_t(2) * 1024 * 1024 * 1024;
  WriteHugeStore(fPath, kHuge);
  uint64 before = BytesReadSoFar();
  {
    TPreferences prefs(kFile);
    EXPECT_EQ(prefs.InitCheck(), B_BAD_DATA);
    // Measures what the process really read instead of the time taken, so a slow machine doesn't
    // matter. The header may be read, the body not.
    EXPECT_LE(BytesReadSoFar() - before, uint64(kMaxSettingsSize)) << "the huge file was read";
    // Kept aside, whole, for whoever wants it back.
    EXPECT_EQ(FileSize(fPath + ".damaged"), kHuge);
    prefs.SetString("language", "English");
  }
  // The store set the huge file aside and wrote a new one at the usual path, so this start is an
  // ordinary one again.
  TPreferences prefs(kFile);
  EXPECT_EQ(prefs.InitCheck(), B_OK);
  const char* language = nullptr;
  EXPECT_EQ(prefs.GetString("language", &language), B_OK);
  EXPECT_EQ(FileSize(fPath + ".damaged"), kHuge);

  // One past the bound goes aside too, beside the first; the bound itself
  // is still read.
  WriteHugeStore(fPath, kMaxSettingsSize + 1);
  // The temporary store is destroyed at the end of the statement, so this line reads, sets aside
  // and writes a new file all at once.
  EXPECT_EQ(TPreferences(kFile).InitCheck(), B_BAD_DATA);
  EXPECT_EQ(FileSize(fPath + ".damaged"), kHuge);
  // The name for damaged files is already taken, so a number is added; the earlier one must not be
  // overwritten.
  EXPECT_EQ(FileSize(fPath + ".damaged-2"), kMaxSettingsSize + 1);

  BMessage large(kPrefsCode);
  // Leaves out the 16 bytes of the message header and 21 more around the field, so that the whole
  // message hits the bound exactly. The check of FlattenedSize below catches it if the format ever
  // needs another amount.
  std::vector<char> filler(size_t(kMaxSettingsSize) - 16 - 4 - 12 - 1 - 4, 'x');
  ASSERT_EQ(large.AddData("f", B_RAW_TYPE, filler.data(), ssize_t(filler.size())), B_OK);
  ASSERT_EQ(large.FlattenedSize(), kMaxSettingsSize);
  WriteMessage(large);
  EXPECT_EQ(TPreferences(kFile).InitCheck(), B_OK);
}

TEST_F(TPreferencesTest, FilesAreForTheUserAlone)
{
  // With this mask an ordinary new file of mode 0666 would come out as 0644, so 0600 shows that
  // the store asks for it itself.
  mode_t saved = umask(022);
  {
    TPreferences prefs(kFile);
    prefs.SetString("gPanelDir", "/home/someone/private");
  }
  struct stat st;
  ASSERT_EQ(stat(fPath.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u) << "a new settings file";
  // One that an earlier version left readable by all is tightened.
  ASSERT_EQ(chmod(fPath.c_str(), 0644), 0);
  { TPreferences prefs(kFile); }
  // The store between the two checks changed no value, so the permissions are corrected even when
  // there is nothing new to save.
  ASSERT_EQ(stat(fPath.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u) << "a rewritten settings file";
  // The mask belongs to the whole process, and the cases after this one expect the old one.
  umask(saved);
}

// Writes a link at the settings path to what make() builds, runs the store
// once, and tells whether the settings path ended as a plain regular file.
class TPreferencesLinkTest : public TPreferencesTest {
protected:
  void RunOnce()
  {
    // The link is met twice: when the constructor reads and when the destructor writes at the end
    // of the function.
    TPreferences prefs(kFile);
    prefs.SetString("language", "English");
  }
  bool SettingsPathIsAPlainFile()
  {
    struct stat st;
    // lstat reports a link as a link, so one that leads to a regular file doesn't count as plain.
    // The file must also belong to the user the test runs as.
    return lstat(fPath.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid();
  }
};

TEST_F(TPreferencesLinkTest, ALinkToSomethingNotTheUsersOwnFileIsReplacedNotFollowed)
{
  // What the link leads to must come out of the write untouched.
  std::string target = fTemp / "elsewhere";
  ASSERT_EQ(create_directory(target.c_str(), 0777), B_OK);
  // The mode given on creation is cut by the umask; chmod sets it in full, so the folder is open
  // to all as intended.
  ASSERT_EQ(chmod(target.c_str(), 0777), 0);

  std::string fifo = target + "/fifo";
  // Opening a pipe that nobody holds at the other end can block, so a store that followed the link
  // might also hang here.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(symlink(fifo.c_str(), fPath.c_str()), 0);
  RunOnce();
  struct stat st;
  ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the write went through a link to a pipe";
  EXPECT_TRUE(SettingsPathIsAPlainFile());

  // RunOnce has left a plain file at the path, which has to go before the next link can be made.
  ASSERT_EQ(unlink(fPath.c_str()), 0);
  std::string dangling = target + "/not-yet";
  ASSERT_EQ(symlink(dangling.c_str(), fPath.c_str()), 0);
  RunOnce();
  EXPECT_NE(access(dangling.c_str(), F_OK), 0) << "a dangling link created a file where it points";
  EXPECT_TRUE(SettingsPathIsAPlainFile());

  // Ends the case here for ordinary users. The two checks above have run by then, and a failure in
  // them still counts.
  if (geteuid() != 0) {
    GTEST_SKIP() << "files of another owner need root to be made";
  }
  // Another user's file (as in a folder shared with them), and the sudo
  // case: a link planted by another user in a folder of theirs, leading to
  // a file of the user running the program (root).
  constexpr uid_t kOther = 65534;
  std::string theirs = target + "/authorized_keys";
  std::string mine = target + "/shadow";
  std::string chained = target + "/their-link";
  ASSERT_TRUE(fTemp.Write("elsewhere/authorized_keys", "ssh-ed25519 AAAA them\n"));
  ASSERT_TRUE(fTemp.Write("elsewhere/shadow", "root:secret\n"));
  ASSERT_EQ(chown(theirs.c_str(), kOther, kOther), 0);
  ASSERT_EQ(symlink(mine.c_str(), chained.c_str()), 0);
  // lchown changes the owner of the link itself; chown would follow it and give away the file it
  // leads to.
  ASSERT_EQ(lchown(chained.c_str(), kOther, kOther), 0);

  // An owner of 0 is root, who runs this part. In each case either the file at the end or one link
  // on the way belongs to somebody else, and that one foreign step is enough for the settings path
  // to be replaced.
  struct Case {
    const char* what;
    std::string linkTo;
    uid_t linkOwner;
  } cases[] = {
    {"a file of another user", theirs, 0},
    {"a link of another user to the user's file", mine, kOther},
    {"the user's link through another user's link", chained, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(unlink(fPath.c_str()), 0);
    ASSERT_EQ(symlink(c.linkTo.c_str(), fPath.c_str()), 0);
    ASSERT_EQ(lchown(fPath.c_str(), c.linkOwner, c.linkOwner), 0);
    RunOnce();
    EXPECT_TRUE(SettingsPathIsAPlainFile());
    EXPECT_EQ(Slurp(theirs), "ssh-ed25519 AAAA them\n");
    EXPECT_EQ(Slurp(mine), "root:secret\n");
    // The same text isn't proof enough: a write that put a new file in place of theirs would
    // change the owner.
    ASSERT_EQ(lstat(theirs.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, kOther);
  }
}

TEST_F(TPreferencesTest, TemporaryFilesOfKilledWritersAreRemoved)
{
  // A writer that was killed: its process has gone.
  pid_t dead = fork();
  ASSERT_GE(dead, 0);
  if (dead == 0)
    _exit(0);
  // The child has to be collected, because until then it remains as a zombie and its process id
  // still counts as existing.
  ASSERT_EQ(waitpid(dead, nullptr, 0), dead);
  // A writer still at work.
  pid_t alive = fork();
  ASSERT_GE(alive, 0);
  if (alive == 0) {
    pause();
    _exit(0);
  }
  // Serves as a clean-up at the end of the scope, also when an assertion leaves the test early. A
  // shared_ptr calls its deleter even for a null pointer, which a unique_ptr would not do.
  std::shared_ptr<void> reap(nullptr, [alive](void*) {
    kill(alive, SIGKILL);
    waitpid(alive, nullptr, 0);
  });
  std::string deadName = std::string(kFile) + ".tmp-" + std::to_string(dead) + "-";

  // Only the exact pattern goes: this settings name, the id of a process that is gone, and nothing
  // but digits after the last dash. A living process, a tail that isn't a number, another settings
  // name or a lock each keep a file.
  struct Planted {
    std::string name;
    bool removed;
  } planted[] = {
    {deadName + "0", true},
    {deadName + "17", true},
    {std::string(kFile) + ".tmp-" + std::to_string(alive) + "-3", false},
    {deadName + "locked", false},  // no name of ours
    {deadName + "9-x", false},
    {std::string("other") + ".tmp-" + std::to_string(dead) + "-1", false},
    {deadName + "5", false},  // locked: a writer the pid does not show
  };
  for (const Planted& p : planted)
    ASSERT_TRUE(fTemp.Write("config/" + p.name, std::string(4096, 's')));
  // Entry 6 is the last one, which only the lock protects: its name has the dead process id like
  // the first two.
  int held = open((fFolder + "/" + planted[6].name).c_str(), O_RDONLY);
  ASSERT_GE(held, 0);
  // The lock belongs to this open descriptor, so the store meets it although it runs in the same
  // process and opens the file anew.
  ASSERT_EQ(flock(held, LOCK_EX), 0);

  { TPreferences prefs(kFile); }
  // access fails once the file is gone, so the comparison reads as "is gone" against "should be
  // gone".
  for (const Planted& p : planted)
    EXPECT_EQ(access((fFolder + "/" + p.name).c_str(), F_OK) != 0, p.removed) << p.name;
  TPreferences prefs(kFile);
  EXPECT_EQ(prefs.InitCheck(), B_OK);
  // Closing releases the lock, so it must wait until the stores have done their cleaning.
  close(held);
}

}  // namespace
