#pragma once
// Shared helpers of the dialog tests: message boxes answered by a hook, and an
// action run on the next modal window, with a watchdog so nothing blocks.
#include "core/ui/uZyMsgBox.h"
#include "core/uZyGlobal.h"
#include "platform/rtl/AnsiString.h"

#include <QApplication>
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

// The names a file list shows, in order.
template <class TList> QStringList Listed(TList *List)
{
    QStringList Names;
    for (int i = 0; i < List->RootChildCount(); ++i)
        Names << List->GetChildByIndex(i)->NS.NameInFolder;
    return Names;
}

struct TAsked {
    QMessageBox::Icon Icon;
    QString Text;
    QMessageBox::StandardButtons Buttons;
};

struct HookScope {
    explicit HookScope(QMessageBox::StandardButton Answer)
    {
        SetMessageBoxHook([this, Answer](QMessageBox::Icon Icon, const QString &Text, QMessageBox::StandardButtons Buttons) {
            Asked.push_back({Icon, Text, Buttons});
            return Answer;
        });
    }
    ~HookScope() { SetMessageBoxHook(nullptr); }
    std::vector<TAsked> Asked;
};

// Runs Act on the first modal widget that shows up; a watchdog closes that widget
// if it is still open (or whatever modal widget is open when none showed up) so a
// failing test never blocks. It never touches a later test's dialog.
inline void WhenModal(std::function<void(QWidget *)> Act)
{
    auto *Poll = new QTimer(qApp);
    auto Started = std::make_shared<int>(0);
    auto Seen = std::make_shared<QPointer<QWidget>>();
    auto Acted = std::make_shared<bool>(false);
    QObject::connect(Poll, &QTimer::timeout, Poll, [Poll, Act, Started, Seen, Acted] {
        if (QWidget *W = QApplication::activeModalWidget()) {
            Poll->stop();
            Poll->deleteLater();
            *Seen = W;
            *Acted = true;
            Act(W);
            return;
        }
        if (++*Started > 500) { // about ten seconds
            Poll->stop();
            Poll->deleteLater();
        }
    });
    Poll->start(20);
    QTimer::singleShot(15000, qApp, [Seen, Acted] {
        QWidget *W = *Acted ? Seen->data() : QApplication::activeModalWidget();
        if (!W || !W->isVisible())
            return;
        // A box the widget opened inside its own loop (Qt's file dialog warns so)
        // goes first, or closing the widget would not end that loop.
        for (int Round = 0; Round < 5; ++Round) {
            QWidget *Top = QApplication::activeModalWidget();
            if (!Top || Top == W)
                break;
            ADD_FAILURE() << "a modal box stayed open: " << Top->windowTitle().toStdString();
            Top->close();
            QCoreApplication::processEvents();
        }
        W->close();
    });
}


// A temporary program folder (settings files live there) with a work folder
// and a desktop inside; FolderData is put back afterwards.
struct ProgramFolderScope {
    ProgramFolderScope()
    {
        Saved = FolderData;
        QDir(Dir.path()).mkpath(QStringLiteral("work"));
        QDir(Dir.path()).mkpath(QStringLiteral("desktop"));
        SetFolderText(FolderData.ProgramFolder, WideToAnsi(Dir.path() + '/'));
        SetFolderText(FolderData.WorkFolder, WideToAnsi(Dir.path() + QStringLiteral("/work")));
        SetFolderText(FolderData.DesktopFolder, WideToAnsi(Dir.path() + QStringLiteral("/desktop")));
    }
    ~ProgramFolderScope() { FolderData = Saved; }
    QString Path(const QString &Name) const { return Dir.path() + '/' + Name; }
    // A small picture of the given size (format by extension), or any bytes.
    QString Picture(const QString &Name, int W = 4, int H = 3) const
    {
        QImage Image(W, H, QImage::Format_RGB32);
        Image.fill(Qt::darkCyan);
        Image.save(Path(Name));
        return Path(Name);
    }
    QString File(const QString &Name, const QByteArray &Data = "x") const
    {
        QFile F(Path(Name));
        F.open(QIODevice::WriteOnly);
        F.write(Data);
        return Path(Name);
    }
    QTemporaryDir Dir;
    TWindowFolder Saved;
};
