/*
 * Lists a folder for display and puts its entries in natural order. ReadFolder drives the work:
 * each visible entry is classified, offered to the filter unless it is a folder, given a printable
 * label and collected, and the whole list is sorted at the end. Sorting compares the real names
 * byte by byte with digit runs taken as numbers; labels play no part in it.
 */
#include "platform/storage/PanelEntries.h"

#include <algorithm>
#include <cstdlib>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/storage/BNode.h"
#include "platform/storage/BPath.h"
#include "platform/storage/BNodeInfo.h"
#include "platform/storage/BRefFilter.h"
#include "platform/storage/PosixStatus.h"
#include "platform/storage/StorageDefs.h"

namespace panel_entries {
namespace {

bool IsDigit(unsigned char c) {
  return c >= '0' && c <= '9';
}

// Folds ASCII letters only, so the bytes of longer UTF-8 sequences keep their value and accented
// capitals stay distinct from their small forms.
unsigned char Fold(unsigned char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

// The length of the UTF-8 sequence at s[i] and its code point, or 0 when
// the bytes there are no valid sequence (overlong forms, surrogates and
// values past U+10FFFF are not).
size_t DecodeUtf8(const std::string& s, size_t i, uint32* codePoint) {
  auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char b = byte(i);
  if (b < 0x80) {
    *codePoint = b;
    return 1;
  }
  size_t length;
  uint32 cp;
  // The smallest code point that needs this length. Anything below it is an overlong form: C0 AF
  // decodes to 0x2F, under 0x80, and is refused.
  uint32 min;
  if ((b & 0xe0) == 0xc0) {
    length = 2, cp = b & 0x1f, min = 0x80;
  } else if ((b & 0xf0) == 0xe0) {
    length = 3, cp = b & 0x0f, min = 0x800;
  } else if ((b & 0xf8) == 0xf0) {
    length = 4, cp = b & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (i + length > s.size())
    return 0;
  for (size_t k = 1; k < length; k++) {
    if ((byte(i + k) & 0xc0) != 0x80)
      return 0;
    // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
    cp = (cp << 6) | (byte(i + k) & 0x3f);
  }
  if (cp < min || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff))
    return 0;
  *codePoint = cp;
  return length;
}

// Writes the shortest form and checks nothing, so cp must be a valid code point. U+FFFD, for
// example, becomes EF BF BD.
void AppendUtf8(std::string* out, uint32 cp) {
  if (cp < 0x80) {
    out->push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out->push_back(static_cast<char>(0xc0 | (cp >> 6)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3f)));
  } else if (cp < 0x10000) {
    out->push_back(static_cast<char>(0xe0 | (cp >> 12)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3f)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3f)));
  } else {
    out->push_back(static_cast<char>(0xf0 | (cp >> 18)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3f)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3f)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3f)));
  }
}

// Whether the entry is a folder (following a link) and a link itself.
void Classify(int dirFd, const struct dirent* d, bool* folder, bool* link) {
  *folder = false;
  *link = false;
  unsigned char type = d->d_type;
  // Some file systems do not report a type, so the entry itself is examined. Whatever is neither
  // folder nor link counts as a plain file, the only distinction needed here; an entry that has
  // vanished stays neither.
  if (type == DT_UNKNOWN) {
    struct stat st;
    if (fstatat(dirFd, d->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
      return;
    type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISLNK(st.st_mode) ? DT_LNK : DT_REG;
  }
  if (type == DT_DIR) {
    *folder = true;
  } else if (type == DT_LNK) {
    *link = true;
    // This lookup follows the link, so a dangling one stays a link that is not a folder.
    struct stat target;
    *folder = fstatat(dirFd, d->d_name, &target, 0) == 0 && S_ISDIR(target.st_mode);
  }
}

bool Accepted(BRefFilter* filter, int dirFd, const std::string& folder, const std::string& name) {
  entry_ref ref(folder, name);
  struct stat st;
  if (fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
    return false;  // gone since it was read
  BNode node(&ref);
  char type[B_MIME_TYPE_LENGTH] = "";
  // A node that cannot be opened or has no type still reaches the filter, with an empty type
  // string.
  if (node.InitCheck() == B_OK) {
    BNodeInfo info(&node);
    if (info.GetType(type) != B_OK)
      type[0] = '\0';
  }
  return filter->Filter(&ref, &node, &st, type);
}

}  // namespace

status_t ReadFolder(const std::string& folder, BRefFilter* filter, std::vector<PanelEntry>* entries) {
  entries->clear();
  int dirFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0)
    return status_from_errno(errno);
  // On success dir owns dirFd: closedir closes it, and until then it still serves the lookups in
  // the loop. Only on failure must it be closed here, after errno has been saved.
  DIR* dir = fdopendir(dirFd);
  if (dir == nullptr) {
    status_t status = status_from_errno(errno);
    close(dirFd);
    return status;
  }
  while (const struct dirent* d = readdir(dir)) {
    if (d->d_name[0] == '.')
      continue;  // hidden, and "." and ".."
    PanelEntry entry;
    entry.name = d->d_name;
    Classify(dirFd, d, &entry.folder, &entry.link);
    // Folders bypass the filter so the user can still go into them, and the node and type lookups
    // are spared for them.
    if (!entry.folder && filter != nullptr && !Accepted(filter, dirFd, folder, entry.name))
      continue;
    entry.label = Label(entry.name);
    entries->push_back(std::move(entry));
  }
  closedir(dir);
  SortEntries(entries);
  return B_OK;
}

std::string NearestFolder(const std::string& path) {
  BPath candidate;
  if (path.empty() || candidate.SetTo(path.c_str(), nullptr, true) != B_OK)
    return "/";
  std::string current = candidate.Path();
  // Each round drops the last component, so /a/b/x.png is tried as itself, then /a/b, /a and /. A
  // folder that realpath cannot resolve is passed over in the same way.
  for (;;) {
    struct stat st;
    if (stat(current.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      char* real = realpath(current.c_str(), nullptr);
      if (real != nullptr) {
        std::string resolved = real;
        free(real);
        return resolved;
      }
    }
    if (current == "/")
      return "/";
    size_t slash = current.rfind('/');
    // A slash at position 0 means the parent is the root; substr would give an empty string, and
    // the loop would miss its end.
    current = slash == 0 ? "/" : current.substr(0, slash);
  }
}

void SortEntries(std::vector<PanelEntry>* entries) {
  std::sort(entries->begin(), entries->end(), [](const PanelEntry& a, const PanelEntry& b) {
    if (a.folder != b.folder)
      return a.folder;
    return CompareNames(a.name, b.name) < 0;
  });
}

int CompareNames(const std::string& a, const std::string& b) {
  // Two indices are needed because equal numbers may differ in length, as in "a007b" and "a7c".
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    unsigned char ca = static_cast<unsigned char>(a[i]), cb = static_cast<unsigned char>(b[j]);
    if (IsDigit(ca) && IsDigit(cb)) {
      // Compare the numbers: without leading zeros, the longer run is the
      // larger; runs of one length compare digit by digit.
      size_t za = i, zb = j;
      while (za < a.size() && a[za] == '0')
        za++;
      while (zb < b.size() && b[zb] == '0')
        zb++;
      size_t ea = za, eb = zb;
      while (ea < a.size() && IsDigit(static_cast<unsigned char>(a[ea])))
        ea++;
      while (eb < b.size() && IsDigit(static_cast<unsigned char>(b[eb])))
        eb++;
      // Comparing lengths first avoids converting to an integer, so runs of any length work
      // without overflow: "2" against "10" is one digit against two. Runs of zeros alone are empty
      // here and compare equal.
      if (ea - za != eb - zb)
        return ea - za < eb - zb ? -1 : 1;
      int digits = a.compare(za, ea - za, b, zb, eb - zb);
      if (digits != 0)
        return digits < 0 ? -1 : 1;
      i = ea;
      j = eb;
      continue;
    }
    unsigned char fa = Fold(ca), fb = Fold(cb);
    if (fa != fb)
      return fa < fb ? -1 : 1;
    i++;
    j++;
  }
  bool aLeft = i < a.size(), bLeft = j < b.size();
  if (aLeft != bLeft)
    return aLeft ? 1 : -1;
  // Reached when the names differ only in case or leading zeros, or not at all: "a01" and "a1" tie
  // above, and the bytes put "a01" first.
  int bytes = a.compare(b);
  return bytes < 0 ? -1 : bytes > 0 ? 1 : 0;
}

std::string Label(const std::string& name) {
  std::string out;
  out.reserve(name.size());
  for (size_t i = 0; i < name.size();) {
    uint32 cp;
    size_t length = DecodeUtf8(name, i, &cp);
    // Only one byte is given up, so a valid character after a broken sequence survives: C3
    // followed by "A" becomes U+FFFD and "A".
    if (length == 0) {
      AppendUtf8(&out, 0xfffd);
      i++;
      continue;
    }
    if (cp == '\n' || cp == '\r')
      AppendUtf8(&out, 0x21b5);  // a return arrow, which the plain font has
    else if (cp < 0x20 || cp == 0x7f)
      AppendUtf8(&out, 0xfffd);
    else
      out.append(name, i, length);
    i += length;
  }
  return out;
}

}  // namespace panel_entries
