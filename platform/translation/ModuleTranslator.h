#pragma once

// The roster's stand-in for a translator that lives in a module
// (TranslatorModules.h). Names and formats come from the module's table;
// Identify first asks the cheap test of the stream's first bytes, and
// only a stream that passes it loads the module (once, on whichever thread
// gets there first) and goes to the module's translator, which decides.
// A module that cannot be found or loaded leaves its formats unreadable:
// Identify answers B_NO_TRANSLATOR, as for any stream of no known format.
// Modules stay loaded until the process ends.

#include <memory>
#include <mutex>

#include "platform/translation/BTranslator.h"
#include "platform/translation/TranslatorModules.h"

class ModuleTranslator : public BTranslator {
public:
  // True when the stream, whose first bytes (n of them, at most kSniffSize)
  // are head, could be in one of the module's formats; source is the
  // stream at the position where they begin.
  typedef bool (*MayRead)(BPositionIO* source, const uint8* head, size_t n);

  ModuleTranslator(const TranslatorModuleInfo& module, MayRead mayRead);
  ~ModuleTranslator() override;

  const char* TranslatorName() const override { return fModule.name; }
  const char* TranslatorInfo() const override { return fModule.info; }
  int32 TranslatorVersion() const override { return fModule.version; }
  const translation_format* InputFormats(int32* outCount) const override;
  const translation_format* OutputFormats(int32* outCount) const override;

  status_t Identify(BPositionIO* source, const translation_format* inFormat, BMessage* ioExtension,
                    translator_info* outInfo, uint32 outType) override;
  status_t Translate(BPositionIO* source, const translator_info* info, BMessage* ioExtension, uint32 outType,
                     BPositionIO* destination) override;

  // The module's translator, loaded on first need; null when the module
  // is missing or broken.
  BTranslator* Loaded();

private:
  const TranslatorModuleInfo& fModule;
  MayRead fMayRead;
  std::once_flag fLoadOnce;
  std::unique_ptr<BTranslator> fTranslator;
};
