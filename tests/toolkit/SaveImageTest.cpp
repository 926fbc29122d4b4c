// Saving a window's image through a translator: the file written in the
// chosen format with its MIME type, replaced on a second save, refused for
// missing fields and for names that are not plain file names; the image
// keeps its bitmap either way.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>

#include "imaging/MImage.h"
#include "platform/interface/BMenu.h"
#include "platform/interface/BMenuBar.h"
#include "platform/interface/BMenuItem.h"
#include "platform/storage/BFilePanel.h"
#include "platform/translation/BTranslationUtils.h"
#include "platform/interface/BBitmap.h"
#include "platform/storage/BFile.h"
#include "platform/storage/BNodeInfo.h"
#include "platform/translation/TranslationDefs.h"
#include "tests/platform/interface/WindowTestSupport.h"
#include "tests/platform/storage/FilePanelTestSupport.h"
#include "tests/support/PictureFiles.h"
#include "toolkit/TPreferences.h"
#include "toolkit/TWindow.h"

namespace {

// The ref that names a folder: its parent and its own name.
entry_ref FolderRef(const std::string& path) {
  size_t slash = path.rfind('/');
  return entry_ref(slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1));
}

class SaveImage : public ::testing::Test {
protected:
  void SetUp() override {
    char dir[] = "/tmp/ziv-saveimage-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    fDir = dir;
    fWindow = new TWindow(nullptr, false, BRect(10, 10, 110, 110), "Image", B_DOCUMENT_WINDOW, 0, false,
                          B_CURRENT_WORKSPACE);
    ASSERT_TRUE(fImage.Initialize(64, 48, 4));
    // Opaque red with a transparent half, so the written file can be told
    // apart from an empty one.
    fImage.Clear(200, 30, 40, nullptr);
    fImage.MakeTransparent(255);
    fWindow->Lock();
  }
  void TearDown() override {
    fWindow->Quit();
    std::system(("rm -rf '" + fDir + "'").c_str());
  }
  BMessage Request(const char* name, uint32 format = B_PNG_FORMAT) {
    BMessage m('SAVE');
    entry_ref folder = FolderRef(fDir);
    m.AddRef("directory", &folder);
    m.AddString("name", name);
    m.AddInt32("be:translator", picturetest::WriterFor(format));
    m.AddInt32("be:type", static_cast<int32>(format));
    return m;
  }
  std::string Type(const std::string& path) {
    BFile file(path.c_str(), B_READ_ONLY);
    BNodeInfo info(&file);
    char type[256] = "";
    info.GetType(type);
    return type;
  }
  off_t Size(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_size : -1;
  }

  std::string fDir;
  TWindow* fWindow = nullptr;
  MImage fImage;
};

}  // namespace

TEST_F(SaveImage, WritesTheChosenFormatWithItsTypeAndReplacesOnASecondSave) {
  ASSERT_NE(picturetest::WriterFor(B_PNG_FORMAT), 0);
  BBitmap* before = fImage.GetBitmap();
  BMessage request = Request("saved picture.png");
  ASSERT_TRUE(fWindow->SaveImage(&request, &fImage));
  std::string path = fDir + "/saved picture.png";
  EXPECT_EQ(Type(path), "image/png");
  off_t first = Size(path);
  EXPECT_GT(first, 0);
  EXPECT_EQ(fImage.GetBitmap(), before);
  EXPECT_TRUE(fImage.IsValid());

  // Saved again, larger: the same file, replaced, not appended to.
  MImage larger;
  ASSERT_TRUE(larger.Initialize(640, 480, 4));
  larger.Clear(10, 200, 30, nullptr);
  larger.MakeTransparent(255);
  ASSERT_TRUE(fWindow->SaveImage(&request, &larger));
  MImage back;
  ASSERT_TRUE(back.Initialize(path.c_str(), 4));
  EXPECT_EQ(back.GetWidth(), 640);
  EXPECT_EQ(back.GetHeight(), 480);
}

TEST_F(SaveImage, MissingFieldsAndNamesThatLeaveTheFolderAreRefused) {
  BBitmap* before = fImage.GetBitmap();
  struct Case {
    const char* what;
    const char* dropField;
    const char* name;
  };
  const Case cases[] = {
    {"no folder", "directory", "a.png"},
    {"no name", "name", "a.png"},
    {"no translator", "be:translator", "a.png"},
    {"no type", "be:type", "a.png"},
    {"a name with a slash", nullptr, "../escaped.png"},
    {"a sub-path", nullptr, "sub/a.png"},
    {"the folder itself", nullptr, "."},
    {"its parent", nullptr, ".."},
    {"an empty name", nullptr, ""},
  };
  for (const Case& c : cases) {
    BMessage request = Request(c.name);
    if (c.dropField != nullptr)
      request.RemoveName(c.dropField);
    EXPECT_FALSE(fWindow->SaveImage(&request, &fImage)) << c.what;
    EXPECT_EQ(fImage.GetBitmap(), before) << c.what;
  }
  EXPECT_EQ(Size(fDir + "/a.png"), -1);
  EXPECT_EQ(Size(fDir + "/../escaped.png"), -1);
}

TEST_F(SaveImage, AFailedTranslationKeepsTheBitmapAndATypeTheTranslatorLacksSetsNone) {
  BBitmap* before = fImage.GetBitmap();
  // The PNG writer asked for a format it does not write.
  BMessage wrong = Request("wrong.gif");
  wrong.ReplaceInt32("be:type", static_cast<int32>(B_GIF_FORMAT));
  EXPECT_FALSE(fWindow->SaveImage(&wrong, &fImage));
  EXPECT_EQ(fImage.GetBitmap(), before);
  // A folder that does not exist.
  BMessage missing = Request("a.png");
  entry_ref gone = FolderRef(fDir + "/not-there");
  missing.ReplaceRef("directory", &gone);
  EXPECT_FALSE(fWindow->SaveImage(&missing, &fImage));

  // SetFileType with a type the translator does not list stores none (what
  // the file then reads as is its content's type: here, empty).
  std::string path = fDir + "/untyped";
  BFile file(path.c_str(), B_READ_WRITE | B_CREATE_FILE);
  fWindow->SetFileType(&file, picturetest::WriterFor(B_PNG_FORMAT), B_GIF_FORMAT);
  EXPECT_NE(Type(path), "image/png");
  EXPECT_NE(Type(path), "image/gif");
  fWindow->SetFileType(&file, picturetest::WriterFor(B_PNG_FORMAT), B_PNG_FORMAT);
  EXPECT_EQ(Type(path), "image/png");
}

namespace {

// A window that shows an image and offers to save it, passing the menu's
// and the panel's messages on as a window of the program would.
class ImageWindow : public TWindow {
public:
  ImageWindow() : TWindow(nullptr, false, BRect(50, 50, 349, 249), "Image", B_DOCUMENT_WINDOW, 0, false,
                          B_CURRENT_WORKSPACE) {
    static const uint32 codes[] = {B_QUIT_REQUESTED};
    AddMenu(1, "File|QuitQ", codes);
    fImage.Initialize(32, 24, 4);
    fImage.Clear(20, 120, 220, nullptr);
    fImage.MakeTransparent(255);
  }
  void MessageReceived(BMessage* m) override {
    if (m->what == B_TRANSLATION_MENU) {
      ShowSaveImagePanel(m);
      return;
    }
    if (m->what == 'SAVE') {
      fSaved = SaveImage(m, &fImage) ? 1 : 0;
      return;
    }
    TWindow::MessageReceived(m);
  }
  BMenu* SaveMenu() { return fMenuBar->ItemAt(0)->Submenu()->ItemAt(0)->Submenu(); }
  BFilePanel* Panel() { return fSaveImagePanel; }

  MImage fImage;
  std::atomic<int> fSaved{-1};
};

}  // namespace

TEST_F(SaveImage, TheMenuOffersEveryWrittenFormatAndItsPanelSavesThePictureThere) {
  char config[] = "/tmp/ziv-saveimage-prefs-XXXXXX";
  ASSERT_NE(mkdtemp(config), nullptr);
  setenv("XDG_CONFIG_HOME", config, 1);
  gPrefs = new TPreferences("save_image_test_prefs");
  gPrefs->SetString("gPanelDir", fDir.c_str());
  headless::SetScreenSize(1024, 768);
  auto* w = new ImageWindow;
  BMessage png;
  ASSERT_TRUE(w->Lock());
  EXPECT_FALSE(w->AddSaveImageMenu(3, 0, "Save As"));  // no fourth menu
  ASSERT_TRUE(w->AddSaveImageMenu(0, 0, "Save As"));
  BMenu* formats = w->SaveMenu();
  ASSERT_NE(formats, nullptr);
  EXPECT_STREQ(formats->Name(), "Save As");
  std::vector<uint32> types;
  for (int32 i = 0; i < formats->CountItems(); i++) {
    BMessage* m = formats->ItemAt(i)->Message();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->what, B_TRANSLATION_MENU);
    int32 translator = 0, type = 0;
    EXPECT_EQ(m->FindInt32("be:translator", &translator), B_OK);
    EXPECT_EQ(m->FindInt32("be:type", &type), B_OK);
    types.push_back(static_cast<uint32>(type));
    if (static_cast<uint32>(type) == B_PNG_FORMAT)
      png = *m;
  }
  // Every format a writer offers except the bitmap stream itself.
  EXPECT_EQ(std::count(types.begin(), types.end(), B_TRANSLATOR_BITMAP), 0);
  for (uint32 format : {B_PNG_FORMAT, B_JPEG_FORMAT})
    EXPECT_EQ(std::count(types.begin(), types.end(), format), 1) << format;
  // A format item without its type opens nothing.
  BMessage partial(B_TRANSLATION_MENU);
  partial.AddInt32("be:translator", 1);
  w->ShowSaveImagePanel(&partial);
  EXPECT_EQ(w->Panel(), nullptr);
  w->Unlock();
  w->Show();

  // The user picks PNG, names the file and confirms.
  ASSERT_EQ(png.what, B_TRANSLATION_MENU);
  w->PostMessage(&png);
  ASSERT_TRUE(headless::WaitUntil([&] {
    bool up = false;
    if (w->Lock()) {
      up = w->Panel() != nullptr && w->Panel()->IsShowing();
      w->Unlock();
    }
    return up;
  }));
  ASSERT_TRUE(headless::WaitForIdle());
  w->Lock();
  BWindow* panelWindow = w->Panel()->Window();
  w->Unlock();
  ::Type(panelWindow, "saved.png");
  headless::KeyDown(panelWindow, "\n");
  ASSERT_TRUE(headless::WaitUntil([&] { return w->fSaved.load() != -1; }));
  EXPECT_EQ(w->fSaved.load(), 1);
  EXPECT_EQ(Type(fDir + "/saved.png"), "image/png");
  MImage back;
  ASSERT_TRUE(back.Initialize((fDir + "/saved.png").c_str(), 4));
  EXPECT_EQ(back.GetWidth(), 32);
  CloseWindow(w);
  delete gPrefs;
  gPrefs = nullptr;
  std::system((std::string("rm -rf '") + config + "'").c_str());
}
