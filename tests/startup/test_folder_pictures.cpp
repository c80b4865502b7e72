// Every collection of a folder's pictures takes what the main list shows, in
// the list's order: hidden files left out as the list leaves them out, names
// kept by their bytes (one that is not text is named, never taken as its
// look-alike), a link taken as the list shows it.
#include "animation/ui/uSlideShow.h"
#include "animation/uSlideConfig.h"
#include "browser/uMain.h"
#include "controls/thumblist/VirtualExplorerListviewEx.h"
#include "core/uZyConfig.h"
#include "core/uZyFileType.h"
#include "core/uZyWideLib.h"
#include "core/ui/uZyMsgBox.h"
#include "platform/files/FolderPictures.h"
#include "tests/common/TestFiles.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <unistd.h>

namespace startup_test_folder_pictures {

namespace {

QStringList Names(const QStringList &Paths, const QString &Root)
{
    QStringList Result;
    for (const QString &P : Paths)
        Result << (P.startsWith(Root) ? P.mid(Root.size()) : P);
    return Result;
}

QStringList Names(const TStringList &List, const QString &Root)
{
    QStringList Paths;
    for (int I = 0; I < List.Count(); ++I)
        Paths << AnsiToWide(List[I]);
    return Names(Paths, Root);
}

} // namespace

TEST(FolderPictures, EveryCollectionTakesWhatTheListShowsInItsOrder)
{
    QTemporaryDir Dir;
    const QString Root = Dir.path() + QLatin1Char('/');
    const QByteArray Bytes = QFile::encodeName(Root);
    for (const char *Name : {"cam_o6.jpg", "cam1.jpg", ".hid.jpg", "B.png", "notes.txt", "caf\xE9.jpg"})
        ASSERT_TRUE(testfiles::WriteRawFile(Bytes + Name, testfiles::JpegBytes(8, 8))) << Name;
    ASSERT_TRUE(QFile::link(Root + "cam1.jpg", Root + "link.jpg"));
    ASSERT_TRUE(QFile::link(Root + "gone.bmp", Root + "dangling.jpg"));

    // The main list as the main window sets it up: by name, hidden files as set.
    const bool Hidden = OvixConfig.BrowHideFile;
    OvixConfig.BrowHideFile = false;
    TVirtualExplorerListviewEx List;
    List.SetSortOrder(0, false);
    List.EnumOptions().HiddenFiles = false;
    ASSERT_TRUE(List.BrowseTo(Dir.path()));
    QStringList Shown;
    for (int I = 0; I < List.RootChildCount(); ++I) {
        const TNamespace &NS = List.GetChildByIndex(I)->NS;
        if (!NS.UnreadableName() && IsPictureFile(WideToAnsiPath(NS.NameInFolder)) && QFile::exists(NS.FullPath))
            Shown << NS.NameInFolder;
    }
    ASSERT_EQ(Shown, (QStringList{"B.png", "cam1.jpg", "cam_o6.jpg", "link.jpg"}));
    const QStringList Latin1{Root + QStringLiteral("caf\\xE9.jpg")};

    QStringList Messages;
    SetMessageBoxHook([&Messages](QMessageBox::Icon, const QString &Text, QMessageBox::StandardButtons) {
        Messages << Text;
        return QMessageBox::Ok;
    });
    const auto IsPicture = [](const AnsiString &Name) { return IsPictureFile(Name); };
    struct Case {
        const char *Road;
        // The names taken; Unreadable receives what is named, when the road names it.
        std::function<QStringList(QStringList &Unreadable)> Collect;
    } Cases[] = {
        {"platform collection",
         [&](QStringList &Unreadable) {
             TFolderPictureOptions Options;
             Options.IsPicture = [](const QString &Name) { return IsPictureFile(WideToAnsiPath(Name)); };
             return Names(CollectFolderPictures(Root, Options, &Unreadable), Root);
         }},
        {"folder PDF, print, albums",
         [&](QStringList &Unreadable) {
             TStringList Found;
             CollectFolderPictures(Root, Found, false, {}, &Unreadable);
             return Names(Found, Root);
         }},
        {"screen saver",
         [&](QStringList &Unreadable) {
             TStringList Found;
             AddFolderPictures(Root, Found, false, false, {}, IsPicture, &Unreadable);
             return Names(Found, Root);
         }},
        {"screen saver folder, wallpaper",
         [&](QStringList &Unreadable) {
             TStringList Found;
             ListFolderPictures(Root, Found, false, IsPicture, &Unreadable);
             return Names(Found, Root);
         }},
        {"batch and upload of the folder",
         [&](QStringList &Unreadable) {
             QStringList Files;
             ListPictureFilesInFolder(Root, false, List.EnumOptions(), Files, Unreadable);
             return Names(Files, Root);
         }},
        {"slide show",
         [&](QStringList &) {
             TfmSlideShow *Form = BeginSlideShow(Root, 0, QString(), false, nullptr, clBlack, QString());
             if (!Form)
                 return QStringList();
             const QStringList Taken = Names(*Form->Pictures, Root);
             AnsiString Last;
             EndSlideShow(Form, Last);
             return Taken;
         }},
    };
    // With the Latin-1 name each road takes the others and names it, or refuses
    // the folder naming it; without it each takes exactly what the list shows.
    for (const bool WithLatin1 : {true, false}) {
        if (!WithLatin1) {
            ASSERT_EQ(::unlink(QByteArray(Bytes + "caf\xE9.jpg").constData()), 0);
        }
        for (const Case &C : Cases) {
            Messages.clear();
            QStringList Unreadable;
            const QStringList Taken = C.Collect(Unreadable);
            if (WithLatin1 && Unreadable.isEmpty()) {
                EXPECT_TRUE(Messages.join('\n').contains(QStringLiteral("caf\\xE9.jpg"))) << C.Road;
                continue;
            }
            EXPECT_EQ(Taken, Shown) << C.Road << " " << WithLatin1;
            EXPECT_EQ(Unreadable, WithLatin1 ? Latin1 : QStringList()) << C.Road;
        }
    }
    SetMessageBoxHook(nullptr);
    OvixConfig.BrowHideFile = Hidden;
}

} // namespace startup_test_folder_pictures
