#pragma once
// The layout check of the screenshot tests: a window as a user sees it at a
// given size. Every fault names the window, the control (its objectName) and
// what is wrong with it:
// - a visible control lies outside its parent's area (content that scrolls
//   inside a scroll area may lie outside the visible part of it);
// - a button, check box, edit, spin box, combo box or label with text is
//   smaller than its minimum size hint;
// - an edit whose number does not fit shows the end of it, not its beginning;
// - a caption shows a single "&" as an underlined blank;
// - a list does not show its first two columns whole;
// - a scroll area of controls (its widget sized to its view) holds them wider
//   than its view: the user has to scroll sideways to reach some;
// - two visible sibling text controls overlap;
// - a tool bar has an action in its overflow menu;
// - the window cannot be made as small as the size asked for.
// Texts drawn into a picture get the same check from the rectangles their
// font metrics give: inside the picture, and no two overlapping.
#include <QRect>
#include <QSize>
#include <QString>
#include <string>
#include <vector>

#include "DrawnTexts.h"

class QWidget;

// The faults of the shown window (or MDI child form) as it is laid out now;
// `name` leads every line.
std::vector<std::string> LayoutFaults(const QWidget* window, const std::string& name);

// Gives the window the size (for an MDI child form: the form's size, its
// sub-window around it), lets it lay out and expects no layout faults.
void ExpectLaidOut(QWidget* window, QSize size, const std::string& name);

// The faults of texts drawn into a picture of the given size.
std::vector<std::string> DrawnTextFaults(const TDrawnTexts& texts, QSize picture, const std::string& name);
void ExpectTextsApart(const TDrawnTexts& texts, QSize picture, const std::string& name);
