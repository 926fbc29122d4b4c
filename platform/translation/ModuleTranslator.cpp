/*
 * Answers format queries straight from the module's table and hands the real work to a translator
 * loaded on demand. Identify reads the first bytes at the stream's current position, filters on
 * them, then calls Loaded and forwards its own arguments unchanged. Translate has no such filter
 * and goes directly to Loaded, so either call may be the one that triggers the load.
 */
#include "platform/translation/ModuleTranslator.h"

#include "platform/translation/PictureTranslator.h"

namespace {

// A bitmap to be written: any translator that writes is asked about it.
bool IsBitmapStream(const uint8* head, size_t n) {
  // Compares byte by byte, lowest byte of the constant first, so the result doesn't depend on the
  // host's byte order.
  return n >= 4 && head[0] == (B_TRANSLATOR_BITMAP & 0xff) && head[1] == ((B_TRANSLATOR_BITMAP >> 8) & 0xff) &&
         head[2] == ((B_TRANSLATOR_BITMAP >> 16) & 0xff) && head[3] == (B_TRANSLATOR_BITMAP >> 24);
}

}  // namespace

// The table entry is held by reference, so it must outlive this object.
ModuleTranslator::ModuleTranslator(const TranslatorModuleInfo& module, MayRead mayRead)
  : fModule(module), fMayRead(mayRead) {}

ModuleTranslator::~ModuleTranslator() = default;

const translation_format* ModuleTranslator::InputFormats(int32* outCount) const {
  if (outCount != nullptr)
    *outCount = fModule.inputCount;
  return fModule.inputs;
}

const translation_format* ModuleTranslator::OutputFormats(int32* outCount) const {
  if (outCount != nullptr)
    *outCount = fModule.outputCount;
  return fModule.outputs;
}

BTranslator* ModuleTranslator::Loaded() {
  // A search that finds nothing uses up the flag too: later calls return null without trying the
  // folders again.
  std::call_once(fLoadOnce, [this] {
    for (const std::string& folder : translator_modules::Folders()) {
      fTranslator.reset(translator_modules::NewTranslatorFrom(folder + "/" + fModule.file + ".so"));
      if (fTranslator)
        return;
    }
  });
  return fTranslator.get();
}

status_t ModuleTranslator::Identify(BPositionIO* source, const translation_format* inFormat, BMessage* ioExtension,
                                    translator_info* outInfo, uint32 outType) {
  if (source == nullptr || outInfo == nullptr)
    return B_BAD_VALUE;
  off_t at = source->Position();
  if (at < 0)
    return status_t(at);
  uint8 head[kSniffSize];
  size_t n = 0;
  // ReadAt may return fewer bytes than asked, so it is repeated until head is full or the stream
  // ends; a short stream is tested with a smaller n.
  while (n < sizeof(head)) {
    ssize_t got = source->ReadAt(at + off_t(n), head + n, sizeof(head) - n);
    if (got < 0)
      return status_t(got);
    if (got == 0)
      break;
    n += size_t(got);
  }
  bool maybe = IsBitmapStream(head, n) ? fModule.outputCount > 0 : fMayRead(source, head, n);
  if (!maybe)
    return B_NO_TRANSLATOR;
  BTranslator* translator = Loaded();
  if (translator == nullptr)
    return B_NO_TRANSLATOR;
  return translator->Identify(source, inFormat, ioExtension, outInfo, outType);
}

status_t ModuleTranslator::Translate(BPositionIO* source, const translator_info* info, BMessage* ioExtension,
                                     uint32 outType, BPositionIO* destination) {
  if (source == nullptr || destination == nullptr)
    return B_BAD_VALUE;
  BTranslator* translator = Loaded();
  if (translator == nullptr)
    return B_NO_TRANSLATOR;
  return translator->Translate(source, info, ioExtension, outType, destination);
}
