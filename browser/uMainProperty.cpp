// The property panel beside the file list: the previewed file's facts and its
// metadata lines (EXIF, TIFF tags, camera RAW facts) in a two-column grid.
#include "browser/MainSeams.h"
#include "browser/uFrameImageView.h"
#include "browser/uMain.h"
#include "core/uZyGlobal.h"
#include "core/uZyImageLoad.h"
#include "core/uZyWideLib.h"

#include <QDateTime>
#include <QFileInfo>
#include <QLabel>
#include <QTableWidget>

void TfmMain::ClearPropertyPage()
{
    GridExif->setRowCount(0);
}

void TfmMain::NotebookPropertyPageChanged()
{
    // The other panels of the page (histogram) answer through their own calls.
    MainPanelCalls.NotebookPropertyPageChanged(0);
    if (PanelProperty->isHidden())
        return;
    const QString Name = FrameImageView1->FileName;
    const QFileInfo Info(Name);
    if (Name.isEmpty() || !Info.exists()) {
        ClearPropertyPage();
        return;
    }
    const QString Stamp = QStringLiteral("yyyy-MM-dd hh:mm:ss");
    const QDateTime Created = Info.birthTime().isValid() ? Info.birthTime() : Info.metadataChangeTime();
    QStringList Lines = {
        QStringLiteral("文件名=") + Info.fileName(),
        QStringLiteral("位置=") + GetCaptureDisplayPath(Info.absolutePath() + QLatin1Char('/')),
        QStringLiteral("类型=%1 文件").arg(Info.suffix().toUpper()),
        QStringLiteral("大小=%1 字节").arg(Info.size()),
        QStringLiteral("图像大小=") + Panel_3->text(),
        QStringLiteral("创建时间=") + Created.toLocalTime().toString(Stamp),
        QStringLiteral("修改时间=") + Info.lastModified().toLocalTime().toString(Stamp),
    };
    TStringList Metadata;
    AnsiString Summary;
    try {
        GetPictureMetadata(Name, Metadata, Summary);
    } catch (...) {
        Metadata.Clear();
    }
    for (int i = 0; i < Metadata.Count(); ++i)
        Lines.append(AnsiToWide(Metadata[i]));
    GridExif->setRowCount(int(Lines.size()));
    for (int Row = 0; Row < Lines.size(); ++Row) {
        const qsizetype Eq = Lines[Row].indexOf(QLatin1Char('='));
        GridExif->setItem(Row, 0, new QTableWidgetItem(Eq < 0 ? Lines[Row] : Lines[Row].left(Eq)));
        GridExif->setItem(Row, 1, new QTableWidgetItem(Eq < 0 ? QString() : Lines[Row].mid(Eq + 1)));
    }
}
