// What a picture refused for the size its header claims costs the loader:
// each header is put at the start of a sparse 256 MB file on disk, which
// is then loaded through the roster as the image loader does, in a child
// process of its own. Prints, per format, the bytes the child read from
// files (/proc/self/io), the time the load took and the child's peak
// resident memory, next to that of a child that loads nothing.
//   translation_bomb_bench [folder for the files, default the temporary one]

#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/storage/BFile.h"
#include "platform/translation/BBitmapStream.h"
#include "platform/translation/BTranslatorRoster.h"
#include "tests/platform/translation/PictureBombs.h"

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

struct Result {
  unsigned long long bytes = 0;
  unsigned long long decoderBytes = 0;  // of them, after the roster identified the file
  double milliseconds = 0;
  long peakKB = 0;
  int status = 0;
};

// Loads path in a child (or nothing, for the baseline) and reports.
Result Measure(const std::string& path) {
  int pipes[2];
  if (pipe(pipes) != 0)
    return {};
  pid_t child = fork();
  if (child == 0) {
    close(pipes[0]);
    Result r;
    // The roster's own start reads nothing of the picture: not counted,
    // and the baseline child starts it too.
    BTranslatorRoster* roster = BTranslatorRoster::Default();
    if (!path.empty()) {
      unsigned long long before = BytesRead();
      auto start = std::chrono::steady_clock::now();
      BFile file(path.c_str(), B_READ_ONLY);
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
    (void)roster;
    ssize_t written = write(pipes[1], &r, sizeof(r));
    _exit(written == ssize_t(sizeof(r)) ? 0 : 1);
  }
  close(pipes[1]);
  Result r;
  if (read(pipes[0], &r, sizeof(r)) != ssize_t(sizeof(r)))
    r.status = -1;
  close(pipes[0]);
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  r.peakKB = usage.ru_maxrss;
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  std::filesystem::path folder =
    argc > 1 ? std::filesystem::path(argv[1])
             : std::filesystem::temp_directory_path() / ("translation-bombs-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  struct Bomb {
    const char* name;
    std::vector<uint8> head;
  } bombs[] = {
    {"TIFF", picture_bombs::TIFFHeader(70000, 70000)},
    {"HEIF", picture_bombs::HEIFWithSize(70000, 70000)},
    {"JPEG XL", picture_bombs::JXLHeader(70000)},
  };
  Result base = Measure("");
  std::printf("%-8s %14s %14s %10s %12s %s\n", "format", "bytes read", "in Translate", "time ms", "peak RSS KB",
              "status");
  std::printf("%-8s %14s %14s %10s %12ld\n", "(none)", "-", "-", "-", base.peakKB);
  for (const Bomb& b : bombs) {
    std::string path = (folder / (std::string("bomb-") + b.name)).string();
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || write(fd, b.head.data(), b.head.size()) != ssize_t(b.head.size()) || ftruncate(fd, kFileSize) != 0) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      return 1;
    }
    close(fd);
    Result r = Measure(path);
    std::printf("%-8s %14llu %14llu %10.1f %12ld %s\n", b.name, r.bytes, r.decoderBytes, r.milliseconds, r.peakKB,
                r.status == B_OK ? "decoded" : "refused");
  }
  if (argc <= 1)
    std::filesystem::remove_all(folder);
  return 0;
}
