/*
 * Adds behaviour to an existing QListWidget it attaches to, without subclassing it. That covers
 * single selection, alternately coloured rows painted across the whole view, reordering rows by
 * dragging with the left button, adding dropped local files as rows, and a title tip showing a
 * row's full text under the mouse. All of it runs through eventFilter on the list and its
 * viewport, which takes over viewport painting and mouse handling, while a RowMetrics delegate
 * sets each row's size. Index-based calls mirror list box messages and return LB_ERR without an
 * attached list or for a bad index. Rows moved by drag or by MoveUp and MoveDown carry their item
 * data with them.
 */
#include "toolkit/DragListBoxEx.h"

#include <QAbstractItemDelegate>
#include <QApplication>
#include <QDropEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QListWidget>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

#include "foundation/SysUtil.h"
#include "platform/ui/Dialog.h"
#include "toolkit/BaseView.h"
#include "toolkit/ColorDraw.h"
#include "toolkit/LinkButton.h"

namespace {

constexpr int kAutoScrollMs = 100;
// This role holds the per-row value used by GetItemData and SetItemData.
constexpr int kItemDataRole = Qt::UserRole;
// File names may hold '&': rows and tips show them literally.
constexpr UINT kRowFormat = DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX;

QString Q(const std::wstring& s) {
    return QString::fromStdWString(s);
}

// The font a logical font description names; nothing when it names none.
std::optional<QFont> FontFromLogFont(const LOGFONTW& lf) {
    std::u16string face;
    for (int i = 0; i < LF_FACESIZE && lf.lfFaceName[i]; ++i) face.push_back(lf.lfFaceName[i]);
    // A description with neither a face name nor a height yields no font, so the list keeps its
    // own.
    if (face.empty() && lf.lfHeight == 0) return std::nullopt;
    QFont font(QString::fromStdU16String(face));
    // The sign of the height is dropped and its magnitude is used as a pixel size.
    if (lf.lfHeight != 0) font.setPixelSize(std::abs(lf.lfHeight));
    // Weights of 700 and above count as bold.
    font.setBold(lf.lfWeight >= 700);
    font.setItalic(lf.lfItalic != 0);
    return font;
}

// Gives every row the list's row height and horizontal extent; the rows themselves
// are painted by the list across the whole width of the view.
class RowMetrics : public QAbstractItemDelegate {
public:
    explicit RowMetrics(CDragListBoxEx* owner) : QAbstractItemDelegate(owner), m_owner(owner) {}

    // Paints nothing, because PaintRows draws every row from the viewport's paint event.
    void paint(QPainter*, const QStyleOptionViewItem&, const QModelIndex&) const override {}

    // The width is the widest text plus a margin, so the horizontal scrollbar reaches the end of
    // long texts.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        return QSize(m_owner->GetHorizontalExtent(), m_owner->GetRowHeight());
    }

    // Emitting with an invalid index makes the view ask again for every row's size.
    void Relayout() { emit sizeHintChanged(QModelIndex()); }

private:
    CDragListBoxEx* m_owner;
};

}  // namespace

// The timer runs only during a drag while the mouse is above or below the viewport.
CDragListBoxEx::CDragListBoxEx() {
    m_scrollTimer.setInterval(kAutoScrollMs);
    connect(&m_scrollTimer, &QTimer::timeout, this, [this] { AutoScrollTick(); });
}

// Detach removes the filters and puts the old delegate back, so the list can outlive this object.
CDragListBoxEx::~CDragListBoxEx() {
    Detach();
}

BOOL CDragListBoxEx::AttachDlgItem(UINT nID, CDialog* pParent) {
    return pParent ? Attach(qobject_cast<QListWidget*>(pParent->GetDlgItem(nID))) : FALSE;
}

// Attaches at most one list; a second call fails until Detach.
BOOL CDragListBoxEx::Attach(QListWidget* list) {
    if (!list || m_list) return FALSE;
    m_list = list;
    PreSubclassWindow();
    return TRUE;
}

void CDragListBoxEx::PreSubclassWindow() {
    QListWidget* list = m_list;
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setDragEnabled(false);
    list->setAcceptDrops(true);
    list->viewport()->setAcceptDrops(true);
    list->viewport()->setMouseTracking(true);
    // The previous delegate is kept so that Detach can put it back.
    m_pOldDelegate = list->itemDelegate();
    m_pDelegate = new RowMetrics(this);
    list->setItemDelegate(m_pDelegate);
    // Filters both the list (keys, focus, hide) and its viewport (mouse, paint, drops).
    list->installEventFilter(this);
    list->viewport()->installEventFilter(this);

    // The tip belongs to one state of the list: any change, scroll or focus move ends it.
    auto hideTip = [this] { m_titleTip.Hide(); };
    QAbstractItemModel* model = list->model();
    connect(model, &QAbstractItemModel::rowsInserted, this, hideTip);
    connect(model, &QAbstractItemModel::rowsRemoved, this, hideTip);
    connect(model, &QAbstractItemModel::rowsMoved, this, hideTip);
    connect(model, &QAbstractItemModel::modelReset, this, hideTip);
    connect(model, &QAbstractItemModel::dataChanged, this, hideTip);
    connect(model, &QAbstractItemModel::layoutChanged, this, hideTip);
    connect(list->verticalScrollBar(), &QScrollBar::valueChanged, this, hideTip);
    connect(list->horizontalScrollBar(), &QScrollBar::valueChanged, this, hideTip);
    connect(qApp, &QApplication::focusChanged, this, hideTip);

    // The list takes the default GUI font only when the description names one.
    if (const std::optional<QFont> font = FontFromLogFont(GetDefaultGuiLogFont())) {
        m_font = *font;
        list->setFont(m_font);
    }
    UpdateHorizontalExtent();
}

void CDragListBoxEx::Detach() {
    m_titleTip.Hide();
    m_scrollTimer.stop();
    if (!m_list) return;
    m_list->removeEventFilter(this);
    m_list->viewport()->removeEventFilter(this);
    // The delegate is put back only if ours is still installed, so one set later by other code
    // stays.
    if (m_list->itemDelegate() == m_pDelegate) m_list->setItemDelegate(m_pOldDelegate);
    m_list = nullptr;
}

int CDragListBoxEx::GetCount() const {
    return m_list ? m_list->count() : 0;
}

int CDragListBoxEx::GetCurSel() const {
    if (!m_list) return LB_ERR;
    const QList<QListWidgetItem*> selected = m_list->selectedItems();
    // With single selection, the first selected item is the only one.
    return selected.isEmpty() ? LB_ERR : m_list->row(selected.first());
}

int CDragListBoxEx::SetCurSel(int nIndex) {
    if (!m_list) return LB_ERR;
    if (nIndex < 0 || nIndex >= GetCount()) {
        // -1 clears the current row but still reports LB_ERR.
        if (nIndex == -1) m_list->setCurrentRow(-1);
        return LB_ERR;
    }
    m_list->setCurrentRow(nIndex);
    return nIndex;
}

std::wstring CDragListBoxEx::GetText(int nIndex) const {
    QListWidgetItem* item = m_list ? m_list->item(nIndex) : nullptr;
    return item ? item->text().toStdWString() : std::wstring();
}

uintptr_t CDragListBoxEx::GetItemData(int nIndex) const {
    QListWidgetItem* item = m_list ? m_list->item(nIndex) : nullptr;
    // A missing row also gives 0.
    return item ? item->data(kItemDataRole).value<qulonglong>() : 0;
}

int CDragListBoxEx::SetItemData(int nIndex, uintptr_t data) {
    QListWidgetItem* item = m_list ? m_list->item(nIndex) : nullptr;
    if (!item) return LB_ERR;
    item->setData(kItemDataRole, QVariant::fromValue<qulonglong>(data));
    return 0;
}

// Linear scan; the first row with equal data wins, so later duplicates are never found.
int CDragListBoxEx::FindItemData(uintptr_t data) const {
    for (int i = 0; i < GetCount(); ++i)
        if (GetItemData(i) == data) return i;
    return LB_ERR;
}

int CDragListBoxEx::InsertString(int nIndex, const std::wstring& text) {
    if (!m_list) return LB_ERR;
    // -1 appends; any other value outside 0 to count fails.
    if (nIndex == -1) nIndex = GetCount();
    if (nIndex < 0 || nIndex > GetCount()) return LB_ERR;
    m_list->insertItem(nIndex, Q(text));
    UpdateHorizontalExtent();
    return nIndex;
}

int CDragListBoxEx::AddString(const std::wstring& text) {
    return InsertString(-1, text);
}

// A dropped file becomes a row holding the path text, with no item data set, so GetItemData gives
// 0 for it.
void CDragListBoxEx::AddFile(const std::wstring& path) {
    AddString(path);
}

int CDragListBoxEx::DeleteCurSel() {
    const int sel = GetCurSel();
    return sel == LB_ERR ? LB_ERR : DeleteString(sel);
}

int CDragListBoxEx::DeleteString(int nIndex) {
    if (!m_list || nIndex < 0 || nIndex >= GetCount()) return LB_ERR;
    // takeItem gives up ownership, so the item is deleted here.
    delete m_list->takeItem(nIndex);
    UpdateHorizontalExtent();
    const int count = GetCount();
    // The selection stays at the same index, or moves to the new last row when the last one was
    // deleted. An empty list gets SetCurSel(-1), which clears it. The remaining count is returned.
    SetCurSel(nIndex == count ? nIndex - 1 : nIndex);
    return count;
}

void CDragListBoxEx::ResetContent() {
    if (!m_list) return;
    m_list->clear();
    UpdateHorizontalExtent();
}

// Swaps the selected row with the one below by moving the lower row, with its data, above it; the
// scrollbar steps one row so the selection stays in view. Example: with sel 2, row 3 goes to 2 and
// row 3 is then selected. With no selection, or at the bottom, it only focuses the list.
void CDragListBoxEx::MoveDown() {
    if (!m_list) return;
    const int sel = GetCurSel();
    if (sel == LB_ERR || sel == GetCount() - 1) {
        m_list->setFocus();
        return;
    }
    const std::wstring text = GetText(sel + 1);
    const uintptr_t data = GetItemData(sel + 1);
    DeleteString(sel + 1);
    SetItemData(InsertString(sel, text), data);
    m_list->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    SetCurSel(sel + 1);
}

// The mirror of MoveDown. With sel 2, row 1 moves to 2 and row 1 is then selected; at the top it
// only focuses the list.
void CDragListBoxEx::MoveUp() {
    if (!m_list) return;
    const int sel = GetCurSel();
    if (sel == LB_ERR || sel == 0) {
        m_list->setFocus();
        return;
    }
    const std::wstring text = GetText(sel - 1);
    const uintptr_t data = GetItemData(sel - 1);
    DeleteString(sel - 1);
    SetItemData(InsertString(sel, text), data);
    m_list->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    SetCurSel(sel - 1);
}

void CDragListBoxEx::UpdateHorizontalExtent() {
    // Starts at 1 so an empty list still has a nonzero extent, then adds 5 pixels of margin; texts
    // are measured in the GUI font.
    int width = 1;
    for (int i = 0; i < GetCount(); ++i)
        width = std::max<int>(width, GetTextExtentGuiFont(nullptr, GetText(i)).cx);
    m_nHorizontalExtent = width + 5;
    if (m_pDelegate) static_cast<RowMetrics*>(m_pDelegate)->Relayout();
}

// Even rows use kEvenRow, odd rows kOddRow and the selected row kSelectedRow, with black text. The
// focus rectangle starts at x 0, the viewport's edge, even when the row is scrolled horizontally.
void CDragListBoxEx::DrawItem(CDC* pDC, int itemID, UINT itemState, RECT rcItem) {
    if (itemID == -1) return;
    COLORREF back = (itemID % 2 == 0) ? kEvenRow : kOddRow;
    if (itemState & ODS_SELECTED) back = kSelectedRow;
    FillRectColor(pDC, rcItem, back);
    DrawTextColor(pDC, GetText(itemID), rcItem, RGB(0, 0, 0), kRowFormat, nullptr);
    if (itemState & ODS_SELECTED) {
        RECT focus = rcItem;
        focus.left = 0;
        DrawFocusRectInset(pDC, focus, 1);
    }
}

int CDragListBoxEx::GetRowHeight() const {
    // Font height plus 2 pixels; 0 without a list.
    return m_list ? QFontMetrics(m_list->font()).height() + 2 : 0;
}

QRect CDragListBoxEx::GetItemRect(int nIndex) const {
    if (!m_list || nIndex < 0 || nIndex >= GetCount()) return QRect();
    const QRect r = m_list->visualItemRect(m_list->item(nIndex));
    // A row spans the whole width of the list, also where its text is shorter.
    const int right = std::max(r.right(), m_list->viewport()->width() - 1);
    // Left is at most 0, so a horizontally scrolled row still starts at or before the viewport's
    // edge.
    return QRect(QPoint(std::min(r.left(), 0), r.top()), QPoint(right, r.bottom()));
}

// Returns the row at pt's height, and sets outside false, when pt lies inside the viewport over a
// row. Otherwise the nearest row is returned with outside true: y is clamped into the viewport,
// and where no row lies there count-1 is returned. An empty list gives -1.
int CDragListBoxEx::ItemFromPoint(const QPoint& pt, bool* outside) const {
    const int count = GetCount();
    if (outside) *outside = true;
    if (count == 0) return -1;
    // Rows span the whole width, so the row is found at the left edge.
    const QRect view = m_list->viewport()->rect();
    const int row = m_list->row(m_list->itemAt(QPoint(0, pt.y())));
    if (row >= 0 && view.contains(pt)) {
        if (outside) *outside = false;
        return row;
    }
    const int y = std::clamp(pt.y(), 0, view.height() - 1);
    const int near = m_list->row(m_list->itemAt(QPoint(0, y)));
    return near >= 0 ? near : count - 1;
}

// Gap k means before row k, and count means after the last row. The upper half of a row gives its
// own index and the lower half the next one. Example: a point in the lower half of row 3 gives gap
// 4.
int CDragListBoxEx::InsertionGapAt(const QPoint& pt) const {
    const int count = GetCount();
    if (count == 0) return 0;
    bool outside = false;
    const int row = ItemFromPoint(pt, &outside);
    const QRect rc = GetItemRect(row);
    return pt.y() < rc.center().y() ? row : row + 1;
}

// A gap right before or right after the source leaves the order unchanged. When moving down, the
// gap drops by one once the source row is removed. Example: with five rows, source 1 and gap 4,
// row 1 is removed and inserted at 3, landing between old rows 3 and 4.
void CDragListBoxEx::Dropped(int nSrcIndex, int nGap) {
    if (nSrcIndex < 0 || nSrcIndex >= GetCount() || nGap < 0 || nGap > GetCount()) return;
    if (nGap == nSrcIndex || nGap == nSrcIndex + 1) {
        SetCurSel(nSrcIndex);
        return;
    }
    const std::wstring text = GetText(nSrcIndex);
    const uintptr_t data = GetItemData(nSrcIndex);
    DeleteString(nSrcIndex);
    if (nSrcIndex < nGap) --nGap;
    const int moved = InsertString(nGap, text);
    SetItemData(moved, data);
    SetCurSel(moved);
}

// The paths are copied into the queued call and added after the drop event returns. Adding stops
// if this object is destroyed meanwhile.
void CDragListBoxEx::OnDropFiles(const std::vector<std::wstring>& paths) {
    QPointer<CDragListBoxEx> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, paths] {
            for (const std::wstring& p : paths) {
                if (!self) return;
                self->AddFile(p);
            }
        },
        Qt::QueuedConnection);
}

// Only plain moves, with no button or modifier held, touch the tip. The tip is hidden off the rows
// or when it was never created. Otherwise it shows the row's text 30 pixels left of the cursor,
// just below the row, and moving to another row hides the visible tip first.
void CDragListBoxEx::OnMouseMove(const QMouseEvent* event) {
    if (event->buttons() != Qt::NoButton || event->modifiers() != Qt::NoModifier) return;
    const QPoint point = event->position().toPoint();
    bool outside = true;
    const int idx = ItemFromPoint(point, &outside);
    const QRect rc = GetItemRect(idx);
    if (!m_titleTip.IsCreated() || outside) {
        m_titleTip.Hide();
        return;
    }
    if (!rc.contains(point)) return;
    if (m_titleTip.isVisible() && m_titleTip.GetItemRect() != rc) m_titleTip.Hide();
    m_titleTip.Show(rc, GetText(idx), QPoint(point.x() - 30, rc.y() + rc.height()));
}

// Hides the tip for the whole drag.
void CDragListBoxEx::BeginDrag() {
    m_bDragging = true;
    m_titleTip.Hide();
}

// Repaints only when the insertion gap changes.
void CDragListBoxEx::UpdateDrag(const QPoint& pt) {
    m_ptDrag = pt;
    const int gap = InsertionGapAt(pt);
    if (gap != m_nInsertGap) {
        m_nInsertGap = gap;
        RepaintRows();
    }
    // Above or below the list it scrolls on by itself, one row a tick.
    const bool beyond = pt.y() < 0 || pt.y() >= m_list->viewport()->height();
    if (beyond && !m_scrollTimer.isActive()) m_scrollTimer.start();
    if (!beyond) m_scrollTimer.stop();
}

// Scrolls one row toward the side where the mouse left the viewport, then recomputes the gap at
// the last mouse position, which now meets the newly exposed edge row.
void CDragListBoxEx::AutoScrollTick() {
    if (!m_bDragging || !m_list) {
        m_scrollTimer.stop();
        return;
    }
    const bool up = m_ptDrag.y() < 0;
    m_list->verticalScrollBar()->triggerAction(up ? QAbstractSlider::SliderSingleStepSub
                                                  : QAbstractSlider::SliderSingleStepAdd);
    UpdateDrag(m_ptDrag);
}

// State is reset before Dropped runs. A press that never became a drag ends here with no repaint
// or move, and drop false cancels the move.
void CDragListBoxEx::EndDrag(bool drop) {
    const int src = m_nPressItem;
    const int gap = m_nInsertGap;
    const bool wasDragging = m_bDragging;
    m_scrollTimer.stop();
    m_bDragging = false;
    m_nPressItem = -1;
    m_nInsertGap = -1;
    if (!wasDragging) return;
    RepaintRows();
    if (drop) Dropped(src, gap);
}

// The background is filled with kOddRow so the space below the last row matches; rows lying wholly
// outside the viewport are skipped.
void CDragListBoxEx::PaintRows() {
    QWidget* view = m_list->viewport();
    QPainter painter(view);
    CDC dc(&painter);
    FillRectColor(&dc, FromQRect(view->rect()), kOddRow);
    const int current = m_list->currentRow();
    const bool focused = m_list->hasFocus();
    for (int i = 0; i < GetCount(); ++i) {
        const QRect rc = GetItemRect(i);
        if (rc.bottom() < 0 || rc.top() >= view->height()) continue;
        UINT state = 0;
        if (m_list->item(i)->isSelected()) state |= ODS_SELECTED;
        if (focused && i == current) state |= ODS_FOCUS;
        if (!m_list->isEnabled()) state |= ODS_DISABLED;
        DrawItem(&dc, i, state, FromQRect(rc));
        // The insertion mark of a drag: above row i, or below the last row.
        if (m_nInsertGap == i) painter.fillRect(rc.left(), rc.top(), rc.width(), 2, Qt::black);
        if (m_nInsertGap == GetCount() && i == GetCount() - 1)
            painter.fillRect(rc.left(), rc.bottom() - 1, rc.width(), 2, Qt::black);
    }
}

void CDragListBoxEx::RepaintRows() {
    if (m_list) m_list->viewport()->update();
}

// Returning true takes over the event, so the list never sees it and its own press selection does
// not run.
bool CDragListBoxEx::OnViewportMouse(QMouseEvent* event) {
    const QPoint pt = event->position().toPoint();
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: {
            m_titleTip.Hide();
            // A right press during a drag cancels it.
            if (event->button() == Qt::RightButton && m_bDragging) {
                EndDrag(false);
                return true;
            }
            if (event->button() != Qt::LeftButton) return false;
            // A press selects the item under it, as a list box does, and may begin a drag.
            bool outside = true;
            const int idx = ItemFromPoint(pt, &outside);
            // A press beside or below the rows starts no drag and keeps the selection.
            m_nPressItem = outside ? -1 : idx;
            m_ptPress = pt;
            m_list->setFocus(Qt::MouseFocusReason);
            if (m_nPressItem >= 0) SetCurSel(m_nPressItem);
            return true;
        }
        case QEvent::MouseMove:
            if (m_bDragging) {
                UpdateDrag(pt);
                return true;
            }
            // With the left button held on a row, the drag begins only once the mouse has
            // travelled startDragDistance (Manhattan length); moves before that are swallowed.
            if ((event->buttons() & Qt::LeftButton) && m_nPressItem >= 0) {
                if ((pt - m_ptPress).manhattanLength() >= QApplication::startDragDistance()) {
                    BeginDrag();
                    UpdateDrag(pt);
                }
                return true;
            }
            OnMouseMove(event);
            return false;
        case QEvent::MouseButtonRelease:
            // A release outside a drag just forgets the press.
            if (event->button() != Qt::LeftButton) return false;
            if (m_bDragging) EndDrag(true);
            m_nPressItem = -1;
            return true;
        default:
            return false;
    }
}

bool CDragListBoxEx::eventFilter(QObject* watched, QEvent* event) {
    // Before Attach, or after Detach, nothing is filtered.
    if (!m_list) return false;
    const bool onViewport = watched == m_list->viewport();
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::MouseButtonRelease:
            // Mouse events on the list's frame itself pass through.
            return onViewport && OnViewportMouse(static_cast<QMouseEvent*>(event));
        case QEvent::Paint:
            if (!onViewport) return false;
            // Replaces the list's own painting of the viewport.
            PaintRows();
            return true;
        case QEvent::Leave:
        case QEvent::Wheel:
            m_titleTip.Hide();
            return false;
        case QEvent::KeyPress:
            m_titleTip.Hide();
            if (m_bDragging && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
                EndDrag(false);
                return true;
            }
            return false;
        case QEvent::FocusOut:
        case QEvent::Hide:
            m_titleTip.Hide();
            // Losing focus or being hidden cancels any drag without moving rows.
            EndDrag(false);
            return false;
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* drag = static_cast<QDragMoveEvent*>(event);
            // Only drags of local files are accepted. The event is consumed either way, so the
            // list's own drop handling never runs.
            if (DroppedFilePaths(drag->mimeData()).empty()) {
                drag->ignore();
            } else {
                drag->setDropAction(Qt::CopyAction);
                drag->accept();
            }
            return true;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            std::vector<std::wstring> paths = DroppedFilePaths(drop->mimeData());
            if (paths.empty()) {
                drop->ignore();
                return true;
            }
            drop->setDropAction(Qt::CopyAction);
            drop->accept();
            OnDropFiles(paths);
            return true;
        }
        default:
            return false;
    }
}
