/*
 * Paints dialog push buttons itself through an event filter: once AttachDlgItem hooks a button,
 * each paint event is drawn by the virtual DrawItem from the state GetItemState reads, and hover
 * events set m_bHover so the caption colour follows the mouse. CColorButton adds a frame chosen by
 * its style and shifts the caption while pressed; CIconButton also draws an icon left of the
 * caption.
 */
#include "toolkit/LinkButton.h"

#include <QAbstractButton>
#include <QEvent>
#include <QPainter>

#include "platform/ui/Dialog.h"
#include "platform/ui/Icons.h"
#include "toolkit/ColorDraw.h"

CLinkButton::CLinkButton(COLORREF crBack, COLORREF crText, COLORREF crDisabled, COLORREF crHover)
    : m_crText(crText), m_crBack(crBack), m_crDisabled(crDisabled), m_crHover(crHover) {}

BOOL CLinkButton::AttachDlgItem(UINT nID, CDialog* pParent) {
    auto* button = pParent ? pParent->GetButton(nID) : nullptr;
    // Fails when the dialog has no such button or this object already drives one, so a second
    // attach never replaces the first.
    if (!button || m_button) return FALSE;
    m_button = button;
    // Without this attribute the button gets no hover events and the caption would not change
    // colour.
    button->setAttribute(Qt::WA_Hover, true);
    button->installEventFilter(this);
    button->update();
    return TRUE;
}

UINT CLinkButton::GetItemState() const {
    if (!m_button) return 0;
    UINT state = 0;
    if (m_button->isDown()) state |= ODS_SELECTED;
    if (!m_button->isEnabled()) state |= ODS_DISABLED;
    if (m_button->hasFocus()) state |= ODS_FOCUS;
    return state;
}

bool CLinkButton::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_button) return QObject::eventFilter(watched, event);
    switch (event->type()) {
        case QEvent::Paint: {
            QPainter painter(m_button);
            CDC dc(&painter);
            DrawItem(&dc, GetItemState(), FromQRect(m_button->rect()));
            // Returning true keeps the button from painting itself over this drawing.
            return true;
        }
        case QEvent::HoverEnter:
        case QEvent::HoverMove:
        case QEvent::Enter:
            // The flag guards the repaint, so moving over the button repaints once on entry, not
            // on every move.
            if (!m_bHover) {
                m_bHover = TRUE;
                m_button->update();
            }
            break;
        case QEvent::HoverLeave:
        case QEvent::Leave:
            if (m_bHover) {
                m_bHover = FALSE;
                m_button->update();
            }
            break;
        default:
            break;
    }
    // The hover events and every other unpainted event still reach the button.
    return QObject::eventFilter(watched, event);
}

void CLinkButton::DrawItem(CDC* pDC, UINT itemState, RECT rcItem) {
    FillRectColor(pDC, rcItem, m_crBack);
    DrawCaption(pDC, itemState, rcItem);
}

void CLinkButton::DrawCaption(CDC* pDC, UINT itemState, RECT rc) {
    const std::wstring text = m_button ? m_button->text().toStdWString() : std::wstring();
    // Disabled wins over hover, hover over the normal colour.
    const COLORREF color = (itemState & ODS_DISABLED) ? m_crDisabled
                           : m_bHover                 ? m_crHover
                                                      : m_crText;
    DrawTextColor(pDC, text, rc, color, DT_CENTER | DT_VCENTER | DT_SINGLELINE, nullptr);
}

CColorButton::CColorButton(COLORREF crBack, COLORREF crText, COLORREF crDisabled, COLORREF crHover,
                           int nFrameStyle)
    : CLinkButton(crBack, crText, crDisabled, crHover), m_nFrameStyle(nFrameStyle) {}

namespace {
RECT Offset(RECT r, int d) {
    return RECT{r.left + d, r.top + d, r.right + d, r.bottom + d};
}
}  // namespace

void CColorButton::DrawItem(CDC* pDC, UINT itemState, RECT rcItem) {
    FillRectColor(pDC, rcItem, m_crBack);
    // While pressed the caption moves one pixel right and down; the frame stays in place.
    DrawCaption(pDC, itemState, (itemState & ODS_SELECTED) ? Offset(rcItem, 1) : rcItem);
    DrawFrame(pDC, itemState, rcItem);
}

void CColorButton::DrawFrame(CDC* pDC, UINT itemState, RECT rc) {
    const bool pressed = itemState & ODS_SELECTED;
    if (m_nFrameStyle == 1) {
        if (m_bHover) pDC->DrawEdge(rc, pressed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
    } else if (pressed) {
        pDC->DrawEdge(rc, EDGE_SUNKEN, BF_RECT);
    } else if (m_nFrameStyle == 0) {
        pDC->DrawEdge(rc, EDGE_RAISED, BF_RECT);
    }
    // The focus rectangle lies 4 pixels inside the frame.
    if (m_nFrameStyle == 0 && (itemState & ODS_FOCUS)) DrawFocusRectInset(pDC, rc, 4);
}

CIconButton::CIconButton(const QIcon& hIcon, const QIcon& hIconDisabled, COLORREF crBack,
                         COLORREF crText, COLORREF crDisabled, COLORREF crHover, int nFrameStyle)
    : CColorButton(crBack, crText, crDisabled, crHover, nFrameStyle),
      m_hIcon(hIcon),
      m_hIconDisabled(hIconDisabled) {}

void CIconButton::DrawItem(CDC* pDC, UINT itemState, RECT rcItem) {
    FillRectColor(pDC, rcItem, m_crBack);
    RECT work = (itemState & ODS_SELECTED) ? Offset(rcItem, 1) : rcItem;
    const QIcon& icon = (itemState & ODS_DISABLED) ? m_hIconDisabled : m_hIcon;
    // Centres a 32-pixel-high icon 16 pixels from the left: for a rectangle from 0 to 40 it sits
    // at y 4.
    pDC->DrawIcon(work.left + 16, (work.top + work.bottom - 32) / 2, icon);
    // The caption is laid out in what is left after the first 32 pixels.
    work.left += 32;
    DrawCaption(pDC, itemState, work);
    DrawFrame(pDC, itemState, rcItem);
}

QIcon CIconButton::SetIconResource(UINT nIconId) {
    // Only the enabled icon is replaced; the disabled one stays.
    m_hIcon = LoadIconResource(nIconId);
    return m_hIcon;
}
