#include "dialogs/uExistPromptDll.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

const QString ProductTitle = QStringLiteral("Ovix 看图");

namespace {

// A path label that shortens its text with an ellipsis to fit its width.
class TPathLabel : public QLabel {
public:
    TPathLabel(const QString &Path, QWidget *Parent) : QLabel(Parent), FPath(Path)
    {
        setMinimumWidth(360);
        setToolTip(Path);
    }

protected:
    void resizeEvent(QResizeEvent *Event) override
    {
        QLabel::resizeEvent(Event);
        setText(fontMetrics().elidedText(FPath, Qt::ElideMiddle, width()));
    }

private:
    QString FPath;
};

} // namespace

TfmExistPrompt::TfmExistPrompt(const QString &Source, const QString &Target, bool AllowAll)
    : TLibForm(QStringLiteral("fmExistPrompt"), ProductTitle)
{
    auto *TargetTitle = new QLabel(QStringLiteral("覆盖文件："), Body);
    lblTarget = new TPathLabel(Target, Body);
    lblTarget->setObjectName(QStringLiteral("lblTarget"));
    lblSourceTitle = new QLabel(QStringLiteral("使用的源文件："), Body);
    lblSource = new TPathLabel(Source, Body);
    lblSource->setObjectName(QStringLiteral("lblSource"));
    auto *Note = new QLabel(QStringLiteral("提示：选择“覆盖”将丢失原有图片，并不可恢复"), Body);
    const struct {
        QPushButton **Button;
        const char *Name;
        QString Caption;
        int Code;
    } Buttons[] = {{&BtnOverwrite, "BtnOverwrite", QStringLiteral("覆盖"), 0},
                   {&BtnOverwriteAll, "BtnOverwriteAll", QStringLiteral("全部覆盖"), 1},
                   {&BtnSkip, "BtnSkip", QStringLiteral("略过"), 2},
                   {&BtnSkipAll, "BtnSkipAll", QStringLiteral("全部略过"), 3},
                   {&BtnBackup, "BtnBackup", QStringLiteral("备份"), 4},
                   {&BtnBackupAll, "BtnBackupAll", QStringLiteral("全部备份"), 5},
                   {&BtnCancel, "BtnCancel", QStringLiteral("取消(&C)"), 6}};
    auto *Grid = new QGridLayout;
    int I = 0;
    for (const auto &B : Buttons) {
        *B.Button = NewButton(QString::fromLatin1(B.Name), B.Caption);
        const int Code = B.Code;
        connect(*B.Button, &QPushButton::clicked, this, [this, Code] {
            Answer = Code;
            SetModalResult(mrOk);
        });
        Grid->addWidget(*B.Button, I / 4, I % 4);
        ++I;
    }
    for (QPushButton *B : {BtnOverwriteAll, BtnSkip, BtnSkipAll, BtnBackupAll})
        B->setEnabled(AllowAll);
    auto *Layout = new QVBoxLayout(Body);
    Layout->addWidget(TargetTitle);
    Layout->addWidget(lblTarget);
    Layout->addWidget(lblSourceTitle);
    Layout->addWidget(lblSource);
    Layout->addWidget(Note);
    Layout->addLayout(Grid);
    if (Source.isEmpty()) {
        lblSourceTitle->hide();
        lblSource->hide();
    }
    ApplySkin(false);
}

int ShowExistPromptDialog(const QString &Source, const QString &Target, bool AllowAll)
{
    TfmExistPrompt Form(Source, Target, AllowAll);
    Form.ShowModal();
    return Form.Answer;
}
