/*
 * Supplies the Qt side of the program's UI hooks: clipboard, message pump, quit, default GUI font
 * and text extents. The constructor's application-wide event filter sees QEvent::Quit and sets
 * m_bQuit, which the pump methods then report. InstallQtUiHooks registers one static instance, and
 * the destructor clears the registration only if that instance is still the one held.
 */
#include "platform/ui/QtUiHooks.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <cstdlib>

#include "platform/ui/UiServices.h"

CQtUiHooks::CQtUiHooks() {
    // The filter goes in only when an application already exists, so build the hooks after it or
    // quits go unseen.
    if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
}

CQtUiHooks::~CQtUiHooks() {
    if (GetUiHooks() == this) RegisterUiHooks(nullptr);
}

bool CQtUiHooks::eventFilter(QObject* watched, QEvent* event) {
    // Returning false lets Qt still handle the Quit; the filter only records it.
    if (event->type() == QEvent::Quit && watched == QCoreApplication::instance()) m_bQuit = true;
    return false;
}

bool CQtUiHooks::OpenClipboard() {
    return QCoreApplication::instance() != nullptr;
}

bool CQtUiHooks::EmptyClipboard() {
    return true;
}

bool CQtUiHooks::SetClipboardDib(HGLOBAL dib) {
    const auto* bytes = static_cast<const uint8_t*>(GlobalLock(dib));
    if (!bytes) return false;
    const bool placed = GetUiServices().clipboard->SetDib(bytes, GlobalSize(dib));
    GlobalUnlock(dib);
    // The clipboard keeps its own copy; the block it now owns is no longer needed.
    if (placed) GlobalFree(dib);
    return placed;
}

bool CQtUiHooks::HasPendingMessage() {
    // After quit this always answers true, so a caller's loop reaches PumpMessage and sees it
    // return false.
    if (m_bQuit) return true;
    // Without quit the answers alternate true, false, true. A "while pending, pump" loop therefore
    // runs one processEvents per round and then ends.
    if (m_bPumped) {
        m_bPumped = false;  // the next round starts afresh
        return false;
    }
    m_bPumped = true;
    return true;
}

bool CQtUiHooks::PumpMessage() {
    if (!m_bQuit) QCoreApplication::processEvents(QEventLoop::AllEvents);
    return !m_bQuit;
}

void CQtUiHooks::PostQuitMessage(int exitCode) {
    m_bQuit = true;
    // Every running event loop leaves once control returns to it, the main one included.
    QCoreApplication::exit(exitCode);
}

LOGFONTW CQtUiHooks::GetDefaultGuiLogFont() {
    LOGFONTW lf{};
    const QFont font = QApplication::font();
    const QFontInfo info(font);
    // A negative LOGFONT height asks for a character height in pixels, taken here from the
    // application font.
    lf.lfHeight = -info.pixelSize();
    lf.lfWeight = info.bold() ? 700 : 400;
    lf.lfItalic = info.italic() ? 1 : 0;
    const std::u16string face = font.family().toStdU16String();
    // At most LF_FACESIZE - 1 characters are copied, so the zeroed last slot stays as the
    // terminator. A longer family name is cut.
    for (size_t i = 0; i < face.size() && i + 1 < static_cast<size_t>(LF_FACESIZE); ++i)
        lf.lfFaceName[i] = face[i];
    return lf;
}

SIZE CQtUiHooks::GetTextExtentGuiFont(CWnd*, const std::wstring& text) {
    const QFontMetrics fm(QApplication::font());
    const QSize s = fm.size(Qt::TextSingleLine, QString::fromStdWString(text));
    return SIZE{s.width(), s.height()};
}

void InstallQtUiHooks() {
    // The function-local static lives until exit, so the registered pointer stays valid. Calling
    // again registers the same object.
    static CQtUiHooks hooks;
    RegisterUiHooks(&hooks);
}

// Qt reads QT_QPA_PLATFORM when the GUI application is created, so this must run before that. An
// explicit setting wins. A Wayland session gets the X11 (xcb) backend.
void PreferX11Platform() {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform && *platform) return;
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const char* sessionType = std::getenv("XDG_SESSION_TYPE");
    const bool onWayland =
        (wayland && *wayland) || (sessionType && std::string(sessionType) == "wayland");
    if (onWayland) setenv("QT_QPA_PLATFORM", "xcb", 1);
}
