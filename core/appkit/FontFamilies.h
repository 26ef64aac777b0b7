#pragma once
// The font names the programs store and design with ("MS Sans Serif",
// "Arial", "Courier New", "Symbol", ...) and the families installed here.
#include <QFont>
#include <QString>
#include <string>

// The installed family that shows a font name: the name itself when it is
// installed, else its stand-in from the table (sans serif, serif or
// monospaced), else the application's default family.
QString InstalledFontFamily(const std::string& name);

// A font for drawing into pictures: the installed family of `name`, sized
// as `pointSize` points on a 96 dots-per-inch screen (8 points: 11 pixels),
// so that pictures come out the same on every screen.
QFont PictureFont(const std::string& name, int pointSize);
