#include "batch/ui/uExistPrompt.h"

#include "core/ui/uZySkin.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {

constexpr int NameLabelWidth = 420;

QString Shortened(const QLabel *Label, const QString &Name)
{
    return Label->fontMetrics().elidedText(Name, Qt::ElideMiddle, Label->width() - 3);
}

} // namespace

namespace Batch {

TfmExistPrompt::TfmExistPrompt(QWidget *Parent) : TForm(Parent)
{
    setObjectName(QStringLiteral("fmExistPrompt"));
    SetCaption(QStringLiteral("Ovix彩图坊"));
    // No border icons, fixed border.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

    auto *Client = new QWidget(this);
    auto *Outer = new QVBoxLayout(Client);
    Outer->setContentsMargins(10, 10, 10, 10);
    Outer->setSpacing(8);

    Panel1 = new QWidget(Client);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    auto *Names = new QGridLayout(Panel1);
    Names->setContentsMargins(0, 0, 0, 0);
    Names->setHorizontalSpacing(6);
    Names->setVerticalSpacing(10);
    auto MakeLabel = [&](const char *Name, const QString &Caption) {
        auto *L = new QLabel(Caption, Panel1);
        L->setObjectName(QString::fromLatin1(Name));
        return L;
    };
    lblDesFileCaption = MakeLabel("lblDesFileCaption", QStringLiteral("覆盖文件："));
    lblTarget = MakeLabel("lblTarget", QString());
    lblSrcFileCaption = MakeLabel("lblSrcFileCaption", QStringLiteral("使用的源文件："));
    lblSource = MakeLabel("lblSource", QString());
    for (QLabel *L : {lblTarget, lblSource})
        L->setFixedWidth(NameLabelWidth);
    for (QLabel *L : {lblDesFileCaption, lblTarget, lblSrcFileCaption, lblSource})
        L->setFixedHeight(26);
    Names->addWidget(lblDesFileCaption, 0, 0, Qt::AlignRight);
    Names->addWidget(lblTarget, 0, 1);
    Names->addWidget(lblSrcFileCaption, 1, 0, Qt::AlignRight);
    Names->addWidget(lblSource, 1, 1);
    Names->setColumnStretch(1, 1);
    Outer->addWidget(Panel1);

    Label1 = MakeLabel("Label1", QStringLiteral("提示：选择“覆盖”将丢失原有图片，并不可恢复"));
    Label1->setParent(Client);
    Label1->setStyleSheet(QStringLiteral("color: rgb(160, 0, 0);"));
    Outer->addWidget(Label1);
    Outer->addStretch(1);

    auto *Buttons = new QHBoxLayout;
    Buttons->setSpacing(6);
    const struct {
        QPushButton **Button;
        const char *Name;
        const char *Caption;
    } Defs[] = {{&btnOverWrite, "btnOverWrite", "覆盖"},       {&BtnOverWriteAll, "BtnOverWriteAll", "全部覆盖"},
                {&BtnSkip, "BtnSkip", "略过"},                 {&BtnSkipAll, "BtnSkipAll", "全部略过"},
                {&BtnBackup, "BtnBackup", "备份"},             {&BtnBackupAll, "BtnBackupAll", "全部备份"},
                {&BtnCancel, "BtnCancel", "取消(&C)"}};
    int Number = 0;
    for (const auto &D : Defs) {
        auto *B = new QPushButton(QString::fromUtf8(D.Caption), Client);
        B->setObjectName(QString::fromLatin1(D.Name));
        B->setMinimumWidth(68);
        ::SetTag(B, Number);
        connect(B, &QPushButton::clicked, this, [this, Number] { ButtonClick(Number); });
        Buttons->addWidget(B);
        *D.Button = B;
        ++Number;
    }
    Outer->addLayout(Buttons);
    setCentralWidget(Client);
    setFixedSize(DesignWidth, DesignHeight);
}

void TfmExistPrompt::Setup(const QString &Source, const QString &Target, bool AllowAll)
{
    ApplySkin(this, false);
    if (Source.isEmpty()) {
        lblSrcFileCaption->hide();
        lblSource->hide();
        setFixedSize(DesignWidth, DesignHeight - SourceLineHeight);
    }
    lblTarget->setText(Shortened(lblTarget, Target));
    lblTarget->setToolTip(Target);
    lblSource->setText(Shortened(lblSource, Source));
    lblSource->setToolTip(Source);
    for (QPushButton *B : {BtnOverWriteAll, BtnSkip, BtnSkipAll, BtnBackupAll})
        B->setEnabled(AllowAll);
    Label1->setText(QStringLiteral("提示：选择“覆盖”将丢失原有图片，并不可恢复"));
}

void TfmExistPrompt::ButtonClick(int Number)
{
    FAnswer = Number;
    SetModalResult(mrOk);
    close();
}

void TfmExistPrompt::keyPressEvent(QKeyEvent *Event)
{
    if (Event->key() == Qt::Key_Escape) {
        ButtonClick(6);
        return;
    }
    TForm::keyPressEvent(Event);
}

} // namespace Batch

int ShowBatchExistPrompt(const QString &SourceName, const QString &TargetName, bool AllowAll)
{
    Batch::TfmExistPrompt Form;
    Form.Setup(SourceName, TargetName, AllowAll);
    if (const QScreen *Screen = Form.screen())
        Form.move(Screen->availableGeometry().center() - Form.rect().center());
    Form.ShowModal();
    return Form.Answer();
}
