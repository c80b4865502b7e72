#include "platform/screen/GlobalHotKey.h"
#include "platform/screen/XcbDisplay.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <cstdlib>
#include <memory>
#include <xcb/xcb.h>

namespace {

// The keysym of a Qt key of the capture's key list; 0 for others.
uint32_t KeySymOf(int Key)
{
    if (Key >= Qt::Key_0 && Key <= Qt::Key_9)
        return uint32_t(Key);  // XK_0 .. XK_9
    if (Key >= Qt::Key_A && Key <= Qt::Key_Z)
        return uint32_t(Key - Qt::Key_A + 'a');  // XK_a .. XK_z
    if (Key >= Qt::Key_F1 && Key <= Qt::Key_F12)
        return uint32_t(0xFFBE + (Key - Qt::Key_F1));  // XK_F1 .. XK_F12
    return 0;
}

// The lock modifiers a grab must not depend on: Caps Lock and Num Lock (Mod2).
constexpr uint16_t LockMasks[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2, XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};

} // namespace

class TGlobalHotKey::TFilter : public QAbstractNativeEventFilter {
public:
    explicit TFilter(TGlobalHotKey &Owner) : FOwner(Owner) {}
    bool nativeEventFilter(const QByteArray &Type, void *Message, qintptr *) override
    {
        return Type == "xcb_generic_event_t" && FOwner.HandleEvent(Message);
    }

private:
    TGlobalHotKey &FOwner;
};

TGlobalHotKey::TGlobalHotKey(QObject *Parent) : QObject(Parent) {}

TGlobalHotKey::~TGlobalHotKey()
{
    Unregister();
}

bool TGlobalHotKey::Available()
{
    return X11Connection() != nullptr;
}

uint8_t TGlobalHotKey::KeyCodeOf(xcb_connection_t *C, int Key)
{
    const uint32_t Sym = KeySymOf(Key);
    if (!C || Sym == 0)
        return 0;
    const xcb_setup_t *Setup = xcb_get_setup(C);
    const uint8_t First = Setup->min_keycode, Last = Setup->max_keycode;
    if (Last < First)
        return 0;
    std::unique_ptr<xcb_get_keyboard_mapping_reply_t, decltype(&std::free)> Map(
        xcb_get_keyboard_mapping_reply(C, xcb_get_keyboard_mapping(C, First, uint8_t(Last - First + 1)), nullptr),
        &std::free);
    if (!Map || Map->keysyms_per_keycode == 0)
        return 0;
    const xcb_keysym_t *Syms = xcb_get_keyboard_mapping_keysyms(Map.get());
    const int Count = xcb_get_keyboard_mapping_keysyms_length(Map.get());
    const int PerCode = Map->keysyms_per_keycode;
    // An upper-case letter may stand alone in a map: its keysym counts too.
    const uint32_t Upper = Sym >= 'a' && Sym <= 'z' ? Sym - 'a' + 'A' : Sym;
    for (int I = 0; I < Count; ++I)
        if (Syms[I] == Sym || Syms[I] == Upper)
            return uint8_t(First + I / PerCode);
    return 0;
}

uint16_t TGlobalHotKey::ModifierMask(Qt::KeyboardModifiers Modifiers)
{
    uint16_t Mask = 0;
    if (Modifiers & Qt::ControlModifier)
        Mask |= XCB_MOD_MASK_CONTROL;
    if (Modifiers & Qt::AltModifier)
        Mask |= XCB_MOD_MASK_1;
    if (Modifiers & Qt::ShiftModifier)
        Mask |= XCB_MOD_MASK_SHIFT;
    return Mask;
}

bool TGlobalHotKey::Register(int Key, Qt::KeyboardModifiers Modifiers)
{
    Unregister();
    xcb_connection_t *C = X11Connection();
    if (!C)
        return false;
    const uint8_t Code = KeyCodeOf(C, Key);
    const xcb_window_t Root = X11RootWindow(C);
    if (Code == 0 || Root == XCB_WINDOW_NONE)
        return false;
    const uint16_t Mask = ModifierMask(Modifiers);
    // Reported on the root window also while one of ours has the focus, so
    // every press comes here once.
    bool Refused = false;
    for (uint16_t Lock : LockMasks) {
        xcb_generic_error_t *Error = xcb_request_check(
            C, xcb_grab_key_checked(C, 0, Root, uint16_t(Mask | Lock), Code, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        if (Error) {
            Refused = true;
            std::free(Error);
        }
    }
    if (Refused) {
        for (uint16_t Lock : LockMasks)
            xcb_ungrab_key(C, Code, Root, uint16_t(Mask | Lock));
        xcb_flush(C);
        return false;
    }
    FKeyCode = Code;
    FMask = Mask;
    FRoot = Root;
    FFilter = new TFilter(*this);
    QCoreApplication::instance()->installNativeEventFilter(FFilter);
    return true;
}

void TGlobalHotKey::Unregister()
{
    if (FFilter) {
        if (QCoreApplication *App = QCoreApplication::instance())
            App->removeNativeEventFilter(FFilter);
        delete FFilter;
        FFilter = nullptr;
    }
    if (FKeyCode != 0) {
        if (xcb_connection_t *C = X11Connection()) {
            // Checked: when this returns the server has let the key go, so
            // another client may grab it at once.
            for (uint16_t Lock : LockMasks)
                std::free(xcb_request_check(C, xcb_ungrab_key_checked(C, FKeyCode, FRoot, uint16_t(FMask | Lock))));
        }
    }
    FKeyCode = 0;
    FMask = 0;
    FRoot = 0;
    FReleaseTime = 0;
}

bool TGlobalHotKey::HandleEvent(void *XcbEvent)
{
    const auto *Event = static_cast<const xcb_generic_event_t *>(XcbEvent);
    const int Type = Event ? Event->response_type & 0x7F : 0;
    if (FKeyCode == 0 || (Type != XCB_KEY_PRESS && Type != XCB_KEY_RELEASE))
        return false;
    // Press and release share one layout.
    const auto *Key = static_cast<const xcb_key_press_event_t *>(XcbEvent);
    if (Key->detail != FKeyCode || Key->event != FRoot)
        return false;
    if (Type == XCB_KEY_RELEASE) {
        FReleaseTime = Key->time;
        return true;
    }
    const uint16_t Relevant = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_SHIFT;
    if ((Key->state & Relevant) != FMask)
        return false;
    // A held key repeats as a release and a press of the same moment: one shot.
    if (FReleaseTime != 0 && Key->time == FReleaseTime)
        return true;
    if (OnPressed)
        OnPressed();
    return true;
}
