// What loading a picture costs the loader in reading and memory: each
// file is loaded through the roster as the image loader does, in a child
// process of its own. Headers claiming a picture beyond the bound are put
// at the start of a sparse 256 MB file; ordinary large pictures are
// written by our own writers. Prints, per file, the bytes the child read
// from files (/proc/self/io; in all, and after the roster identified the
// file), the time the load took and the child's peak resident memory
// (VmHWM), next to that of a child that loads nothing.
//   translation_load_cost_bench [folder for the files, default a temporary one]

#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/translation/BenchPhoto.h"
#include "platform/storage/BFile.h"
#include "platform/translation/BBitmapStream.h"
#include "platform/translation/BTranslatorRoster.h"
#include "platform/translation/TranslationDefs.h"
#include "tests/platform/translation/PictureBombs.h"
#include "tests/platform/translation/TranslationTestSupport.h"

namespace {

constexpr off_t kFileSize = off_t(256) << 20;

// Bytes this process has read through read-like calls so far.
unsigned long long BytesRead() {
  FILE* f = std::fopen("/proc/self/io", "r");
  if (f == nullptr)
    return 0;
  char line[128];
  unsigned long long value = 0;
  while (std::fgets(line, sizeof(line), f) != nullptr)
    if (std::sscanf(line, "rchar: %llu", &value) == 1)
      break;
  std::fclose(f);
  return value;
}

// This process's peak resident memory in kB (since its last exec).
long PeakKB() {
  FILE* f = std::fopen("/proc/self/status", "r");
  if (f == nullptr)
    return 0;
  char line[128];
  long value = 0;
  while (std::fgets(line, sizeof(line), f) != nullptr)
    if (std::sscanf(line, "VmHWM: %ld", &value) == 1)
      break;
  std::fclose(f);
  return value;
}

struct Result {
  unsigned long long bytes = 0;
  unsigned long long decoderBytes = 0;  // of them, after the roster identified the file
  double milliseconds = 0;
  long peakKB = 0;
  int status = 0;
};

// Loads path (or nothing, when empty) and writes the result to fd. Run in
// a fresh process, whose peak memory is then its own.
int Load(const char* path, int fd) {
  Result r;
  // The roster's own start reads nothing of the picture: not counted, and
  // the baseline starts it too.
  BTranslatorRoster* roster = BTranslatorRoster::Default();
  if (*path != 0) {
    unsigned long long before = BytesRead();
    auto start = std::chrono::steady_clock::now();
    BFile file(path, B_READ_ONLY);
    BBitmapStream stream;
    translator_info info{};
    r.status = roster->Identify(&file, nullptr, &info, 0, nullptr, B_TRANSLATOR_BITMAP);
    unsigned long long identified = BytesRead();
    if (r.status == B_OK)
      r.status = roster->Translate(&file, &info, nullptr, &stream, B_TRANSLATOR_BITMAP);
    r.milliseconds = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    unsigned long long after = BytesRead();
    r.bytes = after - before;
    r.decoderBytes = after - identified;
  }
  r.peakKB = PeakKB();
  return write(fd, &r, sizeof(r)) == ssize_t(sizeof(r)) ? 0 : 1;
}

// Loads path in a fresh process (or nothing, for the baseline) and
// reports.
Result Measure(const std::string& path) {
  int pipes[2];
  if (pipe(pipes) != 0)
    return {};
  pid_t child = fork();
  if (child == 0) {
    close(pipes[0]);
    std::string fd = std::to_string(pipes[1]);
    execl("/proc/self/exe", "translation_load_cost_bench", "--load", path.c_str(), fd.c_str(), nullptr);
    _exit(127);
  }
  close(pipes[1]);
  Result r;
  if (read(pipes[0], &r, sizeof(r)) != ssize_t(sizeof(r)))
    r.status = -1;
  close(pipes[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return r;
}

// The benchmarks' photograph, encoded as type.
std::vector<uint8> Photo(int w, int h, uint32 type) {
  std::unique_ptr<BBitmap> picture(bench_photo::MakePhoto(w, h));
  return translation_test::Encode(picture.get(), type);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--load") == 0)
    return Load(argv[2], std::atoi(argv[3]));
  std::filesystem::path folder =
    argc > 1 ? std::filesystem::path(argv[1])
             : std::filesystem::temp_directory_path() / ("translation-bombs-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  struct Bomb {
    const char* name;
    std::vector<uint8> head;
    off_t size;  // of the file, zeros after the head
  } bombs[] = {
    {"TIFF header 70000x70000", picture_bombs::TIFFHeader(70000, 70000), kFileSize},
    {"HEIF header 70000x70000", picture_bombs::HEIFWithSize(70000, 70000), kFileSize},
    {"JPEG XL header 70000x70000", picture_bombs::JXLHeader(70000), kFileSize},
    {"TIFF 6000x4000", Photo(6000, 4000, B_TIFF_FORMAT), 0},
    {"HEIF 3840x2160", Photo(3840, 2160, B_HEIF_FORMAT), 0},
    {"JPEG XL 3840x2160", Photo(3840, 2160, B_JPEG_XL_FORMAT), 0},
  };
  Result base = Measure("");
  std::printf("%-26s %14s %14s %10s %12s %s\n", "file", "bytes read", "in Translate", "time ms", "peak RSS KB",
              "status");
  std::printf("%-26s %14s %14s %10s %12ld\n", "(none)", "-", "-", "-", base.peakKB);
  for (const Bomb& b : bombs) {
    std::string path = (folder / b.name).string();
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || write(fd, b.head.data(), b.head.size()) != ssize_t(b.head.size()) ||
        (b.size > 0 && ftruncate(fd, b.size) != 0)) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      return 1;
    }
    close(fd);
    Result r = Measure(path);
    std::printf("%-26s %14llu %14llu %10.1f %12ld %s\n", b.name, r.bytes, r.decoderBytes, r.milliseconds, r.peakKB,
                r.status == B_OK ? "decoded" : "refused");
    std::fflush(stdout);
  }
  if (argc <= 1)
    std::filesystem::remove_all(folder);
  return 0;
}
