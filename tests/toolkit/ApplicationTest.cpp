// The application base on the headless display: its globals and settings,
// the colour helper, the file operations (types, the program's folder,
// launching documents), registering a type's icons, the panels that
// remember their folder, and the tooltip.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/xattr.h>

#include <atomic>
#include <climits>
#include <fstream>
#include <iterator>

#include "platform/interface/BBitmap.h"
#include "platform/storage/BFilePanel.h"
#include "platform/storage/BMimeType.h"
#include "platform/storage/BNode.h"
#include "platform/storage/BNodeInfo.h"
#include "platform/storage/BPath.h"
#include "platform/storage/BRefFilter.h"
#include "tests/platform/storage/FilePanelTestSupport.h"
#include "tests/platform/storage/TestIcon.h"
#include "tests/toolkit/AppTestSupport.h"
#include "toolkit/TTooltip.h"

namespace {

// The type whose icons this test program carries (tests/toolkit's build).
constexpr const char* kIconType = "application/x-vnd.ziv-test";

// Reads the file's bytes unchanged. A file that cannot be opened gives an empty string, not a
// failure, so a test can poll with this until another process has written something.
std::string Slurp(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Asks the kernel through /proc which file this process runs, so the expected folder does not come
// from the code under test. Empty when the link cannot be read.
std::string ExecutableFolder()
{
  char exe[PATH_MAX];
  // readlink adds no terminating zero; the string below is therefore built from the returned
  // length, not from the buffer as a C string.
  ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
  if (n <= 0)
    return "";
  std::string path(exe, static_cast<size_t>(n));
  return path.substr(0, path.rfind('/'));
}

// Atomic because the application's loop can delete a filter on the main thread while the driver
// thread reads the count.
std::atomic<int> gFiltersDeleted{0};

// Lets every entry through; it serves to count its own deletions, which shows when the application
// gives up a filter it was handed.
class CountedFilter : public BRefFilter {
public:
  ~CountedFilter() override { gFiltersDeleted++; }
  bool Filter(const entry_ref*, BNode*, struct stat*, const char*) override { return true; }
};

}  // namespace

// The inner block ends the application before the settings file is read again, so the note can
// only come from what the destructor wrote. The environment outlives the block and keeps both
// openings in the same temporary folder.
TEST(Application, ConstructionSetsTheGlobalsAndDestructionWritesTheSettings)
{
  AppEnvironment env;
  ASSERT_TRUE(env.Valid());
  {
    TestApp app(TestSignature("globals"), "ziv_globals_prefs");
    EXPECT_EQ(gApp, &app);
    ASSERT_NE(gPrefs, nullptr);
    EXPECT_EQ(app.StringCount(), 0);
    // With no strings loaded, asking for one gives an empty string.
    EXPECT_TRUE(app.GetString(1).IsEmpty());
    EXPECT_EQ(app.GetTooltip(), nullptr);
    gPrefs->SetString("note", "kept");
  }
  EXPECT_EQ(gApp, nullptr);
  EXPECT_EQ(gPrefs, nullptr);
  TPreferences reread("ziv_globals_prefs");
  const char* note = nullptr;
  ASSERT_EQ(reread.GetString("note", &note), B_OK);
  EXPECT_STREQ(note, "kept");
}

TEST(Application, SetColorKeepsTheLowEightBitsAndIsOpaque)
{
  // Each component is taken modulo 256: 266 becomes 10, 256 and -256 become 0, 511 and -1 become
  // 255. Clamping would give 255 for 266 and 0 for -1, so these rows tell the two apart. Alpha is
  // 255 in every row.
  const struct {
    int32 r, g, b;
    rgb_color expected;
  } kCases[] = {
    {266, 20, 30, {10, 20, 30, 255}},
    {0, 255, 256, {0, 255, 0, 255}},
    {-1, -256, 511, {255, 0, 255, 255}},
  };
  for (const auto& c : kCases) {
    rgb_color got = SetColor(c.r, c.g, c.b);
    EXPECT_EQ(got, c.expected) << c.r << " " << c.g << " " << c.b;
  }
}

TEST(Application, TypesAreComparedAsStoredByteForByte)
{
  TempFolder temp;
  ASSERT_TRUE(temp.Valid());
  // The type is stored as an extended attribute of the file, so on a file system without them
  // there is nothing to compare.
  if (!temp.HasUserAttributes())
    GTEST_SKIP() << "the file system keeps no user attributes";
  // Each row asks two separate questions of one stored type. The supertype is the part before the
  // slash, without it: "image" matches "image/png", but "image/", "imag" and the whole type do
  // not. A stored "text" has no slash and counts as its own supertype.
  const struct {
    const char* stored;
    const char* type;  // asked with CheckType
    bool isType;
    const char* supertype;  // asked with CheckSupertype
    bool isSupertype;
  } kCases[] = {
    {"image/png", "image/png", true, "image", true},
    {"image/png", "image/PNG", false, "Image", false},
    {"image/png", "image", false, "imag", false},
    {"image/png", "image/pn", false, "image/", false},
    {"image/png", "image/png ", false, "image/png", false},
    {"text", "text", true, "text", true},
    {"text", "text/", false, "tex", false},
    {"application/x-vnd.qz_vistrolalist", "application/x-vnd.qz_vistrolalist", true, "application", true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.stored) + " asked " + c.type + " / " + c.supertype);
    // Neither the name nor the contents hint at a type, so the answers have to come from the
    // stored attribute.
    ASSERT_TRUE(temp.Write("file", "some bytes that say nothing"));
    std::string path = temp / "file";
    TApplication::SetType(path.c_str(), c.stored);
    char stored[B_MIME_TYPE_LENGTH];
    BNode node(path.c_str());
    ASSERT_EQ(BNodeInfo(&node).GetStoredType(stored), B_OK);
    EXPECT_STREQ(stored, c.stored);
    EXPECT_EQ(TApplication::CheckType(path.c_str(), c.type), c.isType);
    EXPECT_EQ(TApplication::CheckSupertype(path.c_str(), c.supertype), c.isSupertype);
  }

  // Missing files, folders and null arguments have no type.
  std::string missing = temp / "missing";
  EXPECT_FALSE(TApplication::CheckType(missing.c_str(), "image/png"));
  EXPECT_FALSE(TApplication::CheckSupertype(missing.c_str(), "image"));
  EXPECT_FALSE(TApplication::CheckType(nullptr, "image/png"));
  EXPECT_FALSE(TApplication::CheckSupertype((temp / "file").c_str(), nullptr));
  // The call returns nothing to check, so the test looks for the side effect that must not happen:
  // a new file at the path.
  TApplication::SetType(missing.c_str(), "image/png");
  struct stat st;
  EXPECT_NE(stat(missing.c_str(), &st), 0) << "setting a type created the file";
}

TEST(Application, GetAppDirGivesTheExecutablesFolderInBothForms)
{
  AppEnvironment env;
  ASSERT_TRUE(env.Valid());
  TestApp app(TestSignature("appdir"));
  BPath path;
  TApplication::GetAppDir(&path);
  ASSERT_NE(path.Path(), nullptr);
  EXPECT_EQ(std::string(path.Path()), ExecutableFolder());
  MString text;
  TApplication::GetAppDir(&text);
  EXPECT_STREQ(text, path.Path());
}

TEST(Application, LaunchFileHandsTheDocumentToTheDesktopsOpener)
{
  TempFolder temp;
  ASSERT_TRUE(temp.Valid());
  // A stand-in for xdg-open that notes its arguments, one per line.
  ASSERT_EQ(create_directory((temp / "bin").c_str(), 0755), B_OK);
  std::string opener = temp / "bin/xdg-open";
  std::string log = temp / "opened";
  // One line per argument makes a path split at its spaces show up as several lines. The script
  // appends, so a second launch would add to the log instead of replacing the first.
  ASSERT_TRUE(temp.Write("bin/xdg-open", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> '" + log + "'\n"));
  ASSERT_EQ(chmod(opener.c_str(), 0755), 0);
  std::string path = std::string(getenv("PATH") != nullptr ? getenv("PATH") : "/usr/bin:/bin");
  setenv("PATH", ((temp / "bin") + ":" + path).c_str(), 1);

  std::string missing = temp / "missing.jpg";
  // The missing file goes first and the log is compared as a whole at the end, where a launch of
  // it would show as an additional line.
  TApplication::LaunchFile(missing.c_str());
  // Spaces, a dash and an umlaut in the name check that the path reaches the opener unquoted,
  // unsplit and with its bytes intact.
  std::string picture = temp / "Holiday 2024 — Ünterwald.jpg";
  ASSERT_TRUE(temp.Write("Holiday 2024 — Ünterwald.jpg", "x"));
  TApplication::LaunchFile(picture.c_str());
  // The opener is a process of its own, so its output may arrive after LaunchFile has returned.
  ASSERT_TRUE(testwait::WaitUntil([&] { return !Slurp(log).empty(); }, 30000000));
  EXPECT_EQ(Slurp(log), picture + "\n") << "the document goes as one argument, and a missing one not at all";
}

TEST(Application, RegisterIconTwiceChangesOnlyTheDescription)
{
  AppEnvironment env;
  ASSERT_TRUE(env.Valid());
  TestApp app(TestSignature("icons"));
  BMimeType type(kIconType);

  TApplication::RegisterIcon(kIconType, "Test Document");
  char description[B_MIME_TYPE_LENGTH];
  ASSERT_EQ(type.GetShortDescription(description), B_OK);
  EXPECT_STREQ(description, "Test Document");
  for (icon_size which : {B_LARGE_ICON, B_MINI_ICON}) {
    // Both corners of a BRect belong to it, so an icon of 32 pixels spans 0 to 31.
    BBitmap icon(BRect(0, 0, which - 1, which - 1), B_RGBA32);
    ASSERT_EQ(type.GetIcon(&icon, which), B_OK) << int(which);
    // Through the colour-mapped bitmap: the test pattern's nearest colours.
    BBitmap mapped(BRect(0, 0, which - 1, which - 1), B_CMAP8);
    ASSERT_EQ(type.GetIcon(&mapped, which), B_OK);
  }

  // The user's theme gets another icon meanwhile; the second registration
  // keeps it and changes the description alone.
  BBitmap other(BRect(0, 0, 31, 31), B_RGBA32);
  // Fills colour and alpha bytes alike, giving a plain icon to stand for the theme's own.
  memset(other.Bits(), 0x80, other.BitsLength());
  ASSERT_EQ(type.SetIcon(&other, B_LARGE_ICON), B_OK);
  // Read after SetIcon, so the comparison below is with the replaced large icon and not with the
  // one first registered.
  std::string large = Slurp(type.IconPath(B_LARGE_ICON));
  std::string mini = Slurp(type.IconPath(B_MINI_ICON));
  TApplication::RegisterIcon(kIconType, "Test Document, renamed");
  ASSERT_EQ(type.GetShortDescription(description), B_OK);
  EXPECT_STREQ(description, "Test Document, renamed");
  EXPECT_EQ(Slurp(type.IconPath(B_LARGE_ICON)), large);
  EXPECT_EQ(Slurp(type.IconPath(B_MINI_ICON)), mini);

  // A type the executable has no icons for gets its description only.
  TApplication::RegisterIcon("application/x-vnd.ziv-test-plain", "Plain");
  BMimeType plain("application/x-vnd.ziv-test-plain");
  ASSERT_EQ(plain.GetShortDescription(description), B_OK);
  EXPECT_STREQ(description, "Plain");
  BBitmap icon(BRect(0, 0, 31, 31), B_CMAP8);
  EXPECT_EQ(plain.GetIcon(&icon, B_LARGE_ICON), B_ENTRY_NOT_FOUND);
}

TEST(Application, PanelsAreReusedWhileUpAndOpenWhereTheLastOneClosed)
{
  AppEnvironment env;
  ASSERT_TRUE(env.Valid());
  headless::SetScreenSize(1024, 768);
  ASSERT_EQ(create_directory((env / "pictures/Albums").c_str(), 0755), B_OK);
  // The panel's folder is compared as text, so symbolic links in the temporary path are resolved
  // first.
  std::string base = RealPath(env / "pictures");
  ASSERT_TRUE(env.Folder().Write("pictures/Albums/one.jpg", "x"));
  gFiltersDeleted = 0;

  // The application ends before the count is read: whether its loop still
  // handled the panels' closing notices or its destructor closed them, the
  // count is the same then.
  {
    TestApp app(TestSignature("panels"));
    gPrefs->SetString("language", "English");
    gPrefs->SetString("gPanelDir", base.c_str());
    // An ASSERT that fails in here leaves only the driver function; RunWhile then still asks the
    // application to quit, and the test ends instead of hanging in Run.
    RunWhile(app, [&] {
      BFilePanel* panel = nullptr;
      ASSERT_TRUE(app.OnApp([&] {
        app.OpenPanel(new CountedFilter);
        panel = app.OpenPanelMember();
      }));
      ASSERT_NE(panel, nullptr);
      // Asked again while it is up: the same panel; the new filter goes.
      BFilePanel* again = nullptr;
      ASSERT_TRUE(app.OnApp([&] {
        app.OpenPanel(new CountedFilter);
        again = app.OpenPanelMember();
      }));
      EXPECT_EQ(again, panel);
      // The first filter still serves the open panel; the one deleted is the second, which found
      // the panel already up.
      EXPECT_EQ(gFiltersDeleted, 1);
      std::string folder;
      BWindow* window = nullptr;
      ASSERT_TRUE(app.OnApp([&] {
        folder = PanelFolder(*panel);
        window = panel->Window();
      }));
      EXPECT_EQ(folder, base);
      ASSERT_NE(window, nullptr);
      ASSERT_TRUE(headless::WaitUntil([&] { return window->FramesShown() > 0; }));
      ASSERT_TRUE(headless::WaitForIdle());

      // A closing notice from some other panel, or without its source,
      // leaves the application's panel alone.
      BMessage foreign(B_CANCEL);
      // The message's own address is a valid pointer that cannot equal the panel's.
      foreign.AddPointer("source", &foreign);
      app.PostMessage(&foreign);
      app.PostMessage(B_CANCEL);
      // This call queues behind the two notices, so once it has run the application has already
      // dealt with both.
      ASSERT_TRUE(app.OnApp([&] { again = app.OpenPanelMember(); }));
      EXPECT_EQ(again, panel);

      // Into "Albums", then closed with Escape: the folder is remembered,
      // and the panel goes with its filter.
      DoubleClick(window, RowPoint(FileList(window), RowOf(window, "Albums")));
      ASSERT_TRUE(headless::WaitForIdle());
      headless::KeyDown(window, "\x1b");
      ASSERT_TRUE(headless::WaitUntil([&] {
        // Starts as the old panel, so a call that fails to run counts as "not closed yet" and not
        // as success.
        BFilePanel* member = panel;
        app.OnApp([&] { member = app.OpenPanelMember(); });
        return member == nullptr;
      }));
      // The refused filter and now the closed panel's own.
      EXPECT_EQ(gFiltersDeleted, 2);
      const char* remembered = nullptr;
      ASSERT_TRUE(app.OnApp([&] { gPrefs->GetString("gPanelDir", &remembered); }));
      ASSERT_NE(remembered, nullptr);
      EXPECT_EQ(std::string(remembered), base + "/Albums");

      // The save panel opens there, and so does a new open panel.
      ASSERT_TRUE(app.OnApp([&] {
        app.SavePanel(nullptr);
        folder = PanelFolder(*app.SavePanelMember());
      }));
      EXPECT_EQ(folder, base + "/Albums");
      ASSERT_TRUE(app.OnApp([&] {
        app.OpenPanel(new CountedFilter);
        folder = PanelFolder(*app.OpenPanelMember());
      }));
      EXPECT_EQ(folder, base + "/Albums");
      // Both stay up as the application quits; its destructor closes them
      // and deletes the open panel's filter.
    });
  }
  // Three filters were made and each is gone once: one refused, one with the panel closed by
  // Escape, one with the panel left open at the end. The save panel was given none.
  EXPECT_EQ(gFiltersDeleted, 3);
}

TEST(Application, TheTooltipIsMadeOnFirstUseAndClosedByTheDestructor)
{
  AppEnvironment env;
  ASSERT_TRUE(env.Valid());
  headless::SetScreenSize(1024, 768);
  TTooltip* tooltip = nullptr;
  {
    TestApp app(TestSignature("tooltip"));
    EXPECT_EQ(app.GetTooltip(), nullptr);
    app.ShowTooltip("first");
    tooltip = app.GetTooltip();
    ASSERT_NE(tooltip, nullptr);
    app.ShowTooltip("second");
    EXPECT_EQ(app.GetTooltip(), tooltip) << "one tooltip for the application";
    ASSERT_TRUE(headless::WaitForIdle());
    auto windows = BWindow::AllWindows();
    EXPECT_NE(std::find(windows.begin(), windows.end(), tooltip), windows.end());
  }
  // The window may be gone some time after the destructor returns, hence the wait. The old pointer
  // is only compared with the list, never followed, since the tooltip may already be deleted.
  EXPECT_TRUE(headless::WaitUntil([&] {
    auto windows = BWindow::AllWindows();
    return std::find(windows.begin(), windows.end(), tooltip) == windows.end();
  }));
}
