#pragma once
// The program's message boxes: application-modal, captioned with the application's
// display name. A test (or any host without a user) answers them through
// SetMessageBoxHook instead of showing them.
#include "platform/files/FileStamp.h"

#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <functional>

// Answers a box in place of the user: the icon, the text and the buttons offered;
// the result is the button "pressed". An empty hook shows real boxes again.
using TMessageBoxHook = std::function<QMessageBox::StandardButton(
    QMessageBox::Icon Icon, const QString &Text, QMessageBox::StandardButtons Buttons)>;
void SetMessageBoxHook(TMessageBoxHook Hook);
// The hook set now; empty when real boxes are shown.
TMessageBoxHook MessageBoxHook();

// Information icon, OK.
void ShowInfoBox(const QString &Text);
// Names for a message, one a line: the first ten, then "……" when there are more.
QString NamesForMessage(const QStringList &Names);
// The refusal of entries whose names are not UTF-8 (given escaped): no command
// but a rename acts on them.
QString UnreadableNamesMessage(const QStringList &Names);
// The refusal of entries inside folders whose names are not UTF-8 (the
// folders given escaped): the folder is what to rename.
QString UnreadableFoldersMessage(const QStringList &Folders);
// Entries whose names are not UTF-8 (given escaped) that a command on a whole
// folder leaves out: "…，不会被<Verb>。…" and the names.
QString UnreadableNamesLeftOutMessage(const QString &Verb, const QStringList &Names);
// "删除该文件时出现错误，请以后删除！" with the reason (when known) and the names
// of the files that stayed.
QString DeleteFailedMessage(const QString &Why, const QStringList &Names);
// A picture file that cannot be opened, named, the same words on every road
// that opens a file the user named.
QString UnopenablePictureMessage(const QString &FileName);
// Delete of one file, the road every window takes: the question first unless
// Silent, then the file goes to the trash. True when it is gone. Otherwise
// Message is empty after a "no", else it says why the trash kept the file and
// names it (DeleteFailedMessage), the same words in every window.
bool TrashOneFile(const QString &Name, bool Silent, QString &Message);
// The items of a drop or paste that were left out (not local files, a NUL
// in the path, names that are not UTF-8), named by reason in one message;
// "" when none.
struct TDropRefusal;
QString RefusedItemsMessage(const QList<TDropRefusal> &Refused);
// What stayed behind of a transfer that went (Left: shown paths of entries not
// copied, changed or added after their copy, and the folders holding them),
// named with the reason; "" when none.
QString TransferLeftMessage(const QString &Verb, const QStringList &Left);
// "有文件未能<Verb>到“<Folder>”：<Why>！" and the file names of Stayed (": Why"
// only when a reason is known), then what Left names, then the files passed
// over because they could not be read, each with its reason (Unread); nothing
// when all are empty.
void ShowTransferFailures(const QString &Verb, const QString &Folder, const QStringList &Stayed,
                          const QString &Why = QString(), const QStringList &Left = QStringList(),
                          const QStringList &Unread = QStringList());
// The part of that message naming the files that could not be read.
QString TransferUnreadMessage(const QString &Verb, const QStringList &Unread);
// No icon, OK.
void ShowPlainBox(const QString &Text);
// The same box under the name the portal uses.
void ShowNoticeBox(const QString &Text);
// Question icon, OK and Cancel: QMessageBox::Ok or QMessageBox::Cancel.
QMessageBox::StandardButton ConfirmOkCancel(const QString &Text);
// Question icon, Yes and No: QMessageBox::Yes or QMessageBox::No.
QMessageBox::StandardButton ConfirmYesNo(const QString &Text);
// The saver's question before a JPEG turn that would lose its partial edge
// blocks (SetJpegTurnQuestionHandler): "裁去边缘" (Yes) 1, "重新压缩" (No) 2,
// Cancel 0.
int AskJpegEdgeTurn(const QString &Text);
// True when the file does not exist, or when the user agrees to replace it
// ("该文件已存在，请确定是否覆盖？" with the whole path, OK and Cancel). When ShownFile
// is given and names another file, the question says that a different picture
// than the one shown would be replaced.
bool ConfirmOverwrite(const QString &FileName, const QString &ShownFile = QString());
// The text of that question.
QString OverwriteQuestion(const QString &FileName, const QString &ShownFile = QString());
// Before saving over FileName, read when it had the stamp Loaded: true when the
// file is as it was read (or no stamp was taken), or when the user agrees to save
// over the change another program made since (OK and Cancel).
bool ConfirmOverwriteChanged(const QString &FileName, const TFileStamp &Loaded);
// The same; Accepted: the file the user agreed to replace (the one read, or the
// changed one after an OK), for the replace to check again.
bool ConfirmOverwriteChanged(const QString &FileName, const TFileStamp &Loaded, TFileStamp &Accepted);
