// Writes the seed corpus of the message fuzzer: a few flattened messages
// that together use every field type, nesting and several values per field.
// Run once by hand (the seeds are kept in corpus/):
//   message_fuzzer_corpus <folder>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/app/BMessage.h"

static void Write(const std::string& folder, const char* name, const BMessage& message)
{
  std::vector<char> bytes(static_cast<size_t>(message.FlattenedSize()));
  message.Flatten(bytes.data(), ssize_t(bytes.size()));
  FILE* f = std::fopen((folder + "/" + name).c_str(), "wb");
  if (!f)
    return;
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

int main(int argc, char** argv)
{
  if (argc != 2)
    return 1;
  std::string folder = argv[1];

  Write(folder, "empty", BMessage());
  BMessage prefs(four_char_code("pref"));
  prefs.AddString("language", "English");
  prefs.AddRect("SetupWnd_pos", BRect(10, 20, 400, 300));
  prefs.AddString("gPanelDir", "/home/user/Pictures");
  Write(folder, "prefs", prefs);

  BMessage all(four_char_code("ALLT"));
  all.AddBool("bool", true);
  all.AddInt8("int8", -8);
  all.AddInt16("int16", -1600);
  all.AddInt32("int32", 32);
  all.AddInt32("int32", -32);
  all.AddInt64("int64", 1ll << 40);
  all.AddFloat("float", 1.5f);
  all.AddDouble("double", -2.25);
  all.AddPoint("point", BPoint(3, 4));
  all.AddPointer("pointer", &all);
  entry_ref ref("/home/user", "picture one.jpg");
  all.AddRef("refs", &ref);
  all.AddRef("refs", &ref);
  const char raw[] = {1, 2, 3};
  all.AddData("raw", B_RAW_TYPE, raw, 3);
  Write(folder, "all-types", all);

  BMessage outer(B_REFS_RECEIVED);
  outer.AddMessage("inner", &prefs);
  BMessage deeper;
  deeper.AddMessage("outer", &outer);
  Write(folder, "nested", deeper);
  return 0;
}
