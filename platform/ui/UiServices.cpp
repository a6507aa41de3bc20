/*
 * Provides the Qt implementation of each UI service as a function-local static, plus Current(),
 * which holds the installed set, starts with the real services, and is swapped by SetUiServices,
 * which returns the old set so ScopedScriptedUi can restore it. Helpers turn a "text|patterns|"
 * filter string into FileFilter entries, match names against patterns, build Qt name filters and
 * add a default extension to saved names. ScriptedUi records each request and answers from its
 * queues in order, falling back to a fixed default once a queue is empty.
 */
#include "platform/ui/UiServices.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QMessageBox>
#include <QMouseEvent>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QWindow>
#include <cwctype>
#include <map>

#include "foundation/LangString.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/PackedDib.h"
#include "platform/ui/SaveOpenDialog.h"
#include "platform/ui/Wnd.h"
#include "resources/CommandIds.h"

namespace {

// Shorthand for turning std::wstring into QString.
QString Q(const std::wstring& s) {
    return QString::fromStdWString(s);
}

class QtMessageBox : public IMessageBoxService {
public:
    int Show(QWidget* owner, const std::wstring& text, const std::wstring& caption,
             UINT type) override {
        QMessageBox box(owner);
        // A box without a caption of its own is the program's, as on the system this
        // follows; Qt would otherwise put the executable's file name there.
        box.setWindowTitle(Q(caption.empty() ? LoadStringTableEntry(AFX_IDS_APP_TITLE) : caption));
        // The text is set as given; no markup handling is applied here.
        box.setText(Q(text));
        // Bits 4 to 7 pick the icon: MB_YESNO | MB_ICONQUESTION is 0x24, and 0x24 & 0xF0 is 0x20,
        // a question icon. An unknown value gets none.
        switch (type & 0xF0) {
            case MB_ICONSTOP:
                box.setIcon(QMessageBox::Critical);
                break;
            case MB_ICONQUESTION:
                box.setIcon(QMessageBox::Question);
                break;
            case MB_ICONEXCLAMATION:
                box.setIcon(QMessageBox::Warning);
                break;
            case MB_ICONINFORMATION:
                box.setIcon(QMessageBox::Information);
                break;
            default:
                break;
        }
        // The low nibble picks the buttons; MB_OK and any unknown value give a single Ok.
        switch (type & 0x0F) {
            case MB_OKCANCEL:
                box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
                break;
            case MB_YESNOCANCEL:
                box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
                break;
            case MB_YESNO:
                box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
                break;
            default:
                box.setStandardButtons(QMessageBox::Ok);
                break;
        }
        // Any result other than Cancel, Yes or No, including Ok, is reported as IDOK.
        switch (box.exec()) {
            case QMessageBox::Cancel:
                return IDCANCEL;
            case QMessageBox::Yes:
                return IDYES;
            case QMessageBox::No:
                return IDNO;
            default:
                return IDOK;
        }
    }
};

class QtFileDialogs : public IFileDialogService {
public:
    bool RunFileDialog(QWidget* owner, FileDialogRequest& request) override {
        // A null owner falls back to the active window.
        SaveOpenDialog dlg(owner ? owner : QApplication::activeWindow(), request);
        // On cancel or an empty selection, request is left untouched.
        if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return false;
        request.paths = dlg.ChosenPaths();
        request.path = request.paths.front();
        // A non-positive index from the dialog keeps the request's filterIndex, which is 1-based.
        if (const int chosen = dlg.ChosenFilter(); chosen > 0) request.filterIndex = chosen;
        // Only open dialogs remember their folder; save dialogs do not.
        if (!request.save) SaveOpenDialog::RememberOpenFolder(request.path);
        return true;
    }

    std::optional<std::wstring> BrowseForFolder(QWidget* owner, const std::wstring& title,
                                                const std::wstring& initial) override {
        const QString dir = QFileDialog::getExistingDirectory(
            owner ? owner : QApplication::activeWindow(), Q(title), Q(initial),
            QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
        // An empty result is how the dialog reports cancel.
        if (dir.isEmpty()) return std::nullopt;
        return dir.toStdWString();
    }
};

class QtClipboard : public IClipboardService {
public:
    bool SetDib(const uint8_t* packed, size_t bytes) override {
        const QImage image = ImageFromPackedDib(packed, bytes);
        // An unreadable DIB yields a null image; the clipboard is then left unchanged and false is
        // returned.
        if (image.isNull()) return false;
        QGuiApplication::clipboard()->setImage(image);
        return true;
    }
};

// Moves a window with the mouse where the window system cannot do it itself.
class ManualMove : public QObject {
public:
    ManualMove(QWidget* window, const QPoint& globalPos)
        : m_window(window), m_offset(globalPos - window->frameGeometry().topLeft()) {
        // An application-wide filter sees every mouse move, not only those over the window.
        qApp->installEventFilter(this);
        // The mover deletes itself if the window dies first, so it never moves a destroyed window.
        connect(window, &QObject::destroyed, this, &QObject::deleteLater);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::MouseMove) {
            auto* me = static_cast<QMouseEvent*>(event);
            if (me->buttons() & Qt::LeftButton)
                m_window->move(me->globalPosition().toPoint() - m_offset);
            else
                deleteLater();
        } else if (event->type() == QEvent::MouseButtonRelease) {
            deleteLater();
        }
        // Returning false lets every event reach its target; a move with no left button also ends
        // the move, in case the release was never delivered.
        return false;
    }

private:
    QWidget* m_window;
    QPoint m_offset;
};

class QtMover : public IWindowMoverService {
public:
    bool BeginMove(QWidget* window, const QPoint& globalPos) override {
        if (!window) return false;
        // The move applies to the top-level window, whatever child was passed.
        window = window->window();
        if (QWindow* handle = window->windowHandle(); handle && handle->startSystemMove())
            return true;
        // When the window system cannot move it, the ManualMove owns and deletes itself; the call
        // still reports success.
        new ManualMove(window, globalPos);
        return true;
    }
};

class QtTray : public ITrayService {
public:
    bool Add(QWidget* owner, const std::wstring& tip, const QIcon& icon) override {
        if (!QSystemTrayIcon::isSystemTrayAvailable()) return false;
        // One icon per owner: a second Add refreshes the tip and, when given, the icon.
        auto it = m_icons.find(owner);
        if (it != m_icons.end()) {
            // Already there: refresh it rather than adding a second icon.
            it->second->setToolTip(Q(tip));
            if (!icon.isNull()) it->second->setIcon(icon);
            return true;
        }
        // Parented to owner so the icon dies with it; the destroyed handler then clears both maps.
        auto* tray = new QSystemTrayIcon(icon, owner);
        tray->setToolTip(Q(tip));
        tray->show();
        m_icons[owner] = tray;
        QObject::connect(tray, &QObject::destroyed, [this, owner] {
            m_icons.erase(owner);
            m_clicks.erase(owner);
        });
        QObject::connect(tray, &QSystemTrayIcon::activated,
                         [this, owner](QSystemTrayIcon::ActivationReason why) {
                             const auto it = m_clicks.find(owner);
                             // Only Trigger, a plain click, runs the handler; other activation
                             // reasons are ignored.
                             if (why == QSystemTrayIcon::Trigger && it != m_clicks.end())
                                 it->second();
                         });
        return true;
    }

    void SetClickHandler(QWidget* owner, std::function<void()> onClick) override {
        // A handler is stored only for an owner that already has an icon, so it must be set after
        // Add.
        if (m_icons.count(owner)) m_clicks[owner] = std::move(onClick);
    }

    void ShowBalloon(QWidget* owner, const std::wstring& title, const std::wstring& text) override {
        const auto it = m_icons.find(owner);
        if (it != m_icons.end())
            it->second->showMessage(Q(title), Q(text), QSystemTrayIcon::Information);
    }

    bool Remove(QWidget* owner) override {
        const auto it = m_icons.find(owner);
        if (it == m_icons.end()) return false;
        QSystemTrayIcon* tray = it->second;
        // The entry is erased before delete; the destroyed signal then drops the click handler as
        // well.
        m_icons.erase(it);
        tray->hide();
        delete tray;
        return true;
    }

private:
    std::map<QWidget*, QSystemTrayIcon*> m_icons;
    std::map<QWidget*, std::function<void()>> m_clicks;
};

class QtScreen : public IScreenService {
public:
    QImage Grab() override {
        QScreen* screen = QGuiApplication::primaryScreen();
        if (!screen) return QImage();
        // grabWindow(0) captures the whole screen, converted to RGB32 for callers.
        return screen->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
    }

    ScreenSnapshot GrabScreenOf(const QWidget* window) override {
        // A null window, or one not on a screen, falls back to the primary screen; with no screen
        // at all the snapshot has a null image.
        QScreen* screen = window ? window->screen() : nullptr;
        if (!screen) screen = QGuiApplication::primaryScreen();
        if (!screen) return {};
        ScreenSnapshot shot;
        shot.geometry = screen->geometry();
        shot.devicePixelRatio = screen->devicePixelRatio();
        shot.image = screen->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
        // The image is in device pixels while geometry is logical; the ratio set here lets callers
        // convert between the two.
        shot.image.setDevicePixelRatio(shot.devicePixelRatio);
        return shot;
    }
};

UiServices& Current() {
    // Initialised once, on first use, with the real services; SetUiServices overwrites it in
    // place.
    static UiServices services = RealUiServices();
    return services;
}

std::wstring Trim(const std::wstring& s) {
    // Trims whitespace at both ends; an all-blank string gives an empty one.
    size_t b = 0, e = s.size();
    while (b < e && std::iswspace(s[b])) ++b;
    while (e > b && std::iswspace(s[e - 1])) --e;
    return s.substr(b, e - b);
}

// "a.jpg" against "*.JPG": the '*' is recorded, a mismatch restarts the pattern after the star
// with the name one further on, and towlower makes 'j' match 'J', so it matches.
bool GlobMatch(const wchar_t* name, const wchar_t* pat) {
    // Iterative '*' / '?' matcher with one backtrack point: linear in practice.
    const wchar_t* star = nullptr;
    const wchar_t* resume = nullptr;
    while (*name) {
        if (*pat == L'*') {
            star = pat++;
            resume = name;
        } else if (*pat == L'?' || std::towlower(*pat) == std::towlower(*name)) {
            ++pat;
            ++name;
        } else if (star) {
            pat = star + 1;
            name = ++resume;
        } else {
            return false;
        }
    }
    while (*pat == L'*') ++pat;
    // Trailing stars match an empty rest, so "abc" matches "abc*".
    return *pat == 0;
}

}  // namespace

UiServices RealUiServices() {
    // Statics live for the whole process, so the returned pointers never dangle.
    static QtMessageBox box;
    static QtFileDialogs files;
    static QtClipboard clipboard;
    static QtMover mover;
    static QtTray tray;
    static QtScreen screen;
    return {&box, &files, &clipboard, &mover, &tray, &screen};
}

const UiServices& GetUiServices() {
    return Current();
}

UiServices SetUiServices(const UiServices& services) {
    // The old set is copied before being overwritten, so it can be handed back.
    const UiServices previous = Current();
    Current() = services;
    return previous;
}

int ShowMessageBox(QWidget* owner, const std::wstring& text, const std::wstring& caption,
                   UINT type) {
    return GetUiServices().messageBox->Show(owner, text, caption, type);
}

// "Images|*.jpg; *.png|All|*.*||" splits into "Images", "*.jpg; *.png", "All", "*.*" and "",
// giving two entries; text after the last '|' is never collected.
std::vector<FileFilter> ParseFileFilter(const std::wstring& filter) {
    std::vector<FileFilter> out;
    std::vector<std::wstring> parts;
    size_t start = 0;
    for (size_t bar = filter.find(L'|'); bar != std::wstring::npos;
         bar = filter.find(L'|', start)) {
        parts.push_back(filter.substr(start, bar - start));
        start = bar + 1;
    }
    // A text piece left without a pattern piece is dropped.
    for (size_t i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].empty()) break;  // "||" ends the list
        FileFilter f;
        f.text = parts[i];
        size_t p = 0;
        const std::wstring& pats = parts[i + 1];
        // "<=" lets the piece after the last ';' count; empty pieces are skipped, so "*.jpg;;"
        // gives one pattern.
        while (p <= pats.size()) {
            size_t semi = pats.find(L';', p);
            if (semi == std::wstring::npos) semi = pats.size();
            const std::wstring one = Trim(pats.substr(p, semi - p));
            if (!one.empty()) f.patterns.push_back(one);
            p = semi + 1;
        }
        out.push_back(std::move(f));
    }
    return out;
}

bool MatchFilePattern(const std::wstring& name, const std::wstring& pattern) {
    // "*.*" means every file, also one without a dot.
    if (pattern == L"*.*") return true;
    // Without the check above, GlobMatch would need a dot in the name for "*.*".
    return GlobMatch(name.c_str(), pattern.c_str());
}

// {"Images", ["*.jpg", "*.*"]} gives "Images (*.[jJ][pP][gG] *)"; characters with no case, like
// '*' and '.', are kept as they are.
std::wstring QtNameFilter(const FileFilter& f) {
    std::wstring pats;
    for (const std::wstring& p : f.patterns) {
        if (!pats.empty()) pats += L' ';
        if (p == L"*.*") {
            pats += L'*';
            continue;
        }
        for (wchar_t c : p) {
            const wchar_t lo = static_cast<wchar_t>(std::towlower(c));
            const wchar_t up = static_cast<wchar_t>(std::towupper(c));
            if (lo != up)
                pats += std::wstring(L"[") + lo + up + L"]";
            else
                pats += c;
        }
    }
    // Qt takes the patterns from the last parenthesised group of the entry.
    return f.text + L" (" + pats + L")";
}

// "/tmp/clip" with a chosen filter of ["*.AVI"] gives "/tmp/clip.avi"; "/tmp/a.b" comes back
// unchanged.
std::wstring ApplyDefaultExtension(const std::wstring& path, const FileFilter* chosen,
                                   const std::wstring& defaultExt) {
    const size_t slash = path.rfind(L'/');
    const std::wstring name = path.substr(slash == std::wstring::npos ? 0 : slash + 1);
    // A leading dot (a hidden file) starts no extension; an empty name gets none.
    if (name.empty() || name.find(L'.', 1) != std::wstring::npos) return path;
    std::wstring ext;
    if (chosen) {
        for (const std::wstring& p : chosen->patterns) {
            // Only patterns of the form "*.x" qualify, so "*" does not.
            if (p.size() < 3 || p.compare(0, 2, L"*.") != 0) continue;
            const std::wstring tail = p.substr(2);
            // "*.*", "*.tar.gz" and bracket patterns name no single extension and are skipped.
            if (tail.find_first_of(L"*?[.") != std::wstring::npos) continue;
            ext = tail;
            break;
        }
    }
    if (ext.empty()) ext = defaultExt;
    if (ext.empty()) return path;
    // The extension is lowered, whether it came from the filter or from defaultExt.
    for (wchar_t& c : ext) c = static_cast<wchar_t>(std::towlower(c));
    return path + L"." + ext;
}

// The scripted snapshot keeps the default ratio of 1, so geometry and image size agree.
ScreenSnapshot ScriptedUi::GrabScreenOf(const QWidget*) {
    ScreenSnapshot shot;
    shot.image = screenImage;
    shot.geometry = QRect(QPoint(0, 0), screenImage.size());
    return shot;
}

UiServices ScriptedUi::Services() {
    // The same object serves all six interfaces.
    return {this, this, this, this, this, this};
}

int ScriptedUi::Show(QWidget*, const std::wstring& text, const std::wstring& caption, UINT type) {
    // Each call is recorded before it is answered, even once the answers have run out.
    messageBoxes.push_back({text, caption, type});
    if (messageBoxAnswers.empty()) return IDOK;
    const int answer = messageBoxAnswers.front();
    messageBoxAnswers.pop_front();
    return answer;
}

bool ScriptedUi::RunFileDialog(QWidget*, FileDialogRequest& request) {
    // The request is recorded as it came in, before the answer changes it.
    fileRequests.push_back(request);
    if (fileAnswers.empty()) return false;
    const std::optional<FileDialogRequest> answer = fileAnswers.front();
    fileAnswers.pop_front();
    // A nullopt answer is a cancel: request stays as it was.
    if (!answer) return false;
    // An answer names its files by paths or by path alone, as the real dialog fills both.
    request.paths = answer->paths;
    // An answer giving only path "/a.txt" yields paths ["/a.txt"]; one giving only paths takes its
    // first entry as path.
    if (request.paths.empty()) request.paths.push_back(answer->path);
    request.path = answer->path.empty() ? request.paths.front() : answer->path;
    request.filterIndex = answer->filterIndex;
    return true;
}

std::optional<std::wstring> ScriptedUi::BrowseForFolder(QWidget*, const std::wstring& title,
                                                        const std::wstring& initial) {
    folderRequests.emplace_back(title, initial);
    if (folderAnswers.empty()) return std::nullopt;
    std::optional<std::wstring> answer = folderAnswers.front();
    folderAnswers.pop_front();
    return answer;
}

bool ScriptedUi::SetDib(const uint8_t* packed, size_t bytes) {
    // The bytes are copied, so the caller's buffer may be freed afterwards; this always succeeds.
    clipboard.emplace_back(packed, packed + bytes);
    return true;
}

bool ScriptedUi::BeginMove(QWidget* window, const QPoint& globalPos) {
    moves.emplace_back(window, globalPos);
    return true;
}

bool ScriptedUi::Add(QWidget* owner, const std::wstring& tip, const QIcon&) {
    if (!trayAvailable) return false;
    // The icon itself is not recorded, and a repeated Add records its tip again.
    trayAdds.push_back(tip);
    trayIcons.insert(owner);
    return true;
}

void ScriptedUi::ShowBalloon(QWidget*, const std::wstring& title, const std::wstring& text) {
    // Balloons are recorded whether or not the owner has an icon.
    balloons.emplace_back(title, text);
}

bool ScriptedUi::Remove(QWidget* owner) {
    // Every call is counted, even for an owner without an icon.
    ++trayRemoves;
    trayIcons.erase(owner);
    trayClicks.erase(owner);
    return true;
}

void ScriptedUi::SetClickHandler(QWidget* owner, std::function<void()> onClick) {
    if (trayIcons.count(owner)) trayClicks[owner] = std::move(onClick);
}

bool ScriptedUi::ClickTray(QWidget* owner) {
    const auto it = trayClicks.find(owner);
    if (!trayIcons.count(owner) || it == trayClicks.end()) return false;
    // A copy is run because the handler may remove the icon, which would erase the map entry it
    // came from.
    const std::function<void()> handler = it->second;  // the handler may remove the icon
    handler();
    return true;
}
