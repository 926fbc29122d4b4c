#pragma once

// A window: a looper with its own thread (started by the first Show), a
// tree of views and a native window on the display.
//
// The window draws in software into its backing store, a B_RGB32 picture
// of its bounds. After every message it handles it brings the store up to
// date: areas invalidated since are erased and redrawn by their views
// (UpdateIfNeeded), and if anything changed the finished frame is copied to
// the display server, which alone talks to the display. Invalidate from
// another thread (with the window locked) posts a wake-up, so the redraw
// happens on the window's thread.
//
// Input arrives from the display server as messages posted to the window:
// B_MOUSE_DOWN/UP/MOVED ("where" in window coordinates, "buttons",
// "modifiers", "clicks", "when"), B_KEY_DOWN/UP ("byte", "bytes", "key",
// "modifiers"), B_SIMPLE_DATA with "refs" for dropped files, and
// B_QUIT_REQUESTED from the close box. None of it is refused by a full
// queue; only pointer motion is coalesced, a new move updating one still
// queued (see WindowSink.h). DispatchMessage hands mouse messages
// to the view under the pointer (with "where" converted to its
// coordinates; while a button is held, to the view it went down on), keys
// to the focus view, drops to the view under the drop point. Two keys are
// the window's own: Tab moves the focus among the B_NAVIGABLE views (Shift
// backwards) and Enter presses the default button, if there is one. While
// a menu of the window is open, its tracker gets every mouse and key
// message instead (MenuTracker.h); otherwise Ctrl and a key is first
// offered to the key menu bar as a shortcut.
//
// Quit (with the lock held) closes the native window, then ends the looper,
// which deletes the window; the destructor deletes the views.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/app/BLooper.h"
#include "platform/display/Display.h"
#include "platform/interface/BRect.h"
#include "platform/interface/BView.h"

class BButton;
class BMenuBar;
class MenuTracker;

enum window_type {
  B_UNTYPED_WINDOW = 0,
  B_TITLED_WINDOW = 1,
  B_MODAL_WINDOW = 3,
  B_DOCUMENT_WINDOW = 11,
  B_BORDERED_WINDOW = 20,
  B_FLOATING_WINDOW = 21,
};

enum window_look {
  B_BORDERED_WINDOW_LOOK = 20,
  B_NO_BORDER_WINDOW_LOOK = 19,
  B_TITLED_WINDOW_LOOK = 1,
  B_DOCUMENT_WINDOW_LOOK = 11,
  B_MODAL_WINDOW_LOOK = 3,
  B_FLOATING_WINDOW_LOOK = 7,
};

enum window_feel {
  B_NORMAL_WINDOW_FEEL = 0,
  B_MODAL_SUBSET_WINDOW_FEEL = 2,
  B_MODAL_APP_WINDOW_FEEL = 1,
  B_MODAL_ALL_WINDOW_FEEL = 3,
  B_FLOATING_SUBSET_WINDOW_FEEL = 5,
  B_FLOATING_APP_WINDOW_FEEL = 4,
  B_FLOATING_ALL_WINDOW_FEEL = 6,
};

// Window flags.
enum : uint32 {
  B_NOT_MOVABLE = 0x00000001,
  B_NOT_RESIZABLE = 0x00000002,
  B_NOT_H_RESIZABLE = 0x00000004,
  B_NOT_V_RESIZABLE = 0x00000008,
  B_WILL_ACCEPT_FIRST_CLICK = 0x00000010,
  B_NOT_CLOSABLE = 0x00000020,
  B_NOT_ZOOMABLE = 0x00000040,
  B_AVOID_FRONT = 0x00000080,
  B_NO_WORKSPACE_ACTIVATION = 0x00000100,
  B_OUTLINE_RESIZE = 0x00001000,
  B_AVOID_FOCUS = 0x00002000,
  B_NOT_MINIMIZABLE = 0x00004000,
  B_NOT_ANCHORED_ON_ACTIVATE = 0x00020000,
  B_ASYNCHRONOUS_CONTROLS = 0x00080000,
  B_QUIT_ON_WINDOW_CLOSE = 0x00100000,
};

inline constexpr uint32 B_CURRENT_WORKSPACE = 0;
inline constexpr uint32 B_ALL_WORKSPACES = 0xffffffff;

class BWindow : public BLooper {
public:
  BWindow(BRect frame, const char* title, window_type type, uint32 flags,
          uint32 workspace = B_CURRENT_WORKSPACE);
  BWindow(BRect frame, const char* title, window_look look, window_feel feel, uint32 flags,
          uint32 workspace = B_CURRENT_WORKSPACE);
  ~BWindow() override;

  // Looper.
  void Quit() override;
  bool QuitRequested() override;
  void DispatchMessage(BMessage* message, BHandler* handler) override;
  void MessageReceived(BMessage* message) override;

  // Hooks.
  virtual void FrameMoved(BPoint newPosition);
  virtual void FrameResized(float newWidth, float newHeight);
  virtual void WindowActivated(bool active);
  virtual void MenusBeginning();
  virtual void MenusEnded();

  // Showing. Show and Hide nest: a window hidden twice needs two Shows.
  // The first Show starts the window's thread.
  virtual void Show();
  virtual void Hide();
  bool IsHidden() const;
  void Activate(bool active = true);
  bool IsActive() const { return fActive; }

  // Geometry. Frame is in screen coordinates (the content area, without
  // what the window manager adds); Bounds in the window's own.
  BRect Frame() const;
  BRect Bounds() const;
  void MoveTo(BPoint where);
  void MoveTo(float x, float y) { MoveTo(BPoint(x, y)); }
  void MoveBy(float dx, float dy);
  void ResizeTo(float width, float height);
  void ResizeBy(float dw, float dh);
  void SetSizeLimits(float minWidth, float maxWidth, float minHeight, float maxHeight);
  void GetSizeLimits(float* minWidth, float* maxWidth, float* minHeight, float* maxHeight) const;
  BPoint ConvertToScreen(BPoint p) const;
  BPoint ConvertFromScreen(BPoint p) const;
  BRect ConvertToScreen(BRect r) const;
  BRect ConvertFromScreen(BRect r) const;

  // Properties.
  const char* Title() const { return fTitle.c_str(); }
  void SetTitle(const char* title);
  window_type Type() const { return fType; }
  window_look Look() const { return fLook; }
  window_feel Feel() const { return fFeel; }
  uint32 Flags() const { return fFlags.load(); }
  uint32 Workspaces() const { return fWorkspaces; }

  // Views.
  void AddChild(BView* child, BView* before = nullptr);
  bool RemoveChild(BView* child);
  int32 CountChildren() const;
  BView* ChildAt(int32 index) const;
  BView* FindView(const char* name) const;
  BView* FindView(BPoint where) const;  // deepest view under a window point
  BView* CurrentFocus() const { return fFocus; }

  // The button Enter presses wherever the focus is (at most one; NULL for
  // none). Setting one takes the role from the previous.
  void SetDefaultButton(BButton* button);
  BButton* DefaultButton() const { return fDefaultButton; }
  // The menu bar whose items' shortcuts the window's keys reach: the first
  // one added to the window, unless set otherwise.
  BMenuBar* KeyMenuBar() const { return fKeyMenuBar; }
  void SetKeyMenuBar(BMenuBar* bar) { fKeyMenuBar = bar; }

  // Redraws what has been invalidated, now, and shows the result. Call
  // with the window locked.
  void UpdateIfNeeded();
  void Flush();
  void Sync();

  // The display's number for this window; for the test harness.
  display::window_id NativeWindow() const { return fNative; }
  // Frames handed to the display so far.
  uint64 FramesShown() const { return fFramesShown.load(); }

  // Every window that exists, for the test harness (and its wait for all
  // windows to be idle). The pointers are valid only while the caller
  // keeps them from quitting.
  static std::vector<BWindow*> AllWindows();
  // The windows for which test answers true, asked while no window can
  // finish quitting, so test may look at each (its type, say); test must
  // not lock a window or wait for one.
  static std::vector<BWindow*> WindowsWhere(const std::function<bool(BWindow*)>& test);
  // True when no started window has a message waiting or being handled.
  static bool AllWindowsIdle();

private:
  friend class BView;
  friend class MenuTracker;
  class Sink;  // WindowSink.h
  struct FramePool;  // WindowBackingStore.cpp

  // BWindow.cpp: building, closing, showing, the view tree.
  void Init(BRect frame, const char* title, window_look look, window_feel feel, uint32 flags,
            uint32 workspace);
  void SetFocus(BView* view);
  void ViewRemoved(BView* view);
  // WindowInput.cpp: input to views.
  void HandleMouse(BMessage* message);
  void HandleKey(BMessage* message);
  void HandleWheel(BMessage* message);
  void HandleDrop(BMessage* message);
  // Tab and Shift-Tab: the focus to the next or previous navigable view.
  void NavigateFocus(bool forward);
  bool InputBlockedByModal() const;
  // WindowGeometry.cpp.
  void ApplyFrame(BRect frame, bool tellDisplay);
  BRect FrameSeen();
  // WindowBackingStore.cpp: drawing and presenting.
  void ResizeStore(int32 width, int32 height);
  void Invalidated(BRect windowRect);
  // Pixels (window coordinates, inclusive) that drawing changed.
  void Drew(BRect pixels);
  // The whole store changed (shown, resized): the next frame is complete.
  void ChangedAll();
  void Present();
  bool InWindowThread() const;
  void DrawTree(BView* view, const raster::Clip& dirtyClip, BRect dirty);
  raster::Target BackingStore();

  // Who may touch what. "Locked": only a thread that holds the window's
  // lock (the window's thread while it handles a message, or any thread
  // after Lock()). "Fixed": written by the constructor before the display
  // or any other thread knows the window, never again; any thread may read.
  // The display thread (the sink) reads only fFlags and fFrameSeen, and
  // posts (which takes only the queue's lock).
  std::string fTitle;                  // locked
  window_type fType = B_TITLED_WINDOW;  // fixed
  window_look fLook;                   // fixed
  window_feel fFeel;                   // fixed
  std::atomic<uint32> fFlags{0};       // any thread (the sink reads it)
  uint32 fWorkspaces;                  // fixed
  BRect fFrame;                        // locked
  std::mutex fFrameSeenLock;           // guards fFrameSeen
  BRect fFrameSeen;                    // fFrame as the display thread may read it
  float fMinWidth = 0, fMaxWidth = 32768, fMinHeight = 0, fMaxHeight = 32768;  // locked
  int32 fShowLevel = 1;                // locked; > 0: hidden
  std::atomic<bool> fStarted{false};   // any thread (AllWindowsIdle reads it)
  bool fActive = false;                // locked
  bool fQuitDone = false;              // locked
  bool fShowPending = false;           // locked; the native window appears with the next frame
  bool fInUpdate = false;              // locked
  BView* fRoot = nullptr;              // locked
  BView* fFocus = nullptr;             // locked
  BView* fMouseView = nullptr;         // locked; under the pointer at the last move
  BView* fMouseDownView = nullptr;     // locked; gets the mouse while a button is held
  BButton* fDefaultButton = nullptr;   // locked
  BMenuBar* fKeyMenuBar = nullptr;     // locked
  MenuTracker* fMenuTracking = nullptr;  // locked; the open menu, which gets all input

  std::unique_ptr<Sink> fSink;         // fixed; the display calls it until DestroyWindow returns
  display::window_id fNative = 0;      // fixed
  std::vector<uint8> fStore;           // locked
  int32 fStoreWidth = 0, fStoreHeight = 0;  // locked
  BRect fDirty;                        // locked; window coordinates; invalid when nothing is
  bool fChanged = false;               // locked; the store differs from the last frame shown
  BRect fChangedPixels;                // locked; where, when fChanged (invalid: everywhere)
  // Frames handed to the display come back here when it lets go of them,
  // and the next frame is built in one by copying only what changed since
  // (FramePool, WindowBackingStore.cpp).
  std::shared_ptr<FramePool> fFramePool;  // locked; made by the first Present
  uint64 fFrameNumber = 0;             // locked; of the latest frame presented
  std::vector<BRect> fRecentChanges;   // locked; changed pixels of the latest frames, newest last
  std::atomic<bool> fWakePosted{false};     // any thread
  std::atomic<uint64> fFramesShown{0};      // any thread
};
