// Files and folders: open modes, I/O, special nodes, creation and walking.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <functional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/storage/BDirectory.h"
#include "platform/storage/BEntry.h"
#include "platform/storage/BFile.h"
#include "tests/platform/storage/TempFolder.h"

namespace {

// Checks BFile, BDirectory and BEntry on real files, each test in a temporary folder of its own.
// Refused calls are checked for their exact status in nearly every case, and the open mode table
// also checks that a refusal leaves the file as it was. The two permission tests combine
// PermissionFolder with AsUnprivileged, so that they mean something when run as root. The
// assertion here ties the flag names to 0x601, which the mode table also passes as a bare number.
static_assert((B_WRITE_ONLY | B_CREATE_FILE | B_ERASE_FILE) == 0x601);

// Permissions bind every user but root, so as root the check runs in a
// child process that has become "nobody". The folder it works in must then
// be one that "nobody" can reach: see PermissionFolder.
bool AsUnprivileged(const std::function<bool()>& check)
{
  if (geteuid() != 0)
    return check();
  pid_t child = fork();
  if (child < 0)
    return false;
  if (child == 0) {
    // The group must change first: after setuid the process no longer has the right to change it.
    if (setgid(65534) != 0 || setuid(65534) != 0)
      _exit(2);
    // _exit ends the child without running the test program's exit handlers or the remaining
    // tests. The answer travels as the exit code, 0 for true.
    _exit(check() ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  // A child that was killed by a signal, or that could not change user (code 2), counts as a
  // failed check.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A temporary folder open to every user (in /tmp, whose parents anyone can
// pass), so that only the permissions a test sets inside it count.
struct PermissionFolder : TempFolder {
  PermissionFolder() : TempFolder("/tmp") { chmod(Path().c_str(), 0755); }
};

// Reads from the start whatever the position was, and leaves it where reading stopped. A read
// error ends the loop just as the end of the file does.
std::string ReadAll(BFile& file)
{
  std::string out;
  char buffer[64];
  file.Seek(0, SEEK_SET);
  for (;;) {
    ssize_t n = file.Read(buffer, sizeof(buffer));
    if (n <= 0)
      break;
    out.append(buffer, static_cast<size_t>(n));
  }
  return out;
}

TEST(BFileTest, OpenModes)
{
  TempFolder temp;
  ASSERT_TRUE(temp.Valid());
  ASSERT_TRUE(temp.Write("old", "0123456789"));

  struct Case {
    const char* leaf;
    uint32 mode;
    status_t status;
    const char* write;     // written after opening, if not NULL
    // NULL means that no such file may exist afterwards.
    const char* contents;  // the file afterwards
  };
  // "old" shows the chain: erasing and writing "xy" leaves "xy"; B_READ_WRITE starts at 0 without
  // erasing, so "A" gives "Ay"; B_OPEN_AT_END appends "!" for "Ay!". The refused opens after that
  // must leave "Ay!" alone, also the one that asks to erase while only reading.
  const Case cases[] = {
    {"old", B_READ_ONLY, B_OK, nullptr, "0123456789"},
    {"missing", B_READ_ONLY, B_ENTRY_NOT_FOUND, nullptr, nullptr},
    {"new", 0x601, B_OK, "abc", "abc"},
    {"old", B_WRITE_ONLY | B_CREATE_FILE | B_ERASE_FILE, B_OK, "xy", "xy"},
    {"old", B_READ_WRITE, B_OK, "A", "Ay"},
    {"old", B_WRITE_ONLY | B_OPEN_AT_END, B_OK, "!", "Ay!"},
    {"old", B_READ_WRITE | B_CREATE_FILE | B_FAIL_IF_EXISTS, B_FILE_EXISTS, nullptr, "Ay!"},
    {"fresh", B_READ_WRITE | B_CREATE_FILE | B_FAIL_IF_EXISTS, B_OK, "f", "f"},
    {"missing", B_WRITE_ONLY, B_ENTRY_NOT_FOUND, nullptr, nullptr},
    {"old", B_READ_ONLY | B_ERASE_FILE, B_BAD_VALUE, nullptr, "Ay!"},
    {"old", 3, B_BAD_VALUE, nullptr, "Ay!"},
  };
  // The cases run in order on the same files and build on each other.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.leaf) + " mode " + std::to_string(c.mode));
    BFile file((temp / c.leaf).c_str(), c.mode);
    ASSERT_EQ(file.InitCheck(), c.status);
    if (c.write != nullptr) {
      EXPECT_EQ(file.Write(c.write, strlen(c.write)), static_cast<ssize_t>(strlen(c.write)));
    }
    // The file is closed before its contents are looked at through a second BFile.
    file.Unset();
    if (c.contents == nullptr) {
      EXPECT_NE(access((temp / c.leaf).c_str(), F_OK), 0);
      continue;
    }
    BFile check((temp / c.leaf).c_str(), B_READ_ONLY);
    ASSERT_EQ(check.InitCheck(), B_OK);
    EXPECT_EQ(ReadAll(check), c.contents);
  }
}

TEST(BFileTest, PositionedIoAndSize)
{
  TempFolder temp;
  ASSERT_TRUE(temp.Valid());
  BFile file((temp / "f").c_str(), B_READ_WRITE | B_CREATE_FILE);
  ASSERT_EQ(file.InitCheck(), B_OK);
  EXPECT_TRUE(file.IsReadable());
  EXPECT_TRUE(file.IsWritable());
  // Writing 4 bytes at offset 4 of an empty file makes it 8 bytes long.
  EXPECT_EQ(file.WriteAt(4, "wxyz", 4), 4);
  off_t size = 0;
  ASSERT_EQ(file.GetSize(&size), B_OK);
  EXPECT_EQ(size, 8);
  EXPECT_EQ(file.Position(), 0);  // positioned writes leave the position alone
  EXPECT_EQ(file.Seek(2, SEEK_SET), 2);
  // Overwrites bytes 2 and 3. With "wxyz" at 4 to 7, the six bytes from offset 2 on then read
  // "abwxyz".
  EXPECT_EQ(file.Write("ab", 2), 2);
  EXPECT_EQ(file.Position(), 4);
  EXPECT_EQ(file.Seek(-1, SEEK_END), 7);
  EXPECT_EQ(file.Seek(0, 77), B_BAD_VALUE);
  char buffer[8] = {};
  EXPECT_EQ(file.ReadAt(2, buffer, 6), 6);
  EXPECT_EQ(std::string(buffer, 6), "abwxyz");
  // Reading past the end is no error and gives 0 bytes, while a negative offset is refused.
  EXPECT_EQ(file.ReadAt(100, buffer, 4), 0);
  EXPECT_EQ(file.ReadAt(-1, buffer, 4), B_BAD_VALUE);
  EXPECT_EQ(file.SetSize(3), B_OK);
  ASSERT_EQ(file.GetSize(&size), B_OK);
  EXPECT_EQ(size, 3);
  EXPECT_EQ(file.Sync(), B_OK);

  BFile reader((temp / "f").c_str(), B_READ_ONLY);
  EXPECT_FALSE(reader.IsWritable());
  EXPECT_LT(reader.Write("x", 1), 0);

  BFile unset;
  EXPECT_EQ(unset.Read(buffer, 1), B_NO_INIT);
  EXPECT_EQ(unset.GetSize(&size), B_NO_INIT);
}

TEST(BFileTest, FoldersAndPipesAreRefusedAtOnce)
{
  TempFolder temp;
  ASSERT_TRUE(temp.Valid());
  ASSERT_EQ(mkfifo((temp / "pipe").c_str(), 0644), 0);

  // A pipe without a writer would block a plain open for reading forever.
  BFile pipe((temp / "pipe").c_str(), B_READ_ONLY);
  EXPECT_EQ(pipe.InitCheck(), B_NOT_ALLOWED);
  BFile folder(temp.Path().c_str(), B_READ_ONLY);
  // A plain open for reading would succeed on a folder, so this refusal is a rule of BFile itself.
  EXPECT_EQ(folder.InitCheck(), B_IS_A_DIRECTORY);
  BFile folderWrite(temp.Path().c_str(), B_WRITE_ONLY);
  EXPECT_EQ(folderWrite.InitCheck(), B_IS_A_DIRECTORY);
}

TEST(BFileTest, UnreadableFile)
{
  PermissionFolder temp;
  ASSERT_TRUE(temp.Valid());
  ASSERT_TRUE(temp.Write("secret", "x"));
  chmod((temp / "secret").c_str(), 0);
  EXPECT_TRUE(AsUnprivileged([&] {
    // The file is opened inside the check because permissions are tested at open, and that must
    // happen as the unprivileged user.
    BFile secret((temp / "secret").c_str(), B_READ_ONLY);
    return secret.InitCheck() == B_PERMISSION_DENIED;
  }));
}

TEST(BDirectoryTest, CreateFileReplacesOrRefuses)
{
  TempFolder temp;
  ASSERT_TRUE(temp.Valid());
  ASSERT_TRUE(temp.Write("exists", "old contents"));
  BDirectory dir(temp.Path().c_str());
  ASSERT_EQ(dir.InitCheck(), B_OK);

  BFile file;
  // With false as the last argument an existing file is emptied and opened for writing; with true,
  // as below, it is refused.
  ASSERT_EQ(dir.CreateFile("exists", &file, false), B_OK);
  off_t size = -1;
  file.GetSize(&size);
  EXPECT_EQ(size, 0);
  EXPECT_TRUE(file.IsWritable());
  EXPECT_EQ(file.Write("new", 3), 3);

  EXPECT_EQ(dir.CreateFile("exists", &file, true), B_FILE_EXISTS);
  EXPECT_EQ(dir.CreateFile("brand new", nullptr, true), B_OK);
  EXPECT_TRUE(dir.Contains("brand new"));
  EXPECT_EQ(dir.CreateFile("no such folder/x", &file), B_ENTRY_NOT_FOUND);
  // An absolute path is taken as it stands and not appended to the folder's own path.
  EXPECT_EQ(dir.CreateFile((temp / "absolute").c_str(), &file), B_OK);
  EXPECT_TRUE(dir.Contains("absolute"));

  BDirectory sub;
  EXPECT_EQ(dir.CreateDirectory("sub", &sub), B_OK);
  EXPECT_EQ(sub.InitCheck(), B_OK);
  EXPECT_EQ(dir.CreateDirectory("sub", nullptr), B_FILE_EXISTS);

  BEntry entry;
  ASSERT_EQ(sub.GetEntry(&entry), B_OK);
  EXPECT_TRUE(entry.IsDirectory());

  BDirectory notAFolder((temp / "exists").c_str());
  EXPECT_EQ(notAFolder.InitCheck(), B_NOT_A_DIRECTORY);
  BDirectory missing((temp / "missing").c_str());
  EXPECT_EQ(missing.InitCheck(), B_ENTRY_NOT_FOUND);
  EXPECT_EQ(missing.CreateFile("x", &file), B_ENTRY_NOT_FOUND);
}

TEST(BDirectoryTest, WalksEveryEntryOnce)
{
  TempFolder temp;
  ASSERT_TRUE(temp.Valid());
  // File names are plain bytes: one here holds a line break, another a byte that is not valid
  // UTF-8. Both must come back unchanged.
  const std::set<std::string> names = {"a", "b c", "new\nline", "\xff"};
  for (const std::string& name : names)
    ASSERT_TRUE(temp.Write(name, ""));
  BDirectory dir(temp.Path().c_str());
  // Counting must not use up entries, since the first walk starts right after it without a Rewind.
  EXPECT_EQ(dir.CountEntries(), static_cast<int32>(names.size()));

  // The second round repeats the walk to show that Rewind really starts over.
  for (int round = 0; round < 2; ++round) {
    std::set<std::string> seen;
    BEntry entry;
    while (dir.GetNextEntry(&entry) == B_OK) {
      char name[B_FILE_NAME_LENGTH];
      ASSERT_EQ(entry.GetName(name), B_OK);
      EXPECT_TRUE(seen.insert(name).second) << name;
    }
    EXPECT_EQ(seen, names);
    entry_ref ref;
    // GetNextRef shares its position with GetNextEntry, so after a full walk it is at the end as
    // well.
    EXPECT_EQ(dir.GetNextRef(&ref), B_ENTRY_NOT_FOUND);
    EXPECT_EQ(dir.Rewind(), B_OK);
  }
}

TEST(BDirectoryTest, UnreadableFolder)
{
  PermissionFolder temp;
  ASSERT_TRUE(temp.Valid());
  ASSERT_EQ(mkdir((temp / "closed").c_str(), 0), 0);
  EXPECT_TRUE(AsUnprivileged([&] {
    BDirectory dir((temp / "closed").c_str());
    BEntry inside((temp / "closed/x").c_str());
    // "closed/x" was never created, yet the answer is a denied permission, not a missing entry:
    // the folder cannot be searched to find out.
    return dir.InitCheck() == B_PERMISSION_DENIED && inside.InitCheck() == B_PERMISSION_DENIED;
  }));
}

}  // namespace
