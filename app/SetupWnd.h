#pragma once

// SetupWnd: the program's one ordinary window, "Drag Images Here". It holds
// the slide list in a scroll view, a File menu (Save List, Select All,
// About, Quit) and a Slideshow menu (Go, Manual, Thumbnails). Each show
// opens full screen on the monitor this window is on, with a private copy
// of the list, so editing the list never touches a running show. Closing
// the window saves its frame and ends the program.

#include "toolkit/TWindow.h"

class SlideList;

// Commands of the window's menus.
inline constexpr uint32 kSaveListCmd = '0002';
inline constexpr uint32 kSelectAllCmd = '0003';
inline constexpr uint32 kGoCmd = '0010';
inline constexpr uint32 kManualCmd = '0011';
inline constexpr uint32 kThumbnailsCmd = '0012';

class SetupWnd : public TWindow {
public:
  // Builds the window and shows it.
  SetupWnd();
  ~SetupWnd() override;

  void MessageReceived(BMessage* message) override;
  void Quit() override;
  void MenusBeginning() override;

  // Starts a show: mode 0 automatic (asks for the delay first), 1 manual,
  // 2 the thumbnail sheet. Nothing with an empty list.
  void Slideshow(long mode);
  // Writes the list as a playlist where the save panel's request says; a
  // failure is shown in an alert naming the file and the reason.
  void SaveList(BMessage* message);

  SlideList* List() const { return fSlideList; }

private:
  SlideList* fSlideList;
};
