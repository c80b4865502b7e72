#pragma once
// The view window's undo store. It keeps no pictures in memory: step n is the
// file "<work folder>/~Redo<n>.bmp" holding the picture after the n-th edit in
// the bitmap's own uncompressed stream form (pixel format, palette and alpha
// bytes as they were, written at disk speed whatever the size); step 0 is the
// shown file itself (MyViewContent.ViewInfo.FileName). Undo, redo and restore
// load such a file back into the shown bitmap. Main thread only.
#include "platform/graphics/Bitmap.h"

#include <QString>
#include <functional>
#include <vector>

class QAction;

class TUndoList {
public:
    QString Prefix;     // work folder + "~Redo"
    int RedoLimit = 1;  // highest step that may be redone, plus one
    int StepCount = 0;  // edits in effect on the shown picture
    int LastAction = 0; // tool code of the newest step

    // The view window's buttons the store enables and disables (may be null).
    QAction *UndoButton = nullptr;
    QAction *RedoButton = nullptr;
    QAction *RestoreButton = nullptr;
    // A failed step write has been reported for the shown picture.
    bool WriteFailureReported = false;
    // The alpha format of each written step (index = step number): the
    // bitmap file keeps the alpha bytes but not how they are meant.
    std::vector<TAlphaFormat> StepAlpha;
    // The shown picture changed: an edit was stored, or a step or the original loaded back.
    std::function<void()> OnPictureChanged;
    // The exact turns and flips the shown picture holds against the file as
    // loaded (0 none; see AddPictureTurn), and what each step held: a save
    // writes the orientation of turned pixels as upright.
    int Turn = 0;
    std::vector<int> StepTurn;
};

// Empties the store for a newly shown picture (no file is deleted).
void ResetUndoList(TUndoList &Store);
// Stores the edited picture as the next step. When the step file cannot be
// written the picture is still marked modified (so closing asks), and the
// user is told once per picture that this edit cannot be undone.
void PushUndoStep(TUndoList &Store, TBitmap &Graphic, int Action);
// Loads the previous state; false (nothing changed) without steps or when the
// source file is missing or unreadable.
bool UndoStep(TUndoList &Store, TBitmap &Graphic);
// Loads the next state; false without redo steps or on a bad file.
bool RedoStep(TUndoList &Store, TBitmap &Graphic);
// Loads the shown file and goes back to step 0, keeping the redo steps.
bool RestoreOriginalPicture(TUndoList &Store, TBitmap &Graphic);
bool HasUndoSteps(const TUndoList &Store);
bool HasRedoSteps(const TUndoList &Store);
// Writes the file of step StepCount + 1 (internal to the push).
bool SaveUndoStepFile(TUndoList &Store, TBitmap &Graphic);
// The file of step N.
QString UndoStepFileName(const TUndoList &Store, int N);
