// The translators that live in modules: every module loads from the build
// tree, the roster with its stand-ins finds the same translator for every
// stream as one built with the modules' translators themselves, pictures
// of the built-in formats load no module, and a missing module fails its
// own formats only.

#include <gtest/gtest.h>

#include <dirent.h>
#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/support/BMallocIO.h"
#include "platform/translation/BBitmapStream.h"
#include "platform/translation/BTranslatorRoster.h"
#include "platform/translation/ModuleTranslator.h"
#include "platform/translation/PictureTranslator.h"
#include "platform/translation/TranslatorModules.h"

namespace {

using namespace translator_modules;

// These are the modules whose loaded state CommonPicturesLoadNoModule checks before and after
// decoding. A module left out of this list could load there unnoticed.
const TranslatorModuleInfo* const kModules[] = {&kHEIFModule, &kTIFFModule, &kJXLModule,
                                                &kRAWModule,  &kSVGModule,  &kJPEG2000Module};

// A file that can't be opened gives an empty vector and no error, since the iterator of a failed
// stream equals the end iterator. Callers notice only through what they check afterwards.
std::vector<uint8> Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Returns an empty list when the folder can't be opened; the roster test guards against that by
// requiring a minimum number of streams.
std::vector<std::string> CorpusFiles() {
  std::vector<std::string> files;
  if (DIR* dir = opendir(ZIV_TRANSLATION_CORPUS)) {
    while (dirent* e = readdir(dir))
      if (e->d_name[0] != '.')
        files.push_back(std::string(ZIV_TRANSLATION_CORPUS) + "/" + e->d_name);
    closedir(dir);
  }
  // readdir gives names in no particular order; sorting makes the streams, and so any failure,
  // come in the same order on every run.
  std::sort(files.begin(), files.end());
  return files;
}

std::string ModulePath(const TranslatorModuleInfo& module) {
  return std::string(ZIV_MODULE_FOLDER) + "/" + module.file + ".so";
}

// RTLD_NOLOAD makes dlopen return a handle only if the library is already in the process, so
// asking never loads the module and can't spoil the answer.
bool IsLoaded(const TranslatorModuleInfo& module) {
  void* handle = dlopen(ModulePath(module).c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle != nullptr)
    dlclose(handle);  // only the reference this look took
  return handle != nullptr;
}

ModuleTranslator* StandIn(BTranslator* translator) { return dynamic_cast<ModuleTranslator*>(translator); }

TEST(Modules, EveryModuleLoadsAndDescribesItsTranslatorAsItsStandIn) {
  std::unique_ptr<BTranslator> standIns[] = {
    std::unique_ptr<BTranslator>(NewHEIFTranslator()), std::unique_ptr<BTranslator>(NewTIFFTranslator()),
    std::unique_ptr<BTranslator>(NewJXLTranslator()),  std::unique_ptr<BTranslator>(NewRAWTranslator()),
    std::unique_ptr<BTranslator>(NewSVGTranslator()),  std::unique_ptr<BTranslator>(NewJPEG2000Translator())};
  for (auto& standIn : standIns) {
    ModuleTranslator* module = StandIn(standIn.get());
    ASSERT_NE(module, nullptr);
    SCOPED_TRACE(module->TranslatorName());
    // Loaded() gives null when the module can't be opened, so the check below is fatal: everything
    // after it uses the pointer.
    BTranslator* real = module->Loaded();
    ASSERT_NE(real, nullptr);
    EXPECT_EQ(StandIn(real), nullptr);
    EXPECT_STREQ(real->TranslatorName(), module->TranslatorName());
    EXPECT_STREQ(real->TranslatorInfo(), module->TranslatorInfo());
    EXPECT_EQ(real->TranslatorVersion(), module->TranslatorVersion());
    for (bool inputs : {true, false}) {
      int32 realCount = -1, count = -1;
      const translation_format* a = inputs ? real->InputFormats(&realCount) : real->OutputFormats(&realCount);
      const translation_format* b = inputs ? module->InputFormats(&count) : module->OutputFormats(&count);
      ASSERT_EQ(realCount, count);
      for (int32 i = 0; i < count; i++) {
        EXPECT_EQ(a[i].type, b[i].type);
        EXPECT_STREQ(a[i].MIME, b[i].MIME);
        EXPECT_STREQ(a[i].name, b[i].name);
      }
    }
  }
}

// The default roster's order, with each module's translator in its place.
std::unique_ptr<BTranslatorRoster> RosterWithModulesLoaded() {
  // Ids follow the order of adding, as the last test shows with 1 and 2. The comparison of ids
  // between the two rosters therefore holds only while this order matches the default roster's; a
  // translator added there needs the same place here.
  auto roster = std::make_unique<BTranslatorRoster>();
  BTranslator* (*builtIn[])() = {NewJPEGTranslator, NewPNGTranslator, NewGIFTranslator, NewWebPTranslator};
  for (auto make : builtIn)
    roster->AddTranslator(make());
  // This order is not that of kModules, so that array can't be used here.
  for (const TranslatorModuleInfo* m : {&kRAWModule, &kTIFFModule, &kHEIFModule, &kJXLModule})
    roster->AddTranslator(NewTranslatorFrom(ModulePath(*m)));
  BTranslator* (*more[])() = {NewBMPTranslator, NewPNMTranslator, NewICOTranslator, NewXPMTranslator,
                              NewXBMTranslator, NewQOITranslator, NewFarbfeldTranslator};
  for (auto make : more)
    roster->AddTranslator(make());
  roster->AddTranslator(NewTranslatorFrom(ModulePath(kJPEG2000Module)));
  roster->AddTranslator(NewTranslatorFrom(ModulePath(kSVGModule)));
  roster->AddTranslator(NewTGATranslator());
  return roster;
}

// Every seed of the fuzzer (a file of each format and its variants), whole
// and cut short, and heads that only look like a module's format, with
// and without a type hint.
TEST(Modules, TheRosterFindsTheSameTranslatorAsWithTheModulesLoaded) {
  std::unique_ptr<BTranslatorRoster> reference = RosterWithModulesLoaded();
  BTranslatorRoster* roster = BTranslatorRoster::Default();
  translator_id* ids = nullptr;
  int32 count = 0, referenceCount = 0;
  // Each call hands over a new array, so the first is freed before ids is reused. The second list
  // then serves both rosters in the loop, which also proves that they number their translators
  // alike.
  ASSERT_EQ(roster->GetAllTranslators(&ids, &count), B_OK);
  delete[] ids;
  ASSERT_EQ(reference->GetAllTranslators(&ids, &referenceCount), B_OK);
  ASSERT_EQ(referenceCount, count);
  for (int32 i = 0; i < count; i++) {
    const char *name = nullptr, *referenceName = nullptr;
    ASSERT_EQ(roster->GetTranslatorInfo(ids[i], &name, nullptr, nullptr), B_OK);
    ASSERT_EQ(reference->GetTranslatorInfo(ids[i], &referenceName, nullptr, nullptr), B_OK);
    ASSERT_STREQ(name, referenceName);
  }
  delete[] ids;

  std::vector<std::vector<uint8>> streams;
  for (const std::string& file : CorpusFiles()) {
    std::vector<uint8> bytes = Slurp(file);
    streams.push_back(bytes);
    // Only cuts shorter than the file are added: a file of 50 bytes gives itself and its first 2
    // and 12 bytes, but no third cut.
    for (size_t cut : {size_t(2), size_t(12), size_t(100)})
      if (bytes.size() > cut)
        streams.push_back(std::vector<uint8>(bytes.begin(), bytes.begin() + cut));
  }
  // Without this, a missing corpus would let the test pass on almost nothing. A file gives at most
  // four streams, so more than 40 takes at least 11 files.
  ASSERT_GT(streams.size(), 40u);
  using namespace std::string_view_literals;
  // The sv suffix keeps the zero bytes; as a plain C string the first head would end before it
  // began. That literal is split after \x18 because the f of ftyp would otherwise be read as
  // another hex digit. Its box size, 0x18, is 24: 4 for the size, 8 for "ftypisom", 4 zeros and 8
  // for the brands.
  for (std::string_view head : {"\0\0\0\x18" "ftypisom\0\0\0\0isommp41"sv, "II*\0\x08\0\0\0\0\0"sv, "<html><body>"sv,
                                "  \n<?xml version=\"1.0\"?><note/>"sv, "\xff\x0a"sv, "\xff\x4f\xff\x51"sv})
    streams.push_back(std::vector<uint8>(head.begin(), head.end()));
  for (const std::vector<uint8>& bytes : streams) {
    // The cast gives all the elements one type, without which the list would not compile. Hints
    // are tried on every stream, so most of them contradict the content.
    for (const char* hint : {(const char*)nullptr, "image/tiff", "image/svg+xml", "image/jxl"}) {
      // Each roster gets its own stream, so neither starts where the other left the position.
      BMemoryIO a(bytes.data(), bytes.size()), b(bytes.data(), bytes.size());
      translator_info found{}, expected{};
      status_t status = roster->Identify(&a, nullptr, &found, 0, hint, B_TRANSLATOR_BITMAP);
      ASSERT_EQ(status, reference->Identify(&b, nullptr, &expected, 0, hint, B_TRANSLATOR_BITMAP))
        << bytes.size() << " bytes, hint " << (hint ? hint : "none");
      // Failing alike counts as agreement; there is then no result to compare.
      if (status != B_OK)
        continue;
      EXPECT_EQ(found.translator, expected.translator);
      EXPECT_EQ(found.type, expected.type);
      EXPECT_STREQ(found.MIME, expected.MIME);
    }
    // GetTranslators lists all the candidates, so this also catches a difference in those that
    // Identify passes over.
    BMemoryIO a(bytes.data(), bytes.size()), b(bytes.data(), bytes.size());
    translator_info *all = nullptr, *expected = nullptr;
    int32 n = 0, expectedN = 0;
    EXPECT_EQ(roster->GetTranslators(&a, nullptr, &all, &n), reference->GetTranslators(&b, nullptr, &expected, &expectedN));
    ASSERT_EQ(n, expectedN);
    for (int32 i = 0; i < n; i++)
      EXPECT_EQ(all[i].translator, expected[i].translator);
    delete[] all;
    delete[] expected;
  }
}

status_t DecodeFile(const std::string& path) {
  std::vector<uint8> bytes = Slurp(path);
  BMemoryIO in(bytes.data(), bytes.size());
  BBitmapStream stream;
  status_t status = BTranslatorRoster::Default()->Translate(&in, nullptr, nullptr, &stream, B_TRANSLATOR_BITMAP);
  BBitmap* bitmap = nullptr;
  if (status == B_OK && stream.DetachBitmap(&bitmap) == B_OK)
    delete bitmap;
  return status;
}

// What the program shows most takes no module; the first HEIF picture
// loads HEIF's (and only that). CTest runs each case in a process of its
// own; run with the others in one, modules are loaded already.
TEST(Modules, CommonPicturesLoadNoModule) {
  for (const TranslatorModuleInfo* module : kModules)
    if (IsLoaded(*module))
      GTEST_SKIP() << "an earlier case loaded " << module->file;
  for (const char* seed : {"seed.jpg", "seed.png", "seed.gif", "seed.webp", "seed.bmp", "seed.pam", "seed.qoi",
                           "seed-rle.tga", "seed.ico", "seed.xpm"})
    EXPECT_EQ(DecodeFile(std::string(ZIV_TRANSLATION_CORPUS) + "/" + seed), B_OK) << seed;
  // This has to come before the HEIF picture is decoded, which loads a module for the rest of the
  // process.
  for (const TranslatorModuleInfo* module : kModules)
    EXPECT_FALSE(IsLoaded(*module)) << module->file;

  EXPECT_EQ(DecodeFile(std::string(ZIV_TRANSLATION_CORPUS) + "/seed.heic"), B_OK);
  for (const TranslatorModuleInfo* module : kModules)
    EXPECT_EQ(IsLoaded(*module), module == &kHEIFModule) << module->file;
}

TEST(Modules, AMissingModuleFailsItsOwnFormatsOnly) {
  // Describes SVG's inputs under a file name that doesn't exist, with no outputs.
  static const TranslatorModuleInfo kMissing = {"no-such-module", kSVGModule.name, kSVGModule.info,
                                                kSVGModule.version, kSVGModule.inputs, kSVGModule.inputCount,
                                                nullptr, 0};
  BTranslatorRoster roster;
  auto* missing = new ModuleTranslator(kMissing, [](BPositionIO*, const uint8*, size_t) { return true; });
  roster.AddTranslator(missing);
  roster.AddTranslator(NewPNGTranslator());
  EXPECT_EQ(missing->Loaded(), nullptr);
  int32 count = 0;
  EXPECT_EQ(missing->InputFormats(&count), kSVGModule.inputs);
  EXPECT_EQ(count, kSVGModule.inputCount);

  std::vector<uint8> svg = Slurp(std::string(ZIV_TRANSLATION_CORPUS) + "/seed.svg");
  BMemoryIO in(svg.data(), svg.size());
  translator_info info{};
  EXPECT_EQ(roster.Identify(&in, nullptr, &info), B_NO_TRANSLATOR);
  BBitmapStream out;
  EXPECT_EQ(roster.Translate(translator_id(1), &in, nullptr, &out, B_TRANSLATOR_BITMAP), B_NO_TRANSLATOR);

  std::vector<uint8> png = Slurp(std::string(ZIV_TRANSLATION_CORPUS) + "/seed.png");
  BMemoryIO pngIn(png.data(), png.size());
  ASSERT_EQ(roster.Identify(&pngIn, nullptr, &info), B_OK);
  EXPECT_EQ(info.translator, translator_id(2));
  EXPECT_EQ(NewTranslatorFrom(ZIV_TRANSLATION_CORPUS "/seed.png"), nullptr);
}

}  // namespace
