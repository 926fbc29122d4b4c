// The program's identity as the built executable carries it, and the
// program installed with cmake --install into a staging folder (DESTDIR):
// its layout, the menu entry (desktop-file-validate), the icons and the
// playlist type in the shared MIME database as the desktop and our own
// platform read them, and the translator modules beside the executable.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "app/Identity.h"
#include "platform/app/AppDefs.h"
#include "platform/app/BMessage.h"
#include "platform/interface/BBitmap.h"
#include "platform/storage/BAppFileInfo.h"
#include "platform/storage/BFile.h"
#include "platform/storage/BMimeType.h"
#include "platform/support/BMallocIO.h"
#include "platform/translation/BBitmapStream.h"
#include "platform/translation/BTranslatorRoster.h"
#include "platform/translation/TranslatorModules.h"
#include "tests/platform/storage/TempFolder.h"

namespace {

std::string Slurp(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs a program (looked up in PATH) with extra environment variables;
// its exit status, or -1 when it could not run. Output goes to *output.
int RunProgram(const std::vector<std::string>& argv, const std::vector<std::string>& env, std::string* output)
{
  int pipeEnds[2];
  if (pipe2(pipeEnds, O_CLOEXEC) != 0)
    return -1;
  pid_t child = fork();
  if (child == 0) {
    dup2(pipeEnds[1], 1);
    dup2(pipeEnds[1], 2);
    for (const std::string& assignment : env)
      putenv(const_cast<char*>(assignment.c_str()));
    std::vector<char*> args;
    for (const std::string& arg : argv)
      args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  close(pipeEnds[1]);
  char buffer[4096];
  ssize_t n;
  while ((n = read(pipeEnds[0], buffer, sizeof(buffer))) > 0)
    output->append(buffer, static_cast<size_t>(n));
  close(pipeEnds[0]);
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child)
    return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The width and height a PNG file's header gives; 0 when it is none.
std::pair<int, int> PngSize(const std::string& path)
{
  std::string png = Slurp(path);
  if (png.size() < 24 || png.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 || png.compare(12, 4, "IHDR") != 0)
    return {0, 0};
  auto number = [&](size_t at) {
    return int(uint8(png[at])) << 24 | int(uint8(png[at + 1])) << 16 | int(uint8(png[at + 2])) << 8
           | int(uint8(png[at + 3]));
  };
  return {number(16), number(20)};
}

// The identity an executable carries, checked against the program's own.
void ExpectIdentity(const std::string& executable)
{
  BFile file(executable.c_str(), B_READ_ONLY);
  ASSERT_EQ(file.InitCheck(), B_OK) << executable;
  BAppFileInfo info(&file);
  ASSERT_EQ(info.InitCheck(), B_OK);

  char signature[B_MIME_TYPE_LENGTH];
  ASSERT_EQ(info.GetSignature(signature), B_OK);
  EXPECT_STREQ(signature, gAppSig);
  uint32 flags = 0xFFFF;
  ASSERT_EQ(info.GetAppFlags(&flags), B_OK);
  EXPECT_EQ(flags, uint32(B_SINGLE_LAUNCH));

  version_info version;
  ASSERT_EQ(info.GetVersionInfo(&version, B_APP_VERSION_KIND), B_OK);
  EXPECT_EQ(version.major, 1u);
  EXPECT_EQ(version.middle, 0u);
  EXPECT_EQ(version.minor, 0u);
  EXPECT_EQ(version.variety, uint32(B_APPV_FINAL));
  EXPECT_EQ(version.internal, 0u);
  EXPECT_STREQ(version.short_info, "Zivezerez 1.0");
  EXPECT_EQ(std::string(version.long_info).rfind("1.0", 0), 0u) << version.long_info;
  EXPECT_EQ(info.GetVersionInfo(&version, B_SYSTEM_VERSION_KIND), B_ENTRY_NOT_FOUND);

  BMessage types;
  ASSERT_EQ(info.GetSupportedTypes(&types), B_OK);
  const char* type = nullptr;
  ASSERT_EQ(types.FindString("types", 0, &type), B_OK);
  EXPECT_STREQ(type, gListMimeType);
  EXPECT_NE(types.FindString("types", 1, &type), B_OK) << "one supported type only";

  // Colour-mapped icons of both sizes, for the application and the
  // playlist type, each a picture and not a blank square.
  for (const char* owner : {gAppSig, gListMimeType}) {
    for (icon_size which : {B_LARGE_ICON, B_MINI_ICON}) {
      SCOPED_TRACE(std::string(owner) + " " + std::to_string(int(which)));
      BBitmap icon(BRect(0, 0, which - 1, which - 1), B_CMAP8);
      ASSERT_EQ(info.GetIconForType(owner, &icon, which), B_OK);
      std::set<uint8> colours;
      for (int32 y = 0; y < which; ++y) {
        for (int32 x = 0; x < which; ++x)
          colours.insert(static_cast<const uint8*>(icon.Bits())[y * icon.BytesPerRow() + x]);
      }
      EXPECT_GE(colours.size(), 6u);
    }
  }
  BBitmap own(BRect(0, 0, 31, 31), B_CMAP8), forSignature(BRect(0, 0, 31, 31), B_CMAP8);
  ASSERT_EQ(info.GetIcon(&own, B_LARGE_ICON), B_OK);
  ASSERT_EQ(info.GetIconForType(gAppSig, &forSignature, B_LARGE_ICON), B_OK);
  EXPECT_EQ(std::string(static_cast<const char*>(own.Bits()), size_t(own.BitsLength())),
            std::string(static_cast<const char*>(forSignature.Bits()), size_t(forSignature.BitsLength())));
}

}  // namespace

TEST(Identity, TheBuiltExecutableCarriesTheProgramsIdentity)
{
  ExpectIdentity(ZIV_EXECUTABLE);
}

TEST(Install, StagedInstallHasTheDesktopLayoutAndItsFilesAreValid)
{
  TempFolder stage;
  ASSERT_TRUE(stage.Valid());
  std::string output;
  int status = RunProgram({"cmake", "--install", ZIV_BUILD_DIR, "--prefix", "/usr/local"},
                   {"DESTDIR=" + stage.Path()}, &output);
  ASSERT_EQ(status, 0) << output;
  std::string prefix = stage / "usr/local";

  // The command is a link to the executable, which has its data folder
  // beside it: the program's folder is where the link leads.
  struct stat st;
  ASSERT_EQ(lstat((prefix + "/bin/zivezerez").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  char resolved[PATH_MAX];
  ASSERT_NE(realpath((prefix + "/bin/zivezerez").c_str(), resolved), nullptr);
  EXPECT_EQ(std::string(resolved), prefix + "/lib/zivezerez/zivezerez");
  EXPECT_EQ(access(resolved, X_OK), 0);
  ASSERT_EQ(stat((prefix + "/lib/zivezerez/data").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_NE(stat((prefix + "/lib/zivezerez/data/strings").c_str(), &st), 0) << "no strings file by default";
  ExpectIdentity(resolved);

  // The translator modules lie where the installed program looks for them,
  // and the staged ones decode their formats.
  std::string modules = translator_modules::FolderBeside(resolved);
  EXPECT_EQ(modules, prefix + "/lib/zivezerez/modules");
  EXPECT_EQ(translator_modules::FoldersFor(resolved), std::vector<std::string>{modules})
    << "an installed program looks for modules beside itself only";
  std::vector<std::string> built = {translator_modules::FolderBeside(ZIV_EXECUTABLE),
                                    std::string(ZIV_BUILD_DIR) + "/modules"};
  EXPECT_EQ(translator_modules::FoldersFor(ZIV_EXECUTABLE), built) << "and one in the build tree in its modules too";
  for (const TranslatorModuleInfo* module : {&translator_modules::kHEIFModule, &translator_modules::kTIFFModule,
                                             &translator_modules::kJXLModule, &translator_modules::kRAWModule,
                                             &translator_modules::kSVGModule, &translator_modules::kJPEG2000Module})
    EXPECT_EQ(access((modules + "/" + module->file + ".so").c_str(), R_OK), 0) << module->file;
  for (auto [module, seed] : {std::pair{"heif", "seed.heic"}, {"jpeg2000", "seed.jp2"}, {"tiff", "seed.tif"}}) {
    BTranslator* translator = translator_modules::NewTranslatorFrom(modules + "/" + module + ".so");
    ASSERT_NE(translator, nullptr) << module;
    BTranslatorRoster roster;
    roster.AddTranslator(translator);
    std::string bytes = Slurp(std::string(ZIV_TRANSLATION_CORPUS) + "/" + seed);
    BMemoryIO in(bytes.data(), bytes.size());
    BBitmapStream out;
    EXPECT_EQ(roster.Translate(&in, nullptr, nullptr, &out, B_TRANSLATOR_BITMAP), B_OK) << seed;
    BBitmap* bitmap = nullptr;
    ASSERT_EQ(out.DetachBitmap(&bitmap), B_OK) << seed;
    EXPECT_GT(bitmap->Bounds().Width(), 0) << seed;
    delete bitmap;
  }

  // The menu entry.
  std::string desktop = prefix + "/share/applications/zivezerez.desktop";
  output.clear();
  EXPECT_EQ(RunProgram({"desktop-file-validate", desktop}, {}, &output), 0) << output;
  std::string entry = Slurp(desktop);
  EXPECT_NE(entry.find("\nExec=zivezerez "), std::string::npos);
  EXPECT_NE(entry.find("\nIcon=zivezerez\n"), std::string::npos);
  EXPECT_NE(entry.find("\nName=Zivezerez\n"), std::string::npos);
  size_t mime = entry.find("\nMimeType=");
  ASSERT_NE(mime, std::string::npos);
  std::string types = entry.substr(mime + 10, entry.find('\n', mime + 1) - mime - 10);
  for (const char* type : {gListMimeType, "image/jpeg", "image/png", "image/gif", "image/webp", "image/tiff"})
    EXPECT_NE((";" + types).find(std::string(";") + type + ";"), std::string::npos) << type << " in " << types;

  // The icons, at every size, for the program and for its playlists.
  for (int size : {16, 32, 48, 128, 256}) {
    std::string folder = prefix + "/share/icons/hicolor/" + std::to_string(size) + "x" + std::to_string(size);
    for (std::string icon : {folder + "/apps/zivezerez.png", folder + "/mimetypes/application-x-vnd.qz_vistrolalist.png"})
      EXPECT_EQ(PngSize(icon), std::make_pair(size, size)) << icon;
  }

  // The type package compiles into a database that holds the playlist type
  // with its description, and our platform finds description and icons
  // there as in any system folder.
  std::string share = prefix + "/share";
  output.clear();
  ASSERT_EQ(RunProgram({"update-mime-database", share + "/mime"}, {}, &output), 0) << output;
  std::string compiled = Slurp(share + "/mime/application/x-vnd.qz_vistrolalist.xml");
  EXPECT_NE(compiled.find("<comment>Vistrola Playlist</comment>"), std::string::npos) << compiled;

  setenv("XDG_DATA_HOME", (stage / "home").c_str(), 1);
  setenv("XDG_DATA_DIRS", share.c_str(), 1);
  BMimeType playlist(gListMimeType);
  EXPECT_TRUE(playlist.IsInstalled());
  char description[B_MIME_TYPE_LENGTH];
  ASSERT_EQ(playlist.GetShortDescription(description), B_OK);
  EXPECT_STREQ(description, gListMimeName);
  for (icon_size which : {B_LARGE_ICON, B_MINI_ICON}) {
    BBitmap icon(BRect(0, 0, which - 1, which - 1), B_CMAP8);
    EXPECT_EQ(playlist.GetIcon(&icon, which), B_OK) << int(which);
  }
}
