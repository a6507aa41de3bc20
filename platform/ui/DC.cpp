/*
 * Maps GDI-style drawing calls onto a QPainter that the CDC points to but does not own. Each
 * public drawing method does nothing when no painter is set. Text colour, background colour and
 * mode, stretch mode and the selected font are kept as state. The setters swap that state and
 * return the old value. DrawText and DrawImageScaled read the state when they draw. DrawText,
 * DrawFocusRect and DrawImageScaled save and restore the painter, so their temporary font, pen,
 * composition mode and transform do not outlast the call. StretchBlt, BitBlt and DrawFrame24 all
 * end in DrawImageScaled.
 */
#include "platform/ui/DC.h"

#include <utility>

#include "platform/ui/PackedDib.h"

QColor ToQColor(COLORREF c) {
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}
COLORREF FromQColor(const QColor& c) {
    return RGB(static_cast<BYTE>(c.red()), static_cast<BYTE>(c.green()),
               static_cast<BYTE>(c.blue()));
}
// RECT's right and bottom are exclusive, so the size is a plain difference: {10, 20, 30, 25}
// becomes a 20 x 5 QRect at (10, 20).
QRect ToQRect(const RECT& r) {
    return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
}
// Uses left + width rather than QRect::right(), which is one less than the exclusive edge, so this
// round-trips with ToQRect.
RECT FromQRect(const QRect& r) {
    return RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

void CDC::FillSolidRect(const RECT& rc, COLORREF color) {
    if (!m_pPainter) return;
    m_pPainter->fillRect(ToQRect(rc), ToQColor(color));
}

COLORREF CDC::SetTextColor(COLORREF color) {
    // Returns the previous colour so a caller can put it back after drawing; the same holds for
    // the other setters below.
    return std::exchange(m_crText, color);
}
COLORREF CDC::SetBkColor(COLORREF color) {
    return std::exchange(m_crBack, color);
}
int CDC::SetBkMode(int mode) {
    return std::exchange(m_nBkMode, mode);
}
int CDC::SetStretchBltMode(int mode) {
    return std::exchange(m_nStretchMode, mode);
}

// Passing nullopt leaves whatever font the painter already has in use when text is drawn.
std::optional<QFont> CDC::SelectFont(const std::optional<QFont>& font) {
    return std::exchange(m_font, font);
}

// Returns the height of the laid-out text, clipped to nothing; it returns 0 when there is no
// painter.
int CDC::DrawText(const std::wstring& text, const RECT& rc, UINT format) {
    if (!m_pPainter) return 0;
    int flags = 0;
    // DT_CENTER takes precedence over DT_RIGHT; DT_LEFT is zero, so left is the fallback.
    flags |= (format & DT_CENTER)  ? Qt::AlignHCenter
             : (format & DT_RIGHT) ? Qt::AlignRight
                                   : Qt::AlignLeft;
    // Vertical placement is honoured only for single-line text; multi-line text always starts at
    // the top.
    if (format & DT_SINGLELINE) {
        flags |= (format & DT_VCENTER)  ? Qt::AlignVCenter
                 : (format & DT_BOTTOM) ? Qt::AlignBottom
                                        : Qt::AlignTop;
        flags |= Qt::TextSingleLine;
    } else {
        flags |= Qt::AlignTop;
        if (format & DT_WORDBREAK) flags |= Qt::TextWordWrap;
    }
    // Unless DT_NOPREFIX is given, '&' marks a mnemonic and is shown as an underline, not as a
    // character.
    if (!(format & DT_NOPREFIX)) flags |= Qt::TextShowMnemonic;
    QPainter& p = *m_pPainter;
    p.save();
    if (m_font) p.setFont(*m_font);
    const QRect box = ToQRect(rc);
    QString q = QString::fromStdWString(text);
    // Eliding happens before measuring, so the background fill below matches the shortened text.
    if (format & DT_END_ELLIPSIS) q = p.fontMetrics().elidedText(q, Qt::ElideRight, box.width());
    const QRect used = p.boundingRect(box, flags, q);
    // In OPAQUE mode only the text's own bounds inside the box are filled, not the whole
    // rectangle.
    if (m_nBkMode == OPAQUE) p.fillRect(used.intersected(box), ToQColor(m_crBack));
    p.setPen(ToQColor(m_crText));
    p.drawText(box, flags, q);
    p.restore();
    return used.height();
}

void CDC::DrawEdge(const RECT& rc, UINT edge, UINT flags) {
    if (!m_pPainter) return;
    // Two one-pixel rings: the outer one, then the inner one just inside it.
    struct Ring {
        COLORREF topLeft, bottomRight;
    };
    // If both the raised and the sunken bit are set for a ring, raised wins.
    std::optional<Ring> outer, inner;
    if (edge & BDR_RAISEDOUTER)
        outer = Ring{kColor3DLight, kColor3DDarkShadow};
    else if (edge & BDR_SUNKENOUTER)
        outer = Ring{kColor3DShadow, kColor3DHighlight};
    if (edge & BDR_RAISEDINNER)
        inner = Ring{kColor3DHighlight, kColor3DShadow};
    else if (edge & BDR_SUNKENINNER)
        inner = Ring{kColor3DDarkShadow, kColor3DLight};
    RECT r = rc;
    // The rectangle shrinks after each ring even when that ring is absent. With only
    // BDR_RAISEDINNER and BF_RECT on {0,0,10,10}, the inner ring is drawn at {1,1,9,9}.
    for (const auto& ring : {outer, inner}) {
        if (ring && r.right - r.left > 0 && r.bottom - r.top > 0) {
            // Top and left are drawn first, so the bottom-right colour overwrites the shared
            // top-right and bottom-left corner pixels.
            if (flags & BF_TOP) FillSolidRect({r.left, r.top, r.right, r.top + 1}, ring->topLeft);
            if (flags & BF_LEFT)
                FillSolidRect({r.left, r.top, r.left + 1, r.bottom}, ring->topLeft);
            if (flags & BF_BOTTOM)
                FillSolidRect({r.left, r.bottom - 1, r.right, r.bottom}, ring->bottomRight);
            if (flags & BF_RIGHT)
                FillSolidRect({r.right - 1, r.top, r.right, r.bottom}, ring->bottomRight);
        }
        if (flags & BF_LEFT) ++r.left;
        if (flags & BF_TOP) ++r.top;
        if (flags & BF_RIGHT) --r.right;
        if (flags & BF_BOTTOM) --r.bottom;
    }
}

void CDC::DrawFocusRect(const RECT& rc) {
    // An empty or inverted rectangle draws nothing.
    if (!m_pPainter || rc.right <= rc.left || rc.bottom <= rc.top) return;
    QPainter& p = *m_pPainter;
    p.save();
    // With XOR against white, each drawn pixel is inverted, so drawing the same rectangle twice
    // restores the original pixels.
    p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    p.setPen(Qt::white);
    // Every other pixel of the border, counted along x + y as the native one does.
    for (int x = rc.left; x < rc.right; ++x) {
        if (((x + rc.top) & 1) == 0) p.drawPoint(x, rc.top);
        // The bottom row is skipped for a one-pixel-high rectangle, so its single row is not
        // inverted twice and cancelled.
        if (rc.bottom - 1 > rc.top && ((x + rc.bottom - 1) & 1) == 0) p.drawPoint(x, rc.bottom - 1);
    }
    // The sides exclude the top and bottom rows, which the loop above already covered, so no
    // corner pixel is inverted twice.
    for (int y = rc.top + 1; y < rc.bottom - 1; ++y) {
        if (((rc.left + y) & 1) == 0) p.drawPoint(rc.left, y);
        if (rc.right - 1 > rc.left && ((rc.right - 1 + y) & 1) == 0) p.drawPoint(rc.right - 1, y);
    }
    p.restore();
}

void CDC::DrawIcon(int x, int y, const QIcon& icon) {
    if (!m_pPainter || icon.isNull()) return;
    // The icon is always scaled into a fixed 32 x 32 box, whatever sizes it provides.
    icon.paint(m_pPainter, QRect(x, y, 32, 32));
}

// A translate-then-scale transform maps the source rectangle onto w x h at (x, y). A negative w or
// h flips that axis. For example, a 100 x 50 source with w = 200 and h = -100 gives scale (2, -2).
void CDC::DrawImageScaled(const QImage& image, int x, int y, int w, int h, const QRectF& source) {
    QPainter& p = *m_pPainter;
    p.save();
    // HALFTONE turns on smooth filtering; every other mode samples nearest pixels.
    p.setRenderHint(QPainter::SmoothPixmapTransform, m_nStretchMode == HALFTONE);
    // Source composition replaces the destination pixels, alpha included, instead of blending over
    // them.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    QTransform t;
    t.translate(x, y);
    t.scale(static_cast<double>(w) / source.width(), static_cast<double>(h) / source.height());
    // Combining keeps any transform the painter already has, such as a paint-time offset.
    p.setTransform(t, true);
    p.drawImage(QPointF(0, 0), image, source);
    p.restore();
}

BOOL CDC::StretchBlt(int x, int y, int w, int h, const CDC* source, int sx, int sy, int sw, int sh,
                     DWORD) {
    // A zero destination size fails, but a negative one is allowed and mirrors. The source size
    // must be positive.
    if (!m_pPainter || !source || !source->GetImage() || w == 0 || h == 0 || sw <= 0 || sh <= 0)
        return FALSE;
    DrawImageScaled(*source->GetImage(), x, y, w, h, QRectF(sx, sy, sw, sh));
    return TRUE;
}

BOOL CDC::BitBlt(int x, int y, int w, int h, const CDC* source, int sx, int sy, DWORD rop) {
    // Same as StretchBlt with the source size equal to the destination size, so nothing is scaled.
    return StretchBlt(x, y, w, h, source, sx, sy, w, h, rop);
}

void CDC::DrawFrame24(const RECT& dst, const uint8_t* bits, int width, int height,
                      const RECT& src) {
    const int sw = src.right - src.left, sh = src.bottom - src.top;
    if (!m_pPainter || sw <= 0 || sh <= 0) return;
    const QImage rows = WrapDib24(bits, width, height);
    // A frame that cannot be wrapped is silently skipped.
    if (rows.isNull()) return;
    // Memory row 0 is the picture's bottom row: read the region's rows from the bottom
    // up and draw them mirrored, so nothing is copied.
    const int w = dst.right - dst.left, h = dst.bottom - dst.top;
    // Picture row r is memory row height-1-r, so region rows top..bottom-1 start at memory row
    // height-bottom. With height 100 and src rows 10..30, memory rows 70..89 are read. Drawing
    // from dst.top + h with height -h puts memory row 89, picture row 10, at the top of dst.
    DrawImageScaled(rows, dst.left, dst.top + h, w, -h,
                    QRectF(src.left, height - src.bottom, sw, sh));
}
