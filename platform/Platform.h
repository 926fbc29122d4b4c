#pragma once

// Every public header of the platform layer, for callers that want it all.
//
// Left out, being the platform's own insides (the umbrella test takes each
// header of the layer to be included below or named here; a folder named
// with its slash stands for all its headers):
//   platform/app/LaunchServer.h              single launch
//   platform/app/LooperList.h                the list of living loopers
//   platform/display/                        the display server, its backends and the headless test harness
//   platform/kernel/Deadline.h               time-outs turned into deadlines without overflow
//   platform/interface/BitmapAccess.h        a bitmap's pixels for the rasteriser
//   platform/interface/FilePanelWindow.h     a file panel's window
//   platform/interface/PanelEntryItem.h      a row of a file panel's list
//   platform/interface/MenuPopup.h           the pop-up window a menu opens in
//   platform/interface/MenuTracker.h         an open menu's tracking of the pointer and keys
//   platform/interface/Rasterizer.h          the software rasteriser behind views
//   platform/interface/WindowPrivate.h       what the parts of BWindow share
//   platform/interface/WindowRegistry.h      the list of windows
//   platform/interface/WindowSink.h          a window's display events
//   platform/storage/IconData.h              icons as PNG bytes
//   platform/storage/PanelEntries.h          what a file panel lists, and in which order
//   platform/storage/PanelPlaces.h           the places a file panel offers
//   platform/support/ChannelBits.h           5- and 6-bit channels widened to 8
//   platform/translation/CameraRaw.h         camera raw files recognised by content
//   platform/translation/ColorManagement.h   conversion of decoded pictures into sRGB
//   platform/translation/ModuleTranslator.h  the roster's stand-in for a module's translator
//   platform/translation/Orientation.h       EXIF orientation
//   platform/translation/PictureTranslator.h the frame of the built-in translators
//   platform/translation/TranslatorModules.h the translators in modules, and where modules are
//   platform/translation/X11Colors.h         X colour names, for XPM

// Support kit.
#include "platform/support/SupportDefs.h"
#include "platform/support/Errors.h"
#include "platform/support/TypeConstants.h"
#include "platform/support/BAutolock.h"
#include "platform/support/BDataIO.h"
#include "platform/support/BList.h"
#include "platform/support/BLocker.h"
#include "platform/support/BMallocIO.h"

// Kernel services.
#include "platform/kernel/OS.h"

// Application kit.
#include "platform/app/AppDefs.h"
#include "platform/app/BApplication.h"
#include "platform/app/BHandler.h"
#include "platform/app/BInvoker.h"
#include "platform/app/BLooper.h"
#include "platform/app/BMessage.h"
#include "platform/app/BMessenger.h"

// Storage kit, with the file, path and status routines the toolkit's
// settings store uses too.
#include "platform/storage/StorageDefs.h"
#include "platform/storage/entry_ref.h"
#include "platform/storage/BAppFileInfo.h"
#include "platform/storage/BDirectory.h"
#include "platform/storage/BEntry.h"
#include "platform/storage/BFile.h"
#include "platform/storage/BFilePanel.h"
#include "platform/storage/BMimeType.h"
#include "platform/storage/BNode.h"
#include "platform/storage/BNodeInfo.h"
#include "platform/storage/BPath.h"
#include "platform/storage/BRefFilter.h"
#include "platform/storage/BResources.h"
#include "platform/storage/BRoster.h"
#include "platform/storage/FileUtils.h"
#include "platform/storage/FindDirectory.h"
#include "platform/storage/PathUtils.h"
#include "platform/storage/PosixStatus.h"

// Media kit.
#include "platform/media/PlaySound.h"

// Interface kit.
#include "platform/interface/GraphicsDefs.h"
#include "platform/interface/InterfaceDefs.h"
#include "platform/interface/BAlert.h"
#include "platform/interface/BBitmap.h"
#include "platform/interface/BButton.h"
#include "platform/interface/BControl.h"
#include "platform/interface/BFont.h"
#include "platform/interface/BListItem.h"
#include "platform/interface/BListView.h"
#include "platform/interface/BPoint.h"
#include "platform/interface/BRect.h"
#include "platform/interface/BMenu.h"
#include "platform/interface/BMenuBar.h"
#include "platform/interface/BMenuItem.h"
#include "platform/interface/BSeparatorItem.h"
#include "platform/interface/BScreen.h"
#include "platform/interface/BScrollBar.h"
#include "platform/interface/BScrollView.h"
#include "platform/interface/BStringItem.h"
#include "platform/interface/BStringView.h"
#include "platform/interface/BTextControl.h"
#include "platform/interface/BTextView.h"
#include "platform/interface/BView.h"
#include "platform/interface/BWindow.h"
#include "platform/interface/ControlLook.h"
#include "platform/interface/SystemColors.h"

// UTF-8 stepping shared by text views and fonts.
#include "platform/support/Utf8.h"

// Translation kit.
#include "platform/translation/TranslationDefs.h"
#include "platform/translation/BBitmapStream.h"
#include "platform/translation/BTranslationUtils.h"
#include "platform/translation/BTranslator.h"
#include "platform/translation/BTranslatorRoster.h"
