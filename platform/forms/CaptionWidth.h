#pragma once
// The width a window needs for the window manager's title bar to show its
// caption whole: the caption as the bar shows it (followed by the program's
// name) and room for the bar's buttons.
class QWidget;

int CaptionWidth(const QWidget *Window);
