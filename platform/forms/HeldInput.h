#pragma once
// Holds the user's keys, clicks, wheel turns, shortcuts and window closes
// from the moment it is made until Release, then hands them on in their
// order: for a window shown before the windows its commands reach are wired.
#include <QObject>
#include <QPointer>
#include <memory>
#include <utility>
#include <vector>

class QEvent;

class THeldInput : public QObject {
public:
    explicit THeldInput(QObject *Parent = nullptr);
    ~THeldInput() override;
    // Hands the held input on (posted, in order) and holds no more.
    void Release();

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    bool FHolding = true;
    std::vector<std::pair<QPointer<QObject>, std::unique_ptr<QEvent>>> FHeld;
};
