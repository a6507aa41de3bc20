/*
 * Keeps a process-wide registry of toolbar templates (button command ids, icon images per command,
 * button size), and CToolBar builds its buttons from one template plus the texts of a
 * MenuTemplate. A button's label and tooltip come from its menu text, with mnemonics stripped and
 * any text after a tab shown as a shortcut. While m_bCustomizing is set, a left press and drag on
 * a button takes it off the bar as drag data holding its command id, and dropping such data on a
 * customising bar inserts a new button at the drop point. The optional customize button stays
 * last: ContentActions leaves it out, so every index and button list covers only real buttons, and
 * inserts go before it.
 */
#include "platform/ui/ToolBar.h"

#include <QAction>
#include <QApplication>
#include <QDrag>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPixmap>
#include <QPointer>
#include <QToolButton>
#include <climits>

#include "platform/ui/MenuTemplate.h"

const char* const kCommandMimeType = "application/x-talvern-command";

namespace {
// A function-local static, so the registry exists on first use whatever the order of static
// initialisation; registering an id twice replaces the earlier template.
std::map<UINT, ToolBarTemplate>& ToolBars() {
    static std::map<UINT, ToolBarTemplate> bars;
    return bars;
}

// Drops "(&X)" groups and single '&' marks; "&&" stays a literal '&'.
std::wstring StripMnemonics(const std::wstring& text) {
    std::wstring out;
    for (size_t i = 0; i < text.size(); ++i) {
        // A "(&X)" group is exactly four characters, so "Save(&S)" drops "(&S)" and gives "Save";
        // "&Open" gives "Open".
        if (text[i] == L'(' && i + 3 < text.size() && text[i + 1] == L'&' && text[i + 3] == L')') {
            i += 3;
            continue;
        }
        if (text[i] == L'&') {
            // "A&&B" gives "A&B": the first '&' is skipped and the second kept, while a lone '&'
            // at the end is simply dropped.
            if (i + 1 < text.size() && text[i + 1] == L'&') out += text[++i];
            continue;
        }
        out += text[i];
    }
    return out;
}
}  // namespace

void RegisterToolBarTemplate(ToolBarTemplate bar) {
    // The id is read before the move, because bar is moved-from afterwards.
    const UINT id = bar.id;
    ToolBars()[id] = std::move(bar);
}

const ToolBarTemplate* FindToolBarTemplate(UINT id) {
    const auto it = ToolBars().find(id);
    // The pointer refers to the map's own entry, so registering the same id again changes what it
    // points at.
    return it == ToolBars().end() ? nullptr : &it->second;
}

QImage FindCommandImage(UINT id) {
    // Maps iterate in ascending template id, so when several templates carry an image for the
    // command, the lowest template id wins; a null image means none has one.
    for (const auto& [barId, bar] : ToolBars())
        if (const auto it = bar.images.find(id); it != bar.images.end()) return it->second;
    return {};
}

std::wstring ToolTipFromMenuText(const std::wstring& text) {
    const size_t tab = text.find(L'\t');
    std::wstring tip = StripMnemonics(text.substr(0, tab));
    // "&Save\tCtrl+S" gives "Save (Ctrl+S)"; without a tab, substr(0, npos) takes the whole text,
    // and a tab at the very end adds nothing.
    if (tab != std::wstring::npos && tab + 1 < text.size())
        tip += L" (" + text.substr(tab + 1) + L")";
    return tip;
}

std::wstring LabelFromMenuText(const std::wstring& text) {
    return StripMnemonics(text.substr(0, text.find(L'\t')));
}

QMimeData* MakeCommandMimeData(UINT id) {
    auto* data = new QMimeData;
    // The payload is the id as decimal text, read back by CommandOfMimeData.
    data->setData(kCommandMimeType, QByteArray::number(id));
    return data;
}

UINT CommandOfMimeData(const QMimeData* data) {
    // 0 means "no command" for missing data, another format or a non-number; 0 is also the id that
    // marks a separator, so it never names a real button.
    if (!data || !data->hasFormat(kCommandMimeType)) return 0;
    bool ok = false;
    const uint id = data->data(kCommandMimeType).toUInt(&ok);
    return ok ? id : 0;
}

CToolBar::CToolBar(QWidget* parent, UINT nID) : QToolBar(parent), m_nID(nID) {
    // Each bar gets a name from its id, e.g. id 5 gives "ToolBar5".
    setObjectName(QStringLiteral("ToolBar%1").arg(nID));
    setAcceptDrops(true);
}

BOOL CToolBar::LoadToolBar(UINT id, const MenuTemplate* texts) {
    const ToolBarTemplate* bar = FindToolBarTemplate(id);
    if (!bar) return FALSE;
    m_nTemplateId = id;
    // Only the pointer is kept: MakeButton reads through it on every later SetButtons or
    // ResetToolBar, so the MenuTemplate must stay valid that long.
    m_pTexts = texts;
    setIconSize(bar->buttonSize);
    SetButtons(bar->buttons);
    return TRUE;
}

void CToolBar::ResetToolBar() {
    // Does nothing when no template is registered under m_nTemplateId.
    if (const ToolBarTemplate* bar = FindToolBarTemplate(m_nTemplateId)) SetButtons(bar->buttons);
}

QAction* CToolBar::MakeButton(UINT id) {
    if (id == 0) {
        auto* separator = new QAction(this);
        separator->setSeparator(true);
        return separator;
    }
    // Without texts, or without an entry for the id, the button gets an empty label and tooltip.
    const std::wstring text = m_pTexts ? FindMenuItemText(*m_pTexts, id) : L"";
    QAction* button = MakeCommandAction(this, id, LabelFromMenuText(text));
    const QImage image = FindCommandImage(id);
    if (!image.isNull()) button->setIcon(QIcon(QPixmap::fromImage(image)));
    button->setToolTip(QString::fromStdWString(ToolTipFromMenuText(text)));
    return button;
}

QList<QAction*> CToolBar::ContentActions() const {
    QList<QAction*> out = actions();
    // The customize button is left out so indices, GetButtons and SetButtons see only real
    // buttons.
    out.removeAll(m_pCustomizeAction);
    return out;
}

std::vector<UINT> CToolBar::GetButtons() const {
    std::vector<UINT> out;
    // Separators come out as 0, so the list round-trips through SetButtons.
    for (QAction* a : ContentActions()) out.push_back(a->isSeparator() ? 0 : CommandIdOf(a));
    return out;
}

void CToolBar::SetButtons(const std::vector<UINT>& buttons) {
    for (QAction* a : ContentActions()) {
        removeAction(a);
        delete a;
    }
    // INT_MAX is past every index, so each button goes before the customize button, i.e. in order
    // at the end.
    for (UINT id : buttons) InsertButton(id, INT_MAX);
}

void CToolBar::InsertButton(UINT id, int index) {
    const QList<QAction*> content = ContentActions();
    // An out-of-range index (INT_MAX, or content.size() from DropIndexAt) puts the button before
    // the customize button, or at the very end while there is none, as insertAction takes a null
    // before to mean appending.
    QAction* before = index >= 0 && index < content.size() ? content[index] : m_pCustomizeAction;
    QAction* button = MakeButton(id);
    insertAction(before, button);
    // The filter lets eventFilter intercept presses on this button's widget while customising.
    if (QWidget* w = widgetForAction(button)) w->installEventFilter(this);
}

QAction* CToolBar::FindButton(UINT id) const {
    for (QAction* a : ContentActions())
        if (CommandIdOf(a) == id) return a;
    return nullptr;
}

void CToolBar::EnableCustomizeButton(UINT id, const std::wstring& text, CommandStart start) {
    // Only one customize button is ever made; later calls are ignored.
    if (m_pCustomizeAction) return;
    auto* button = new QToolButton(this);
    button->setObjectName(QStringLiteral("CustomizeButton"));
    button->setArrowType(orientation() == Qt::Horizontal ? Qt::DownArrow : Qt::RightArrow);
    button->setAutoRaise(true);
    button->setPopupMode(QToolButton::InstantPopup);
    button->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));
    auto* menu = new QMenu(button);
    menu->addAction(MakeCommandAction(menu, id, text));
    BindCommandMenu(menu, std::move(start));
    button->setMenu(menu);
    button->setToolTip(QString::fromStdWString(text).trimmed());
    // The arrow follows the bar's orientation, as it is set from it at creation.
    connect(this, &QToolBar::orientationChanged, button, [button](Qt::Orientation o) {
        button->setArrowType(o == Qt::Horizontal ? Qt::DownArrow : Qt::RightArrow);
    });
    // addWidget appends, and InsertButton always inserts before this action, so it stays last.
    m_pCustomizeAction = addWidget(button);
}

void CToolBar::SetTextLabels(bool on) {
    m_bTextLabels = on;
    setToolButtonStyle(on ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonIconOnly);
}

int CToolBar::DropIndexAt(const QPoint& pos) const {
    const QList<QAction*> content = ContentActions();
    // Position is compared along the bar's own axis: x for a horizontal bar, y for a vertical one.
    const bool across = orientation() == Qt::Horizontal;
    for (int i = 0; i < content.size(); ++i) {
        const QRect r = actionGeometry(content[i]);
        if (r.isEmpty()) continue;
        // The first button whose centre lies beyond pos wins: with centres at x = 12, 36 and 60, a
        // drop at x = 40 gives index 2. Buttons with empty geometry, such as hidden ones, are
        // skipped.
        if (across ? pos.x() < r.center().x() : pos.y() < r.center().y()) return i;
    }
    return static_cast<int>(content.size());
}

void CToolBar::dragEnterEvent(QDragEnterEvent* event) {
    // Entering uses the same test, so a drag is refused from the first moment unless the bar is
    // customising and the data carries a command.
    dragMoveEvent(event);
}

void CToolBar::dragMoveEvent(QDragMoveEvent* event) {
    if (m_bCustomizing && CommandOfMimeData(event->mimeData()) != 0)
        event->acceptProposedAction();
    else
        event->ignore();
}

void CToolBar::dropEvent(QDropEvent* event) {
    const UINT id = CommandOfMimeData(event->mimeData());
    if (!m_bCustomizing || id == 0) {
        event->ignore();
        return;
    }
    // The dropped command always gets a new button; a button dragged off this bar was already
    // removed when its drag began.
    InsertButton(id, DropIndexAt(event->position().toPoint()));
    event->acceptProposedAction();
}

// While customising, a press on a button does not issue its command; moving the mouse
// with the button held drags the button off the bar.
bool CToolBar::eventFilter(QObject* watched, QEvent* event) {
    auto* button = qobject_cast<QToolButton*>(watched);
    // Outside customising, or for widgets that are not tool buttons, events pass through
    // untouched.
    if (!m_bCustomizing || !button) return QToolBar::eventFilter(watched, event);
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            // Only a left press arms a drag; any other press clears it. The press is swallowed
            // either way, so the button never triggers.
            m_pPressed = mouse->button() == Qt::LeftButton ? button->defaultAction() : nullptr;
            m_pressPos = mouse->globalPosition().toPoint();
            return true;
        }
        case QEvent::MouseMove: {
            // The drag starts once the mouse has moved at least the platform's drag distance
            // (Manhattan length) from the press point.
            const auto* mouse = static_cast<QMouseEvent*>(event);
            if (m_pPressed && (mouse->globalPosition().toPoint() - m_pressPos).manhattanLength() >=
                                  QApplication::startDragDistance()) {
                // Started once this event is over: the drag takes the button away.
                QPointer<QAction> pressed = m_pPressed;
                // Cleared at once so one press starts at most one drag; the queued call holds a
                // QPointer because the action may be deleted before it runs.
                m_pPressed = nullptr;
                QMetaObject::invokeMethod(
                    this,
                    [this, pressed] {
                        if (pressed) DragButtonOff(pressed);
                    },
                    Qt::QueuedConnection);
            }
            return true;
        }
        // A release without a drag only disarms; since the press was swallowed, the command does
        // not run.
        case QEvent::MouseButtonRelease:
            m_pPressed = nullptr;
            return true;
        default:
            return QToolBar::eventFilter(watched, event);
    }
}

// The button leaves the bar when the drag starts: dropped on a bar it comes back
// there, dropped anywhere else it is gone.
void CToolBar::DragButtonOff(QAction* button) {
    const UINT id = CommandIdOf(button);
    // Does nothing for a separator or for an action no longer on the bar, e.g. removed between the
    // queued call and now.
    if (id == 0 || !ContentActions().contains(button)) return;
    auto* drag = new QDrag(this);
    drag->setMimeData(MakeCommandMimeData(id));
    // The drag shows a snapshot of the button's widget, taken before the action is removed.
    if (QWidget* w = widgetForAction(button)) drag->setPixmap(w->grab());
    removeAction(button);
    button->deleteLater();
    // exec blocks until the drop; MoveAction is the default, and a drop on a customising bar
    // re-creates the button through dropEvent.
    drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
}
