// Saving a window's image through a translator: the file written in the
// chosen format with its MIME type, replaced on a second save, refused for
// missing fields and for names that are not plain file names; the image
// keeps its bitmap either way.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>

#include "imaging/MImage.h"
#include "platform/interface/BBitmap.h"
#include "platform/storage/BFile.h"
#include "platform/storage/BNodeInfo.h"
#include "platform/translation/TranslationDefs.h"
#include "tests/platform/interface/WindowTestSupport.h"
#include "tests/support/PictureFiles.h"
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
