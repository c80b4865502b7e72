#include "dialogs/uBmpToTxt.h"

#include "core/uZyImage.h"
#include "core/ui/uSavePrompt.h"
#include "core/ui/uZyMsgBox.h"
#include "platform/files/TempFiles.h"
#include "platform/graphics/Bitmap.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const char Ramp[31] = {' ', ' ', ' ', ' ', '.', ',', ':', ';', '|', '/', 'I', 'L', '*', 'c', 'o', 'o',
                       '2', '2', '3', '3', '9', '6', '$', '$', '8', '8', '8', '8', '#', '#', '#'};
const int Thresholds[31] = {0,  6,  7,  10, 12, 14, 16, 18, 20, 21, 22, 24, 25, 26, 27, 28,
                            29, 30, 31, 32, 33, 34, 35, 36, 38, 39, 40, 41, 42, 44, 47};

char CharForDarkness(int V)
{
    for (int K = 0; K < 31; ++K)
        if (Thresholds[K] >= V)
            return Ramp[K];
    return Ramp[30];
}

} // namespace

QString ConvertBitmapToText(TBitmap &Bitmap)
{
    TBitmap Copy;
    CopyBitmapPixels24(Bitmap, Copy);
    const int W = Copy.Width(), H = Copy.Height();
    QString Text;
    try {
        for (int I = 0; I < H / 2; ++I) {
            const uint8_t *R0 = Copy.ScanLine(2 * I), *R1 = Copy.ScanLine(2 * I + 1);
            QString Line;
            Line.reserve(W + 2);
            for (int J = 0; J < W; ++J) {
                const int G0 = (R0[J * 3] + R0[J * 3 + 1] + R0[J * 3 + 2]) / 3;
                const int G1 = (R1[J * 3] + R1[J * 3 + 1] + R1[J * 3 + 2]) / 3;
                const int G = (G0 + G1) / 2;
                Line += QLatin1Char(CharForDarkness(((255 - G) * 47) / 256));
            }
            Text += Line + QStringLiteral("\r\n");
        }
    } catch (...) {
    }
    return Text;
}

QString BitmapToSketch(TBitmap &Source)
{
    // The caller's bitmap stays as it is.
    TBitmap Bitmap;
    Bitmap.Assign(Source);
    QString Text;
    if (Bitmap.Width() > 128 || Bitmap.Height() > 160) {
        int W = 0, H = 0;
        if (!FitPictureSizeDown(Bitmap, 128, 160, W, H) || W <= 0 || H <= 0)
            return {};
        TBitmap Small;
        SafeSmoothResize(Bitmap, Small, W, H, 1);
        Text = ConvertBitmapToText(Small);
    } else {
        Text = ConvertBitmapToText(Bitmap);
    }
    QStringList Lines = Text.split(QStringLiteral("\r\n"));
    while (!Lines.isEmpty() && Lines.first().trimmed().isEmpty())
        Lines.removeFirst();
    while (!Lines.isEmpty() && Lines.last().trimmed().isEmpty())
        Lines.removeLast();
    return Lines.join(QStringLiteral("\r\n"));
}

TfmBmpToTxt::TfmBmpToTxt() : TLibForm(QStringLiteral("fmBmpToTxt"), QStringLiteral("字符素描"))
{
    Memo1 = new QPlainTextEdit(Body);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont Font(QStringLiteral("宋体"));
    Font.setStyleHint(QFont::Monospace);
    Font.setFamilies({QStringLiteral("宋体"), QStringLiteral("Noto Sans Mono CJK SC"), QStringLiteral("monospace")});
    Font.setPixelSize(9);
    Memo1->setFont(Font);
    BtnSave = NewButton(QStringLiteral("BtnSave"), QStringLiteral("文本保存"));
    BtnCopy = NewButton(QStringLiteral("BtnCopy"), QStringLiteral("到剪贴板"));
    BtnHelp = NewButton(QStringLiteral("BtnHelp"), QStringLiteral("帮助(&H)"));
    BtnCancel = NewButton(QStringLiteral("BtnCancel"), QStringLiteral("返回(&E)"), mrCancel);
    auto *Buttons = new QHBoxLayout;
    Buttons->addWidget(BtnSave);
    Buttons->addWidget(BtnCopy);
    Buttons->addWidget(BtnHelp);
    Buttons->addStretch();
    Buttons->addWidget(BtnCancel);
    auto *Layout = new QVBoxLayout(Body);
    Layout->addWidget(Memo1, 1);
    Layout->addLayout(Buttons);
    setMinimumSize(480, 360);
    resize(720, 560);
    connect(BtnSave, &QPushButton::clicked, this, &TfmBmpToTxt::BtnSaveClick);
    connect(BtnCopy, &QPushButton::clicked, this, &TfmBmpToTxt::BtnCopyClick);
    connect(BtnHelp, &QPushButton::clicked, this, &TfmBmpToTxt::BtnHelpClick);
    ApplySkin(false);
}

bool TfmBmpToTxt::SaveToFile(const QString &Chosen)
{
    QString FileName = Chosen;
    if (QFileInfo(FileName).suffix().isEmpty())
        FileName += QStringLiteral(".txt");
    if (!ConfirmOverwrite(FileName))
        return false;
    const QByteArray Text =
        QByteArray(WideToAnsi(Memo1->toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n"))).c_str()) +
        "\r\n";
    // Only a file written whole takes the old one's place; a folder or disk
    // that refuses it is said, with the reason.
    int Error = 0;
    if (!ReplaceFileContents(FileName, Text, Error)) {
        ShowInfoBox(QStringLiteral("保存失败：") + (Error ? FileErrorText(Error) : QStringLiteral("无法写入文件")) +
                    QStringLiteral("\r\n\r\n出错文件：") + FileName);
        return false;
    }
    RememberSaveFolder(FileName);
    ShowInfoBox(QStringLiteral("已成功保存字符素描到指定文件！"));
    SetModalResult(mrOk);
    return true;
}

void TfmBmpToTxt::BtnSaveClick()
{
    QFileDialog Dialog(this, QStringLiteral("保存图像的字符素描到..."), SaveStartFolder());
    Dialog.setAcceptMode(QFileDialog::AcceptSave);
    Dialog.setNameFilters({QStringLiteral("文本文件(*.txt)"), QStringLiteral("所有文件(*)")});
    Dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (Dialog.exec() != QDialog::Accepted || Dialog.selectedFiles().isEmpty())
        return;
    SaveToFile(Dialog.selectedFiles().first());
}

void TfmBmpToTxt::BtnCopyClick()
{
    Memo1->selectAll();
    QApplication::clipboard()->setText(Memo1->toPlainText());
    ShowInfoBox(QStringLiteral("已复制字符素描到剪贴板！"));
    SetModalResult(mrOk);
}

void TfmBmpToTxt::BtnHelpClick()
{
    ShowInfoBox(QStringLiteral("在记事本等文本工具中查看时，最好选择宋体的小字体查看，不要设置自动换行\r\n\r\n"
                               "字符素描适合前后景分明，前景简单且背景淡雅的图片"));
}

void ShowBmpToTxtDialog(TBitmap &Bitmap)
{
    TfmBmpToTxt Form;
    Form.Memo1->setPlainText(BitmapToSketch(Bitmap).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    Form.ShowModal();
}
