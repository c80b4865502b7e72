#pragma once
// The open-file dialog with a picture preview beside the file list. The
// preview reads every format the program reads, through its thumbnail loader.
#include <QFileDialog>
#include <QFrame>
#include <QStringList>

class QLabel;
class QToolButton;
class QDialog;
class TZyImage;

// A panel with a centred text; a failing paint shows "Invalid image".
class TSilentPaintPanel : public QFrame {
    Q_OBJECT
public:
    using QFrame::QFrame;
    QString Caption;
    void SetCaption(const QString &Value);

protected:
    void paintEvent(QPaintEvent *Event) override;
};

class TOpenZyPictureDialog : public QFileDialog {
    Q_OBJECT
public:
    explicit TOpenZyPictureDialog(QWidget *Parent = nullptr);

    // "caption|masks|..." as the suite writes filters; default: every
    // registered picture format.
    void SetFilter(const QString &Filter);
    QString Filter() const { return FFilter; }
    // Several files may be chosen.
    void SetAllowMultiSelect(bool Value);
    // Runs modally; true when files were chosen (Files()).
    bool Execute();
    QStringList Files() const { return selectedFiles(); }

    QFrame *PicturePanel;
    QLabel *PictureLabel;
    QToolButton *PreviewButton;
    TSilentPaintPanel *PaintPanel;
    TZyImage *PaintBox;

    // Selection change: previews FileName unless it is the last file.
    void DoSelectionChange(const QString &FileName);
    // Clears the preview, as when the dialog shows.
    void DoShow();
    QString LastFile() const { return FLastFile; }
    // The preview window for the picture shown (caller owns it), nullptr when none.
    QDialog *CreatePreviewWindow();
    void PreviewClick();

    void done(int Result) override;

private:
    void ClearPreview();
    QString FFilter;
    QString FLastFile;
};

// The dialog as the forms that add pictures open it: Title, several files,
// the program's all-pictures filter, starting in StartFolder (empty: where
// the last one was left, at first the user's pictures folder). The chosen
// files; none when cancelled.
QStringList OpenPictureFiles(QWidget *Parent, const QString &Title, const QString &StartFolder = QString());

// Client size of the preview window: the picture plus the frame plus 10 in
// each direction, at most three quarters of the screen.
QSize PreviewClientSize(QSize Picture, int Frame, QSize Screen);
