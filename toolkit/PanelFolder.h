#pragma once

// The one folder every file panel of the program opens in: the folder the
// last panel was in when it closed, kept under "gPanelDir" in gPrefs.

class BFilePanel;

// Sets panel's folder to the remembered one, if there is one.
void OpenAtRememberedFolder(BFilePanel* panel);
// Remembers the folder panel shows now.
void RememberPanelFolder(BFilePanel* panel);
