// String tables and the language of a first start, with strings files
// written where the program looks for them (data/strings beside this test
// program; CTest runs these cases one at a time for that reason), and the
// language dialog on the headless display. Also the sound of the data
// folder.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <map>
#include <utility>
#include <vector>

#include "platform/interface/BButton.h"
#include "platform/interface/BListView.h"
#include "platform/interface/BStringItem.h"
#include "tests/platform/interface/ControlTestSupport.h"
#include "tests/platform/storage/FilePanelTestSupport.h"
#include "tests/toolkit/AppTestSupport.h"
#include "tests/toolkit/ModalRun.h"
#include "toolkit/TLangDlg.h"

namespace {

// Runs the string tables, the language dialog and the sound player against real files that the
// cases write beside the test program. StringsFile puts bytes at the one path the program reads,
// TableApp loads them with LoadAppStrings, and Entries gives the table back for comparison. The
// dialog cases build a TLangDlg on the same file, let ModalRun wait for its result, and play the
// user from the test's thread with clicks and keys. The file has to be written before the strings
// are loaded or the dialog is built, and a dialog has to be gone before its application goes.
std::string DataFolder()
{
  // readlink adds no terminating NUL, so the string is built from the returned length; a failure
  // gives an empty path.
  char exe[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
  std::string path(exe, n > 0 ? static_cast<size_t>(n) : 0);
  return path.substr(0, path.rfind('/')) + "/data";
}

// The program's strings file while it exists; removed again at the end.
class StringsFile {
public:
  // The result of mkdir is ignored because the folder may be there from an earlier case. The
  // destructor leaves the folder in place and takes away only the strings entry.
  StringsFile() { mkdir(DataFolder().c_str(), 0755); }
  // Delegating to the default constructor makes the folder exist before the file is written into
  // it.
  explicit StringsFile(const std::string& content) : StringsFile() { Write(content); }
  ~StringsFile() { Remove(); }
  void Write(const std::string& content)
  {
    // The stream is a temporary, so it is flushed and closed at the end of the statement and the
    // next reader sees the whole file. Binary mode and the string's own length let carriage
    // returns, NULs and odd bytes through unchanged.
    std::ofstream(Path(), std::ios::binary | std::ios::trunc) << content;
  }
  void Remove()
  {
    // One of the two calls fails, depending on what stands at the path: unlink takes a file, rmdir
    // an empty folder. One case puts a folder there, and the destructor has to clear that as well.
    unlink(Path().c_str());
    rmdir(Path().c_str());
  }
  static std::string Path() { return DataFolder() + "/strings"; }
};

using Table = std::vector<std::pair<int32, std::string>>;

// The table's entries in their order, read through GetString.
class TableApp : public TestApp {
public:
  explicit TableApp(const char* what) : TestApp(TestSignature(what)) {}
  Table Entries() const
  {
    // The ids come from the table in stored order and each text through the lookup by id, so a
    // comparison checks the order and the search together.
    Table table;
    for (int32 i = 0; i < fStringCount; ++i)
      table.push_back({fStringIds[i], GetString(fStringIds[i]).GetBuffer()});
    return table;
  }
};

// Id 3 is only in English and id 4 only in German, which shows both the gap filling and the
// additions. The literal is broken after \x96 because the following "ff" are hex digits and would
// be taken into the escape.
const char* const kUsual =
  "-1 \"English\"\n"
  "1 \"Open\"\n"
  "2 \"Save\"\n"
  "3 \"Quit\"\n"
  "-1 \"German\"\n"
  "1 \"\xC3\x96" "ffnen\"\n"
  "2 \"Sichern\"\n"
  "4 \"Nur deutsch\"\n";

// The dialog's list of language names, read under its lock.
std::vector<std::string> Languages(TLangDlg* dialog)
{
  std::vector<std::string> names;
  if (!dialog->Lock())
    return names;
  // If the view is missing or of another type, the cast gives null and the loop adds nothing, so
  // the caller's comparison fails instead of the helper crashing.
  auto* list = dynamic_cast<BListView*>(dialog->FindView("Languages"));
  for (int32 i = 0; list != nullptr && i < list->CountItems(); ++i)
    names.push_back(static_cast<BStringItem*>(list->ItemAt(i))->Text());
  dialog->Unlock();
  return names;
}

int32 Selected(TLangDlg* dialog)
{
  // -2 remains when the dialog can't be locked, which keeps that apart from the -1 of a list with
  // nothing selected.
  int32 index = -2;
  if (dialog->Lock()) {
    index = dynamic_cast<BListView*>(dialog->FindView("Languages"))->CurrentSelection();
    dialog->Unlock();
  }
  return index;
}

BListView* LanguageList(TLangDlg* dialog)
{
  return dynamic_cast<BListView*>(dialog->FindView("Languages"));
}

// The centre of the dialog's OK button (which has no name), in the
// window's coordinates.
BPoint OkButton(TLangDlg* dialog)
{
  BPoint centre;
  Locked(dialog, [&] {
    // A depth-first walk with its own stack, from the window's first child down. If several
    // buttons existed, the last one visited would win; with none, the default point is returned.
    std::vector<BView*> views = {dialog->ChildAt(0)};
    while (!views.empty()) {
      BView* view = views.back();
      views.pop_back();
      if (view == nullptr)
        continue;
      if (dynamic_cast<BButton*>(view) != nullptr)
        centre = CentreInWindow(view);
      for (int32 i = 0; i < view->CountChildren(); ++i)
        views.push_back(view->ChildAt(i));
    }
  });
  return centre;
}

// The language dialog once it is on the screen; null when none comes.
TLangDlg* WaitForLanguageDialog(bigtime_t timeout = 30000000)
{
  TLangDlg* found = nullptr;
  // The outcome is carried by found, so the return value of the wait isn't needed. The timeout is
  // in microseconds: the default 30000000 is 30 seconds.
  headless::WaitUntil(
    [&] {
      // Through the registry: a window in the list may be quitting.
      for (BWindow* w : BWindow::WindowsWhere([](BWindow* w) {
             auto* d = dynamic_cast<TLangDlg*>(w);
             return d != nullptr && d->FramesShown() > 0;
           }))
        found = static_cast<TLangDlg*>(w);
      return found != nullptr;
    },
    timeout);
  // Lets the events of the opening settle, so that the caller's first click meets a finished
  // window.
  if (found != nullptr)
    headless::WaitForIdle();
  return found;
}

bool LanguageDialogUp()
{
  // Unlike the wait above, this also counts a dialog that hasn't drawn a frame yet.
  return !BWindow::WindowsWhere([](BWindow* w) { return dynamic_cast<TLangDlg*>(w) != nullptr; }).empty();
}

// Closes a dialog as its caller does, and waits until it is gone: the
// application may not go while a window of it still quits.
void CloseDialog(TLangDlg* dialog)
{
  dialog->PostMessage(B_QUIT_REQUESTED);
  // The wait is for every language dialog in the registry, so two must not be open at once.
  EXPECT_TRUE(headless::WaitUntil([] { return !LanguageDialogUp(); }));
}

}  // namespace

TEST(Strings, SectionsAreReadInFileOrderAndTheLaterTextWins)
{
  AppEnvironment env;
  ASSERT_TRUE(env.Valid());
  // The expected tables fix the order too: an id keeps the place where it first appeared, and a
  // later text replaces the earlier one there. With German 1 and 4 followed by English 1 and 3,
  // the order is 1, 4, 3, and id 1 has the English text.
  const struct {
    const char* what;
    std::string file;
    const char* language;
    Table expected;
  } kCases[] = {
    {"the wanted language over English, English filling the gaps", kUsual, "German",
     {{1, "\xC3\x96" "ffnen"}, {2, "Sichern"}, {3, "Quit"}, {4, "Nur deutsch"}}},
    {"English alone", kUsual, "English", {{1, "Open"}, {2, "Save"}, {3, "Quit"}}},
    {"names are case-sensitive", kUsual, "english", {{1, "Open"}, {2, "Save"}, {3, "Quit"}}},
    {"an absent language is pure English", kUsual, "French", {{1, "Open"}, {2, "Save"}, {3, "Quit"}}},
    {"English after German wins where both have an id",
     "-1 \"German\"\n1 \"\xC3\x96" "ffnen\"\n4 \"Nur deutsch\"\n-1 \"English\"\n1 \"Open\"\n3 \"Quit\"\n", "German",
     {{1, "Open"}, {4, "Nur deutsch"}, {3, "Quit"}}},
    {"texts before the first header are English",
     "1 \"Open\"\n2 \"Save\"\n-1 \"German\"\n2 \"Sichern\"\n", "German", {{1, "Open"}, {2, "Sichern"}}},
    {"a language named twice gives both sections",
     "-1 \"German\"\n1 \"Eins\"\n-1 \"French\"\n1 \"Un\"\n2 \"Deux\"\n-1 \"German\"\n2 \"Zwei\"\n", "German",
     {{1, "Eins"}, {2, "Zwei"}}},
    {"a header with an unreadable name leaves the section open before it",
     "-1 \"German\"\n1 \"Eins\"\n-1 French\n2 \"Deux\"\n-1 \"Italian\"\n3 \"Tre\"\n", "German",
     {{1, "Eins"}, {2, "Deux"}}},
    {"no header at all: everything is English", "1 \"One\"\n2 \"Two\"\n-5 \"Minus five\"\n", "German",
     {{1, "One"}, {2, "Two"}, {-5, "Minus five"}}},
    {"ids are signed 32-bit numbers with an optional sign", "+7 \"plus\"\n-2147483648 \"lowest\"\n2147483647 \"highest\"\n",
     "English", {{7, "plus"}, {INT32_MIN, "lowest"}, {INT32_MAX, "highest"}}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    // Written before the application loads it and removed at the end of the round, so no case sees
    // the file of the one before.
    StringsFile file(c.file);
    TableApp app("sections");
    app.LoadAppStrings(c.language);
    EXPECT_EQ(app.Entries(), c.expected);
    EXPECT_TRUE(app.GetString(99).IsEmpty()) << "an id never loaded gives an empty text";
  }
}

TEST(Strings, CommentsBlankLinesAndTextsOverSeveralLines)
{
  AppEnvironment env;
  ASSERT_TRUE(env.Valid());
  // Record 7 has no quoted text on its line and is dropped, as is the line starting with x. Record
  // 9 finds its text after a CR LF, the text of record 1 keeps its line break, and the empty text
  // of 11 still counts as an entry.
  StringsFile file(
    "# The strings of the test program\n"
    "\n"
    "-1 \"English\"\n"
    "; another comment 5 \"not read\"\n"
    "   \t\n"
    "1 \"Two\n"
    "lines\"\n"
    "7 starts with a number, so it is read as a record\n"
    "8 \"eight\" with words after it\n"
    "9\r\n"
    "\"nine, on the next line\"\r\n"
    "x10 \"a stray character\"\n"
    "11 \"\"\n");
  TableApp app("comments");
  app.LoadAppStrings("English");
  EXPECT_EQ(app.Entries(), (Table{{1, "Two\nlines"}, {8, "eight"}, {9, "nine, on the next line"}, {11, ""}}));
}

TEST(Strings, OverlongNamesAndTextsAreRejectedNotCut)
{
  AppEnvironment env;
  ASSERT_TRUE(env.Valid());
  // Both sides of each limit: a text of 510 bytes is kept and one of 511 dropped, a language name
  // of 254 is kept and one of 255 dropped.
  std::string longest(510, 't');
  std::string tooLong(511, 'u');
  std::string longestName(254, 'N');
  std::string tooLongName(255, 'M');
  // Ids 1 to 3 stand before any header and so are English. The overlong header is ignored, which
  // leaves the section before it open, so id 5 lands there and is loaded with it.
  StringsFile file("1 \"" + longest + "\"\n" + "2 \"" + tooLong + "\"\n" + "3 \"after\"\n" + "-1 \"" + longestName +
                   "\"\n" + "4 \"in the long-named section\"\n" + "-1 \"" + tooLongName + "\"\n" +
                   "5 \"still in the long-named section\"\n");
  TableApp app("overlong");
  app.LoadAppStrings(longestName.c_str());
  EXPECT_EQ(app.Entries(),
            (Table{{1, longest}, {3, "after"}, {4, "in the long-named section"}, {5, "still in the long-named section"}}));

  // The dialog reads the headers for itself and has to apply the same limit to the names, or it
  // would offer a language that can't be loaded.
  TLangDlg* dialog = new TLangDlg(StringsFile::Path().c_str());
  EXPECT_EQ(Languages(dialog), (std::vector<std::string>{longestName}));
  // This dialog is never shown and no ModalRun closes it, so the test ends it directly. Quit has
  // to be called with the window locked.
  dialog->Lock();
  dialog->Quit();
}

TEST(Strings, HostileFilesNeitherCrashNorHang)
{
  AppEnvironment env;
  ASSERT_TRUE(env.Valid());
  std::string binary;
  // A fixed seed gives the same bytes in every run, so a failure can be repeated. The unsigned
  // product wraps by rule, and the shift takes a middle byte because the low bits of such a
  // generator repeat quickly.
  uint32 seed = 12345;
  for (int i = 0; i < (1 << 20); ++i) {
    seed = seed * 1103515245 + 12345;
    binary.push_back(static_cast<char>(seed >> 16));
  }
  std::string many;
  for (int i = 0; i < 200000; ++i)
    many += std::to_string(i) + " \"t" + std::to_string(i) + "\"\n";
  std::string headers;
  // Each section holds one text, and no section is called English, so loading English has to give
  // an empty table although the file has 5 000 records.
  for (int i = 0; i < 5000; ++i)
    headers += "-1 \"L" + std::to_string(i) + "\"\n" + std::to_string(i) + " \"x\"\n";
  // Where the count is -1, only getting through the load matters. The number of 100 000 digits
  // still makes an entry, and the record after it must be read as usual, hence 2.
  const struct {
    const char* what;
    std::string bytes;
    int32 entries;  // -1: any number
  } kCases[] = {
    {"random bytes", binary, -1},
    {"a line of 8 MB", std::string(8 << 20, 'x'), 0},
    {"an unended text of 8 MB", "1 \"" + std::string(8 << 20, 'y'), 0},
    {"a number of 100 000 digits", std::string(100000, '9') + " \"big\"\n2 \"two\"\n", 2},
    {"200 000 texts", many, 200000},
    {"5 000 languages, none of them English", headers, 0},
    {"nothing but quotes", std::string(1 << 16, '"'), -1},
    {"NULs and 0xFF in and around texts", std::string("1 \"a\0b\"\n2 \"c\xFF" "d\"\n\xFF\xFF\n3 \"e\"\n", 26), -1},
    {"an empty file", "", 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    StringsFile file(c.bytes);
    TableApp app("hostile");
    app.LoadAppStrings("English");
    if (c.entries >= 0) {
      EXPECT_EQ(app.StringCount(), c.entries);
    }
  }
  // The last of 200 000 texts is found as fast as the first.
  StringsFile file(many);
  TableApp app("many");
  app.LoadAppStrings("English");
  // Each text is "t" followed by its own id, so a lookup that hits a neighbour shows up.
  EXPECT_STREQ(app.GetString(199999), "t199999");

  // The dialog lists the 5 000 languages of such a file.
  file.Write(headers);
  TLangDlg* dialog = new TLangDlg(StringsFile::Path().c_str());
  // L0 to L4999 are all listed; the dialog neither cuts the list nor adds English to it.
  EXPECT_EQ(Languages(dialog).size(), 5000u);
  dialog->Lock();
  dialog->Quit();
}

TEST(Strings, WithoutAReadableFileTheTableStaysEmpty)
{
  AppEnvironment env;
  ASSERT_TRUE(env.Valid());
  StringsFile none;
  // The constructor has made the data folder, so only the file itself is missing here.
  none.Remove();
  TableApp app("nofile");
  app.LoadAppStrings("English");
  EXPECT_EQ(app.StringCount(), 0);
  // A folder where the file should be.
  ASSERT_EQ(mkdir(StringsFile::Path().c_str(), 0755), 0);
  // Linux lets a folder be opened for reading and fails only at the read, so this can take another
  // path than a missing file. The same application loads again, and its table must stay empty.
  app.LoadAppStrings("English");
  EXPECT_EQ(app.StringCount(), 0);
  EXPECT_TRUE(app.GetString(1).IsEmpty());
}

TEST(LanguageDialog, ListsTheLanguagesOfTheFileInItsOrder)
{
  AppEnvironment env;
  ASSERT_TRUE(env.Valid());
  // The header without quotes is skipped, and a -1 that follows another number on its line is no
  // header. Leading blanks and a missing final newline do no harm, and a name given twice is
  // listed twice.
  StringsFile file("# comment\n-1 \"English\"\n1 \"x\"\n-1 \"Deutsch\"\n-1 Broken\n-1 \"Fran\xC3\xA7" "ais\"\n"
                   "-1 \"Deutsch\"\n5 -1 \"not a header\"\n  -1   \"Last\"");
  TestApp app(TestSignature("dialog-list"));
  auto* dialog = new TLangDlg(StringsFile::Path().c_str());
  EXPECT_EQ(Languages(dialog),
            (std::vector<std::string>{"English", "Deutsch", "Fran\xC3\xA7" "ais", "Deutsch", "Last"}));
  // Nobody has selected anything and the dialog was never shown, yet the first language already
  // counts as chosen.
  EXPECT_STREQ(dialog->Language(), "English");
  dialog->Lock();
  dialog->Quit();
}

TEST(LanguageDialog, AlwaysKeepsOneLanguageSelectedAndEscapeStillTakesIt)
{
  headless::SetScreenSize(1024, 768);
  AppEnvironment env;
  ASSERT_TRUE(env.Valid());
  StringsFile file("-1 \"English\"\n-1 \"Fran\xC3\xA7" "ais\"\n");
  TestApp app(TestSignature("dialog"));
  // Both endings run the same steps, because Escape has to leave the chosen language in place just
  // as OK does; only the result code differs.
  for (uint32 ending : {kDialogOk, kDialogCancel}) {
    SCOPED_TRACE(ending == kDialogOk ? "OK" : "Escape");
    auto* dialog = new TLangDlg(StringsFile::Path().c_str());
    ModalRun run(dialog);
    ASSERT_EQ(WaitForLanguageDialog(), dialog);
    EXPECT_EQ(Selected(dialog), 0);
    if (ending == kDialogOk)
      Screenshot(dialog, "language-dialog");

    // A click below the last language leaves nothing selected for a
    // moment; the first language is selected again at once.
    Click(dialog, RowPoint(LanguageList(dialog), 1));
    ASSERT_TRUE(headless::WaitUntil([&] { return Selected(dialog) == 1; }));
    BPoint below;
    Locked(dialog, [&] {
      BListView* list = LanguageList(dialog);
      // Two rows leave the foot of the list empty, so a point two units above its bottom edge hits
      // no item. The detour through screen coordinates works however deeply the list is nested in
      // the window.
      below = dialog->ConvertFromScreen(list->ConvertToScreen(BPoint(20, list->Bounds().bottom - 2)));
    });
    Click(dialog, below);
    // Row 1 was selected before the click, so the check must wait until both the deselection and
    // the new selection are through.
    ASSERT_TRUE(headless::WaitForIdle());
    EXPECT_EQ(Selected(dialog), 0);

    // The second language is chosen again so that the final check can tell the user's choice from
    // the default first row.
    Click(dialog, RowPoint(LanguageList(dialog), 1));
    ASSERT_TRUE(headless::WaitUntil([&] { return Selected(dialog) == 1; }));
    if (ending == kDialogOk)
      Click(dialog, OkButton(dialog));
    else
      headless::KeyDown(dialog, "\x1b");
    ASSERT_TRUE(testwait::WaitUntil([&] { return run.done.load(); }, 30000000));
    EXPECT_EQ(run.result, ending);
    // The dialog is hidden but still exists after its modal run, so its answer can be read until
    // CloseDialog.
    EXPECT_STREQ(dialog->Language(), "Fran\xC3\xA7" "ais");
    CloseDialog(dialog);
  }
}

TEST(LanguageDialog, DoubleClickOrEnterConfirmsTheLanguage)
{
  headless::SetScreenSize(1024, 768);
  AppEnvironment env;
  ASSERT_TRUE(env.Valid());
  StringsFile file(kUsual);
  TestApp app(TestSignature("dialog-keys"));
  for (bool doubleClick : {true, false}) {
    SCOPED_TRACE(doubleClick ? "double click" : "Enter");
    auto* dialog = new TLangDlg(StringsFile::Path().c_str());
    ModalRun run(dialog);
    ASSERT_EQ(WaitForLanguageDialog(), dialog);
    // The double click must select the row and confirm it in one go. Enter confirms what is
    // already selected, so that branch first waits for the click to take effect.
    if (doubleClick) {
      DoubleClick(dialog, RowPoint(LanguageList(dialog), 1));
    } else {
      Click(dialog, RowPoint(LanguageList(dialog), 1));
      ASSERT_TRUE(headless::WaitUntil([&] { return Selected(dialog) == 1; }));
      headless::KeyDown(dialog, "\n");
    }
    ASSERT_TRUE(testwait::WaitUntil([&] { return run.done.load(); }, 30000000));
    EXPECT_EQ(run.result, kDialogOk);
    EXPECT_STREQ(dialog->Language(), "German");
    CloseDialog(dialog);
  }
}

TEST(LanguageDialog, AFileWithoutHeadersOrNoFileOffersEnglishAlone)
{
  headless::SetScreenSize(1024, 768);
  AppEnvironment env;
  ASSERT_TRUE(env.Valid());
  StringsFile file("1 \"One\"\n2 \"Two\"\n");
  TestApp app(TestSignature("dialog-english"));
  // The first path has a file with texts but no header, the second no file at all; both have to
  // end in the same list of one.
  for (std::string path : {StringsFile::Path(), std::string("/nonexistent/strings")}) {
    SCOPED_TRACE(path);
    auto* dialog = new TLangDlg(path.c_str());
    EXPECT_EQ(Languages(dialog), (std::vector<std::string>{"English"}));
    ModalRun run(dialog);
    ASSERT_EQ(WaitForLanguageDialog(), dialog);
    headless::KeyDown(dialog, "\n");
    ASSERT_TRUE(testwait::WaitUntil([&] { return run.done.load(); }, 30000000));
    EXPECT_STREQ(dialog->Language(), "English");
    CloseDialog(dialog);
  }
}

// The first start asks for the language once a strings file is there, and
// only then; the choice is kept in the settings for every later start.
TEST(Language, AFirstStartAsksOnlyWithAStringsFileAndTheChoiceIsKept)
{
  headless::SetScreenSize(1024, 768);
  AppEnvironment env;
  ASSERT_TRUE(env.Valid());
  StringsFile file;
  file.Remove();
  const char* stored = nullptr;

  // No strings file: no question, nothing stored, nothing loaded.
  {
    TestApp app(TestSignature("first-none"));
    // Starts as true so that a lambda left early by its failed assertion can't pass for a run
    // without a dialog.
    bool dialogSeen = true;
    RunWhile(app, [&] {
      ASSERT_TRUE(testwait::WaitUntil([&] { return app.fReady.load(); }, 30000000));
      dialogSeen = LanguageDialogUp();
    });
    EXPECT_FALSE(dialogSeen);
    EXPECT_NE(gPrefs->GetString("language", &stored), B_OK);
    EXPECT_EQ(app.StringCount(), 0);
  }

  // With one, the next start asks; German is chosen and loaded.
  file.Write(kUsual);
  {
    TestApp app(TestSignature("first-asks"));
    // Run holds this thread until the application quits, and the question comes before the loop
    // starts, so the clicks have to come from another thread.
    std::thread driver([&] {
      TLangDlg* dialog = WaitForLanguageDialog();
      ASSERT_NE(dialog, nullptr);
      EXPECT_FALSE(app.fReady) << "the loop ran before the language was chosen";
      EXPECT_EQ(Languages(dialog), (std::vector<std::string>{"English", "German"}));
      Click(dialog, RowPoint(LanguageList(dialog), 1));
      ASSERT_TRUE(headless::WaitUntil([&] { return Selected(dialog) == 1; }));
      Click(dialog, OkButton(dialog));
      ASSERT_TRUE(testwait::WaitUntil([&] { return app.fReady.load(); }, 30000000));
      // Sent only once the application is ready, so the choice has been taken over and the strings
      // are loaded when Run returns.
      app.PostMessage(B_QUIT_REQUESTED);
    });
    app.Run();
    driver.join();
    ASSERT_EQ(gPrefs->GetString("language", &stored), B_OK);
    EXPECT_STREQ(stored, "German");
    EXPECT_STREQ(app.GetString(1), "\xC3\x96" "ffnen");
    // Id 3 has no German text, so the English one shows through.
    EXPECT_STREQ(app.GetString(3), "Quit");
    EXPECT_FALSE(LanguageDialogUp()) << "the dialog was left open";
  }

  // Later starts take the stored language without asking.
  {
    // Builds on the block before: the settings now hold German, and the strings file is still
    // there, so only the stored choice can keep the question away.
    TestApp app(TestSignature("later"));
    bool dialogSeen = true;
    RunWhile(app, [&] {
      bool ready = testwait::WaitUntil([&] { return app.fReady.load(); }, 30000000);
      dialogSeen = LanguageDialogUp();
      if (!ready) {
        // Asked after all: answer, so the test ends.
        if (TLangDlg* dialog = WaitForLanguageDialog())
          headless::KeyDown(dialog, "\n");
      }
    });
    EXPECT_FALSE(dialogSeen);
    EXPECT_STREQ(app.GetString(2), "Sichern");
  }
}

TEST(Sound, PlaySoundPlaysAFileOfTheDataFolderInTheBackground)
{
  AppEnvironment env;
  ASSERT_TRUE(env.Valid());
  // The disk driver writes the samples to a file instead of a sound card. Both variables have to
  // be set before the audio device is opened.
  setenv("SDL_AUDIODRIVER", "disk", 1);
  std::string device = env / "device.raw";
  setenv("SDL_DISKAUDIOFILE", device.c_str(), 1);
  StringsFile folder;  // makes data/
  std::string name = "ziv-test-" + std::to_string(getpid()) + ".wav";
  std::string path = DataFolder() + "/" + name;

  // One second of a loud square wave, 8 kHz mono.
  std::string wav = "RIFF";
  // Appends the low bytes of a value, lowest first, as WAV wants its numbers: put(8000, 4) gives
  // 40 1F 00 00.
  auto put = [&](uint32 value, int bytes) {
    for (int i = 0; i < bytes; ++i)
      wav.push_back(static_cast<char>(value >> (8 * i)));
  };
  // The RIFF size counts what follows it: 36 bytes of headers and 16000 of samples, which are 8000
  // samples of two bytes.
  put(36 + 16000, 4);
  wav += "WAVEfmt ";
  // In order: the length of the format chunk, PCM, one channel, 8000 samples and 16000 bytes a
  // second, 2 bytes a frame, 16 bits a sample.
  for (auto [value, bytes] : std::vector<std::pair<uint32, int>>{{16, 4}, {1, 2}, {1, 2}, {8000, 4}, {16000, 4}, {2, 2}, {16, 2}})
    put(value, bytes);
  wav += "data";
  put(16000, 4);
  // The sign changes every 10 samples, so a period is 20 samples, or 400 Hz. The cast turns -12000
  // into its 16-bit two's complement, 53536.
  for (int i = 0; i < 8000; ++i)
    put(static_cast<uint16>((i / 10) % 2 == 0 ? 12000 : -12000), 2);
  std::ofstream(path, std::ios::binary) << wav;

  TestApp app(TestSignature("sound"));
  // A sound that doesn't exist must not keep the next one from being played.
  TApplication::PlaySound("missing.wav");
  TApplication::PlaySound(name.c_str());
  auto loud = [&] {
    std::ifstream in(device, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    int count = 0;
    // Reads the raw device file as 16-bit samples, low byte first, and counts those well above
    // silence. The bound skips an odd last byte, which can occur while the file is still being
    // written.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
      count += std::abs(static_cast<int16>(uint8(bytes[i]) | uint8(bytes[i + 1]) << 8)) > 1000;
    return count;
  };
  // The sound plays in the background, so the file is read again until enough has arrived; 4000 is
  // half the number of samples in the wave.
  EXPECT_TRUE(testwait::WaitUntil([&] { return loud() > 4000; }, 30000000)) << "the device received no sound";
  unlink(path.c_str());
}
