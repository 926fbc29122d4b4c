#pragma once

// Helpers of the imaging tests: images in plain memory (with padded rows, so
// that routines which ignore rowBytes are caught), random content, and a
// pixel comparison that writes the actual and expected pictures as PAM files
// under $ZIV_TEST_OUTPUT when it fails.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "imaging/Mt_image.h"

class TestImage {
 public:
  TestImage(int32 width, int32 height, int32 pixelBytes, int32 padding = 8);
  TestImage(const TestImage&) = delete;
  TestImage& operator=(const TestImage&) = delete;

  Mt_image* operator->() { return &fImage; }
  Mt_image* get() { return &fImage; }
  const Mt_image& image() const { return fImage; }

  uint32 Get(int32 x, int32 y) const;
  void Set(int32 x, int32 y, uint32 value);
  void Fill(uint32 value);
  void FillRandom(std::mt19937& random);
  // The bytes after each row's pixels, which no routine may touch.
  bool PaddingIntact() const;

 private:
  std::vector<uint8> fBuffer;
  std::vector<uint8*> fRows;
  Mt_image fImage;
};

// Pixel by pixel over width x height of both; on a difference the pictures
// are written as <name>-actual.pam and <name>-expected.pam.
::testing::AssertionResult SamePixels(const std::string& name, const TestImage& actual,
                                      const TestImage& expected);
