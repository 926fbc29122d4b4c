#include "platform/storage/PanelPlaces.h"

#include <sys/stat.h>

#include "platform/storage/BPath.h"
#include "platform/storage/FileUtils.h"
#include "platform/storage/FindDirectory.h"

namespace panel_places {
namespace {

// xdg-user-dir is a small script; it should answer at once.
constexpr bigtime_t kUserDirTimeout = 2000000;

bool IsFolder(const std::string& path) {
  struct stat st;
  return !path.empty() && path[0] == '/' && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string Home() {
  BPath home;
  if (find_directory(B_USER_DIRECTORY, &home) != B_OK)
    return "";
  return home.Path();
}

}  // namespace

std::string UserFolder(const char* xdgName, const char* fallback) {
  std::string home = Home();
  std::string answer;
  if (read_program_output("xdg-user-dir", {xdgName}, &answer, 4096, kUserDirTimeout) == B_OK) {
    if (!answer.empty() && answer.back() == '\n')
      answer.pop_back();
    BPath path;
    // xdg-user-dir answers the home folder itself for a name that is not
    // set, which is no place of its own.
    if (path.SetTo(answer.c_str()) == B_OK && IsFolder(path.Path()) && home != path.Path())
      return path.Path();
  }
  if (home.empty())
    return "";
  BPath path(home.c_str(), fallback);
  return path.InitCheck() == B_OK && IsFolder(path.Path()) ? path.Path() : "";
}

std::vector<PanelPlace> Places() {
  std::vector<PanelPlace> places;
  std::string home = Home();
  if (IsFolder(home))
    places.push_back({"Home", home});
  std::string pictures = UserFolder("PICTURES", "Pictures");
  if (!pictures.empty())
    places.push_back({"Pictures", pictures});
  std::string desktop = UserFolder("DESKTOP", "Desktop");
  if (!desktop.empty())
    places.push_back({"Desktop", desktop});
  places.push_back({"File system", "/"});
  return places;
}

}  // namespace panel_places
