#pragma once
// The wait window that OvixMan shows on this program's behalf while a long
// picture operation runs on the main thread, and bringing a window to the front.
//
// The wait window's class is "OvixP" followed by this process's id, formed on
// first use. Texts: any text is shown, "#" hides the window, "$" closes it.
// Main thread only.
#include "platform/rtl/AnsiString.h"
#include <QString>

class QWidget;
class TGraphic;

// Brings the window to the front and gives it the focus; nothing for null.
void ForceForegroundWindow(QWidget *Window);

// The wait window's class name ("" before the first ShowWaitMessage).
QString WaitWindowClassName();

// Shows Text in the wait window, starting OvixMan from the program folder with
// the class name and the text when the window does not exist; waits up to about
// two seconds for its window.
void ShowWaitMessage(const AnsiString &Text);
// ShowWaitMessage when width x height of the graphic is Threshold or more.
void ShowWaitMessageIfLarge(const TGraphic &Graphic, const AnsiString &Text, int Threshold);
// Hides the wait window and brings this program's window back to the front.
void HideWaitMessage();
// Closes this program's wait window and every other program's ("OvixP" + number).
void CloseWaitWindows();
