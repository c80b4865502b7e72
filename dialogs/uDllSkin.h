#pragma once
// What the library's dialogs share: the skin each dialog loads when it is
// created and the label colour that suits it, the picture preview frame, and a
// few small file and text routines.
#include "core/ui/uZySkin.h"
#include "platform/graphics/Graphics.h"
#include "platform/rtl/AnsiString.h"
#include <QRgb>
#include <QString>
#include <QWidget>

class TZyImage;

// The skin file the dialogs load (set by LoadSkinSetting).
extern QString SkinFile;

// Sets the library's program folder to the folder above the library's own,
// then picks the skin file from "Ovix.ini" [Browser] Skin2 there.
void LoadSkinSetting();
// The skin file for a program folder (ending in '/'): "SkinQ/<Skin2>.skn" when
// that file exists, else "SkinQ/default.dskn".
QString ChooseSkinFile(const QString &ProgramFolder);
// Label colour for the skin's panels: light on a dark panel, else dark.
TColor GetSkinPanelColor(const TSkinData &SkinData);
// Every label of Form gets the font colour.
void SetFormFontColor(QWidget *Form, TColor Colour);
// A new dialog's skin step: LoadSkinSetting, then SkinData loads SkinFile;
// with RecolourLabels the form's labels take GetSkinPanelColor.
void ApplyDialogSkin(QWidget *Form, TSkinData &SkinData, bool RecolourLabels);

// The library's own preview frame (no movies, no archives): one picture fitted
// into an area its owner gives. Kept in its own namespace beside the main
// window's richer frame of the same name.
namespace OvixLib {
class TFrameImageView : public QWidget {
public:
    explicit TFrameImageView(QWidget *Owner = nullptr);
    ~TFrameImageView() override;

    // Forgets the picture and takes no width.
    void Clear();
    // After the owner filled Image1's picture: takes its size and fits the frame.
    bool Refresh();
    // Loads a preview of the file for the box and fits the frame when it loaded.
    bool ShowFile(const QString &FileName);
    // Places the frame centred in the owner's area, never enlarging the picture.
    void FitToPanel();

    TZyImage *Image1;
    int FrameIndex = 0;
    int FrameCount = 1;
    int PictureWidth = 0;
    int PictureHeight = 0;
    int BoxWidth = 510;
    int BoxHeight;
    int PanelWidth = 0;
    int PanelHeight = 0;
};
} // namespace OvixLib

// True when any character of Chars (GBK: a lead byte above 128 with a second
// byte of 129 or more is one character) occurs in Text.
bool TextHasAnyChar(const AnsiString &Text, const AnsiString &Chars);
// Deletes Folder (ending in '/') with everything in it; stops at the first entry
// it cannot delete (named with ShowErrors) and answers false.
bool DeleteFolderWithFiles(const QString &Folder, bool ShowErrors);
// The library's own file path.
QString GetOwnModuleFileName();
// Tests linking the library's units into their own program: the path to take
// as the library's file (empty: the real one).
void SetOwnModuleFileName(const QString &FileName);
