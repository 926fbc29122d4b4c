#pragma once

// Who the program is: its names, its signature, its settings file and the
// playlist type it owns. The same values are stored with the executable as
// its resources (app/resources) and given to the desktop by the installed
// menu entry and type package (app/desktop), whose tests compare them.

inline constexpr const char* gAppName = "Zivezerez";
inline constexpr const char* gAppSig = "application/x-vnd.qz_zivezerez";
inline constexpr const char* gListMimeType = "application/x-vnd.qz_vistrolalist";
inline constexpr const char* gListMimeName = "Vistrola Playlist";
inline constexpr const char* gPrefsFile = "Zozizuduz_orazidor";

// Version 1.0, final.
inline constexpr unsigned gAppVersionMajor = 1;
inline constexpr unsigned gAppVersionMiddle = 0;
inline constexpr unsigned gAppVersionMinor = 0;
inline constexpr const char* gAppVersionShort = "Zivezerez 1.0";
inline constexpr const char* gAppNotice = "A full-screen picture slideshow for the Linux desktop.";
inline constexpr const char* gAppVersionLong = "1.0 A full-screen picture slideshow for the Linux desktop.";
