#pragma once

// The toolkit's base of every window. On top of BWindow it keeps a name
// whose settings key (name + "_pos") remembers the window's frame, pulls
// the window back onto its screen or centres it there, and may show a
// status bar along its bottom edge. The menu bar (made by the menu
// builder, below) and the file panels are members of the same class. A
// panel is made on first use, sends its results to this window, and is
// deleted (with its filter) when it closes, recording its folder under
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
class BMenu;
class BMenuBar;
class BRefFilter;
class BTextControl;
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

  // Numeric text fields: typing restricted to digits (and the minus sign
  // when allowed; the full stop too for decimals), values read with
  // "%ld%1s" / "%f%1s" (one number, then nothing but blanks) and written as
  // "%ld" / "%0.3f". Validation puts the nearest bound (min for unreadable
  // text) in the field, focuses and selects it, and gives false.
  void MakeIntCtrl(BTextControl* control, bool allowNegative);
  void MakeFloatCtrl(BTextControl* control, bool allowNegative);
  status_t GetInt(BTextControl* control, long* value);
  status_t SetInt(BTextControl* control, long value);
  status_t GetFloat(BTextControl* control, float* value);
  status_t SetFloat(BTextControl* control, float value);
  bool ValidateInt(BTextControl* control, long min, long max);
  bool ValidateFloat(BTextControl* control, float min, float max);

  // The save-image command. AddSaveImageMenu inserts, into the bar's menu
  // number menu at position, a submenu titled title of every format the
  // translators write from a bitmap; its items' messages go to the window,
  // which hands them to ShowSaveImagePanel: the save panel, remembering the
  // translator and format, sends 'SAVE' back when a name is confirmed.
  bool AddSaveImageMenu(long menu, long position, const char* title);
  void ShowSaveImagePanel(BMessage* formatItem);
  // The save panel's request (folder, name,
  // translator, type) writes image's bitmap there; false when a field is
  // missing, the name is not a plain file name, or writing fails.
  bool SaveImage(BMessage* saveRequest, MImage* image);
  // Gives file the MIME type of translator's output format type, if it
  // has one.
  void SetFileType(BFile* file, long translator, uint32 type);
  // The menu builder (TWindowMenus.cpp). A description names a menu and
  // its items in one string, "Title|item|item|...": "-" is a separator, and
  // the last character of a longer item is its Ctrl shortcut, or, when it
  // is a space, no shortcut; either way it is not part of the label. Item i
  // (counting from 0, separators too) sends a message with codes[i] and no
  // fields to this window. The first AddMenu puts a menu bar, "keyBar",
  // along the window's top; GetUseableRect then starts below it.
  BMenu* CreateMenu(long count, const MString& spec, const uint32* codes);
  bool AddMenu(long count, const MString& spec, const uint32* codes);
  // Inserts a submenu into the bar's menu number menu (0: leftmost) at
  // item index position. False when there is no such menu or position;
  // nothing is built then, and a caller's submenu stays the caller's.
  bool AddSubMenu(long menu, long position, long count, const MString& spec, const uint32* codes);
  bool AddSubMenu(long menu, long position, BMenu* submenu);
  // The first item anywhere in the bar that sends code is enabled or
  // disabled, marked or unmarked; nothing happens without one.
  void EnableMenu(uint32 code, bool enable);
  void CheckMenu(uint32 code, bool mark);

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
