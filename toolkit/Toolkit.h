#pragma once

// The application toolkit: settings, windows, dialogs, tooltips, status bar.
