#pragma once
// Answers the program's own modal dialogs the GIF windows open: the save
// dialog and the picture picker, run as a user would.
#include "controls/thumblist/VirtualExplorerListviewEx.h"
#include "core/mhQuickIni.h"
#include "core/uZyGlobal.h"
#include "core/uZyWideLib.h"
#include "core/ui/uFileSelect.h"
#include "core/ui/uSavePrompt.h"
#include "platform/forms/TForm.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <functional>

namespace giftest {

// What a modal dialog showed.
struct TAsked {
    int Saves = 0, Picks = 0;
    QString Title, Filter;
};

// Until destroyed: the save dialog saves as Name into Folder (its remembered
// folder, set here); the picker opens PickFolder (at first Folder) and takes
// every picture in it, or is cancelled when Pick is false.
class TModalAnswers {
public:
    TModalAnswers(const QString &Folder, const QString &Name, bool Pick = true) : PickFolder(Folder)
    {
        TmhQuickIni(AnsiToWide(FolderText(FolderData.ProgramFolder)) + QStringLiteral("OvixSetup.ini"))
            .WriteString("SavePrompt", "Path", WideToAnsiPath(Folder));
        TForm::SetModalHook([this, Name, Pick](TForm &Form) {
            if (auto *Save = qobject_cast<TfmSavePrompt *>(&Form)) {
                ++Asked.Saves;
                Asked.Title = Save->bsTitle->text();
                Asked.Filter = Save->bsFilter->currentText();
                Save->bsFileName->setText(Name);
                Save->bsBtnOK->click();
            } else if (auto *Picker = qobject_cast<TfmFileSelect *>(&Form)) {
                ++Asked.Picks;
                if (!Pick)
                    return int(mrCancel);
                Picker->MyFileLB->BrowseTo(PickFolder);
                Picker->tBtnSelAll->click();
                Picker->tBtnOK->click();
            }
            return int(mrCancel);
        });
    }
    ~TModalAnswers() { TForm::SetModalHook({}); }
    TModalAnswers(const TModalAnswers &) = delete;
    TModalAnswers &operator=(const TModalAnswers &) = delete;

    TAsked Asked;
    QString PickFolder;
};

} // namespace giftest
