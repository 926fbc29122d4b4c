#pragma once

// The toolkit's base of every window. On top of BWindow it keeps a name
// whose settings key (name + "_pos") remembers the window's frame, pulls
// the window back onto its screen or centres it there, and may show a
// status bar along its bottom edge. The menu bar (made by the menu
// builder) and the file panels are members of the same class. A panel is
// made on first use, sends its results to this window, and is deleted
// (with its filter) when it closes, recording its folder under
// "gPanelDir", where the next panel of the program opens.
//
// Frames are read from and saved to gPrefs; without a settings store
// (gPrefs null) nothing is read or written.

#include "foundation/MString.h"
#include "platform/interface/BWindow.h"

class BFile;
class BFilePanel;
class BMessage;
class MImage;
class BMenuBar;
class BRefFilter;
class TStatusBar;

class TWindow : public BWindow {
public:
  TWindow(const char* name, bool constrain, BRect frame, const char* title, window_type type, uint32 flags,
          bool statusBar, uint32 workspace);
  TWindow(const char* name, bool constrain, BRect frame, const char* title, window_look look,
          window_feel feel, uint32 flags, bool statusBar, uint32 workspace);
  ~TWindow() override;

  void MessageReceived(BMessage* message) override;

  void FinishConstruct(const char* name, bool constrain, bool statusBar);

  // Geometry, in screen coordinates except GetUseableRect (window's own).
  void ConstrainPosition();
  void ConstrainSize();
  void CenterWindow();
  BRect GetUseableRect();

  // Stores the frame under name + "_pos"; nothing for a nameless window.
  void SavePrefs();

  // Sets the status bar's text; nothing when the window has none.
  void SetStatusBar(const char* text);
  TStatusBar* StatusBar() const { return fStatusBar; }
  const char* WindowName() const { return fName; }

  // Show the window's open or save panel, made on first use with filter
  // (may be NULL; the window owns it). While the panel exists a new filter
  // is deleted at once. Either panel opens in the folder under "gPanelDir".
  void OpenPanel(BRefFilter* filter, bool modal);
  void SavePanel(BRefFilter* filter, bool modal);

  // The save-image command: the save panel's request (folder, name,
  // translator, type) writes image's bitmap there; false when a field is
  // missing, the name is not a plain file name, or writing fails.
  bool SaveImage(BMessage* saveRequest, MImage* image);
  // Gives file the MIME type of translator's output format type, if it
  // has one.
  void SetFileType(BFile* file, long translator, uint32 type);

private:
  void ShowPanel(bool save, BFilePanel** panel, BRefFilter** kept, BRefFilter* filter, bool modal);
  // Records the closed panel's folder, deletes it and its filter.
  void ClosePanel(BFilePanel** panel, BRefFilter** filter);

protected:
  MString fName;
  BMenuBar* fMenuBar;
  BFilePanel* fSaveImagePanel;
  TStatusBar* fStatusBar;
  BFilePanel* fOpenPanel;
  BFilePanel* fSavePanel;
  BRefFilter* fOpenFilter;
  BRefFilter* fSaveFilter;
};
