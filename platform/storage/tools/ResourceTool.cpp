// ziv_rsrc: builds a resource archive (BResources) from files, for
// ziv_add_resources to attach to an executable.
//
//   ziv_rsrc OUTPUT TYPE ID NAME FILE [TYPE ID NAME FILE ...]
//
// TYPE is four characters ("PNG "), ID a decimal number, NAME any string.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/storage/BResources.h"

int main(int argc, char** argv)
{
  if (argc < 2 || (argc - 2) % 4 != 0) {
    fprintf(stderr, "usage: %s OUTPUT [TYPE ID NAME FILE]...\n", argv[0]);
    return 2;
  }
  std::vector<BResources::Item> items;
  for (int i = 2; i < argc; i += 4) {
    if (strlen(argv[i]) != 4) {
      fprintf(stderr, "%s: type \"%s\" is not four characters\n", argv[0], argv[i]);
      return 2;
    }
    BResources::Item item;
    const unsigned char* t = reinterpret_cast<const unsigned char*>(argv[i]);
    item.type = static_cast<type_code>(t[0]) << 24 | static_cast<type_code>(t[1]) << 16
                | static_cast<type_code>(t[2]) << 8 | t[3];
    char* end = nullptr;
    long id = strtol(argv[i + 1], &end, 10);
    if (end == argv[i + 1] || *end != '\0') {
      fprintf(stderr, "%s: id \"%s\" is not a number\n", argv[0], argv[i + 1]);
      return 2;
    }
    item.id = static_cast<int32>(id);
    item.name = argv[i + 2];
    std::ifstream in(argv[i + 3], std::ios::binary);
    if (!in) {
      fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[i + 3]);
      return 1;
    }
    item.data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    items.push_back(std::move(item));
  }
  std::vector<uint8> archive = BResources::BuildArchive(items);
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(archive.data()), static_cast<std::streamsize>(archive.size()));
  if (!out) {
    fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
    return 1;
  }
  return 0;
}
