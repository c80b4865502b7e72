// Every shipped skin keeps every window readable: the text of each control,
// and each check box and radio button, against what lies beneath it, as the
// skin paints the main window (its file list with thumbnails and with
// details, its 搜图 page), the view window with its side panel, the resize
// dialog, the save dialog and the options' file types.
#include "tests/startup/OvixStartFixture.h"

#include "controls/VirtualExplorerTree.h"
#include "controls/thumblist/VirtualExplorerListviewEx.h"
#include "core/ui/uSavePrompt.h"
#include "core/uZyConfig.h"
#include "dialogs/uDllSkin.h"
#include "browser/uSetup.h"
#include "dialogs/uImageSize.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>

#include <cmath>
#include <functional>
#include <map>

namespace {

double Luminance(QRgb C)
{
    auto Channel = [](int V) {
        const double S = V / 255.0;
        return S <= 0.03928 ? S / 12.92 : std::pow((S + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * Channel(qRed(C)) + 0.7152 * Channel(qGreen(C)) + 0.0722 * Channel(qBlue(C));
}

// The contrast ratio of two colours (1 to 21).
double Contrast(QRgb A, QRgb B)
{
    const double La = Luminance(A), Lb = Luminance(B);
    return (std::max(La, Lb) + 0.05) / (std::min(La, Lb) + 0.05);
}

// The strongest contrast between a control's text and what lies beneath it:
// the control drawn with its text and without; where they differ, the first
// is ink and the second background. -1 when no text is drawn.
double InkContrast(QWidget *W, const std::function<void()> &Clear, const std::function<void()> &Restore,
                   QRect Part = QRect())
{
    // Drawn as part of its window, over what its parents paint beneath it.
    QWidget *Window = W->window();
    if (Part.isNull())
        Part = W->rect();
    const QRect Area(W->mapTo(Window, Part.topLeft()), Part.size());
    const QImage With = Window->grab(Area).toImage().convertToFormat(QImage::Format_RGB32);
    Clear();
    const QImage Without = Window->grab(Area).toImage().convertToFormat(QImage::Format_RGB32);
    Restore();
    if (With.size() != Without.size())
        return -1;
    double Best = -1;
    for (int Y = 0; Y < With.height(); ++Y) {
        const QRgb *A = reinterpret_cast<const QRgb *>(With.constScanLine(Y));
        const QRgb *B = reinterpret_cast<const QRgb *>(Without.constScanLine(Y));
        for (int X = 0; X < With.width(); ++X)
            if (A[X] != B[X])
                Best = std::max(Best, Contrast(A[X], B[X]));
    }
    return Best;
}

// Shown to the user: not hidden below the window, except as a page of a
// stacked widget or tab page, which the user turns to.
bool Reachable(QWidget *W, QWidget *Window)
{
    for (QWidget *P = W; P && P != Window; P = P->parentWidget()) {
        if (!P->isHidden())
            continue;
        if (!qobject_cast<QStackedWidget *>(P->parentWidget()))
            return false;
    }
    return true;
}

// Check boxes and radio buttons, ticked or empty, stand out from what they
// lie on at least this much (the stock light look draws its empty box, white
// with a grey edge on light grey, at about 1.5:1; one dark on dark is near 1:1).
constexpr double MarkContrast = 1.3;

// Each text-bearing control of the window whose text reads at less than
// 3:1 against its background, and each check mark standing out less than
// MarkContrast, with its contrast.
QStringList Unreadable(QWidget *Window, const QString &Where)
{
    QStringList Out;
    auto Check = [&](QWidget *W, const QString &What, double Ratio) {
        if (Ratio >= 0 && Ratio < 3.0)
            Out << QStringLiteral("%1: %2 %3 (%4) %5:1")
                       .arg(Where, W->metaObject()->className(), W->objectName(), What)
                       .arg(Ratio, 0, 'f', 2);
    };
    for (QWidget *W : Window->findChildren<QWidget *>()) {
        if (!W->isEnabled() || !Reachable(W, Window) || W->width() < 4 || W->height() < 4)
            continue;
        if (auto *List = dynamic_cast<TCustomVirtualExplorerListviewEx *>(W)) {
            // The file list paints its names itself: each name, with and
            // without its caption, on the row it lies on.
            auto *Items = qobject_cast<QAbstractItemView *>(List->VisibleControl());
            if (!Items || !Items->model())
                continue;
            const auto Own = List->OnGetText;
            for (int I = 0; I < std::min(List->RootChildCount(), 20); ++I) {
                const QRect Row = Items->visualRect(Items->model()->index(I, 0));
                if (Row.isEmpty())
                    continue;
                Check(W, List->GetChildByIndex(I)->NS.FullPath,
                      InkContrast(
                          Items->viewport(),
                          [&] { List->OnGetText = [](auto *, auto *, QString &Text) { Text.clear(); }; },
                          [&] { List->OnGetText = Own; }, Row));
            }
            continue;
        }
        if (qobject_cast<QCheckBox *>(W) || qobject_cast<QRadioButton *>(W)) {
            // The box or circle, ticked or empty, against what it lies on:
            // the button without its caption, and without the button.
            auto *B = static_cast<QAbstractButton *>(W);
            const QString T = B->text();
            B->setText(QString());
            const double Ratio = InkContrast(W, [&] { W->hide(); }, [&] { W->show(); });
            B->setText(T);
            if (Ratio >= 0 && Ratio < MarkContrast)
                Out << QStringLiteral("%1: %2 %3 (%4 %5) %6:1")
                           .arg(Where, W->metaObject()->className(), W->objectName(),
                                B->isChecked() ? QStringLiteral("ticked") : QStringLiteral("empty"), T)
                           .arg(Ratio, 0, 'f', 2);
        }
        if (auto *L = qobject_cast<QLabel *>(W)) {
            const QString T = L->text();
            if (!T.trimmed().isEmpty())
                Check(W, T, InkContrast(W, [&] { L->setText(QString()); }, [&] { L->setText(T); }));
        } else if (auto *B = qobject_cast<QAbstractButton *>(W)) {
            auto *Tool = qobject_cast<QToolButton *>(W);
            const QString T = B->text();
            if (!T.trimmed().isEmpty() && !(Tool && Tool->toolButtonStyle() == Qt::ToolButtonIconOnly))
                Check(W, T, InkContrast(W, [&] { B->setText(QString()); }, [&] { B->setText(T); }));
        } else if (auto *E = qobject_cast<QLineEdit *>(W)) {
            const QString T = E->text();
            if (!T.trimmed().isEmpty() && E->echoMode() == QLineEdit::Normal)
                Check(W, T, InkContrast(W, [&] { E->setText(QString()); }, [&] { E->setText(T); }));
        } else if (auto *C = qobject_cast<QComboBox *>(W)) {
            const int I = C->currentIndex();
            if (!C->isEditable() && I >= 0 && !C->currentText().trimmed().isEmpty()) {
                const QSignalBlocker Quiet(C);
                Check(W, C->currentText(),
                      InkContrast(W, [&] { C->setCurrentIndex(-1); }, [&] { C->setCurrentIndex(I); }));
            }
        } else if (auto *G = qobject_cast<QGroupBox *>(W)) {
            const QString T = G->title();
            if (!T.trimmed().isEmpty())
                Check(W, T, InkContrast(W, [&] { G->setTitle(QString()); }, [&] { G->setTitle(T); }));
        } else if (auto *Tabs = qobject_cast<QTabBar *>(W)) {
            QStringList Texts;
            for (int I = 0; I < Tabs->count(); ++I)
                Texts << Tabs->tabText(I);
            Check(W, Texts.join(QLatin1Char('/')),
                  InkContrast(
                      W, [&] { for (int I = 0; I < Tabs->count(); ++I) Tabs->setTabText(I, QString()); },
                      [&] { for (int I = 0; I < Tabs->count(); ++I) Tabs->setTabText(I, Texts[I]); }));
        } else if (auto *Bar = qobject_cast<QMenuBar *>(W)) {
            const QList<QAction *> Items = Bar->actions();
            QStringList Texts;
            for (QAction *A : Items)
                Texts << A->text();
            Check(W, QStringLiteral("menus"),
                  InkContrast(
                      W, [&] { for (QAction *A : Items) A->setText(QString()); },
                      [&] { for (int I = 0; I < Items.size(); ++I) Items[I]->setText(Texts[I]); }));
        } else if (auto *View = qobject_cast<QAbstractItemView *>(W); View && View->model()) {
            // Item texts of the first rows, taken out through the model.
            QAbstractItemModel *M = View->model();
            std::map<std::pair<int, int>, QVariant> Kept;
            for (int R = 0; R < std::min(M->rowCount(), 20); ++R)
                for (int Col = 0; Col < M->columnCount(); ++Col)
                    Kept[{R, Col}] = M->data(M->index(R, Col), Qt::DisplayRole);
            if (Kept.empty())
                continue;
            auto Put = [&](bool Empty) {
                for (const auto &[At, Text] : Kept)
                    M->setData(M->index(At.first, At.second), Empty ? QVariant(QString()) : Text, Qt::DisplayRole);
            };
            Check(View->viewport(), QStringLiteral("items"),
                  InkContrast(View->viewport(), [&] { Put(true); }, [&] { Put(false); }));
            // Check boxes of the rows, on the rows without their texts.
            std::map<std::pair<int, int>, QVariant> Marks;
            for (const auto &[At, Text] : Kept) {
                const QVariant Mark = M->data(M->index(At.first, At.second), Qt::CheckStateRole);
                if (Mark.isValid())
                    Marks[At] = Mark;
            }
            if (Marks.empty())
                continue;
            auto Tick = [&](bool Empty) {
                for (const auto &[At, Mark] : Marks)
                    M->setData(M->index(At.first, At.second), Empty ? QVariant() : Mark, Qt::CheckStateRole);
            };
            Put(true);
            const double Ratio = InkContrast(View->viewport(), [&] { Tick(true); }, [&] { Tick(false); });
            Put(false);
            if (Ratio >= 0 && Ratio < MarkContrast)
                Out << QStringLiteral("%1: %2 %3 (check boxes) %4:1")
                           .arg(Where, W->metaObject()->className(), W->objectName())
                           .arg(Ratio, 0, 'f', 2);
        }
    }
    return Out;
}

class Skins : public OvixStart {
protected:
    void BeforeServices() override
    {
        const QString Shipped = QStringLiteral(OVIX_SOURCE_DIR "/browser/data/SkinQ");
        QDir().mkpath(Dir.path() + "/SkinQ");
        for (const QString &F : QDir(Shipped).entryList(QDir::Files))
            ASSERT_TRUE(QFile::copy(Shipped + "/" + F, Dir.path() + "/SkinQ/" + F));
        // The library's dialogs find the program folder above their module.
        SetOwnModuleFileName(Dir.path() + "/dll/OvixLib.so");
    }
    void TearDown() override
    {
        SetOwnModuleFileName(QString());
        qApp->setStyleSheet(QString());
        OvixStart::TearDown();
    }
    // Saves what the user sees of the window when OVIX_SKIN_SHOTS names a folder.
    static void Shot(QWidget *W, const QString &Name)
    {
        const QString Folder = qEnvironmentVariable("OVIX_SKIN_SHOTS");
        if (!Folder.isEmpty())
            W->grab().save(Folder + "/" + Name + ".png");
    }
};

} // namespace

TEST_F(Skins, EveryShippedSkinKeepsEveryWindowReadable)
{
    // The association page reads the desktop's tables: a temporary home.
    const QByteArray Config = qgetenv("XDG_CONFIG_HOME"), Data = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(Dir.path() + "/xdg-config"));
    qputenv("XDG_DATA_HOME", QFile::encodeName(Dir.path() + "/xdg-data"));
    const auto Restore = qScopeGuard([&] {
        for (const auto &[Name, Value] : {std::pair{"XDG_CONFIG_HOME", Config}, {"XDG_DATA_HOME", Data}}) {
            if (Value.isEmpty())
                qunsetenv(Name);
            else
                qputenv(Name, Value);
        }
    });
    QStringList Names{QString()};
    Names << Main->ListSkinNames();
    ASSERT_GE(Names.size(), 3);
    PreviewPicture();
    const QString Picture = ShowSmallPicture();
    QDir().mkpath(Dir.path() + "/pics/sub");
    // The list shows a folder and pictures, whose cells carry the highlight.
    ASSERT_TRUE(Main->VET->BrowseTo(Dir.path() + "/pics"));
    ASSERT_GE(Main->MyFileLB->RootChildCount(), 2);
    const int Style = ViewPicture;
    for (const QString &Name : Names) {
        const QString Skin = Name.isEmpty() ? QStringLiteral("default") : Name;
        SCOPED_TRACE(Skin.toStdString());
        Main->ChooseSkin(Name);
        ASSERT_EQ(OvixConfig.Skin2, Name);
        QStringList Faults;

        Main->resize(1200, 800);
        Main->show();
        Faults << Unreadable(Main.get(), "main window");
        Shot(Main.get(), Skin + "-main");
        Main->SetViewStyle(4);
        Faults << Unreadable(Main.get(), "main window, details");
        Main->SetViewStyle(Style);
        {
            // 搜图, local: its kinds and file types.
            const int Tab = Main->PageFolder->currentIndex();
            Main->PageFolder->setCurrentWidget(Main->findChild<QWidget *>("TabSearch"));
            Main->rgSearchTypeLocal->setChecked(true);
            Faults << Unreadable(Main.get(), "main window, 搜图");
            Shot(Main.get(), Skin + "-search");
            Main->rgSearchTypeWeb->setChecked(true);
            Main->PageFolder->setCurrentIndex(Tab);
        }

        View->resize(1200, 800);
        View->show();
        Faults << Unreadable(View, "view window");
        Shot(View, Skin + "-view");

        {
            ImageSizeState = TImageSizeState();
            ImageSizeState.OrigWidth = 40;
            ImageSizeState.OrigHeight = 30;
            ImageSizeState.FileName = Picture;
            TfmImageSize Size;
            Size.InitFromState();
            Size.show();
            Faults << Unreadable(&Size, "尺寸");
            Shot(&Size, Skin + "-size");
        }
        {
            TfmSavePrompt Save;
            TBitmap Graphic;
            Graphic.SetPixelFormat(pf24bit);
            Graphic.SetSize(40, 30);
            Save.Setup(&Graphic, QStringLiteral("保存"), QStringLiteral("另存为"), SavePictureFilter, Picture, true,
                       true, 0);
            Save.resize(800, 560);
            Save.show();
            Faults << Unreadable(&Save, "save dialog, questions");
            Shot(&Save, Skin + "-save0");
            Save.bsBtnSaveAsClick();
            ASSERT_TRUE(Save.Page1Shown());
            Faults << Unreadable(&Save, "save dialog, names");
            Shot(&Save, Skin + "-save1");
        }
        {
            // The options' file types, some ticked and some not.
            bool Shown = false;
            QTimer::singleShot(0, [&] {
                for (QWidget *W : QApplication::topLevelWidgets())
                    if (auto *Form = qobject_cast<TfmSetup *>(W); Form && Form->isVisible()) {
                        Shown = true;
                        Form->lvFileType->topLevelItem(0)->setCheckState(0, Qt::Checked);
                        Form->lvFileType->topLevelItem(1)->setCheckState(0, Qt::Unchecked);
                        Faults << Unreadable(Form, "选项, 文件关联");
                        Shot(Form, Skin + "-filetypes");
                        Form->BtnCancel->click();
                    }
            });
            Main->MenuFileAssociation->trigger();
            EXPECT_TRUE(Shown);
        }
        EXPECT_TRUE(Faults.isEmpty()) << Faults.join('\n').toStdString();
    }
}
