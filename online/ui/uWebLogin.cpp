#include "online/ui/uWebLogin.h"

#include "core/mhQuickIni.h"
#include "core/uZyGlobal.h"
#include "core/uZyNet.h"
#include "core/uZyWideLib.h"
#include "core/ui/uZyMsgBox.h"
#include "online/uAlbumService.h"
#include "online/uPortalQueue.h"
#include "online/uServiceConfig.h"
#include "online/ui/uOnlineHost.h"
#include "online/ui/uTravel.h"
#include "platform/forms/Named.h"
#include "platform/secrets/SecretStore.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

bool RememberLogin = false;
QString FuncNoInProgress;

namespace {

QString ReadText(TmhQuickIni &Ini, const char *Key)
{
    return AnsiToWide(Ini.ReadString("UserLogin", Key, ""));
}

// The album window's address: Url with the version suffix.
QString WithVersionSuffix(const QString &Url)
{
    return Url + (Url.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?')) + VersionSuffix();
}

void SavePassword(const QString &User, const QString &Password)
{
    SecretSave(AlbumLoginSecretService, User, Password, QStringLiteral("Ovix ") + User);
}

// The remembered password in the store; false with the reason in Why.
bool RememberPassword(const QString &User, const QString &Password, QString &Why)
{
    return SecretSave(AlbumLoginSecretService, User, Password, QStringLiteral("Ovix ") + User, &Why);
}

} // namespace

QString LoginSettingsFile()
{
    return AnsiToWide(FolderText(FolderData.ProgramFolder)) + QStringLiteral("OvixSetup.ini");
}

bool FuncNeedsNoLogin(int FuncNo)
{
    return (FuncNo >= 0 && FuncNo <= 4) || (FuncNo >= 6 && FuncNo <= 8) || FuncNo == 10 || FuncNo == 12 ||
           FuncNo == 16 || FuncNo == 19 || FuncNo == 20;
}

int WebLogin(const QString &User, const QString &Password, bool Remember)
{
    TZyNet Net;
    return AlbumLogin(Net, User, Password, Remember);
}

void LogoutWebUser(TPortalHost &Host)
{
    try {
        TmhQuickIni Setup(LoginSettingsFile());
        const QString User = ReadText(Setup, "User");
        Setup.WriteString("UserLogin", "Remember", "0");
        Setup.WriteString("UserLogin", "Pass", "");
        if (!User.isEmpty())
            SecretClear(AlbumLoginSecretService, User);
    } catch (...) {
    }
    UpdateUserInfo([](TUserInfo &Info) {
        Info.UserID = 0;
        Info.Pass.clear();
    });
    Host.SetLogoutEnabled(false);
    // No albums: the album menus of the view and album windows go.
    Host.RebuildWebAlbumMenu(QStringList());
    if (fmTravel)
        fmTravel->RebuildAlbumMenu(QStringList());
}

bool EnsureLogin(TPortalHost &Host, QWidget *Owner)
{
    // Every function of the album service needs its address and key.
    if (!RequireOnlineService(TOnlineService::osAlbum))
        return false;
    StartPortalWorkers();
    if (FuncNeedsNoLogin(FuncNoInProgress.toInt())) {
        if (UserInfo().UserID == 0) {
            UpdateUserInfo([](TUserInfo &Info) { Info.Pass.clear(); });
            RememberLogin = false;
        }
        return true;
    }
    if (UserInfo().UserID != 0)
        return true;
    TfmLogin Dialog(Host, Owner);
    if (Dialog.Prefill()) {
        const QString Password = Dialog.EditPass->text();
        // Only user numbers log in: refusals and failures show the dialog.
        const int Code = WebLogin(Dialog.EditUser->text(), Password, Dialog.cbRemember->isChecked());
        if (Code > 0) {
            SetLoginState(Code, PasswordToken(Password));
            Host.SetLogoutEnabled(true);
            RememberLogin = true;
            return true;
        }
    }
    const bool Ok = Dialog.ShowModal() == mrOk;
    QString NotRemembered;
    if (Ok && UserInfo().UserID != 0) {
        try {
            TmhQuickIni Setup(LoginSettingsFile());
            const QString User = Dialog.EditUser->text().trimmed();
            Setup.WriteWideString("UserLogin", "User", User);
            Setup.WriteString("UserLogin", "Remember", Dialog.cbRemember->isChecked() ? "1" : "0");
            // The password itself goes to the secret store, never to the file.
            Setup.WriteString("UserLogin", "Pass", "");
            if (Dialog.cbRemember->isChecked())
                RememberPassword(User, Dialog.EditPass->text().trimmed(), NotRemembered);
            else
                SecretClear(AlbumLoginSecretService, User);
        } catch (...) {
        }
    }
    // Logged in all the same: the user learns the password is not kept.
    if (!NotRemembered.isEmpty())
        ShowInfoBox(QStringLiteral("登录成功，但没有记住密码。\r\n") + NotRemembered);
    if (!Dialog.PendingPage.isEmpty())
        Host.ShowAlbumWindow(WithVersionSuffix(Dialog.PendingPage), Owner);
    return Ok;
}

bool OpenSignedPortalPage(TPortalHost &Host, int FuncNo, QWidget *Owner)
{
    FuncNoInProgress = QString::number(FuncNo);
    if (!EnsureLogin(Host, Owner))
        return false;
    const QString RememberText = RememberLogin ? QStringLiteral("&remember=1") : QString();
    QString Extra;
    if (FuncNoInProgress == QString::number(FuncNo))
        FuncNoInProgress.clear();
    else
        Extra = QLatin1Char('&') + FuncNoInProgress;
    const TUserInfo Info = UserInfo();
    if (FuncNo >= 100 && FuncNo <= 102 && Info.UserID != 0)
        return false;
    Host.ShowAlbumWindow(WithVersionSuffix(SignedPageUrl(FuncNo, Info.UserID, Info.Pass, RememberText, Extra)), Owner);
    return true;
}

void AskAlbumPassword(bool OwnerLabels, const QString &Account, QString &Password)
{
    TfmWebAlbumLogin Dialog;
    Dialog.EditUser->setText(Account);
    if (OwnerLabels) {
        Dialog.Label1->setText(QStringLiteral("相册主人："));
        Dialog.Label2->setText(QStringLiteral("登录密码："));
    }
    Password = Dialog.ShowModal() == mrOk ? Dialog.EditPass->text() : QString();
}

// ---- the login dialog ----

TfmLogin::TfmLogin(TPortalHost &Host, QWidget *Parent) : TForm(Parent), FHost(Host)
{
    setObjectName(QStringLiteral("fmLogin"));
    SetCaption(QStringLiteral("用户登录"));
    setWindowModality(Qt::ApplicationModal);
    auto *Body = new QWidget(this);
    setCentralWidget(Body);
    Label4 = Named(new QLabel(QStringLiteral("网店相册")), "Label4");
    QFont Title = Label4->font();
    Title.setBold(true);
    Title.setPointSize(Title.pointSize() + 4);
    Label4->setFont(Title);
    Label3 = Named(new QLabel(QStringLiteral("使用Ovix网店相册，可以方便地批量发布、管理您的网店宝贝，在线编辑后不用重新发布。")),
                   "Label3");
    Label3->setWordWrap(true);
    Label1 = Named(new QLabel(QStringLiteral("帐号")), "Label1");
    EditUser = Named(new QLineEdit, "EditUser");
    lblUserInfo = Named(new QLabel(QStringLiteral("可用Ovix号码、帐号或邮箱")), "lblUserInfo");
    Label2 = Named(new QLabel(QStringLiteral("密码")), "Label2");
    EditPass = Named(new QLineEdit, "EditPass");
    EditPass->setEchoMode(QLineEdit::Password);
    cbRemember = Named(new QCheckBox(QStringLiteral("记住密码(&S)")), "cbRemember");
    BtnGetPass = Named(new QPushButton(QStringLiteral("忘记密码")), "BtnGetPass");
    BtnNewUser = Named(new QPushButton(QStringLiteral("新注册")), "BtnNewUser");
    BtnOK = Named(new QPushButton(QStringLiteral("登录(&O)")), "BtnOK");
    BtnCancel = Named(new QPushButton(QStringLiteral("取消(&C)")), "BtnCancel");
    // A plain http service address was configured on purpose: the user is told.
    lblClearText = Named(new QLabel(QStringLiteral("注意：相册服务地址是 http 地址，密码将以明文在网络上传送。")),
                         "lblClearText");
    lblClearText->setWordWrap(true);
    lblClearText->setStyleSheet(QStringLiteral("color: #C00000;"));
    lblClearText->setVisible(AlbumBase().startsWith(QLatin1String("http://"), Qt::CaseInsensitive));
    BtnOK->setDefault(true);
    SetCancelButton(BtnCancel);
    for (QPushButton *Link : {BtnGetPass, BtnNewUser})
        Link->setFlat(true);

    auto *Grid = new QGridLayout;
    Grid->addWidget(Label1, 0, 0);
    Grid->addWidget(EditUser, 0, 1);
    Grid->addWidget(BtnNewUser, 0, 2);
    Grid->addWidget(lblUserInfo, 1, 1);
    Grid->addWidget(Label2, 2, 0);
    Grid->addWidget(EditPass, 2, 1);
    Grid->addWidget(BtnGetPass, 2, 2);
    Grid->addWidget(cbRemember, 3, 1);
    auto *Buttons = new QHBoxLayout;
    Buttons->addStretch();
    Buttons->addWidget(BtnOK);
    Buttons->addWidget(BtnCancel);
    auto *Layout = new QVBoxLayout(Body);
    Layout->addWidget(Label4);
    Layout->addWidget(Label3);
    Layout->addLayout(Grid);
    Layout->addWidget(lblClearText);
    Layout->addStretch();
    Layout->addLayout(Buttons);
    resize(420, 260);
    setTabOrder(EditUser, EditPass);
    setTabOrder(EditPass, cbRemember);
    setTabOrder(cbRemember, BtnOK);
    setTabOrder(BtnOK, BtnCancel);
    setTabOrder(BtnCancel, BtnNewUser);
    setTabOrder(BtnNewUser, BtnGetPass);

    connect(BtnOK, &QPushButton::clicked, this, [this] { BtnOKClick(); });
    connect(BtnCancel, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
    connect(BtnNewUser, &QPushButton::clicked, this, [this] { BtnNewUserClick(); });
    connect(BtnGetPass, &QPushButton::clicked, this, [this] { BtnGetPassClick(); });
}

bool TfmLogin::Prefill()
{
    try {
        TmhQuickIni Setup(LoginSettingsFile());
        MigrateRememberedPassword(Setup, SavePassword);
        EditUser->setText(ReadText(Setup, "User"));
        cbRemember->setChecked(Setup.ReadBool("UserLogin", "Remember", false));
    } catch (...) {
        return false;
    }
    if (!cbRemember->isChecked() || EditUser->text().isEmpty())
        return false;
    QString Password;
    if (!SecretLookup(AlbumLoginSecretService, EditUser->text(), Password) || Password.isEmpty())
        return false;
    EditPass->setText(Password);
    return true;
}

void TfmLogin::showEvent(QShowEvent *Event)
{
    TForm::showEvent(Event);
    (EditUser->text().isEmpty() ? EditUser : EditPass)->setFocus();
}

void TfmLogin::BtnOKClick()
{
    const QString User = EditUser->text().trimmed();
    const QString Password = EditPass->text().trimmed();
    EditUser->setText(User);
    EditPass->setText(Password);
    const int At = User.indexOf(QLatin1Char('@'));
    if (At > 0) {
        const int Dot = User.indexOf(QLatin1Char('.'), At);
        if (Dot < At + 2) {
            ShowInfoBox(QStringLiteral("请输入正确的Ovix帐号！"));
            return;
        }
    }
    if (User.size() <= 2 || Password.size() <= 5) {
        ShowInfoBox(QStringLiteral("请输入正确的Ovix帐号和密码！"));
        return;
    }
    const int Code = WebLogin(User, Password, cbRemember->isChecked());
    if (Code == -100) {
        ShowInfoBox(QStringLiteral("访问服务器失败：网络连接异常或防火墙禁止了Ovix访问互联网！"));
        return;
    }
    // Only a user number logs in; any other code is a refusal.
    if (Code <= 0) {
        ShowInfoBox(QStringLiteral("输入的Ovix帐号或密码错误，请重新输入！"));
        return;
    }
    SetLoginState(Code, PasswordToken(Password));
    FHost.SetLogoutEnabled(true);
    RememberLogin = cbRemember->isChecked();
    SetModalResult(mrOk);
}

void TfmLogin::BtnNewUserClick()
{
    PendingPage = NewAccountUrl(FuncNoInProgress);
    SetModalResult(mrCancel);
}

void TfmLogin::BtnGetPassClick()
{
    PendingPage = ForgotPasswordUrl();
    SetModalResult(mrCancel);
}

// ---- the password of a protected album ----

TfmWebAlbumLogin::TfmWebAlbumLogin(QWidget *Parent) : TForm(Parent)
{
    setObjectName(QStringLiteral("fmWebAlbumLogin"));
    SetCaption(QStringLiteral("相册访问验证"));
    setWindowModality(Qt::ApplicationModal);
    auto *Body = new QWidget(this);
    setCentralWidget(Body);
    Label1 = Named(new QLabel(QStringLiteral("访问帐号")), "Label1");
    EditUser = Named(new QLineEdit, "EditUser");
    Label2 = Named(new QLabel(QStringLiteral("访问密码")), "Label2");
    EditPass = Named(new QLineEdit, "EditPass");
    EditPass->setEchoMode(QLineEdit::Password);
    BtnOK = Named(new QPushButton(QStringLiteral("登录(&L)")), "BtnOK");
    BtnCancel = Named(new QPushButton(QStringLiteral("取消(&C)")), "BtnCancel");
    BtnOK->setDefault(true);
    SetCancelButton(BtnCancel);
    auto *Layout = new QVBoxLayout(Body);
    for (QWidget *W : std::initializer_list<QWidget *>{Label1, EditUser, Label2, EditPass})
        Layout->addWidget(W);
    auto *Buttons = new QHBoxLayout;
    Buttons->addStretch();
    Buttons->addWidget(BtnOK);
    Buttons->addWidget(BtnCancel);
    Layout->addLayout(Buttons);
    resize(300, 180);
    connect(BtnOK, &QPushButton::clicked, this, [this] { BtnOKClick(); });
    connect(BtnCancel, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
}

void TfmWebAlbumLogin::BtnOKClick()
{
    EditPass->setText(EditPass->text().trimmed());
    if (EditPass->text().isEmpty()) {
        ShowInfoBox(QStringLiteral("请输入正确的访问密码！"));
        return;
    }
    SetModalResult(mrOk);
}
