#include "utils/theme/qal_window_blend.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QGuiApplication>

#include <xcb/xcb.h>

namespace {

// A compositing manager owns the selection "_NET_WM_CM_S<screen>" while it
// runs. Asked on a connection of our own: the toolkit's is not public.
bool xCompositing()
{
    int screen = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screen);
    if (!c || xcb_connection_has_error(c)) {
        if (c)
            xcb_disconnect(c);
        return false;
    }
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(screen);
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, uint16_t(name.size()), name.constData()), nullptr);
    bool owned = false;
    if (atom && atom->atom != XCB_ATOM_NONE) {
        xcb_get_selection_owner_reply_t* owner =
            xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom->atom), nullptr);
        owned = owner && owner->owner != XCB_WINDOW_NONE;
        free(owner);
    }
    free(atom);
    xcb_disconnect(c);
    return owned;
}

} // namespace

bool QALWindowBlend::available()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return true;
    // A compositing manager seldom comes or goes: asked again after a while,
    // not for every pop-up.
    static bool blends = false;
    static QDeadlineTimer fresh(0);
    if (fresh.hasExpired()) {
        blends = xCompositing();
        fresh.setRemainingTime(5000);
    }
    return blends;
}
