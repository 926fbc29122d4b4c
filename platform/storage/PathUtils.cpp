/*
 * Makes paths absolute, tidies, splits and joins them as text, and resolves links where the real
 * location matters. The text routines do not look at the entries a path names; only resolve_folder
 * and its helper do, through realpath. resolve_folder ties the parts together by splitting the
 * path, resolving the parent and joining the leaf back on.
 */
#include "platform/storage/PathUtils.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/storage/PosixStatus.h"

status_t absolute_path(const char* path, std::string* out)
{
  if (path == nullptr || path[0] == '\0')
    return B_BAD_VALUE;
  std::string raw;
  if (path[0] != '/') {
    char* cwd = getcwd(nullptr, 0);
    if (cwd == nullptr)
      return status_from_errno(errno);
    raw = cwd;
    free(cwd);
    raw += '/';
  }
  raw += path;

  // Runs of slashes and a trailing slash go, but "." and ".." stay: /a//b/../c/ becomes /a/b/../c.
  std::string clean;
  clean.reserve(raw.size());
  for (char c : raw) {
    if (c == '/' && !clean.empty() && clean.back() == '/')
      continue;
    clean += c;
  }
  if (clean.size() > 1 && clean.back() == '/')
    clean.pop_back();
  *out = std::move(clean);
  return B_OK;
}

std::string lexical_normalize(const std::string& absolute)
{
  std::vector<std::string> parts;
  // Starts past the leading slash the input must have. /a/./b/../c gives /a/c, and a ".." at the
  // root is dropped. Links are not followed, so the result can differ from where the system would
  // lead.
  size_t i = 1;
  while (i <= absolute.size()) {
    size_t slash = absolute.find('/', i);
    if (slash == std::string::npos)
      slash = absolute.size();
    std::string part = absolute.substr(i, slash - i);
    if (part == "..") {
      if (!parts.empty())
        parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(std::move(part));
    }
    i = slash + 1;
  }
  if (parts.empty())
    return "/";
  std::string out;
  for (const std::string& part : parts)
    out += '/' + part;
  return out;
}

void split_path(const std::string& path, std::string* folder, std::string* leaf)
{
  // assign() rather than "= \"/\"": the literal form trips a false
  // -Wrestrict of GCC 12 once inlined.
  size_t leafEnd = path.find_last_not_of('/');
  if (leafEnd == std::string::npos) {
    // Nothing but slashes is the root; nothing at all the working folder.
    folder->assign(1, path.empty() ? '.' : '/');
    leaf->clear();
    return;
  }
  size_t slash = path.find_last_of('/', leafEnd);
  if (slash == std::string::npos) {
    folder->assign(1, '.');
    leaf->assign(path, 0, leafEnd + 1);
    return;
  }
  // For /a//b/ the leaf is "b" and the folder /a, as the slashes around both are skipped.
  leaf->assign(path, slash + 1, leafEnd - slash);
  size_t folderEnd = path.find_last_not_of('/', slash);
  if (folderEnd == std::string::npos) {
    folder->assign(1, '/');
    return;
  }
  folder->clear();
  for (size_t i = 0; i <= folderEnd; i++)
    if (path[i] != '/' || folder->empty() || folder->back() != '/')
      folder->push_back(path[i]);
}

std::string join_path(const std::string& folder, const std::string& leaf)
{
  if (leaf.empty())
    return folder;
  if (folder.empty() || folder.back() == '/')
    return folder + leaf;
  return folder + '/' + leaf;
}

static status_t real_path(const std::string& path, std::string* out)
{
  char* resolved = realpath(path.c_str(), nullptr);
  if (resolved == nullptr)
    return status_from_errno(errno);
  *out = resolved;
  free(resolved);
  return B_OK;
}

status_t resolve_folder(const std::string& absolute, std::string* out)
{
  std::string folder, leaf;
  split_path(absolute, &folder, &leaf);
  // These leaves name no entry of their own to keep, so the whole path is resolved and must exist.
  if (leaf.empty() || leaf == "." || leaf == "..")
    return real_path(absolute, out);
  // Only the parent is resolved: the leaf may be missing, and a leaf that is a link stays that
  // link.
  std::string realFolder;
  status_t status = real_path(folder, &realFolder);
  if (status != B_OK)
    return status;
  struct stat st;
  if (stat(realFolder.c_str(), &st) != 0)
    return status_from_errno(errno);
  // realpath also succeeds on plain files, so the parent's kind is checked separately.
  if (!S_ISDIR(st.st_mode))
    return B_NOT_A_DIRECTORY;
  *out = join_path(realFolder, leaf);
  return B_OK;
}
