#pragma once
// The keys and mouse buttons held during a mouse or key event, as one set
// that handlers compare whole (Alt with the left button is not Alt alone).
#include <Qt>

// ssDouble marks the second press of a double click.
enum TShiftFlag : unsigned {
    ssShift = 1,
    ssAlt = 2,
    ssCtrl = 4,
    ssLeft = 8,
    ssRight = 16,
    ssMiddle = 32,
    ssDouble = 64
};
using TShiftState = unsigned;

TShiftState ShiftStateOf(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers);
