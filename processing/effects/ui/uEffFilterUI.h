#pragma once
// The effect library's two window helpers, kept apart from the engine code
// (they need Qt Widgets). Main thread only.
#include <QString>

class TZyImage;

// Shows Text in a message box with no owner, caption "Ovix 消息", an
// information icon, modal for the whole program and above other windows.
void ShowEffectMessage(const QString &Text);
// Marks the control's smooth-zoom cache dirty and repaints the control.
void RepaintZyImage(TZyImage &Image);
