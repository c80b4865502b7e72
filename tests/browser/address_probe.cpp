// Runs on an X display: the main window's address box typed into through the
// server's XTEST extension, as a keyboard types. An address entered before is
// offered in the box's list, never added to what is typed: Enter goes to the
// typed folder, and Down then Enter to the one the list offers. The exit
// code names the first step that went wrong (0: all went right).
#include "browser/uMain.h"
#include "controls/VirtualExplorerTree.h"
#include "controls/thumblist/VirtualExplorerListviewEx.h"
#include "core/uZyConfig.h"
#include "core/uZyGlobal.h"
#include "core/uZyWideLib.h"
#include "platform/classes/Registry.h"
#include "tests/common/XTestKeys.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QDeadlineTimer>
#include <QDir>
#include <QLineEdit>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

xcb_connection_t *Keyboard = nullptr;
uint8_t Major = 0;

// Runs the event loop until Done holds, at most 10 s.
bool WaitFor(const std::function<bool()> &Done)
{
    const QDeadlineTimer Bound(10000);
    while (!Done()) {
        if (Bound.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Every key sent so far has reached the program: a round trip to the server,
// then the events it delivered.
void Settle()
{
    std::free(xcb_request_check(Keyboard, xcb_no_operation_checked(Keyboard)));
    for (int I = 0; I < 20; ++I)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

int Fail(int Code, const char *What, const QString &Seen = QString())
{
    std::fprintf(stderr, "%s%s%s\n", What, Seen.isEmpty() ? "" : ": ", Seen.toLocal8Bit().constData());
    return Code;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication App(argc, argv);
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return Fail(2, "needs an X display");
    Keyboard = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(Keyboard) || (Major = XTestOpcode(Keyboard)) == 0)
        return Fail(3, "needs the XTEST extension");

    QTemporaryDir Dir;
    if (!Dir.isValid())
        return Fail(4, "no temporary folder");
    const QString Pics = Dir.path() + QStringLiteral("/pictures");
    const QString Bt = Pics + QStringLiteral("/bt"), Other = Dir.path() + QStringLiteral("/other");
    QDir().mkpath(Bt);
    QDir().mkpath(Other);
    TRegistry::SetStoreFolder(Dir.path() + QStringLiteral("/registry"));
    SetFolderText(FolderData.ProgramFolder, WideToAnsiPath(Dir.path() + QStringLiteral("/")));
    SetFolderText(FolderData.DocumentsFolder, WideToAnsiPath(Dir.path() + QStringLiteral("/docs")));
    OvixConfig = TOvixConfig();
    OvixConfig.BrowseFolder = Other;

    int Result = 0;
    {
        auto Main = std::make_unique<TfmMain>();
        Main->FormCreate();
        Main->resize(900, 600);
        Main->show();
        Main->activateWindow();
        QLineEdit *Line = Main->VETComboBox->lineEdit();
        // The list under the box (none while the box completes inline).
        const auto Offered = [&]() -> QAbstractItemView * {
            QCompleter *History = Main->VETComboBox->completer();
            return History && History->completionMode() != QCompleter::InlineCompletion ? History->popup() : nullptr;
        };
        const auto ListShown = [&] { return Offered() && Offered()->isVisible(); };
        const auto Root = [&] { return Main->MyFileLB->RootFolder(); };
        // Into the emptied box, by keys; then what the box shows once they arrived.
        const auto Type = [&](const QString &Text) {
            Line->setFocus();
            Line->clear();
            const bool Typed = TypeAscii(Keyboard, Major, Text);
            Settle();
            return Typed && WaitFor([&] { return Line->text().startsWith(Text); });
        };
        const auto Press = [&](uint32_t Sym) {
            const bool Pressed = PressKeySym(Keyboard, Major, Sym);
            Settle();
            return Pressed;
        };
        const uint32_t Return = 0xff0d, Down = 0xff54;
        if (!WaitFor([&] { return Main->isActiveWindow() && Root() == Other; }))
            Result = Fail(10, "the window did not come up in the folder", Root());
        // The first visit, typed in full.
        else if (!Type(Bt) || !Press(Return) || !WaitFor([&] { return Root() == Bt; }))
            Result = Fail(11, "the typed folder was not browsed", Root());
        else if (!Main->VET->BrowseTo(Other) || !WaitFor([&] { return Root() == Other; }))
            Result = Fail(12, "the tree did not browse back", Root());
        // The folder above it: the earlier address is offered, the text stays as typed.
        else if (!Type(Pics) || !WaitFor(ListShown))
            Result = Fail(13, "no list of earlier addresses", Line->text());
        else if (Line->text() != Pics || Line->hasSelectedText())
            Result = Fail(14, "the box added to the typed text", Line->text());
        else if (Offered()->model()->rowCount() != 1 || Offered()->model()->index(0, 0).data().toString() != Bt)
            Result = Fail(15, "the list does not offer the earlier address",
                          Offered()->model()->index(0, 0).data().toString());
        else if (!Press(Return) || !WaitFor([&] { return Root() == Pics; }))
            Result = Fail(16, "Enter did not go to the typed folder", Root());
        else if (Main->VETComboBox->findText(Pics) != 0 || Main->VETComboBox->findText(Bt) != 1)
            Result = Fail(17, "the box's list does not hold both addresses, the latest first");
        // The list's entry chosen with Down goes there.
        // (The list is refilled for the new text after it shows; Down picks once it offers the one address.)
        else if (!Type(Pics + QStringLiteral("/b")) ||
                 !WaitFor([&] {
                     return ListShown() && Offered()->model()->rowCount() == 1 &&
                            Offered()->model()->index(0, 0).data().toString() == Bt;
                 }) ||
                 !Press(Down) || !WaitFor([&] { return Line->text() == Bt; }) || !Press(Return) ||
                 !WaitFor([&] { return Root() == Bt; }))
            Result = Fail(18, "the offered address was not taken", Line->text() + QStringLiteral(" / ") + Root());
    }
    TRegistry::SetStoreFolder(QString());
    xcb_disconnect(Keyboard);
    return Result;
}
