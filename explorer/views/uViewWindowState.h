#pragma once
// Window states of the view windows: a minimised view hides itself (no icon
// in the main window) until the main window restores it.
class TMdiChildForm;

// Once the form sits in its MDI sub-window, minimising that window, however
// it is done, hides it; any other state shows it.
void HideWhileMinimised(TMdiChildForm& form);
