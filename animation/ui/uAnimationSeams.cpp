#include "animation/ui/uAnimationSeams.h"

#include "core/uZyImageSave.h"
#include "core/uZyWideLib.h"
#include "core/ui/uFileSelect.h"
#include "core/ui/uSavePrompt.h"
#include "core/ui/uZySkin.h"

#include <QLabel>

TAnimationOnlineCalls AnimationOnlineCalls;

QWidget *CreateStorePlace(QWidget *Parent)
{
    QWidget *Place = AnimationOnlineCalls.CreatePageView(Parent);
    if (!Place) {
        auto *Label = new QLabel(Parent);
        Label->setAttribute(Qt::WA_StyledBackground);
        Label->setStyleSheet(QStringLiteral("#Browser { background-color: white; border: 1px solid gray; }"));
        Label->setAlignment(Qt::AlignCenter);
        Label->setWordWrap(true);
        Place = Label;
    }
    Place->setObjectName(QStringLiteral("Browser"));
    return Place;
}

void OpenStorePlace(QWidget *Place, const QString &Url,
                    std::function<bool(const QString &Page, const QString &Target)> BeforeNavigate)
{
    if (!AnimationOnlineCalls.OpenPage(Place, Url, std::move(BeforeNavigate)))
        if (auto *Label = qobject_cast<QLabel *>(Place))
            Label->setText(QStringLiteral("素材商城页面暂不可用"));
}

namespace {

int ProgramSaveDialog(const QString &Title, const QString &Filter, QString &FileName)
{
    int Quality = 0;
    bool KeepExif = false;
    return ShowSavePictureDialog(nullptr, QString(), Title, Filter, QString(), false, false, 0, FileName, Quality,
                                 KeepExif);
}

int ProgramSaveDialogWithLevel(const QString &Title, const QString &Filter, QString &FileName, int &QualityLevel)
{
    bool KeepExif = false;
    QualityLevel = SaveQualityLevel;
    return ShowSavePictureDialog(nullptr, QString(), Title, Filter, QString(), false, false, 0, FileName,
                                 QualityLevel, KeepExif);
}

bool ProgramPicturePicker(QStringList &Files)
{
    TStringList Chosen;
    if (!SelectPictureFiles(QString(), QString(), true, Chosen, 2))
        return false;
    Files.clear();
    for (int I = 0; I < Chosen.Count(); ++I)
        Files << AnsiToWide(Chosen[I]);
    return !Files.isEmpty();
}

} // namespace

TAnimationDialogCalls AnimationDialogCalls{ProgramSaveDialog, ProgramPicturePicker, ProgramSaveDialogWithLevel,
                                          GetSkinPanelColors};
