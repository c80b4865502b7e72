#include "core/ui/uZyMsgBox.h"
#include "core/uZyImageLoad.h"

#include "core/uZyBaseLib.h"
#include "core/uZyWideLib.h"
#include "core/uHandOverReport.h"
#include "platform/files/ShellItems.h"
#include "platform/forms/CaptionWidth.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QSpacerItem>
#include <mutex>

namespace {

std::mutex HookLock;
TMessageBoxHook &Hook()
{
    static TMessageBoxHook Value;
    return Value;
}

QMessageBox::StandardButton ShowBox(QMessageBox::Icon Icon, const QString &Text,
                                    QMessageBox::StandardButtons Buttons, QMessageBox::StandardButton Default,
                                    const QString &YesText = QString(), const QString &NoText = QString())
{
    TMessageBoxHook Answer;
    {
        std::lock_guard<std::mutex> Guard(HookLock);
        Answer = Hook();
    }
    if (Answer)
        return Answer(Icon, Text, Buttons);
    QMessageBox Box(Icon, QGuiApplication::applicationDisplayName(), Text, Buttons, QApplication::activeWindow());
    // Texts carry names from files and services: never read them as markup.
    Box.setTextFormat(Qt::PlainText);
    Box.setWindowModality(Qt::ApplicationModal);
    Box.setDefaultButton(Default);
    if (QAbstractButton *Yes = Box.button(QMessageBox::Yes); Yes && !YesText.isEmpty())
        Yes->setText(YesText);
    if (QAbstractButton *No = Box.button(QMessageBox::No); No && !NoText.isEmpty())
        No->setText(NoText);
    // As wide as its caption needs: the title bar cuts a longer one to "O…".
    if (auto *Grid = qobject_cast<QGridLayout *>(Box.layout()))
        Grid->addItem(new QSpacerItem(CaptionWidth(&Box), 0, QSizePolicy::Minimum, QSizePolicy::Minimum),
                      Grid->rowCount(), 0, 1, Grid->columnCount());
    const int Result = Box.exec();
    return QMessageBox::StandardButton(Result);
}

// The file operations of the core library ask through these boxes.
[[maybe_unused]] const bool ShellQuestionInstalled = [] {
    SetShellQuestion([](const QString &Text) { return ConfirmOkCancel(Text) == QMessageBox::Ok; });
    SetHandOverReport([](const QString &Text) { ShowInfoBox(Text); });
    return true;
}();

} // namespace

void SetMessageBoxHook(TMessageBoxHook NewHook)
{
    std::lock_guard<std::mutex> Guard(HookLock);
    Hook() = std::move(NewHook);
}

TMessageBoxHook MessageBoxHook()
{
    std::lock_guard<std::mutex> Guard(HookLock);
    return Hook();
}

void ShowInfoBox(const QString &Text)
{
    ShowBox(QMessageBox::Information, Text, QMessageBox::Ok, QMessageBox::Ok);
}

QString NamesForMessage(const QStringList &Names)
{
    constexpr int Shown = 10;
    QString Text = Names.mid(0, Shown).join(QStringLiteral("\r\n"));
    if (Names.size() > Shown)
        Text += QStringLiteral("\r\n……");
    return Text;
}

QString UnreadableNamesMessage(const QStringList &Names)
{
    return QStringLiteral("下列文件的名称含有无法识别的字符（不是有效的 UTF-8 文字），无法对其执行此操作。"
                          "请先按 F2 将其重命名为有效的名称。\r\n\r\n") +
           NamesForMessage(Names);
}

QString UnreadableFoldersMessage(const QStringList &Folders)
{
    return QStringLiteral("下列文件夹的名称含有无法识别的字符（不是有效的 UTF-8 文字），无法对其中的文件执行此操作。"
                          "请先将文件夹重命名为有效的名称。\r\n\r\n") +
           NamesForMessage(Folders);
}

QString UnreadableNamesLeftOutMessage(const QString &Verb, const QStringList &Names)
{
    return QStringLiteral("下列文件的名称含有无法识别的字符（不是有效的 UTF-8 文字），不会被%1。"
                          "请先按 F2 将其重命名为有效的名称。\r\n\r\n")
               .arg(Verb) +
           NamesForMessage(Names);
}

QString DeleteFailedMessage(const QString &Why, const QStringList &Names)
{
    return QStringLiteral("删除该文件时出现错误，请以后删除！\r\n\r\n") +
           (Why.isEmpty() ? QString() : Why + QStringLiteral("\r\n\r\n")) + NamesForMessage(Names);
}

QString UnopenablePictureMessage(const QString &FileName)
{
    // A picture refused for its size says so.
    if (const QString Why = PictureSizeRefusal(FileName); !Why.isEmpty())
        return QStringLiteral("无法打开指定的图片文件：%1\r\n\r\n%2").arg(Why, FileName);
    return QStringLiteral("无法打开指定的图片文件！\r\n\r\n") + FileName;
}

bool TrashOneFile(const QString &Name, bool Silent, QString &Message)
{
    Message.clear();
    bool Refused = false;
    QString Why;
    if (ShellDeleteFile(Name, Silent, &Refused, &Why))
        return true;
    if (Refused)
        return false;
    const QFileInfo Info(Name);
    if (!Info.exists() && !Info.isSymLink())
        return true;
    Message = DeleteFailedMessage(Why, {Info.fileName()});
    return false;
}

QString RefusedItemsMessage(const QList<TDropRefusal> &Refused)
{
    QStringList Names[3];
    for (const TDropRefusal &Item : Refused)
        Names[Item.Reason] << Item.Shown;
    QStringList Parts;
    if (!Names[TDropRefusal::NotLocal].isEmpty())
        Parts << QStringLiteral("下列项目不是本机上的文件（其他计算机上的文件、不完整的路径或网址），无法对其执行此操作。\r\n\r\n") +
                     NamesForMessage(Names[TDropRefusal::NotLocal]);
    if (!Names[TDropRefusal::NulByte].isEmpty())
        Parts << QStringLiteral("下列文件的地址中含有空字符（%00），不是有效的文件名，无法对其执行此操作。\r\n\r\n") +
                     NamesForMessage(Names[TDropRefusal::NulByte]);
    if (!Names[TDropRefusal::NotText].isEmpty())
        Parts << UnreadableNamesMessage(Names[TDropRefusal::NotText]);
    return Parts.join(QStringLiteral("\r\n\r\n"));
}

QString TransferLeftMessage(const QString &Verb, const QStringList &Left)
{
    if (Left.isEmpty())
        return QString();
    return QStringLiteral("以下项目没有%1，仍留在原处（不是文件、文件夹或链接的项目，在复制之后才改动或加入的项目，"
                          "以及装着它们的文件夹）：\r\n\r\n")
               .arg(Verb) +
           NamesForMessage(Left);
}

QString TransferUnreadMessage(const QString &Verb, const QStringList &Unread)
{
    if (Unread.isEmpty())
        return QString();
    return QStringLiteral("以下项目无法读取或目标磁盘不能存放，没有%1：\r\n\r\n").arg(Verb) + NamesForMessage(Unread);
}

void ShowTransferFailures(const QString &Verb, const QString &Folder, const QStringList &Stayed, const QString &Why,
                          const QStringList &Left, const QStringList &Unread)
{
    QStringList Parts;
    if (!Stayed.isEmpty()) {
        QStringList Names;
        for (const QString &Path : Stayed)
            Names << QFileInfo(Path).fileName();
        const QString Reason = Why.isEmpty() ? QString() : QStringLiteral("：%1").arg(Why);
        Parts << QStringLiteral("有文件未能%1到“%2”%3！\r\n\r\n").arg(Verb, Folder, Reason) + NamesForMessage(Names);
    }
    if (!Left.isEmpty())
        Parts << TransferLeftMessage(Verb, Left);
    if (!Unread.isEmpty())
        Parts << TransferUnreadMessage(Verb, Unread);
    if (!Parts.isEmpty())
        ShowInfoBox(Parts.join(QStringLiteral("\r\n\r\n")));
}

void ShowPlainBox(const QString &Text)
{
    ShowBox(QMessageBox::NoIcon, Text, QMessageBox::Ok, QMessageBox::Ok);
}

void ShowNoticeBox(const QString &Text)
{
    ShowInfoBox(Text);
}

QMessageBox::StandardButton ConfirmOkCancel(const QString &Text)
{
    const QMessageBox::StandardButton Result =
        ShowBox(QMessageBox::Question, Text, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok);
    return Result == QMessageBox::Ok ? QMessageBox::Ok : QMessageBox::Cancel;
}

QMessageBox::StandardButton ConfirmYesNo(const QString &Text)
{
    const QMessageBox::StandardButton Result =
        ShowBox(QMessageBox::Question, Text, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
    return Result == QMessageBox::Yes ? QMessageBox::Yes : QMessageBox::No;
}

int AskJpegEdgeTurn(const QString &Text)
{
    switch (ShowBox(QMessageBox::Question, Text, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                    QMessageBox::Yes, QStringLiteral("裁去边缘"), QStringLiteral("重新压缩"))) {
    case QMessageBox::Yes: return 1;
    case QMessageBox::No: return 2;
    default: return 0;
    }
}

QString OverwriteQuestion(const QString &FileName, const QString &ShownFile)
{
    QString Text = QStringLiteral("该文件已存在，请确定是否覆盖？\r\n") + QDir::toNativeSeparators(FileName);
    if (!ShownFile.isEmpty()) {
        const QFileInfo Target(FileName), Shown(ShownFile);
        const bool Same = Shown.exists() ? Target.canonicalFilePath() == Shown.canonicalFilePath()
                                         : Target.absoluteFilePath() == Shown.absoluteFilePath();
        if (!Same)
            Text += QStringLiteral("\r\n\r\n注意：这不是当前显示的图片（%1），覆盖后将替换另一张图片！")
                        .arg(QDir::toNativeSeparators(ShownFile));
    }
    return Text;
}

bool ConfirmOverwrite(const QString &FileName, const QString &ShownFile)
{
    if (!WideFileExists(FileName))
        return true;
    return ConfirmOkCancel(OverwriteQuestion(FileName, ShownFile)) == QMessageBox::Ok;
}

bool ConfirmOverwriteChanged(const QString &FileName, const TFileStamp &Loaded)
{
    TFileStamp Accepted;
    return ConfirmOverwriteChanged(FileName, Loaded, Accepted);
}

bool ConfirmOverwriteChanged(const QString &FileName, const TFileStamp &Loaded, TFileStamp &Accepted)
{
    Accepted = TFileStamp::Of(FileName);
    if (Loaded.Empty() || Accepted == Loaded)
        return true;
    return ConfirmOkCancel(QStringLiteral("该图片在打开后已被其他程序修改：%1\r\n\r\n覆盖保存将丢失那些修改，请确定是否继续？")
                               .arg(FileName)) == QMessageBox::Ok;
}
