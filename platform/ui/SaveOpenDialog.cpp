/*
 * Builds the open and save dialog on Qt's non-native QFileDialog from a FileDialogRequest. A
 * ByteNameModel proxy lists files whose names are not UTF-8. The key filter, double-click filter,
 * name-field watcher and accept() catch these files, which Qt itself would reject, and keep them
 * in m_byteNamed. When saving, accept() adds the default extension and asks about overwriting a
 * byte-carrying offered path itself. The last open folder is read from and written to the registry
 * store under the dialogs' own key.
 */
#include "platform/ui/SaveOpenDialog.h"

#include <sys/stat.h>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTreeView>

#include <algorithm>

#include "platform/registry/RegistryStore.h"
#include "platform/ui/ByteNameModel.h"
#include "platform/ui/Dialog.h"
#include "platform/win32/WideChar.h"

using talvern::settings::RegistryData;
using talvern::settings::RegistryStore;
using talvern::settings::RegValue;

namespace {

// The dialogs' own memory, beside (not inside) the program's profile.
const wchar_t* const kDialogKey = L"HKEY_CURRENT_USER\\Software\\ComDlg32";
// Value name under kDialogKey. Only a REG_SZ value is read back.
const wchar_t* const kLastOpenFolder = L"LastOpenFolder";

QString Q(const std::wstring& s) {
    return QString::fromStdWString(s);
}

// A path is taken to carry raw bytes when it holds a character in U+DC80 to U+DCFF, the range such
// bytes travel in.
bool CarriesBytes(const std::wstring& path) {
    return std::any_of(path.begin(), path.end(),
                       [](wchar_t c) { return c >= 0xDC80 && c <= 0xDCFF; });
}

// Both the main Return key and the keypad Enter count.
bool IsReturn(const QEvent* event) {
    if (event->type() != QEvent::KeyPress) return false;
    const int key = static_cast<const QKeyEvent*>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

}  // namespace

// Order matters here. The proxy model must be set before the views' selection model is fetched,
// and the filters before a filter is selected.
SaveOpenDialog::SaveOpenDialog(QWidget* parent, const FileDialogRequest& request)
    : QFileDialog(parent, Q(request.title)),
      m_filters(ParseFileFilter(request.filter)),
      m_defaultExt(request.defaultExt),
      m_offered(request.path),
      m_offeredShown(PathForDisplay(request.path)) {
    setOption(QFileDialog::DontUseNativeDialog);
    // The list shows each filter's own text; its patterns stay behind it.
    setOption(QFileDialog::HideNameFilterDetails);
    setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Several files may be picked only when opening and the flag asks for it. A save dialog always
    // takes a single, possibly new, name.
    const bool many = !request.save && (request.flags & OFN_ALLOWMULTISELECT);
    setFileMode(request.save ? QFileDialog::AnyFile
                : many       ? QFileDialog::ExistingFiles
                             : QFileDialog::ExistingFile);
    if (!(request.flags & OFN_OVERWRITEPROMPT)) setOption(QFileDialog::DontConfirmOverwrite);
    m_names = new ByteNameModel(this);
    setProxyModel(m_names);
    for (const FileFilter& f : m_filters) m_qtFilters << Q(QtNameFilter(f));
    if (!m_qtFilters.isEmpty()) {
        setNameFilters(m_qtFilters);
        // filterIndex is 1-based and clamped. With 3 filters, 0 selects the first and 7 selects
        // the third.
        const int index = std::clamp(request.filterIndex, 1, static_cast<int>(m_qtFilters.size()));
        selectNameFilter(m_qtFilters[index - 1]);
    }
    // A request without a slash (a bare name or nothing) opens in the remembered folder.
    if (request.path.find(L'/') == std::wstring::npos) StartInLastOpenFolder();
    if (!request.path.empty()) selectFile(m_offeredShown);

    // Qt's non-native dialog names its inner widgets. A view that cannot be found is dropped, so
    // m_views may be empty.
    m_views = {findChild<QListView*>(QStringLiteral("listView")),
               findChild<QTreeView*>(QStringLiteral("treeView"))};
    m_views.removeAll(nullptr);
    // Keys arrive at the view and mouse clicks at its viewport, so both are filtered.
    for (QAbstractItemView* view : m_views) {
        view->installEventFilter(this);
        view->viewport()->installEventFilter(this);
    }
    // The views share one selection model, made anew by setProxyModel.
    if (!m_views.isEmpty())
        connect(m_views.front()->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                [this] { TakeSelectedByteName(); });
    if (auto* edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
        connect(edit, &QLineEdit::textChanged, this, [this] {
            // Qt greys the button for a name it cannot find; such a name is found here.
            auto* buttons = findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
            QPushButton* open = buttons ? buttons->button(QDialogButtonBox::Open) : nullptr;
            // The button is only ever enabled here, never greyed, so Qt's own greying still holds
            // for other names.
            if (open && TypedByteNamedFile()) open->setEnabled(true);
        });
    // The byte-named listing depends on both folder and filter, so it is rebuilt whenever either
    // changes.
    connect(this, &QFileDialog::directoryEntered, this, [this] { ShowByteNamedFiles(); });
    connect(this, &QFileDialog::filterSelected, this, [this] { ShowByteNamedFiles(); });
    ShowByteNamedFiles();
    SizeToShowColumns();
}

std::wstring SaveOpenDialog::LastOpenFolder() {
    const std::optional<RegValue> kept = RegistryStore().Load().Get(kDialogKey, kLastOpenFolder);
    return kept && kept->type == REG_SZ ? kept->text : std::wstring();
}

// "/a/b.txt" stores "/a", "/b.txt" stores "/", and a name without a slash stores nothing. The
// update reports no change when the same folder is already stored.
void SaveOpenDialog::RememberOpenFolder(const std::wstring& file) {
    const size_t slash = file.rfind(L'/');
    if (slash == std::wstring::npos) return;
    const std::wstring folder = slash == 0 ? L"/" : file.substr(0, slash);
    RegistryStore().Update([&](RegistryData& data) {
        if (data.Get(kDialogKey, kLastOpenFolder) == RegValue::String(folder)) return false;
        data.Set(kDialogKey, kLastOpenFolder, RegValue::String(folder));
        return true;
    });
}

void SaveOpenDialog::StartInLastOpenFolder() {
    std::wstring folder = LastOpenFolder();
    // Qt cannot name a folder whose name is not UTF-8: the nearest folder above it instead.
    while (CarriesBytes(folder)) {
        const size_t slash = folder.rfind(L'/');
        if (slash == std::wstring::npos) return;
        folder = slash == 0 ? L"/" : folder.substr(0, slash);
    }
    // Only an absolute path to an existing folder is applied.
    if (folder.starts_with(L'/') && QFileInfo(Q(folder)).isDir()) setDirectory(Q(folder));
}

int SaveOpenDialog::ChosenFilter() const {
    const QString shown = selectedNameFilter();
    for (qsizetype i = 0; i < m_qtFilters.size(); ++i)
        if (m_qtFilters[i] == shown || Q(m_filters[static_cast<size_t>(i)].text) == shown.trimmed())
            return static_cast<int>(i) + 1;
    // When nothing matches, the first filter is assumed.
    return m_qtFilters.isEmpty() ? 0 : 1;
}

std::vector<std::wstring> SaveOpenDialog::ChosenPaths() const {
    // A byte-named open choice wins over anything the dialog has selected.
    if (m_byteNamed) return {Utf8ToWide(m_byteNamed->toStdString())};
    std::vector<std::wstring> paths;
    const bool keepOffered = CarriesBytes(m_offered);
    for (const QString& file : selectedFiles()) {
        // A selection that begins with the offered path's display form gets the offered wide form
        // back, plus whatever follows it. The raw bytes then survive the round trip.
        if (keepOffered && file.startsWith(m_offeredShown))
            paths.push_back(m_offered + file.mid(m_offeredShown.size()).toStdWString());
        else
            paths.push_back(file.toStdWString());
    }
    return paths;
}

void SaveOpenDialog::accept() {
    if (acceptMode() == QFileDialog::AcceptOpen) {
        if (const std::optional<QByteArray> path = TypedByteNamedFile())
            return AcceptByteNamed(*path);
        return QFileDialog::accept();
    }
    // The extension is added before the dialog checks the name, so an existing file
    // of the completed name is the one asked about.
    const QStringList files = selectedFiles();
    // The default extension is applied only to a single chosen file.
    if (files.size() == 1) {
        const int chosen = ChosenFilter();
        const FileFilter* filter =
            chosen > 0 ? &m_filters[static_cast<size_t>(chosen - 1)] : nullptr;
        const QString completed =
            Q(ApplyDefaultExtension(files[0].toStdWString(), filter, m_defaultExt));
        // Into the field itself: selectFile() leaves a field that has the focus alone.
        auto* edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        // When only a suffix was added, for example "/x/report" becoming "/x/report.txt", just
        // ".txt" is appended to the field's text.
        if (completed != files[0] && edit && completed.startsWith(files[0]))
            edit->setText(edit->text().trimmed() + completed.mid(files[0].size()));
        else if (completed != files[0])
            selectFile(completed);
    }
    // Qt asks about the name it shows; the file of the offered bytes is asked about here.
    const std::vector<std::wstring> paths = ChosenPaths();

    // Qt checks the display name, which differs from the real file, so an offered byte-carrying
    // path is checked with stat on its UTF-8 bytes. A missing file or failed conversion skips the
    // question.
    if (paths.size() == 1 && CarriesBytes(paths[0]) &&
        !testOption(QFileDialog::DontConfirmOverwrite)) {
        std::string bytes;
        struct stat st {};
        if (WideToUtf8(paths[0], bytes) && stat(bytes.c_str(), &st) == 0) {
            const QString question = tr("%1 already exists.\nDo you want to replace it?");
            const QString name = QFileInfo(selectedFiles().value(0)).fileName();
            if (ShowMessageBox(this, question.arg(name).toStdWString(),
                               windowTitle().toStdWString(),
                               MB_YESNO | MB_ICONEXCLAMATION) != IDYES)
                return;
            // Stops QFileDialog::accept below from asking a second time. The option stays set for
            // the life of this dialog.
            setOption(QFileDialog::DontConfirmOverwrite);  // asked once is enough
        }
    }
    QFileDialog::accept();
}

// A relative name is resolved against the current folder. The folder is passed as encoded bytes
// and the name as shown.
std::optional<QByteArray> SaveOpenDialog::TypedByteNamedFile() const {
    const auto* edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    const QString typed = edit ? edit->text().trimmed() : QString();
    if (typed.isEmpty()) return std::nullopt;
    const QFileInfo info(QDir::isAbsolutePath(typed) ? typed : directory().absoluteFilePath(typed));
    return FindByteNamedFile(QFile::encodeName(info.absolutePath()), info.fileName());
}

void SaveOpenDialog::AcceptByteNamed(const QByteArray& path) {
    m_byteNamed = path;
    // m_byteNamed is set first so that ChosenPaths returns it once the dialog closes.
    QDialog::accept();  // Qt's own acceptance would look the name up, and not find it
}

void SaveOpenDialog::ShowByteNamedFiles() {
    // A save dialog never lists byte-named files.
    if (acceptMode() != QFileDialog::AcceptOpen) return;
    const int chosen = ChosenFilter();
    // With no filters, an empty pattern list is passed.
    static const std::vector<std::wstring> every;
    m_names->ShowFolder(directory().absolutePath(),
                        chosen > 0 ? m_filters[static_cast<size_t>(chosen - 1)].patterns : every);
}

void SaveOpenDialog::TakeSelectedByteName() {
    auto* edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    // Nothing is written while the field has focus, so text the user is typing is not overwritten.
    if (!edit || edit->hasFocus() || m_views.isEmpty()) return;
    // The first selected row that maps to a byte-named file puts its shown text in the field.
    // Other rows leave the field to Qt.
    for (const QModelIndex& row : m_views.front()->selectionModel()->selectedRows())
        if (const std::optional<QByteArray> path = m_names->PathOf(row)) {
            edit->setText(row.data().toString());
            return;
        }
}

void SaveOpenDialog::keyPressEvent(QKeyEvent* event) {
    // Return in the name field reaches the dialog; the greyed button would not take it.
    if (IsReturn(event) && acceptMode() == QFileDialog::AcceptOpen && TypedByteNamedFile())
        return accept();
    QFileDialog::keyPressEvent(event);
}

bool SaveOpenDialog::eventFilter(QObject* watched, QEvent* event) {
    // Opening a listed file whose name is not UTF-8: the dialog itself would take the
    // row for a folder it cannot find.
    for (QAbstractItemView* view : m_views) {
        std::optional<QByteArray> path;
        if (watched == view && IsReturn(event))
            path = m_names->PathOf(view->currentIndex());
        else if (watched == view->viewport() && event->type() == QEvent::MouseButtonDblClick)
            path = m_names->PathOf(
                view->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint()));
        if (path) {
            AcceptByteNamed(*path);
            // Returning true consumes the event, so the view never tries to enter the row as a
            // folder.
            return true;
        }
    }
    return QFileDialog::eventFilter(watched, event);
}

void SaveOpenDialog::SizeToShowColumns() {
    // Qt's sizes clip a size, a date and a Japanese name; these come from the texts.
    auto* tree = findChild<QTreeView*>(QStringLiteral("treeView"));
    if (!tree) return;
    const QFontMetrics metrics(tree->font());
    const QLocale locale = QLocale::system();
    const int pad = metrics.horizontalAdvance(QLatin1Char('M')) * 2;
    // 28 December at 23:58 has two-digit day, month, hour and minute, so its short form is among
    // the widest dates.
    const QString date =
        locale.toString(QDateTime(QDate(2000, 12, 28), QTime(23, 58)), QLocale::ShortFormat);
    // Columns are name, size, type and date. The name gets 28 M widths and the others their sample
    // text plus two M widths of padding.
    const int widths[] = {
        metrics.horizontalAdvance(QStringLiteral("M")) * 28,
        metrics.horizontalAdvance(locale.formattedDataSize(1023 * 1024 * 1024)) + pad,
        std::max(metrics.horizontalAdvance(FileTypeText(false, QStringLiteral("JPEG"))),
                 metrics.horizontalAdvance(FileTypeText(true, QString()))) +
            pad,
        metrics.horizontalAdvance(date) + pad};
    QHeaderView* header = tree->header();
    int total = 0;
    for (int column = 0; column < 4; ++column) {
        header->resizeSection(column, widths[column]);
        total += widths[column];
    }
    // The side bar of places, the columns and the frames around them.
    resize(std::max(width(), total + 260), std::max(height(), 520));
}
