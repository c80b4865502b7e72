#pragma once
// The program's filter catalogue, the filter menu built from it and one
// filter run on a picture. The last run's parameters are kept in the run's
// work folder ("pscnfg.par"), so the last filter can be repeated without its
// dialog. No widgets here: the menu comes back as a small model the window
// turns into its items; the colour dialog and the Escape test come in as
// functions.
#include "platform/graphics/Bitmap.h"
#include "platform/rtl/AnsiString.h"
#include "processing/psfilter/PSFilterHost.h"
#include "processing/psfilter/PSPIPL.h"

#include <QRect>
#include <QString>
#include <functional>
#include <vector>

// The process-wide catalogue (nullptr until CreatePSPluginList).
TPSPluginList *PSPluginList();
void CreatePSPluginList();
// Frees the catalogue and a filter wrapper still alive.
void FreePSFilterGlobals();
// True when the file reads as a filter module (on a catalogue of its own).
bool CheckPSFilterFile(const QString &FileName);

// The category sub-menus and their filter items, as the menu builder adds them.
struct TPSFilterMenuItem {
    QString Caption, Name;
    int Tag = 0;  // catalogue index
};
struct TPSFilterCategory {
    QString Caption, Name;
    std::vector<TPSFilterMenuItem> Items;
};
struct TPSFilterMenu {
    std::vector<TPSFilterCategory> Categories;
    // The cut-out filters' catalogue indexes, each followed by a comma.
    AnsiString Hint;
};
// The cut-out rules of "PSFilter/psdef.cfg" (lines between "[bkDel]" and "[/bkDel]").
std::vector<AnsiString> ReadCutOutRules(const QString &FileName);
// Appends a category per catalogue category and an item per filter to Menu,
// marking the cut-out filters (flags 6, listed in Hint); ProgramFolder ends with '/'.
void BuildPSFilterMenu(TPSFilterMenu &Menu, const QString &ProgramFolder);

// What a filter run needs of the window that starts it.
struct TPSFilterUi {
    intptr_t OwnerWindow = 0;
    std::function<void(TPSFilterHost *Host, int Done, int Total)> OnProgress;
    // The colour dialog: true with the chosen colour after OK.
    std::function<bool(int &Red, int &Green, int &Blue)> ChooseColor;
    // The Escape test: true when Escape was pressed since the last call.
    std::function<bool()> EscapePressed;
};

// The mask from the bitmap's alpha (255 everywhere without alpha).
void FillMaskFromAlpha(TByteMap &Mask, const TBitmap &Bitmap);
// The unit-wide note FillMaskFromAlpha leaves: the last picture was 32-bit.
bool SourceHadAlpha();
// Lays a 32-bit picture over white, after repairing its right edge.
void FlattenAlphaOnWhite(TBitmap &Bitmap, bool ContinueOnOpaque);

// Runs catalogue filter FilterIndex on Bitmap (on Rect when it is not empty).
// False when anything failed or the run was cancelled; Bitmap is then as it
// was. Error receives the reason a failure had (empty for a cancel).
bool RunPSFilter(const TPSFilterUi &Ui, TBitmap &Bitmap, int FilterIndex, bool RepeatLast, QRect Rect,
                 QString *Error = nullptr);
// The parameter file of the last run; empty without a work folder.
QString LastFilterParametersFile();
