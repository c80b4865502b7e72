#pragma once
// Ovix as main() starts it, minus the message loop, shared by the start-up tests.
#include "browser/OvixServices.h"
#include "browser/uMain.h"
#include "quickview/uViewMain.h"
#include "viewer/uView.h"

#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

// Ovix as main() starts it, on a temporary program folder and registry, with
// the stand-in of the shared dialogs library.
class OvixStart : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;
    // Runs after the folders and hooks are set and before the services install.
    virtual void BeforeServices() {}
    // Set by BeforeServices: the program is started with this picture, shown in
    // the view window before the main window is made.
    QString StartPicture;
    // Set with StartPicture: SetUp returns with the view window shown and the
    // main window not yet made; the picture's first paint or Quick.Finish()
    // makes it, after WhileMainWindowIsMade (the user's input of that time).
    bool MainWindowLater = false;
    std::function<void()> WhileMainWindowIsMade;
    TQuickStart Quick;
    // A 40 x 30 picture pics/a.bmp shown in the view window; its path.
    QString ShowSmallPicture();
    // A 64 x 48 picture b.bmp previewed in the main window; its path.
    QString PreviewPicture();
    // The view window on screen with an edited picture; the save dialog answers Result.
    void ShowEditedPicture(int Result);
    // The main window's file list entry named Name, or null.
    TExplorerNode *Node(const QString &Name) const;
    // The main window on Folder, read afresh, with Name selected and previewed.
    void SelectInList(const QString &Folder, const QString &Name);

    // OvixQView's window as its start wires it, shown.
    QView::TfmView &MakeQView();
    // Whether OvixQView loaded what Open asks it for; events settled after.
    bool QViewLoads(const std::function<void()> &Open);
    // OvixQView made anew on File, its load done.
    void OpenInQView(const QString &File);

    QTemporaryDir Dir;
    std::unique_ptr<TfmMain> Main;
    std::unique_ptr<QView::TfmView> QView;
    TfmView *View = nullptr;
    QStringList Boxes;
    QStringList Asked;
};
