#pragma once
// Secrets (passwords) in the desktop's secret store, never in a settings file. Each
// secret is filed under a service name and an account. The calls block while the
// store answers; any thread may call them. Without a reachable store every call
// answers false.
#include <QString>

bool SecretLookup(const QString &Service, const QString &Account, QString &Value);
// False with the reason in Why (when given): the library missing, or the
// store not reachable or refusing.
bool SecretSave(const QString &Service, const QString &Account, const QString &Value, const QString &Label,
                QString *Why = nullptr);
bool SecretClear(const QString &Service, const QString &Account);
