// Node types: the "user.mime_type" attribute, and the sniffed type of a
// file that has none.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/xattr.h>

#include "platform/interface/BBitmap.h"
#include "platform/storage/BFile.h"
#include "platform/storage/BNode.h"
#include "platform/storage/BNodeInfo.h"
#include "tests/platform/storage/TempFolder.h"
#include "tests/platform/translation/ToolPictures.h"

namespace {

// The PNG signature and an IHDR chunk of a 1 x 1 picture: enough for the
// sniffer, built here so the test needs no picture file.
std::string TinyPng()
{
  const unsigned char bytes[] = {
    0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n',
    0, 0, 0, 13, 'I', 'H', 'D', 'R',
    0, 0, 0, 1, 0, 0, 0, 1, 8, 2, 0, 0, 0,
    0x90, 0x77, 0x53, 0xde,
  };
  // The length is passed because the bytes hold zeros: built from the pointer alone, the string
  // would end after the 8 signature bytes and lose the IHDR chunk.
  return std::string(reinterpret_cast<const char*>(bytes), sizeof(bytes));
}

// Gives each test its own temporary folder and skips it where user attributes cannot be stored,
// since the tests read or write "user.mime_type" directly on the files.
class NodeInfoTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    ASSERT_TRUE(fTemp.Valid());
    // A skip in SetUp keeps the test body from running, so a file system without attributes does
    // not show up as a row of failures.
    if (!fTemp.HasUserAttributes())
      GTEST_SKIP() << "the file system of " << fTemp.Path() << " keeps no user attributes";
  }

  // Opens the node anew on each call, so the answer comes from what is on disk and not from an
  // object the test already holds. An empty leaf asks about the temporary folder itself.
  std::string GetType(const std::string& leaf, status_t* status)
  {
    BNode node((fTemp / leaf).c_str());
    BNodeInfo info(&node);
    // The preset text shows whether GetType wrote an answer: if it left the buffer alone,
    // "untouched" would fail the comparison.
    char type[B_MIME_TYPE_LENGTH] = "untouched";
    *status = info.GetType(type);
    return type;
  }

  TempFolder fTemp;
};

TEST_F(NodeInfoTest, SniffedTypesOfFilesWithoutAttribute)
{
  struct Case {
    const char* leaf;
    std::string bytes;
    const char* type;
  };
  const Case cases[] = {
    {"picture.txt", TinyPng(), "image/png"},  // content counts, not the name
    {"notes", "Hello, this is plain text.\n", "text/plain"},
    {"empty.png", "", "application/x-empty"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.leaf);
    ASSERT_TRUE(fTemp.Write(c.leaf, c.bytes));
    status_t status;
    EXPECT_EQ(GetType(c.leaf, &status), c.type);
    EXPECT_EQ(status, B_OK);
    // Asking does not store the answer.
    EXPECT_LT(getxattr((fTemp / c.leaf).c_str(), "user.mime_type", nullptr, 0), 0);
  }
  status_t status;
  // The empty leaf makes the path the folder itself, which has a type of its own though it has no
  // bytes to sniff.
  EXPECT_EQ(GetType("", &status), "inode/directory");
}

// A dropped picture is taken when its type is an image type: every format
// the translators read must sniff as one, whether libmagic knows it or not.
TEST_F(NodeInfoTest, PicturesOfEveryReadableFormatSniffAsImages)
{
  translation_test::ToolFolder tools;
  BBitmap picture(BRect(0, 0, 15, 11), B_RGB32);
  // The product is cut to a byte, so the values keep changing over the whole bitmap: i = 19 gives
  // 247, i = 20 gives 260 and is stored as 4.
  for (int32 i = 0; i < picture.BitsLength(); i++)
    static_cast<uint8*>(picture.Bits())[i] = uint8(i * 13);
  struct Case {
    const char* leaf;
    std::string bytes;
  };
  std::vector<Case> cases;
  for (const char* leaf : {"a.pbm", "a.pgm", "a.ppm", "a.pam", "a.tga", "a.ico", "a.xpm", "a.xbm", "a.jp2", "a.j2k"}) {
    std::vector<uint8> made = tools.Make(&picture, "convert", {"IN", "OUT"}, leaf);
    // An empty result means the picture could not be made, and the test stops here naming the
    // format instead of sniffing nothing.
    ASSERT_FALSE(made.empty()) << leaf;
    cases.push_back({leaf, std::string(made.begin(), made.end())});
  }
  // The literal is full of zeros, so its length is given: 14 header bytes, one byte of pixel data
  // and the 8 byte end marker make 23.
  cases.push_back({"a.qoi", std::string("qoif\0\0\0\1\0\0\0\1\4\0\x55\0\0\0\0\0\0\0\1", 23)});
  const std::string svg = "<svg xmlns='http://www.w3.org/2000/svg' width='4' height='4'><rect width='2' "
                          "height='2' fill='red'/></svg>";
  cases.push_back({"a.svg", svg});
  ASSERT_TRUE(fTemp.Write("a.svg", svg));
  // -k keeps a.svg beside the packed a.svg.gz, and -f stops gzip from asking before it replaces a
  // file.
  ASSERT_TRUE(translation_test::RunTool("gzip", {"-k", "-f", (fTemp / "a.svg")}));
  std::vector<uint8> svgz = translation_test::ReadBytes(fTemp / "a.svg.gz");
  ASSERT_FALSE(svgz.empty());
  cases.push_back({"a.svgz", std::string(svgz.begin(), svgz.end())});
  // Again the length is explicit: 8 bytes of signature, 4 each for width and height, and one pixel
  // of four 16 bit channels make 24.
  cases.push_back({"a.ff", std::string("farbfeld\0\0\0\1\0\0\0\1\xff\xff\0\0\0\0\xff\xff", 24)});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.leaf);
    // No name to go by: the content decides.
    ASSERT_TRUE(fTemp.Write("dropped", c.bytes));
    status_t status;
    std::string type = GetType("dropped", &status);
    EXPECT_EQ(status, B_OK);
    // Only the first six characters are compared, so any image subtype passes. A type shorter than
    // the prefix compares unequal and fails.
    EXPECT_EQ(type.compare(0, 6, "image/"), 0) << type;
  }
  // Words are still words.
  ASSERT_TRUE(fTemp.Write("words", "#define is not a picture\n"));
  status_t status;
  EXPECT_EQ(GetType("words", &status), "text/plain");
}

TEST_F(NodeInfoTest, StoredTypeWinsAndIsWrittenAsOtherProgramsExpect)
{
  // The content is a PNG while the stored type says otherwise, so each answer below tells which of
  // the two sources it came from.
  ASSERT_TRUE(fTemp.Write("list", TinyPng()));
  {
    BFile file((fTemp / "list").c_str(), B_READ_WRITE);
    BNodeInfo info(&file);
    ASSERT_EQ(info.SetType("application/x-vnd.qz_vistrolalist"), B_OK);
  }
  char raw[64] = {};
  ssize_t n = getxattr((fTemp / "list").c_str(), "user.mime_type", raw, sizeof(raw));
  // A failed getxattr returns -1, which as a length would become a huge number; it is turned into
  // an empty string that simply fails the comparison.
  EXPECT_EQ(std::string(raw, n > 0 ? n : 0), "application/x-vnd.qz_vistrolalist");  // no NUL

  status_t status;
  EXPECT_EQ(GetType("list", &status), "application/x-vnd.qz_vistrolalist");
  EXPECT_EQ(status, B_OK);

  BNode node((fTemp / "list").c_str());
  BNodeInfo info(&node);
  EXPECT_EQ(info.SetType(nullptr), B_OK);
  // A null type removes the attribute, and removing it when it is already gone is still B_OK.
  // After that the content decides again.
  EXPECT_EQ(info.SetType(nullptr), B_OK);
  EXPECT_EQ(GetType("list", &status), "image/png");
}

TEST_F(NodeInfoTest, StrangeStoredValues)
{
  struct Case {
    const char* leaf;
    std::string value;
    status_t status;
    const char* type;  // answered type when status is B_OK
  };
  // A null type here means that the stored value itself is the expected answer. The edge case is 2
  // + 253 = 255 bytes, which must come back whole with its closing NUL in a B_MIME_TYPE_LENGTH
  // buffer.
  const Case cases[] = {
    {"nul", std::string("image/jpeg\0", 11), B_OK, "image/jpeg"},  // written with its NUL
    {"tail", std::string("text/x-a\0junk", 13), B_OK, "text/x-a"},
    {"empty", "", B_OK, "text/plain"},                            // as if absent
    {"long", std::string(300, 'a'), B_OK, "text/plain"},           // no type: sniffed
    {"edge", "x/" + std::string(253, 'b'), B_OK, nullptr},         // 255 bytes: fits
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.leaf);
    ASSERT_TRUE(fTemp.Write(c.leaf, "plain words\n"));
    // The value is stored with setxattr and not with SetType, because other programs can leave
    // values there that SetType would refuse or write differently.
    ASSERT_EQ(setxattr((fTemp / c.leaf).c_str(), "user.mime_type", c.value.data(), c.value.size(), 0), 0);
    status_t status;
    std::string type = GetType(c.leaf, &status);
    EXPECT_EQ(status, c.status);
    if (c.status == B_OK) {
      EXPECT_EQ(type, c.type != nullptr ? std::string(c.type) : c.value);
    }
  }
}

TEST_F(NodeInfoTest, InvalidTypesAreRefused)
{
  ASSERT_TRUE(fTemp.Write("f", "x"));
  BNode node((fTemp / "f").c_str());
  BNodeInfo info(&node);
  // The 256 letters have no slash, but a supertype alone is accepted below, so it is their length
  // that gets them refused: one byte more than the longest value GetType hands back in the test
  // above.
  const std::string bad[] = {"", "text/", "/plain", "te xt/plain", "text/pl\"ain", "text/a/b",
                             "a\nb/c", std::string(256, 'a'), "../x"};
  for (const std::string& type : bad)
    EXPECT_EQ(info.SetType(type.c_str()), B_BAD_VALUE) << type;
  // A refused type must leave nothing behind, so after all the bad values there is still no
  // attribute.
  EXPECT_LT(getxattr((fTemp / "f").c_str(), "user.mime_type", nullptr, 0), 0);
  EXPECT_EQ(info.SetType("text"), B_OK);  // a supertype alone is a type

  BNodeInfo unset;
  char type[B_MIME_TYPE_LENGTH];
  EXPECT_EQ(unset.GetType(type), B_NO_INIT);
  BNode missing((fTemp / "missing").c_str());
  EXPECT_EQ(missing.InitCheck(), B_ENTRY_NOT_FOUND);
  // The info object takes over the error of its node, so a caller who checks only the info still
  // learns that the file is missing.
  EXPECT_EQ(BNodeInfo(&missing).InitCheck(), B_ENTRY_NOT_FOUND);
}

TEST_F(NodeInfoTest, PipesOpenWithoutBlockingAndHaveNoType)
{
  // Opening a pipe to read normally waits for a writer, and none ever comes here; a plain blocking
  // open would hang the test.
  ASSERT_EQ(mkfifo((fTemp / "pipe").c_str(), 0644), 0);
  BNode node((fTemp / "pipe").c_str());
  ASSERT_EQ(node.InitCheck(), B_OK);
  BNodeInfo info(&node);
  char type[B_MIME_TYPE_LENGTH];
  // Linux keeps user attributes only on regular files and folders, and a pipe has no content that
  // could be sniffed without taking it from a reader, so neither source gives a type.
  EXPECT_EQ(info.GetType(type), B_ENTRY_NOT_FOUND);
}

}  // namespace
