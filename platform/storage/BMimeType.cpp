/*
 * Checks MIME type names and maps them to files in the freedesktop MIME database and icon theme.
 * SetTo admits only text that passes IsValid, and the methods that build paths rely on this, since
 * the type becomes part of a file name. Changes go to the user's data folder alone, and a changed
 * package file is followed by a database rebuild. Lookups try the user's folder first and then the
 * system folders in their listed order. Descriptions are escaped when a package is written and
 * unescaped when one is read.
 */
#include "platform/storage/BMimeType.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/storage/BPath.h"
#include "platform/storage/FileUtils.h"
#include "platform/storage/FindDirectory.h"
#include "platform/storage/IconData.h"

// Our package files are small; anything larger was not written by us.
static constexpr size_t kMaxPackageSize = 64 * 1024;

// Control characters, space, DEL and bytes from 128 up are refused, along with the listed
// separators. Taking an unsigned char matters: as a negative char, a high byte would be judged by
// the wrong end of the range. Zero never reaches strchr, which would find it as the string's
// terminator.
static bool is_token_char(unsigned char c)
{
  if (c <= 32 || c >= 127)
    return false;
  return strchr("()<>@,;:\\\"/[]?=", c) == nullptr;
}

bool BMimeType::IsValid(const char* type)
{
  if (type == nullptr)
    return false;
  size_t length = strlen(type);
  if (length == 0 || length >= static_cast<size_t>(B_MIME_TYPE_LENGTH))
    return false;
  const char* slash = strchr(type, '/');
  size_t superLength = slash != nullptr ? static_cast<size_t>(slash - type) : length;
  if (superLength == 0)
    return false;
  // Only the first slash is skipped. A second one fails as a separator, so "text/plain" and "text"
  // pass while "text/a/b" does not.
  for (size_t i = 0; i < length; ++i) {
    if (type + i == slash)
      continue;
    if (!is_token_char(static_cast<unsigned char>(type[i])))
      return false;
  }
  if (slash != nullptr && slash[1] == '\0')
    return false;
  // "." and ".." are tokens too, but a type named so would walk out of the
  // database's folders when it becomes a path.
  std::string super(type, superLength);
  std::string sub = slash != nullptr ? std::string(slash + 1) : std::string("x");
  return super != "." && super != ".." && sub != "." && sub != "..";
}

BMimeType::BMimeType() : fStatus(B_NO_INIT) {}

BMimeType::BMimeType(const char* type) : fStatus(B_NO_INIT)
{
  SetTo(type);
}

status_t BMimeType::SetTo(const char* type)
{
  Unset();
  // A rejected name leaves B_BAD_VALUE, which tells it apart from the B_NO_INIT of an object never
  // set.
  if (!IsValid(type))
    return fStatus = B_BAD_VALUE;
  fType = type;
  return fStatus = B_OK;
}

void BMimeType::Unset()
{
  fType.clear();
  fStatus = B_NO_INIT;
}

const char* BMimeType::Type() const
{
  // The pointer refers to fType's own storage and is good only until the object is changed or
  // destroyed.
  return fStatus == B_OK ? fType.c_str() : nullptr;
}

bool BMimeType::IsSupertypeOnly() const
{
  return fStatus == B_OK && fType.find('/') == std::string::npos;
}

status_t BMimeType::GetSupertype(BMimeType* supertype) const
{
  if (supertype == nullptr)
    return B_BAD_VALUE;
  if (fStatus != B_OK)
    return fStatus;
  size_t slash = fType.find('/');
  if (slash == std::string::npos) {
    supertype->Unset();
    return B_BAD_VALUE;
  }
  // "image/png" gives "image". The substring is a copy made before SetTo clears anything, so
  // supertype may be this same object.
  return supertype->SetTo(fType.substr(0, slash).c_str());
}

bool BMimeType::operator==(const BMimeType& other) const
{
  // Case is ignored in comparing although it is kept in the stored name and in file paths. Two
  // uninitialised objects are not equal.
  return fStatus == B_OK && other.fStatus == B_OK && strcasecmp(fType.c_str(), other.fType.c_str()) == 0;
}

bool BMimeType::operator==(const char* type) const
{
  return fStatus == B_OK && type != nullptr && strcasecmp(fType.c_str(), type) == 0;
}

// The freedesktop file name of a type: "/" becomes "-".
static std::string flat_name(const std::string& type)
{
  std::string name = type;
  for (char& c : name) {
    if (c == '/')
      c = '-';
  }
  return name;
}

static std::string data_home()
{
  BPath path;
  // An empty result means that there is no known data folder. Callers must test for it, or their
  // paths would begin at the root.
  if (find_directory(B_USER_DATA_DIRECTORY, &path) != B_OK)
    return std::string();
  return path.Path();
}

std::string BMimeType::PackagePath() const
{
  std::string home = data_home();
  if (fStatus != B_OK || home.empty())
    return std::string();
  // For "text/x-note" the file is mime/packages/text-x-note.xml under the data folder.
  return home + "/mime/packages/" + flat_name(fType) + ".xml";
}

std::string BMimeType::IconPath(icon_size which) const
{
  std::string home = data_home();
  if (fStatus != B_OK || home.empty())
    return std::string();
  // The enum's value is the edge length in pixels, so B_LARGE_ICON gives the folder "32x32".
  std::string size = std::to_string(static_cast<int>(which));
  return home + "/icons/hicolor/" + size + "x" + size + "/mimetypes/" + flat_name(fType) + ".png";
}

static std::string xml_escape(const std::string& text)
{
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out += c;
    }
  }
  return out;
}

static std::string xml_unescape(const std::string& text)
{
  static const struct {
    const char* entity;
    char c;
  } kEntities[] = {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
  std::string out;
  // The loop has no step of its own: a known entity advances i by its length, anything else by one
  // character. Output is not scanned again, so "&amp;lt;" becomes "&lt;" and not "<". Other
  // references, such as numeric ones, stay as they are.
  for (size_t i = 0; i < text.size();) {
    bool replaced = false;
    if (text[i] == '&') {
      for (const auto& entry : kEntities) {
        size_t n = strlen(entry.entity);
        if (text.compare(i, n, entry.entity) == 0) {
          out += entry.c;
          i += n;
          replaced = true;
          break;
        }
      }
    }
    if (!replaced)
      out += text[i++];
  }
  return out;
}

// Well-formed UTF-8 without control characters: what an XML text may hold
// and a desktop can show.
static bool is_description_text(const char* text)
{
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  while (*p != 0) {
    unsigned char c = *p;
    int extra;
    uint32 code;
    // The lead byte gives the number of continuation bytes and the top bits of the code. For C3
    // A9, extra is 1 and code starts at 3; the next byte adds 0x29, giving 3 * 64 + 41 = 233, or
    // U+00E9.
    if (c < 0x80) {
      if (c < 0x20 || c == 0x7f)
        return false;
      ++p;
      continue;
    } else if ((c & 0xe0) == 0xc0) {
      extra = 1;
      code = c & 0x1f;
    } else if ((c & 0xf0) == 0xe0) {
      extra = 2;
      code = c & 0x0f;
    } else if ((c & 0xf8) == 0xf0) {
      extra = 3;
      code = c & 0x07;
    } else {
      return false;
    }
    ++p;
    for (int i = 0; i < extra; ++i, ++p) {
      // A string cut off inside a sequence fails here too, since the terminating zero is no
      // continuation byte. The scan thus never passes the end.
      if ((*p & 0xc0) != 0x80)
        return false;
      code = (code << 6) | (*p & 0x3f);
    }
    // The smallest code allowed for each length, indexed by extra, rules out overlong forms: C0 AF
    // decodes to 0x2F, below 0x80, and is refused. Surrogates and codes above U+10FFFF are refused
    // as well.
    static const uint32 kMinimum[] = {0, 0x80, 0x800, 0x10000};
    if (code < kMinimum[extra] || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
      return false;
  }
  return true;
}

static std::string package_text(const std::string& type, const std::string* description)
{
  std::string xml =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
    "  <mime-type type=\"" + xml_escape(type) + "\">\n";
  if (description != nullptr)
    xml += "    <comment>" + xml_escape(*description) + "</comment>\n";
  xml += "  </mime-type>\n</mime-info>\n";
  return xml;
}

// The first <comment> without a language in a database file.
static bool find_comment(const std::string& xml, std::string* comment)
{
  size_t start = xml.find("<comment>");
  if (start == std::string::npos)
    return false;
  // Moves from the tag to the text after it, so that the closing tag is sought only from there.
  start += strlen("<comment>");
  size_t end = xml.find("</comment>", start);
  if (end == std::string::npos)
    return false;
  *comment = xml_unescape(xml.substr(start, end - start));
  return true;
}

static bool read_text(const std::string& path, std::string* text)
{
  std::vector<uint8> data;
  if (path.empty() || read_whole_file(path, &data, kMaxPackageSize) != B_OK)
    return false;
  text->assign(data.begin(), data.end());
  return true;
}

// The folders of the system's database, from $XDG_DATA_DIRS.
static std::vector<std::string> system_data_folders()
{
  const char* value = getenv("XDG_DATA_DIRS");
  std::string list = value != nullptr && value[0] != '\0' ? value : "/usr/local/share:/usr/share";
  std::vector<std::string> folders;
  size_t start = 0;
  // For "/a::/b" the pieces are "/a", an empty one and "/b"; the last sets start to 7, past the
  // size of 6, and ends the loop. Empty and relative entries are dropped, so a lookup never
  // depends on the working directory.
  while (start <= list.size()) {
    size_t colon = list.find(':', start);
    if (colon == std::string::npos)
      colon = list.size();
    std::string folder = list.substr(start, colon - start);
    if (!folder.empty() && folder[0] == '/')
      folders.push_back(folder);
    start = colon + 1;
  }
  return folders;
}

static void update_database()
{
  std::string home = data_home();
  // The program's result is not passed on, so a package that was written counts as installed even
  // if the rebuild could not run.
  if (!home.empty())
    run_program("update-mime-database", {home + "/mime"});
}

bool BMimeType::IsInstalled() const
{
  if (fStatus != B_OK)
    return false;
  struct stat st;
  std::string package = PackagePath();
  // Our package file counts at once, even before a rebuild has produced the per-type file looked
  // for below.
  if (!package.empty() && stat(package.c_str(), &st) == 0)
    return true;
  std::vector<std::string> folders = system_data_folders();
  std::string home = data_home();
  if (!home.empty())
    folders.insert(folders.begin(), home);
  for (const std::string& folder : folders) {
    // Here the slash stays in the type, because the built database keeps one folder per supertype:
    // mime/text/plain.xml.
    if (stat((folder + "/mime/" + fType + ".xml").c_str(), &st) == 0)
      return true;
  }
  return false;
}

status_t BMimeType::Install()
{
  if (fStatus != B_OK)
    return fStatus;
  std::string package = PackagePath();
  if (package.empty())
    return B_ENTRY_NOT_FOUND;
  struct stat st;
  // An existing package is left alone. Writing the bare one below over it would erase a
  // description set earlier.
  if (stat(package.c_str(), &st) == 0)
    return B_OK;
  std::string xml = package_text(fType, nullptr);
  bool changed = false;
  status_t status = replace_file(package, xml.data(), xml.size(), &changed);
  if (status == B_OK && changed)
    update_database();
  return status;
}

status_t BMimeType::Delete()
{
  if (fStatus != B_OK)
    return fStatus;
  std::string package = PackagePath();
  if (package.empty())
    return B_ENTRY_NOT_FOUND;
  // The outcome rests on the package alone. Icons are removed even without one, and a missing icon
  // is no error.
  bool existed = unlink(package.c_str()) == 0;
  unlink(IconPath(B_LARGE_ICON).c_str());
  unlink(IconPath(B_MINI_ICON).c_str());
  if (existed)
    update_database();
  return existed ? B_OK : B_ENTRY_NOT_FOUND;
}

status_t BMimeType::GetShortDescription(char* description) const
{
  if (fStatus != B_OK)
    return fStatus;
  if (description == nullptr)
    return B_BAD_VALUE;
  std::string xml, comment;
  // A package of ours without a comment, as Install writes it, does not end the search; the
  // system's description is used then.
  bool found = read_text(PackagePath(), &xml) && find_comment(xml, &comment);
  if (!found) {
    for (const std::string& folder : system_data_folders()) {
      if (read_text(folder + "/mime/" + fType + ".xml", &xml) && find_comment(xml, &comment)) {
        found = true;
        break;
      }
    }
  }
  if (!found)
    return B_ENTRY_NOT_FOUND;
  // The caller's buffer holds B_MIME_TYPE_LENGTH bytes, so the text must be shorter to leave room
  // for the terminator, which the + 1 below copies.
  if (comment.size() >= static_cast<size_t>(B_MIME_TYPE_LENGTH))
    return B_BAD_DATA;
  memcpy(description, comment.c_str(), comment.size() + 1);
  return B_OK;
}

status_t BMimeType::SetShortDescription(const char* description)
{
  if (fStatus != B_OK)
    return fStatus;
  // The null test must come first, as strlen needs a string. The limit counts bytes, not
  // characters, and matches the one in GetShortDescription, so what is stored can be read back.
  if (description == nullptr || strlen(description) >= static_cast<size_t>(B_MIME_TYPE_LENGTH)
      || !is_description_text(description))
    return B_BAD_VALUE;
  std::string package = PackagePath();
  if (package.empty())
    return B_ENTRY_NOT_FOUND;
  std::string text = description;
  // The package is built afresh from the type and this text, so nothing else in an earlier file
  // survives a changed description.
  std::string xml = package_text(fType, &text);
  bool changed = false;
  status_t status = replace_file(package, xml.data(), xml.size(), &changed);
  if (status == B_OK && changed)
    update_database();
  return status;
}

// Icons larger than this are not ours.
static constexpr size_t kMaxIconFileSize = 1024 * 1024;

status_t BMimeType::GetIcon(BBitmap* icon, icon_size which) const
{
  if (fStatus != B_OK)
    return fStatus;
  if (icon == nullptr || (which != B_LARGE_ICON && which != B_MINI_ICON))
    return B_BAD_VALUE;
  std::vector<uint8> png;
  status_t status = read_whole_file(IconPath(which), &png, kMaxIconFileSize);
  if (status != B_OK) {
    // An icon installed with a program (in the system's icon theme) is the
    // type's icon as much as one registered by the user's programs.
    std::string size = std::to_string(static_cast<int>(which));
    std::string leaf = "/icons/hicolor/" + size + "x" + size + "/mimetypes/" + flat_name(fType) + ".png";
    // The first folder with a readable icon wins. If none has one, the error from the last folder
    // tried is returned.
    for (const std::string& folder : system_data_folders()) {
      status = read_whole_file(folder + leaf, &png, kMaxIconFileSize);
      if (status == B_OK)
        break;
    }
  }
  if (status != B_OK)
    return status;
  return decode_icon_png(png.data(), png.size(), which, icon);
}

status_t BMimeType::SetIcon(const BBitmap* icon, icon_size which)
{
  if (fStatus != B_OK)
    return fStatus;
  if (which != B_LARGE_ICON && which != B_MINI_ICON)
    return B_BAD_VALUE;
  std::string path = IconPath(which);
  if (path.empty())
    return B_ENTRY_NOT_FOUND;
  if (icon == nullptr) {
    // No bitmap: the type loses that icon.
    if (unlink(path.c_str()) != 0 && errno != ENOENT)
      return B_ERROR;
    return B_OK;
  }
  std::vector<uint8> png;
  // Encoding comes before any write, so a bitmap that cannot be encoded leaves the stored icon as
  // it was.
  status_t status = encode_icon_png(icon, which, &png);
  if (status != B_OK)
    return status;
  // No change flag is asked for, because an icon does not lead to a rebuild of the MIME database.
  return replace_file(path, png.data(), png.size(), nullptr);
}
