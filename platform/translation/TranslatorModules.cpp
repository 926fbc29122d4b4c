// The stand-ins for the translators that live in modules, with the tests
// that decide whether a stream is worth loading a module for. Each test
// lets through at least every stream that the module's translator reads
// (its own test is the same or stricter), so the roster finds the same
// translator for every stream as if the module were always loaded.

#include "platform/translation/TranslatorModules.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstring>

#include "platform/translation/CameraRaw.h"
#include "platform/translation/ModuleTranslator.h"
#include "platform/translation/PictureTranslator.h"

namespace {

bool StartsWith(const uint8* head, size_t n, const void* bytes, size_t size, size_t at = 0) {
  return n >= at + size && std::memcmp(head + at, bytes, size) == 0;
}

bool MayBeHEIF(BPositionIO*, const uint8* head, size_t n) { return n >= 16 && StartsWith(head, n, "ftyp", 4, 4); }

// Little- and big-endian TIFF and BigTIFF that are no camera's raw file.
bool MayBeTIFF(BPositionIO* source, const uint8* head, size_t n) {
  if (n < 8)
    return false;
  bool ii = head[0] == 'I' && head[1] == 'I' && (head[2] == 42 || head[2] == 43) && head[3] == 0;
  bool mm = head[0] == 'M' && head[1] == 'M' && head[2] == 0 && (head[3] == 42 || head[3] == 43);
  return (ii || mm) && !translation_support::IsCameraRaw(source, head, n);
}

// A bare codestream, or the container's signature box.
bool MayBeJXL(BPositionIO*, const uint8* head, size_t n) {
  static const uint8 kContainer[12] = {0, 0, 0, 0x0c, 'J', 'X', 'L', ' ', 0x0d, 0x0a, 0x87, 0x0a};
  return StartsWith(head, n, "\xff\x0a", 2) || StartsWith(head, n, kContainer, sizeof(kContainer));
}

bool MayBeRAW(BPositionIO* source, const uint8* head, size_t n) {
  return camera_raw::RawFamily(source, head, n) >= 0;
}

// Gzip-compressed, or text whose first mark (after a byte order mark and
// white space) opens an element or a declaration.
bool MayBeSVG(BPositionIO*, const uint8* head, size_t n) {
  if (StartsWith(head, n, "\x1f\x8b\x08", 3))
    return true;
  size_t at = StartsWith(head, n, "\xef\xbb\xbf", 3) ? 3 : 0;
  while (at < n && (head[at] == ' ' || head[at] == '\t' || head[at] == '\r' || head[at] == '\n'))
    at++;
  return at < n && head[at] == '<';
}

bool MayBeJPEG2000(BPositionIO*, const uint8* head, size_t n) {
  static const uint8 kJP2Signature[12] = {0, 0, 0, 0x0c, 'j', 'P', ' ', ' ', 0x0d, 0x0a, 0x87, 0x0a};
  return StartsWith(head, n, kJP2Signature, sizeof(kJP2Signature)) || StartsWith(head, n, "\xff\x4f\xff\x51", 4);
}

}  // namespace

namespace translator_modules {

std::string FolderBeside(const std::string& executable) {
  size_t slash = executable.rfind('/');
  return (slash == std::string::npos ? std::string(".") : executable.substr(0, slash)) + "/modules";
}

BTranslator* NewTranslatorFrom(const std::string& path) {
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr)
    return nullptr;
  auto make = reinterpret_cast<BTranslator* (*)()>(dlsym(handle, kEntryPoint));
  return make != nullptr ? make() : nullptr;
}

std::vector<std::string> FoldersFor(const std::string& executable) {
  std::vector<std::string> folders = {FolderBeside(executable)};
#ifdef ZIV_BUILD_TREE
  // Only a program of the build tree without modules of its own looks
  // there: an installed one must not load code from a folder that may be
  // anybody's by then.
  const std::string tree = ZIV_BUILD_TREE;
  struct stat st;
  if (executable.compare(0, tree.size() + 1, tree + "/") == 0 && stat(folders[0].c_str(), &st) != 0)
    folders.push_back(tree + "/modules");
#endif
  return folders;
}

std::vector<std::string> Folders() {
  char self[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
  if (n <= 0)
    return {};
  self[n] = '\0';
  return FoldersFor(self);
}

}  // namespace translator_modules

using namespace translator_modules;

BTranslator* NewHEIFTranslator() { return new ModuleTranslator(kHEIFModule, MayBeHEIF); }
BTranslator* NewTIFFTranslator() { return new ModuleTranslator(kTIFFModule, MayBeTIFF); }
BTranslator* NewJXLTranslator() { return new ModuleTranslator(kJXLModule, MayBeJXL); }
BTranslator* NewRAWTranslator() { return new ModuleTranslator(kRAWModule, MayBeRAW); }
BTranslator* NewSVGTranslator() { return new ModuleTranslator(kSVGModule, MayBeSVG); }
BTranslator* NewJPEG2000Translator() { return new ModuleTranslator(kJPEG2000Module, MayBeJPEG2000); }
