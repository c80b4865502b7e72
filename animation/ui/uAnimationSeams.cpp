#include "animation/ui/uAnimationSeams.h"

#include <QFileDialog>

TViewWebAlbum ViewWebAlbum;
TAnimationOnlineCalls AnimationOnlineCalls;

namespace {

int PlainSaveDialog(const QString &Title, const QString &Filter, QString &FileName)
{
    // "GIF 动画(*.gif)|*.gif" -> "GIF 动画(*.gif)"
    const QString QtFilter = Filter.section(QLatin1Char('|'), 0, 0);
    const QString Chosen = QFileDialog::getSaveFileName(nullptr, Title, FileName, QtFilter, nullptr,
                                                        QFileDialog::DontConfirmOverwrite);
    if (Chosen.isEmpty())
        return 0;
    FileName = Chosen;
    return 1;
}

bool PlainPicturePicker(QStringList &Files)
{
    Files = QFileDialog::getOpenFileNames(
        nullptr, QString(), QString(),
        QStringLiteral("图片文件 (*.jpg *.jpeg *.bmp *.png *.gif *.tif *.tiff *.tga *.pcx *.psd *.jp2)"));
    return !Files.isEmpty();
}

void DefaultPanelColors(TColor &Panel, TColor &Lighter, TColor &Contrast)
{
    // No skin loaded: $DFDBDB and its shades.
    Panel = 0xDFDBDB;
    Lighter = 0xEEEAEA;
    Contrast = 0xD0CCCC;
}

} // namespace

TAnimationDialogCalls AnimationDialogCalls{PlainSaveDialog, PlainPicturePicker, DefaultPanelColors};
