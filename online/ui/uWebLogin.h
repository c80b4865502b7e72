#pragma once
// The web-album account: the login, keeping and forgetting it, the remembered
// password (in the desktop's secret store), and the signed portal pages that
// log the user in on the web side too. Also the password dialog of a
// protected album. Main thread only.
#include "platform/forms/TForm.h"

#include <QString>
#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TPortalHost;

// True after a login with "记住密码(&S)" checked or a remembered login.
extern bool RememberLogin;
// The function number of the request in progress, as text.
extern QString FuncNoInProgress;

// The settings file of the login ("OvixSetup.ini" in the program folder).
QString LoginSettingsFile();

// Request 1: above 0 the user number, -100 network failure, -90 to 0 refused.
int WebLogin(const QString &User, const QString &Password, bool Remember);
void LogoutWebUser(TPortalHost &Host);
// True when the request in progress may go on.
bool EnsureLogin(TPortalHost &Host, QWidget *Owner);
// True when a page was opened.
bool OpenSignedPortalPage(TPortalHost &Host, int FuncNo, QWidget *Owner);
// Password is empty when the user cancels.
void AskAlbumPassword(bool OwnerLabels, const QString &Account, QString &Password);
// Function numbers that need no login.
bool FuncNeedsNoLogin(int FuncNo);

class TfmLogin : public TForm {
    Q_OBJECT
public:
    explicit TfmLogin(TPortalHost &Host, QWidget *Parent = nullptr);
    // Fills the account and, when remembered, the password; true when a
    // remembered password was filled in.
    bool Prefill();
    void BtnOKClick();
    void BtnNewUserClick();
    void BtnGetPassClick();

    QLabel *Label3, *Label4, *Label1, *lblUserInfo, *Label2;
    // Shown when the service address is plain http.
    QLabel *lblClearText;
    QLineEdit *EditUser, *EditPass;
    QCheckBox *cbRemember;
    QPushButton *BtnGetPass, *BtnNewUser, *BtnOK, *BtnCancel;
    // The address a link button asked for (opened after the dialog closed).
    QString PendingPage;

private:
    TPortalHost &FHost;

protected:
    void showEvent(QShowEvent *Event) override;
};

class TfmWebAlbumLogin : public TForm {
    Q_OBJECT
public:
    explicit TfmWebAlbumLogin(QWidget *Parent = nullptr);
    void BtnOKClick();
    QLabel *Label1, *Label2;
    QLineEdit *EditUser, *EditPass;
    QPushButton *BtnOK, *BtnCancel;
};
