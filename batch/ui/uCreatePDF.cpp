#include "batch/ui/uCreatePDF.h"

#include "animation/uSlideConfig.h"
#include "core/mhQuickIni.h"
#include "core/uZyBaseLib.h"
#include "core/uZyFileLib.h"
#include "core/uZyFileType.h"
#include "core/uZyGlobal.h"
#include "core/uZyImage.h"
#include "core/uZyImageLoad.h"
#include "core/uZyImageProc.h"
#include "core/uZyWideLib.h"
#include "core/ui/MyZyImage.h"
#include "core/ui/uFileSelect.h"
#include "core/ui/uZyBrowseFolder.h"
#include "core/ui/uZyMsgBox.h"
#include "core/ui/uZySkin.h"
#include "platform/files/TempFiles.h"
#include "platform/rtl/AnsiString.h"
#include "platform/forms/Named.h"

#include <QCheckBox>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <cerrno>
#include <QVBoxLayout>
#include <memory>

namespace {

QString SettingsFile()
{
    return AnsiToWide(FolderText(FolderData.ProgramFolder)) + QStringLiteral("Ovix2.ini");
}

// The progress bar as the PDF writer's gauge.
class TBarGauge : public TZyProgressGauge {
public:
    explicit TBarGauge(QProgressBar *Bar) : FBar(Bar) {}
    void SetPosition(int Percent) override
    {
        FBar->setValue(Percent);
        FBar->repaint();
    }

private:
    QProgressBar *FBar;
};

// The message after a PDF run: the pictures left out (the first ten), and
// "未创建PDF文件！" when no file was written, with the reason a write failed.
QString UnwrittenPicturesText(const QStringList &Unreadable, bool Written, const QString &Failure,
                              const QString &Target)
{
    QString Text;
    if (!Unreadable.isEmpty())
        Text = QStringLiteral("以下图片无法读取，未放入PDF文件：\r\n") + NamesForMessage(Unreadable);
    if (!Written) {
        Text += (Text.isEmpty() ? QString() : QStringLiteral("\r\n\r\n")) + QStringLiteral("未创建PDF文件！");
        if (!Failure.isEmpty())
            Text += QStringLiteral("\r\n") + Failure + QStringLiteral("\r\n\r\n出错文件：") + Target;
    }
    return Text;
}

} // namespace

TfmCreatePDF::TfmCreatePDF(QWidget *Parent) : TForm(Parent)
{
    setObjectName(QStringLiteral("fmCreatePDF"));
    SetCaption(QStringLiteral("创建PDF"));
    resize(760, 520);
    auto *Client = new QWidget(this);
    setCentralWidget(Client);
    auto *Column = new QVBoxLayout(Client);
    Column->setContentsMargins(4, 4, 4, 4);

    tbSelType = Named(new QToolBar(Client), "tbSelType");
    tbSelType->setToolButtonStyle(Qt::ToolButtonTextOnly);
    PopupPic = Named(new QMenu(this), "PopupPic");
    NAddFiles = Named(PopupPic->addAction(QStringLiteral("添加图片文件")), "NAddFiles");
    NAddFolder = Named(PopupPic->addAction(QStringLiteral("添加图片文件夹")), "NAddFolder");
    NAddFolderSub = Named(PopupPic->addAction(QStringLiteral("添加图片文件夹（含子文件夹)")), "NAddFolderSub");
    ::SetTag(NAddFolder, 0);
    ::SetTag(NAddFolderSub, 1);
    tBtnAdd = Named(new QToolButton(tbSelType), "tBtnAdd");
    tBtnAdd->setText(QStringLiteral("添加图片"));
    tBtnAdd->setMenu(PopupPic);
    tBtnAdd->setPopupMode(QToolButton::MenuButtonPopup);
    tbSelType->addWidget(tBtnAdd);
    auto Tool = [this](QAction *&A, const char *Name, const char *Text, int Tag) {
        A = Named(tbSelType->addAction(QString::fromUtf8(Text)), Name);
        ::SetTag(A, Tag);
    };
    Tool(tBtnDel, "tBtnDel", "删除", 0);
    tBtnDel->setToolTip(QStringLiteral("删除图片"));
    tbSelType->addSeparator();
    Tool(tBtnFirst, "tBtnFirst", "第一张", 0);
    Tool(tBtnUp, "tBtnUp", "上移图片", 1);
    Tool(tBtnDown, "tBtnDown", "下移图片", 2);
    Tool(tBtnLast, "tBtnLast", "最后一张", 3);
    tbSelType->addSeparator();
    Tool(tBtnOK, "tBtnOK", "确定", 0);
    Tool(tBtnReturn, "tBtnReturn", "返回", 0);
    Column->addWidget(tbSelType);

    auto *Row = new QHBoxLayout;
    PanelList = Named(new QWidget(Client), "PanelList");
    auto *ListColumn = new QVBoxLayout(PanelList);
    ListColumn->setContentsMargins(0, 0, 0, 0);
    lvImageList = Named(new QTreeWidget(PanelList), "lvImageList");
    lvImageList->setHeaderLabels({QStringLiteral("文件名称"), QStringLiteral("大小")});
    lvImageList->setRootIsDecorated(false);
    lvImageList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lvImageList->setToolTip(QStringLiteral("双击添加图片文件"));
    lvImageList->header()->resizeSection(0, 330);
    ListColumn->addWidget(lvImageList, 1);
    Label2 = Named(new QLabel(QStringLiteral("注意：选择图片较多时生成的PDF文件可能会很大"), PanelList), "Label2");
    ListColumn->addWidget(Label2);
    cbPreview = Named(new QCheckBox(QStringLiteral("创建成功后打开浏览"), PanelList), "cbPreview");
    cbPreview->setChecked(true);
    ListColumn->addWidget(cbPreview);
    Row->addWidget(PanelList, 3);
    PanelImage = Named(new QWidget(Client), "PanelImage");
    PanelImage->setMinimumSize(240, 240);
    Image1 = new TZyImage(PanelImage);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->hide();
    PanelImage->installEventFilter(this);
    Row->addWidget(PanelImage, 2);
    Column->addLayout(Row, 1);

    PanelPrompt = Named(new QWidget(Client), "PanelPrompt");
    auto *PromptRow = new QHBoxLayout(PanelPrompt);
    PromptRow->addWidget(new QLabel(QStringLiteral("正在生成 PDF 文件，请稍候。。。"), PanelPrompt));
    ProgressBar1 = Named(new QProgressBar(PanelPrompt), "ProgressBar1");
    ProgressBar1->setRange(0, 100);
    PromptRow->addWidget(ProgressBar1, 1);
    PanelPrompt->hide();
    Column->addWidget(PanelPrompt);

    ChooseFiles = [] {
        TStringList Chosen;
        QStringList Names;
        if (SelectPictureFiles(QString(), OpenPictureFilter, true, Chosen, 2))
            for (int I = 0; I < Chosen.Count(); ++I)
                Names << AnsiToWide(Chosen[I]).trimmed();
        return Names;
    };
    ChooseFolder = [](QString &Folder) {
        return SelectFolder(QString(), QStringLiteral("选择要添加的文件夹："), Folder);
    };
    ChooseTarget = [this](const QString &Folder) {
        return QFileDialog::getSaveFileName(this, QStringLiteral("创建PDF文档"), Folder,
                                            QStringLiteral("PDF 文档(*.pdf)"));
    };
    OpenDocument = [](const QString &FileName) {
        // A failure of the desktop's program is told by the hand-over, with the file's place.
        ExecuteFileW(FileName, QStringLiteral("open"), QString(), QString(), 1);
    };

    connect(tBtnAdd, &QToolButton::clicked, this, [this] { AddFilesClick(); });
    connect(NAddFiles, &QAction::triggered, this, [this] { AddFilesClick(); });
    connect(NAddFolder, &QAction::triggered, this, [this] { AddFolderClick(0); });
    connect(NAddFolderSub, &QAction::triggered, this, [this] { AddFolderClick(1); });
    connect(lvImageList, &QTreeWidget::itemDoubleClicked, this, [this] { AddFilesClick(); });
    Image1->OnDblClick = [this](TZyImage *) { AddFilesClick(); };
    connect(tBtnDel, &QAction::triggered, this, [this] { DeleteClick(); });
    for (QAction *A : {tBtnFirst, tBtnUp, tBtnDown, tBtnLast})
        connect(A, &QAction::triggered, this, [this, A] { MoveClick(GetTag(A)); });
    connect(tBtnOK, &QAction::triggered, this, [this] { OKClick(); });
    connect(tBtnReturn, &QAction::triggered, this, [this] { close(); });
    connect(lvImageList, &QTreeWidget::itemSelectionChanged, this, [this] { ListSelectionChanged(); });
}

bool TfmCreatePDF::eventFilter(QObject *Watched, QEvent *Event)
{
    // The picture is fitted to the panel again when the panel changes size.
    if (Watched == PanelImage && Event->type() == QEvent::Resize && !Image1->isHidden())
        ListSelectionChanged();
    return TForm::eventFilter(Watched, Event);
}

bool TfmCreatePDF::Writing() const
{
    return !PanelPrompt->isHidden();
}

QStringList TfmCreatePDF::Files() const
{
    QStringList List;
    for (int I = 0; I < lvImageList->topLevelItemCount(); ++I)
        List << lvImageList->topLevelItem(I)->text(0);
    return List;
}

bool TfmCreatePDF::AddFile(const QString &FileName)
{
    if (FileName.isEmpty() || Files().contains(FileName) || !QFileInfo(FileName).isFile())
        return false;
    auto *Item = new QTreeWidgetItem(lvImageList, {FileName, QString::number(WideFileSize(FileName))});
    Item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    return true;
}

void TfmCreatePDF::AddFileList(const QString &FileList)
{
    for (const QString &Line : FileList.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QString Path = Line.trimmed();
        try {
            if (IsPictureFile(WideToAnsiPath(Path)))
                AddFile(Path);
        } catch (...) {
        }
    }
    if (lvImageList->topLevelItemCount() > 0) {
        QTreeWidgetItem *First = lvImageList->topLevelItem(0);
        lvImageList->setCurrentItem(First);
        First->setSelected(true);
    } else {
        Image1->hide();
    }
}

void TfmCreatePDF::UpdateCaption()
{
    SetCaption(QStringLiteral(" 创建 PDF - 已选%1张图片 ").arg(lvImageList->topLevelItemCount()));
}

void TfmCreatePDF::AddFilesClick()
{
    if (Writing())
        return;
    for (const QString &File : ChooseFiles())
        AddFile(File);
    UpdateCaption();
}

void TfmCreatePDF::AddFolderClick(int Tag)
{
    if (Writing())
        return;
    QString Folder;
    if (!ChooseFolder(Folder))
        return;
    TStringList Found;
    QStringList Unreadable;
    CollectFolderPictures(Folder, Found, Tag == 1, {}, &Unreadable);
    if (!Unreadable.isEmpty()) {
        ShowInfoBox(UnreadableNamesMessage(Unreadable));
        return;
    }
    for (int I = 0; I < Found.Count(); ++I)
        AddFile(AnsiToWide(Found[I]));
    UpdateCaption();
}

void TfmCreatePDF::DeleteClick()
{
    if (Writing())
        return;
    const QList<QTreeWidgetItem *> Selected = lvImageList->selectedItems();
    if (Selected.isEmpty())
        return;
    int First = lvImageList->topLevelItemCount();
    for (QTreeWidgetItem *Item : Selected)
        First = std::min(First, lvImageList->indexOfTopLevelItem(Item));
    for (QTreeWidgetItem *Item : Selected)
        delete Item;
    const int Count = lvImageList->topLevelItemCount();
    if (Count > 0) {
        QTreeWidgetItem *Next = lvImageList->topLevelItem(std::min(First, Count - 1));
        lvImageList->setCurrentItem(Next);
        Next->setSelected(true);
    }
    UpdateCaption();
}

void TfmCreatePDF::MoveClick(int Tag)
{
    if (Writing())
        return;
    QTreeWidgetItem *Moved = nullptr;
    int From = lvImageList->topLevelItemCount();
    for (QTreeWidgetItem *Item : lvImageList->selectedItems()) {
        const int Index = lvImageList->indexOfTopLevelItem(Item);
        if (Index < From) {
            From = Index;
            Moved = Item;
        }
    }
    if (!Moved)
        return;
    const int Last = lvImageList->topLevelItemCount() - 1;
    const int To = Tag == 0 ? 0 : Tag == 1 ? From - 1 : Tag == 2 ? From + 1 : Last;
    if (To < 0 || To > Last || To == From)
        return;
    lvImageList->takeTopLevelItem(From);
    lvImageList->insertTopLevelItem(To, Moved);
    lvImageList->clearSelection();
    lvImageList->setCurrentItem(Moved);
    Moved->setSelected(true);
    lvImageList->scrollToItem(Moved);
}

void TfmCreatePDF::ListSelectionChanged()
{
    QTreeWidgetItem *Item = lvImageList->currentItem();
    if (!Item || !Item->isSelected()) {
        Image1->hide();
        return;
    }
    const QSize Box = PanelImage->size();
    TBitmap Picture;
    int FullW = 0, FullH = 0, W = 0, H = 0;
    if (!LoadPictureForBoxEx(Picture, Item->text(0), Box.width(), Box.height(), FullW, FullH) || Picture.Empty()) {
        Image1->hide();
        return;
    }
    if (FitPictureSizeDown(Picture, Box.width(), Box.height(), W, H) && W > 0 && H > 0)
        ResizeGraphic(Picture, W, H, 0);
    TBitmap View;
    View.SetPixelFormat(pf24bit);
    View.SetSize(Box.width(), Box.height());
    TCanvas &C = View.Canvas();
    C.Brush.Color = clWhite;
    C.FillRect(QRect(QPoint(0, 0), Box));
    C.Draw((Box.width() - Picture.Width()) / 2, (Box.height() - Picture.Height()) / 2, Picture);
    C.FreeContext();
    Image1->setGeometry(QRect(QPoint(0, 0), Box));
    Image1->Picture().Assign(&View);
    Image1->show();
    Image1->update();
}

void TfmCreatePDF::OKClick()
{
    if (lvImageList->topLevelItemCount() == 0) {
        ShowInfoBox(QStringLiteral("请至少选择一张图片！"));
        return;
    }
    QString Target = ChooseTarget(QFileInfo(Files().value(0)).absolutePath());
    if (Target.isEmpty())
        return;
    const QFileInfo Info(Target);
    Target = Info.path() + QLatin1Char('/') + Info.completeBaseName() + QStringLiteral(".pdf");
    if (Info.suffix().isEmpty())
        Target = Info.filePath() + QStringLiteral(".pdf");
    if (QFileInfo::exists(Target) &&
        ConfirmOkCancel(QStringLiteral("该文件已存在，请确定是否覆盖？")) != QMessageBox::Ok)
        return;
    PanelPrompt->show();
    tbSelType->setEnabled(false);
    PanelList->setEnabled(false);
    QStringList List{Target};
    List += Files();
    std::unique_ptr<TZyImageProc> Local;
    TZyImageProc *Proc = ImageProc;
    if (!Proc) {
        Local = std::make_unique<TZyImageProc>();
        Proc = Local.get();
    }
    TBarGauge Gauge(ProgressBar1);
    QStringList Unreadable;
    QString Failure;
    errno = 0;
    const bool Written = Proc->CreatePDF(List, &Gauge, &Unreadable, &Failure);
    // A write the disk refused is named by its own reason.
    const int Error = errno;
    if (!Written && !Failure.isEmpty() &&
        (Error == ENOSPC || Error == EDQUOT || Error == EFBIG || Error == EROFS || Error == EIO))
        Failure = FileErrorText(Error);
    if (!Unreadable.isEmpty() || !Written)
        ShowInfoBox(UnwrittenPicturesText(Unreadable, Written, Failure, Target));
    if (!Written) {
        // Nothing was made: the list stays for another try.
        PanelPrompt->hide();
        tbSelType->setEnabled(true);
        PanelList->setEnabled(true);
        return;
    }
    if (cbPreview->isChecked() && QFileInfo::exists(Target))
        OpenDocument(Target);
    SetModalResult(mrOk);
}

void ShowCreatePDFDialog(const QString &FileList)
{
    TfmCreatePDF Form;
    ApplySkin(&Form, false);
    try {
        TmhQuickIni Ini(SettingsFile());
        Form.cbPreview->setChecked(Ini.ReadBool("PDF", "Preview", true));
    } catch (...) {
    }
    Form.AddFileList(FileList);
    Form.UpdateCaption();
    if (Form.ShowModal() == mrOk) {
        try {
            TmhQuickIni Ini(SettingsFile());
            Ini.WriteBool("PDF", "Preview", Form.cbPreview->isChecked());
        } catch (...) {
        }
    }
}
