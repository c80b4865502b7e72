#pragma once
// What the GIF windows (animated text, flashing styles, animated stickers)
// build alike: their tool buttons, picture panel and place on screen.
#include <QString>
#include <functional>

class QHBoxLayout;
class QMenu;
class QObject;
class QToolButton;
class QWidget;

// A text-only tool button named Name; its tooltip is Hint, else Caption.
QToolButton *MakeGifTool(QWidget *Parent, const char *Name, const QString &Caption, const QString &Hint = QString());
// The panel the picture sits in ("PanelImg"), in the skin's lighter panel
// colour; Filter sees its events.
QWidget *MakeGifPicturePanel(QWidget *Parent, QObject *Filter);
// The status bar ("StatusBar") below the picture; Row gets its layout.
QWidget *MakeGifStatusBar(QWidget *Parent, QHBoxLayout *&Row);
// The menu of standard sizes ("PopAutoCrop") that crops by OnSize.
QMenu *MakeGifCropMenu(QWidget *Window, const std::function<void(int Width, int Height)> &OnSize);
// Centres Window on its screen's available area.
void CentreGifWindow(QWidget &Window);
