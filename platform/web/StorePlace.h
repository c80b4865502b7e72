#pragma once
// A window's material-store place: an embedded page view whose "ovixact:"
// command links go to the window after the engine has its answer, so a
// command may call the page's scripts.
#include <QString>
#include <functional>

class QWidget;

// A new store place (the page view, named "Browser").
QWidget *CreateStorePlace(QWidget *Parent);
// Loads Url into Place; every navigation goes to BeforeNavigate first (the
// shown page's address, the target), true cancelling it. Command links are
// always cancelled and handed over queued.
void OpenStorePlace(QWidget *Place, const QString &Url,
                    std::function<bool(const QString &Page, const QString &Target)> BeforeNavigate);
// Shows a page of its own text in Place (no navigation; no commands).
void ShowStorePlaceHtml(QWidget *Place, const QString &Html);
// Calls a script function of the page shown in Place; false when it cannot be called.
bool CallStorePageScript(QWidget *Place, const QString &Function, const QString &Argument, QString &Result);
// The same without waiting (a page command calls the page while the engine is
// still busy with its link): Done gets the answer when it comes, (false, "")
// when it cannot be called; never after Place is gone.
void CallStorePageScriptLater(QWidget *Place, const QString &Function, const QString &Argument,
                              std::function<void(bool Ok, const QString &Result)> Done);
