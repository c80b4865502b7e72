#pragma once
// The insertion-item dialog of name templates: the user picks one item
// (file, image or EXIF property) to insert into a template; the engine that
// expands templates is core/uRenameMeta.h.
#include "core/uRenameMeta.h"
#include "platform/forms/TForm.h"

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

class TfmRenameMeta : public TForm {
    Q_OBJECT
public:
    explicit TfmRenameMeta(QWidget *Parent = nullptr);

    QTreeWidget *tvInsertMeta;
    QPushButton *BtnOK;
    QPushButton *BtnCancel;

    // The inserted text of the chosen item; empty until one is accepted.
    QString FChosen;

    void BtnOKClick();
    void BtnCancelClick();
    void tvInsertMetaDblClick(QTreeWidgetItem *Item);
    // The item of that caption (category or item), nullptr when absent.
    QTreeWidgetItem *FindNode(const QString &Caption) const;
};

// Shows the dialog modally; the inserted text of the chosen item ("<原文件名>",
// "<图像:宽度>", "<EXIF:制造商>" ...), empty when cancelled.
QString ChooseRenameToken();
