#pragma once

// The translators whose codec libraries are loaded only when a picture of
// theirs comes: each lives in a module of its own (a shared object in the
// "modules" folder beside the executable, or in the build tree's), and the
// roster holds a stand-in for it that answers every question about names
// and formats from the tables below, and tries the module's translator
// only for a stream whose first bytes could be that format's (a cheap test
// of our own). Loading those libraries at every start (libheif with its
// HEVC and AV1 codecs, libjxl, LibRaw, librsvg with glib, cairo and pango,
// OpenJPEG, libtiff) cost more than everything else the program does
// before its first window.
//
// The tables are shared by the stand-ins and the modules' translators, so
// both describe a translator in the same words.

#include <iterator>
#include <string>
#include <vector>

#include "platform/translation/TranslationDefs.h"

class BTranslator;

// What the roster knows of a module's translator without loading it.
struct TranslatorModuleInfo {
  const char* file;  // the module's file name, without folder and ".so"
  const char* name;
  const char* info;
  int32 version;
  const translation_format* inputs;
  int32 inputCount;
  const translation_format* outputs;
  int32 outputCount;
};

namespace translator_modules {

// HEIF
inline constexpr translation_format kHEIFInputs[] = {
  {B_HEIF_FORMAT, B_TRANSLATOR_BITMAP, 0.7f, 0.7f, "image/heic", "HEIF image"},
  {B_AVIF_FORMAT, B_TRANSLATOR_BITMAP, 0.7f, 0.7f, "image/avif", "AVIF image"},
  {B_TRANSLATOR_BITMAP, B_TRANSLATOR_BITMAP, 0.4f, 0.6f, "image/x-be-bitmap", "Bitmap image"},
};
inline constexpr translation_format kHEIFOutputs[] = {
  {B_HEIF_FORMAT, B_TRANSLATOR_BITMAP, 0.7f, 0.7f, "image/heic", "HEIF image"},
  {B_AVIF_FORMAT, B_TRANSLATOR_BITMAP, 0.7f, 0.7f, "image/avif", "AVIF image"},
};
inline constexpr TranslatorModuleInfo kHEIFModule = {"heif", "HEIF images",
    "Reads and writes HEIF and AVIF pictures (libheif)", 100,
    kHEIFInputs, int32(std::size(kHEIFInputs)), kHEIFOutputs, int32(std::size(kHEIFOutputs))};

// TIFF
inline constexpr translation_format kTIFFInputs[] = {
  {B_TIFF_FORMAT, B_TRANSLATOR_BITMAP, 0.7f, 0.6f, "image/tiff", "TIFF image"},
  {B_TRANSLATOR_BITMAP, B_TRANSLATOR_BITMAP, 0.4f, 0.6f, "image/x-be-bitmap", "Bitmap image"},
};
inline constexpr translation_format kTIFFOutputs[] = {
  {B_TIFF_FORMAT, B_TRANSLATOR_BITMAP, 0.7f, 0.6f, "image/tiff", "TIFF image"},
};
inline constexpr TranslatorModuleInfo kTIFFModule = {"tiff", "TIFF images",
    "Reads and writes TIFF pictures (libtiff)", 100, kTIFFInputs, int32(std::size(kTIFFInputs)), kTIFFOutputs, int32(std::size(kTIFFOutputs))};

// JXL
inline constexpr translation_format kJXLInputs[] = {
  {B_JPEG_XL_FORMAT, B_TRANSLATOR_BITMAP, 0.8f, 0.7f, "image/jxl", "JPEG XL image"},
  {B_TRANSLATOR_BITMAP, B_TRANSLATOR_BITMAP, 0.4f, 0.6f, "image/x-be-bitmap", "Bitmap image"},
};
inline constexpr translation_format kJXLOutputs[] = {
  {B_JPEG_XL_FORMAT, B_TRANSLATOR_BITMAP, 0.8f, 0.7f, "image/jxl", "JPEG XL image"},
};
inline constexpr TranslatorModuleInfo kJXLModule = {"jxl", "JPEG XL images",
    "Reads and writes JPEG XL pictures (libjxl)", 100, kJXLInputs, int32(std::size(kJXLInputs)), kJXLOutputs, int32(std::size(kJXLOutputs))};

// RAW: in the order of camera_raw::Family.
inline constexpr translation_format kRAWInputs[] = {
  {B_RAW_FORMAT, B_TRANSLATOR_BITMAP, 0.5f, 0.6f, "image/x-adobe-dng", "DNG raw picture"},
  {B_RAW_FORMAT, B_TRANSLATOR_BITMAP, 0.5f, 0.6f, "image/x-canon-cr2", "Canon raw picture"},
  {B_RAW_FORMAT, B_TRANSLATOR_BITMAP, 0.5f, 0.6f, "image/x-canon-cr3", "Canon raw picture"},
  {B_RAW_FORMAT, B_TRANSLATOR_BITMAP, 0.5f, 0.6f, "image/x-canon-crw", "Canon raw picture"},
  {B_RAW_FORMAT, B_TRANSLATOR_BITMAP, 0.5f, 0.6f, "image/x-nikon-nef", "Nikon raw picture"},
  {B_RAW_FORMAT, B_TRANSLATOR_BITMAP, 0.5f, 0.6f, "image/x-sony-arw", "Sony raw picture"},
  {B_RAW_FORMAT, B_TRANSLATOR_BITMAP, 0.5f, 0.6f, "image/x-olympus-orf", "Olympus raw picture"},
  {B_RAW_FORMAT, B_TRANSLATOR_BITMAP, 0.5f, 0.6f, "image/x-panasonic-rw2", "Panasonic raw picture"},
  {B_RAW_FORMAT, B_TRANSLATOR_BITMAP, 0.5f, 0.6f, "image/x-pentax-pef", "Pentax raw picture"},
  {B_RAW_FORMAT, B_TRANSLATOR_BITMAP, 0.5f, 0.6f, "image/x-fuji-raf", "Fujifilm raw picture"},
  {B_RAW_FORMAT, B_TRANSLATOR_BITMAP, 0.5f, 0.6f, "image/x-minolta-mrw", "Minolta raw picture"},
  {B_RAW_FORMAT, B_TRANSLATOR_BITMAP, 0.5f, 0.6f, "image/x-sigma-x3f", "Sigma raw picture"},
  {B_RAW_FORMAT, B_TRANSLATOR_BITMAP, 0.5f, 0.6f, "image/x-samsung-srw", "Samsung raw picture"},
  {B_RAW_FORMAT, B_TRANSLATOR_BITMAP, 0.5f, 0.6f, "image/x-dcraw", "Camera raw picture"},
};
inline constexpr TranslatorModuleInfo kRAWModule = {"raw", "Camera raw pictures",
    "Reads camera raw pictures, DNG and the makers' (LibRaw)", 100, kRAWInputs, int32(std::size(kRAWInputs)), nullptr, 0};

// SVG
inline constexpr translation_format kSVGInputs[] = {
  {B_SVG_FORMAT, B_TRANSLATOR_BITMAP, 0.6f, 0.6f, "image/svg+xml", "SVG drawing"},
  {B_SVG_FORMAT, B_TRANSLATOR_BITMAP, 0.6f, 0.6f, "image/svg+xml-compressed", "Compressed SVG drawing"},
};
inline constexpr TranslatorModuleInfo kSVGModule = {"svg", "SVG drawings",
    "Reads SVG drawings (librsvg)", 100, kSVGInputs, int32(std::size(kSVGInputs)), nullptr, 0};

// JPEG2000
inline constexpr translation_format kJPEG2000Inputs[] = {
  {B_JP2_FORMAT, B_TRANSLATOR_BITMAP, 0.6f, 0.7f, "image/jp2", "JPEG 2000 image"},
  {B_J2K_FORMAT, B_TRANSLATOR_BITMAP, 0.6f, 0.7f, "image/x-jp2-codestream", "JPEG 2000 codestream"},
};
inline constexpr TranslatorModuleInfo kJPEG2000Module = {"jpeg2000", "JPEG 2000 images",
    "Reads JPEG 2000 pictures (OpenJPEG)", 100, kJPEG2000Inputs, int32(std::size(kJPEG2000Inputs)), nullptr, 0};

// The name of the function a module exports: extern "C" BTranslator*
// NewModuleTranslator(), a new translator owned by the caller.
inline constexpr const char* kEntryPoint = "NewModuleTranslator";

// The folder of modules beside an executable (the installed layout:
// lib/zivezerez/zivezerez with lib/zivezerez/modules).
std::string FolderBeside(const std::string& executable);

// A new translator from the module file at path (owned by the caller), or
// null when the file is missing or is no module of ours. The module stays
// loaded until the process ends: its translators' code must outlive
// them, and a sanitizer's report needs its symbols to the end. The module
// takes the translator frame from the program, which has it whenever it
// uses the roster.
BTranslator* NewTranslatorFrom(const std::string& path);

// Where the program at the path executable (absolute, links resolved)
// looks for modules, in order: beside it, then, when it lies in the build
// tree and has no modules beside it (the tests and benchmarks), in the
// build tree's folder.
std::vector<std::string> FoldersFor(const std::string& executable);

// FoldersFor the running executable.
std::vector<std::string> Folders();

}  // namespace translator_modules
