// Icons: registered with a MIME type (PNG in the icon theme), and carried by
// an executable as resources in its ".ziv_rsrc" section.

#include <gtest/gtest.h>

#include <elf.h>
#include <fstream>
#include <iterator>

#include "platform/app/AppDefs.h"
#include "platform/app/BMessage.h"
#include "platform/interface/BBitmap.h"
#include "platform/interface/SystemColors.h"
#include "platform/storage/BAppFileInfo.h"
#include "platform/storage/BFile.h"
#include "platform/storage/BMimeType.h"
#include "platform/storage/BResources.h"
#include "platform/storage/IconData.h"
#include "tests/platform/storage/TempFolder.h"
#include "tests/platform/storage/TestIcon.h"

namespace {

// Checks icons along two paths. The MimeIconTest cases store them through BMimeType as PNG files
// in a theme folder below a temporary directory and read them back, into both 32-bit and
// colour-mapped bitmaps. The other tests read resource archives through BResources and
// BAppFileInfo, from memory, from written files and from the running test program, which carries
// the test icon itself. Both paths also get damaged input, which must end in a status code.
// FillTestIcon and HoldsTestIcon tie the tests together: one draws the known picture, the other
// recognises it.
constexpr const char* kTestType = "application/x-vnd.ziv-test";

// A BRect includes its right and bottom edges, so a side of 32 pixels runs from 0 to 31.
BRect Square(int32 size)
{
  return BRect(0, 0, size - 1, size - 1);
}

std::string Slurp(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// SetUp points XDG_DATA_HOME into the temporary folder before any BMimeType is used, so that icons
// are written there and not into the user's own theme.
class MimeIconTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    ASSERT_TRUE(fTemp.Valid());
    setenv("XDG_DATA_HOME", (fTemp / "data").c_str(), 1);
  }
  TempFolder fTemp;
};

TEST_F(MimeIconTest, IconsGoToTheIconThemeAndComeBack)
{
  BMimeType type(kTestType);
  for (icon_size which : {B_LARGE_ICON, B_MINI_ICON}) {
    SCOPED_TRACE(static_cast<int>(which));
    BBitmap icon(Square(which), B_RGBA32);
    FillTestIcon(&icon);
    BBitmap back(Square(which), B_RGBA32);
    // In the second pass the large icon is already stored, so this also shows that a mini icon is
    // not made from it by scaling.
    EXPECT_EQ(type.GetIcon(&back, which), B_ENTRY_NOT_FOUND);
    ASSERT_EQ(type.SetIcon(&icon, which), B_OK);

    std::string size = std::to_string(static_cast<int>(which));
    // The slash of the MIME type becomes a dash in the file name. B_LARGE_ICON leads to the folder
    // 32x32, B_MINI_ICON to 16x16.
    std::string path = fTemp / ("data/icons/hicolor/" + size + "x" + size + "/mimetypes/application-x-vnd.ziv-test.png");
    EXPECT_EQ(type.IconPath(which), path);
    // A PNG file begins with one byte that is not text, followed by these three letters.
    EXPECT_EQ(Slurp(path).substr(1, 3), "PNG");

    ASSERT_EQ(type.GetIcon(&back, which), B_OK);
    EXPECT_TRUE(HoldsTestIcon(back));

    // Into a colour-mapped bitmap: the nearest system colour, laid on white
    // where the icon is clear.
    BBitmap mapped(Square(which), B_CMAP8);
    ASSERT_EQ(type.GetIcon(&mapped, which), B_OK);
    const uint8* indices = static_cast<const uint8*>(mapped.Bits());
    uint8 pixel[4];
    TestIconPixel(5, 7, pixel);
    // The pixel at column 5, row 7 is compared. TestIconPixel gives blue, green, red, alpha, hence
    // the reversed order of the arguments; rows are found by BytesPerRow, as they may be padded.
    EXPECT_EQ(indices[7 * mapped.BytesPerRow() + 5], index_for_color(pixel[2], pixel[1], pixel[0]));
    const color_map* colors = system_colors();
    EXPECT_EQ(colors->color_list[indices[0]], (rgb_color{255, 255, 255, 255}));
  }

  // The wrong size, a bad colour space and a damaged file are refused.
  BBitmap wrong(Square(20), B_RGBA32);
  // 20 x 20 matches neither icon size, so both storing and loading must refuse the bitmap.
  EXPECT_EQ(type.SetIcon(&wrong, B_LARGE_ICON), B_BAD_VALUE);
  EXPECT_EQ(type.GetIcon(&wrong, B_LARGE_ICON), B_BAD_VALUE);
  BBitmap grey(Square(32), B_GRAY8);
  EXPECT_EQ(type.SetIcon(&grey, B_LARGE_ICON), B_BAD_VALUE);
  BBitmap large(Square(32), B_RGBA32);
  // An intact 16 x 16 PNG put in the place of the 32 x 32 one: the picture's real size counts, not
  // the folder it lies in.
  std::string mini = Slurp(type.IconPath(B_MINI_ICON));
  ASSERT_TRUE(fTemp.Write("data/icons/hicolor/32x32/mimetypes/application-x-vnd.ziv-test.png", mini));
  EXPECT_EQ(type.GetIcon(&large, B_LARGE_ICON), B_BAD_DATA);  // a 16 x 16 picture
  // The first 40 bytes hold the 8-byte PNG signature and the 25-byte header chunk, so the header
  // can still be read while the pixels are missing.
  ASSERT_TRUE(fTemp.Write("data/icons/hicolor/32x32/mimetypes/application-x-vnd.ziv-test.png", mini.substr(0, 40)));
  EXPECT_EQ(type.GetIcon(&large, B_LARGE_ICON), B_BAD_DATA);

  // Setting a NULL icon removes the stored one, here even though its file is damaged.
  EXPECT_EQ(type.SetIcon(nullptr, B_LARGE_ICON), B_OK);
  EXPECT_EQ(type.GetIcon(&large, B_LARGE_ICON), B_ENTRY_NOT_FOUND);
}

TEST_F(MimeIconTest, AnIconInstalledInTheSystemThemeCountsUntilTheUserHasOne)
{
  // The list is searched in order, and its first folder does not exist: a missing folder must not
  // end the search.
  setenv("XDG_DATA_DIRS", ((fTemp / "missing") + ":" + (fTemp / "system")).c_str(), 1);
  BMimeType type(kTestType);
  BBitmap installed(Square(32), B_RGBA32);
  FillTestIcon(&installed);
  std::vector<uint8> png;
  // The file is encoded and written by hand because SetIcon would put it into the user's folder,
  // not the system one.
  ASSERT_EQ(encode_icon_png(&installed, 32, &png), B_OK);
  ASSERT_EQ(create_directory((fTemp / "system/icons/hicolor/32x32/mimetypes").c_str(), 0755), B_OK);
  ASSERT_TRUE(fTemp.Write("system/icons/hicolor/32x32/mimetypes/application-x-vnd.ziv-test.png",
                          std::string(png.begin(), png.end())));

  BBitmap back(Square(32), B_RGBA32);
  ASSERT_EQ(type.GetIcon(&back, B_LARGE_ICON), B_OK);
  EXPECT_TRUE(HoldsTestIcon(back));
  EXPECT_EQ(type.GetIcon(&back, B_MINI_ICON), B_ENTRY_NOT_FOUND) << "no size of its own, no icon";

  // The user's own icon comes first.
  BBitmap own(Square(32), B_RGBA32);
  // Fills all four bytes of each pixel with 0x40. Byte 100, checked below, is the first byte of
  // pixel 25 in the top row.
  memset(own.Bits(), 0x40, own.BitsLength());
  ASSERT_EQ(type.SetIcon(&own, B_LARGE_ICON), B_OK);
  ASSERT_EQ(type.GetIcon(&back, B_LARGE_ICON), B_OK);
  EXPECT_EQ(static_cast<const uint8*>(back.Bits())[100], 0x40);
  // The variable belongs to the whole process, so it would otherwise still direct the lookups of
  // later tests to this folder.
  unsetenv("XDG_DATA_DIRS");
}

TEST_F(MimeIconTest, ColourMappedIconsKeepTheirColours)
{
  BBitmap icon(Square(16), B_CMAP8);
  uint8* bits = static_cast<uint8*>(icon.Bits());
  for (int32 y = 0; y < 16; ++y) {
    for (int32 x = 0; x < 16; ++x)
      bits[y * icon.BytesPerRow() + x] = static_cast<uint8>(y * 16 + x);
  }
  BMimeType type(kTestType);
  ASSERT_EQ(type.SetIcon(&icon, B_MINI_ICON), B_OK);
  BBitmap back(Square(16), B_CMAP8);
  ASSERT_EQ(type.GetIcon(&back, B_MINI_ICON), B_OK);
  const uint8* indices = static_cast<const uint8*>(back.Bits());
  const color_map* colors = system_colors();
  for (int32 i = 0; i < 256; ++i) {
    // Colours are compared and not indices, so an entry may come back as a different index with
    // the same colour.
    rgb_color got = colors->color_list[indices[(i / 16) * back.BytesPerRow() + i % 16]];
    EXPECT_EQ(got, colors->color_list[i]) << "index " << i;
  }
}

TEST(BResourcesTest, ArchivesRoundTripAndDamageIsRefused)
{
  // The items cover a negative id, an empty name, empty data and a block of 1000 bytes; two share
  // a type and differ in id and name.
  std::vector<BResources::Item> items = {
    {B_PNG_ICON_TYPE, 32, "image/x-a", {1, 2, 3}},
    {0x54455854, -5, "", {}},
    {0x54455854, 7, "note", std::vector<uint8>(1000, 0xab)},
  };
  std::vector<uint8> archive = BResources::BuildArchive(items);
  BResources resources;
  ASSERT_EQ(resources.SetTo(archive.data(), archive.size()), B_OK);
  EXPECT_EQ(resources.CountResources(), 3);
  size_t size = 0;
  const void* data = resources.LoadResource(B_PNG_ICON_TYPE, 32, "image/x-a", &size);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(size, 3u);
  EXPECT_TRUE(resources.HasResource(0x54455854, -5));
  EXPECT_TRUE(resources.HasResource(0x54455854, "note"));
  EXPECT_FALSE(resources.HasResource(0x54455854, "other"));
  // Type and name match here but the id does not, and all three have to.
  EXPECT_EQ(resources.LoadResource(B_PNG_ICON_TYPE, 16, "image/x-a", &size), nullptr);

  // Every shorter prefix, and every extra byte, is damage.
  for (size_t cut = 0; cut < archive.size(); ++cut) {
    BResources part;
    ASSERT_EQ(part.SetTo(archive.data(), cut), B_BAD_DATA) << "cut at " << cut;
    // A refused archive leaves no items behind, not even those that lay whole before the cut.
    EXPECT_EQ(part.CountResources(), 0);
  }
  std::vector<uint8> longer = archive;
  longer.push_back(0);
  EXPECT_EQ(resources.SetTo(longer.data(), longer.size()), B_BAD_DATA);

  // One 32-bit field to overwrite, by its byte offset in the archive.
  struct Patch {
    const char* what;
    size_t offset;
    uint32 value;
  };
  // The archive starts with 12 bytes: magic, version and count. The first item follows, with its
  // name length at 12 + 8 = 20 and its data length at 24. The huge lengths catch a bounds check
  // that adds in 32 bits: 0xfffffff0 + 0x20 would wrap to 0x10 and seem to fit.
  const Patch patches[] = {
    {"magic", 0, 0x43535259},
    {"version", 4, 2},
    {"absurd count", 8, 0xffffffff},
    {"absurd name length", 12 + 8, 0xfffffff0},
    {"absurd data length", 12 + 12, 0x7fffffff},
  };
  for (const Patch& p : patches) {
    // Each patch starts from a fresh copy, so that just one field is wrong at a time. The value
    // goes in with its lowest byte first: version 2 becomes 02 00 00 00.
    std::vector<uint8> bad = archive;
    for (int i = 0; i < 4; ++i)
      bad[p.offset + i] = static_cast<uint8>(p.value >> (8 * i));
    EXPECT_EQ(resources.SetTo(bad.data(), bad.size()), B_BAD_DATA) << p.what;
  }
}

TEST(BAppFileInfoTest, IconsOfTheRunningExecutable)
{
  // This link leads to the running test program, so the test depends on the icons and the note
  // having been built into it.
  BFile self("/proc/self/exe", B_READ_ONLY);
  ASSERT_EQ(self.InitCheck(), B_OK);
  BAppFileInfo info(&self);
  ASSERT_EQ(info.InitCheck(), B_OK);
  for (icon_size which : {B_LARGE_ICON, B_MINI_ICON}) {
    BBitmap icon(Square(which), B_RGBA32);
    ASSERT_EQ(info.GetIconForType(kTestType, &icon, which), B_OK) << static_cast<int>(which);
    EXPECT_TRUE(HoldsTestIcon(icon));
  }
  BBitmap mapped(Square(32), B_CMAP8);
  EXPECT_EQ(info.GetIconForType(kTestType, &mapped, B_LARGE_ICON), B_OK);
  BBitmap icon(Square(32), B_RGBA32);
  EXPECT_EQ(info.GetIconForType("application/x-other", &icon, B_LARGE_ICON), B_ENTRY_NOT_FOUND);
  EXPECT_EQ(info.GetIconForType(kTestType, &icon, B_MINI_ICON), B_BAD_VALUE);  // 32 x 32 bitmap
  EXPECT_EQ(info.GetIconForType(nullptr, &icon, B_LARGE_ICON), B_BAD_VALUE);

  // Reads the same open file as `info` does, so neither may count on the file position that the
  // other left.
  BResources resources(&self);
  ASSERT_EQ(resources.InitCheck(), B_OK);
  size_t size = 0;
  const char* note = static_cast<const char*>(resources.LoadResource(0x54455854, 1, "note", &size));
  ASSERT_NE(note, nullptr);
  // The resource is a run of bytes with a length, not a C string, hence the explicit size.
  EXPECT_NE(std::string(note, size).find("TestIconPixel"), std::string::npos);
}

TEST(BAppFileInfoTest, FilesWithoutOrWithBrokenResources)
{
  TempFolder temp;
  ASSERT_TRUE(temp.Valid());
  std::string self = Slurp("/proc/self/exe");
  ASSERT_GT(self.size(), sizeof(Elf64_Ehdr));

  struct Case {
    const char* what;
    std::string bytes;
    // The status expected from InitCheck; whatever it is, asking for an icon must fail.
    status_t info;  // BAppFileInfo::SetTo
  };
  std::vector<Case> cases = {
    {"text", "just some text", B_BAD_DATA},
    {"empty", "", B_BAD_DATA},
    {"truncated header", self.substr(0, 20), B_BAD_DATA},
    {"no section table", self.substr(0, sizeof(Elf64_Ehdr)), B_OK},
  };
  // Copies the whole program and changes one field of the copy's ELF header, leaving everything
  // else valid.
  auto patched = [&](const char* what, auto change, status_t expected) {
    std::string bytes = self;
    change(reinterpret_cast<Elf64_Ehdr*>(bytes.data()));
    cases.push_back({what, bytes, expected});
  };
  // A table that starts past the end is taken as a file without sections, like the bare header
  // above: InitCheck succeeds and only the icon is missing. A table that starts inside the file
  // but does not fit is damage instead.
  patched("section table past the end", [](Elf64_Ehdr* h) { h->e_shoff = ~0ull >> 1; }, B_OK);
  // 65535 entries of 64 bytes would need about 4 MB from the table's start, more than the file has
  // left there.
  patched("absurd section count", [](Elf64_Ehdr* h) { h->e_shnum = 0xffff; }, B_BAD_DATA);
  // Valid indices run from 0 to e_shnum - 1, so e_shnum is the first one out of range.
  patched("names index out of range", [](Elf64_Ehdr* h) { h->e_shstrndx = h->e_shnum; }, B_BAD_DATA);
  patched("wrong header size", [](Elf64_Ehdr* h) { h->e_shentsize = 12; }, B_BAD_DATA);
  // Cut inside the section table.
  cases.push_back({"cut in the section table", self.substr(0, self.size() - 100), B_BAD_DATA});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(temp.Write("app", c.bytes));
    BFile file((temp / "app").c_str(), B_READ_ONLY);
    BAppFileInfo info(&file);
    EXPECT_EQ(info.InitCheck(), c.info);
    BBitmap icon(Square(32), B_RGBA32);
    EXPECT_NE(info.GetIconForType(kTestType, &icon, B_LARGE_ICON), B_OK);
  }

  // A real program without resources has no icons, and says so.
  BFile shell("/bin/sh", B_READ_ONLY);
  BAppFileInfo info(&shell);
  // A sound ELF file without the resource section is valid, so the lookup below answers "not
  // found" and not "bad data".
  EXPECT_EQ(info.InitCheck(), B_OK);
  BBitmap icon(Square(32), B_RGBA32);
  EXPECT_EQ(info.GetIconForType(kTestType, &icon, B_LARGE_ICON), B_ENTRY_NOT_FOUND);
}

TEST(BAppFileInfoTest, IdentityRoundTripsAndDamagedItemsAreRefused)
{
  TempFolder temp;
  ASSERT_TRUE(temp.Valid());
  // Writes the archive as the whole file, with no ELF program around it, and BAppFileInfo accepts
  // that too. The ASSERT macros return from this lambda only: after a failure in here the calling
  // test goes on.
  auto infoOf = [&](const std::vector<BResources::Item>& items, BFile* file, BAppFileInfo* info) {
    std::vector<uint8> archive = BResources::BuildArchive(items);
    ASSERT_TRUE(temp.Write("app", std::string(archive.begin(), archive.end())));
    ASSERT_EQ(file->SetTo((temp / "app").c_str(), B_READ_ONLY), B_OK);
    ASSERT_EQ(info->SetTo(file), B_OK);
  };

  version_info version = {1, 2, 3, B_APPV_BETA, 4, "Test 1.2.3", "1.2.3 a test"};
  BMessage types;
  types.AddString("types", "text/x-one");
  types.AddString("types", "text/x-two");
  {
    BFile file;
    BAppFileInfo info;
    infoOf({BAppFileInfo::SignatureResource("application/x-vnd.ziv-test"), BAppFileInfo::AppFlagsResource(B_EXCLUSIVE_LAUNCH),
            BAppFileInfo::VersionResource(version), BAppFileInfo::SupportedTypesResource(types)},
           &file, &info);
    char signature[B_MIME_TYPE_LENGTH];
    ASSERT_EQ(info.GetSignature(signature), B_OK);
    EXPECT_STREQ(signature, "application/x-vnd.ziv-test");
    uint32 flags = 0;
    ASSERT_EQ(info.GetAppFlags(&flags), B_OK);
    EXPECT_EQ(flags, uint32(B_EXCLUSIVE_LAUNCH));
    version_info back;
    ASSERT_EQ(info.GetVersionInfo(&back, B_APP_VERSION_KIND), B_OK);
    EXPECT_EQ(std::vector<uint32>({back.major, back.middle, back.minor, back.variety, back.internal}),
              std::vector<uint32>({1, 2, 3, B_APPV_BETA, 4}));
    EXPECT_STREQ(back.short_info, "Test 1.2.3");
    EXPECT_STREQ(back.long_info, "1.2.3 a test");
    BMessage read;
    ASSERT_EQ(info.GetSupportedTypes(&read), B_OK);
    const char* type = nullptr;
    // Index 1 is the second string, so this shows that both types were kept, in order.
    EXPECT_EQ(read.FindString("types", 1, &type), B_OK);
    EXPECT_STREQ(type, "text/x-two");
    // No icon for its own signature.
    BBitmap icon(Square(32), B_RGBA32);
    EXPECT_EQ(info.GetIcon(&icon, B_LARGE_ICON), B_ENTRY_NOT_FOUND);
  }

  // Items with the right names but wrong contents.
  auto item = [](type_code type, const char* name, std::string bytes) {
    // All damaged items carry the id 1 and the type and name of a real one, so that they are found
    // and then fail on their contents.
    return BResources::Item{type, 1, name, std::vector<uint8>(bytes.begin(), bytes.end())};
  };
  std::vector<uint8> versionBytes = BAppFileInfo::VersionResource(version).data;
  std::string unterminated(versionBytes.begin(), versionBytes.end());
  // The five 32-bit numbers take 20 bytes, and the 64 bytes of short_info follow, up to 84.
  // Filling them all leaves the text without its closing zero.
  std::fill(unterminated.begin() + 20, unterminated.begin() + 84, 'x');
  // The signature has a zero inside, and the length of 11 (5 + 1 + 5) is given because the string
  // would otherwise stop there. The flags have 3 bytes where a 32-bit number needs 4.
  std::vector<BResources::Item> damaged = {
    item(B_APP_SIGNATURE_TYPE, "signature", std::string("text/\0plain", 11)),
    item(B_APP_FLAGS_TYPE, "flags", "abc"),
    item(B_VERSION_INFO_TYPE, "version", unterminated),
    item(B_MESSAGE_TYPE_CODE, "supported types", "not a message"),
  };
  BFile file;
  BAppFileInfo info;
  infoOf(damaged, &file, &info);
  char signature[B_MIME_TYPE_LENGTH];
  EXPECT_EQ(info.GetSignature(signature), B_BAD_DATA);
  uint32 flags;
  EXPECT_EQ(info.GetAppFlags(&flags), B_BAD_DATA);
  version_info back;
  EXPECT_EQ(info.GetVersionInfo(&back, B_APP_VERSION_KIND), B_BAD_DATA);
  BMessage read;
  EXPECT_EQ(info.GetSupportedTypes(&read), B_BAD_DATA);

  // Now the lengths are wrong: a signature of 300 characters is too long, and 100 bytes of version
  // data end 16 bytes into long_info, which starts at 84.
  damaged = {item(B_APP_SIGNATURE_TYPE, "signature", std::string(300, 'a')),
             item(B_VERSION_INFO_TYPE, "version", unterminated.substr(0, 100))};
  infoOf(damaged, &file, &info);
  EXPECT_EQ(info.GetSignature(signature), B_BAD_DATA);
  EXPECT_EQ(info.GetVersionInfo(&back, B_APP_VERSION_KIND), B_BAD_DATA);
  // The new archive has no flags item. "Not found", where the previous archive gave B_BAD_DATA,
  // shows that SetTo dropped the old items.
  EXPECT_EQ(info.GetAppFlags(&flags), B_ENTRY_NOT_FOUND);
}

}  // namespace
