// Every text of every settings dialog fits its control with the dialog font, in both
// languages, and no two controls overlap. With TALVERN_SCREENSHOT_DIR set, a picture
// of each dialog in each language is saved there as well.
#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <functional>
#include <map>
#include <memory>

#include "dialogs/AVISetDlg.h"
#include "dialogs/AcmFormatChooseDlg.h"
#include "dialogs/AudioStreamSel.h"
#include "dialogs/BatEncodeDlg.h"
#include "dialogs/BmpInfo.h"
#include "dialogs/ExtractKindDlg.h"
#include "dialogs/HOZON.h"
#include "dialogs/InfoAVIDlg.h"
#include "dialogs/LuminanceDlg.h"
#include "dialogs/MP3Set.h"
#include "dialogs/MyAboutDlg.h"
#include "dialogs/ResizeDlg.h"
#include "dialogs/StreamKindDlg.h"
#include "dialogs/VOBListDlg.h"
#include "dialogs/VcmAboutDlg.h"
#include "dialogs/VcmConfigureDlg.h"
#include "dialogs/Volume.h"
#include "dialogs/WMASet.h"
#include "dialogs/WMVSet.h"
#include "tests/dialogs/DialogTestSupport.h"
#include "writers/EncAVISetting.h"

using namespace dialogs_test;

namespace {

// Pairs a short name, used in failure messages and screenshot file names, with a factory that
// builds a fresh, not yet created dialog on each call.
struct Maker {
    const char* name;
    std::function<std::unique_ptr<CDialog>()> make;
};

// The compressor dialogs open on H.264, whose description and options are the longest.
const ICINFO& X264() {
    // Queried once and kept in a function-local static, so every dialog that asks shares one
    // description; the compressor is opened only long enough to fill the ICINFO.
    static const ICINFO info = [] {
        ICINFO i{};
        HIC hic = ICOpen(ICTYPE_VIDEO, MAKEFOURCC('H', '2', '6', '4'), ICMODE_COMPRESS);
        ICGetInfo(hic, &i, sizeof i);
        ICClose(hic);
        return i;
    }();
    return info;
}

std::unique_ptr<CDialog> MakeAviSet() {
    // Static so the address handed to SetSettings stays valid after this function returns.
    static const BITMAPINFOHEADER frames{
        sizeof(BITMAPINFOHEADER), 64, 48, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    auto dlg = std::make_unique<CAVISetDlg>(nullptr);
    CEncAVISetting setting;
    setting.SetHandler(X264().fccHandler);
    dlg->SetSettings(&frames, setting);
    return dlg;
}

// 16-bit stereo PCM, whose attribute lines are the longest.
std::unique_ptr<CDialog> MakeChooser() {
    // The source, the output block and the request are static because the request points at the
    // other two and the returned dialog may still read them; the 256-byte block is the room
    // offered for a chosen format.
    static WAVEFORMATEX source{WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
    static std::vector<BYTE> block(256);
    static ACMFORMATCHOOSEW request{};
    request.pwfx = reinterpret_cast<WAVEFORMATEX*>(block.data());
    request.cbwfx = static_cast<DWORD>(block.size());
    request.fdwEnum = ACM_FORMATENUMF_CONVERT;
    request.pwfxEnum = &source;
    return std::make_unique<CAcmFormatChooseDlg>(request, nullptr);
}

// A 640 x 480 source with every margin at work, so the summary holds its longest numbers.
std::unique_ptr<CDialog> MakeResize() {
    static BITMAPINFOHEADER out{sizeof(BITMAPINFOHEADER), 640, 480, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    static RECT clip{};
    return std::make_unique<CResizeDlg>(nullptr, out, &out, &clip, 0, 0);
}

// Every settings dialog under test, built where possible with the arguments that give its longest
// texts; both checks below walk this whole list once per language.
const Maker kDialogs[] = {
    {"avi-codec", MakeAviSet},
    {"wmv-setting", [] { return std::make_unique<CWMVSet>(nullptr); }},
    {"sound-selection", MakeChooser},
    {"codec-configure",
     [] {
         return std::make_unique<CVcmConfigureDlg>(X264(), VcmGetOptionLimits(X264().fccHandler),
                                                   VcmCodecOptions{}, nullptr);
     }},
    {"codec-about", [] { return std::make_unique<CVcmAboutDlg>(X264(), nullptr); }},
    {"save-setting", [] { return std::make_unique<CHOZON>(nullptr); }},
    {"audio-choice", [] { return std::make_unique<CAudioStreamSel>(nullptr); }},
    {"volume", [] { return std::make_unique<CVolume>(nullptr); }},
    {"about",
     [] { return std::make_unique<CMyAboutDlg>(RGB(255, 255, 255), RGB(0, 0, 0), nullptr); }},
    {"batch", [] { return std::make_unique<CBatEncodeDlg>(nullptr, nullptr); }},
    {"vob-list", [] { return std::make_unique<CVOBListDlg>(nullptr); }},
    {"stream-kind", [] { return std::make_unique<CStreamKindDlg>(nullptr); }},
    {"extract-kind", [] { return std::make_unique<CExtractKindDlg>(nullptr); }},
    {"luminance", [] { return std::make_unique<CLuminanceDlg>(nullptr, nullptr); }},
    {"mp3", [] { return std::make_unique<CMP3Set>(nullptr); }},
    {"wma", [] { return std::make_unique<CWMASet>(nullptr); }},
    {"clip-resize", MakeResize},
    {"movie-info", [] { return std::make_unique<CInfoAVIDlg>(nullptr); }},
    {"frame-header", [] { return std::make_unique<CBmpInfo>(nullptr); }},
};

// Text as drawn: a single '&' marks the mnemonic and takes no room.
QString Drawn(QString text) {
    // A doubled "&&" is parked as \x01 so that removing single ampersands leaves it, then restored
    // as one '&'; "Save && &Quit" becomes "Save \x01 &Quit", then "Save \x01 Quit", then "Save &
    // Quit".
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    return text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
}

// The room a control's text needs, and the room it has (width, height).
std::pair<QSize, QSize> Need(QWidget* w, const CDialog& dlg) {
    // Measures with the font the control itself draws with.
    const QFontMetrics fm(w->font());
    const QSize has = w->size();
    if (auto* l = qobject_cast<QLabel*>(w)) {
        // An empty label, like any control type not handled below, yields two equal default sizes,
        // so both comparisons in CheckDialog pass.
        if (l->text().isEmpty()) return {};
        const int frame = 2 * l->frameWidth();
        if (l->wordWrap()) {
            // A wrapping label is laid out at its width less the frame on both sides, with a
            // height of 10000 as unlimited room, so the needed height is that of the wrapped text.
            const QRect r = fm.boundingRect(QRect(0, 0, has.width() - frame, 10000),
                                            Qt::TextWordWrap, l->text());
            return {r.size() + QSize(frame, frame), has};
        }
        return {QSize(fm.horizontalAdvance(l->text()) + frame, fm.height() + frame), has};
    }
    if (auto* g = qobject_cast<QGroupBox*>(w))
        return {QSize(fm.horizontalAdvance(Drawn(g->title())) + 16, 0), has};
    if (auto* r = qobject_cast<QRadioButton*>(w))
        return {QSize(r->sizeHint().width(), fm.height()), has};
    if (auto* c = qobject_cast<QComboBox*>(w)) {
        int widest = 0;
        for (int i = 0; i < c->count(); ++i)
            widest = std::max(widest, fm.horizontalAdvance(c->itemText(i)));
        // A combo box must fit its widest item plus a 30-pixel allowance; an empty combo needs
        // just those 30.
        return {QSize(widest + 30, fm.height()), has};
    }
    if (auto* b = qobject_cast<QPushButton*>(w)) {
        // The icon button keeps its first 32 pixels for the icon.
        const int icon =
            dlg.GetDlgCtrlID(b) == IDOK && dynamic_cast<const CMyAboutDlg*>(&dlg) ? 32 : 0;
        return {QSize(fm.horizontalAdvance(Drawn(b->text())) + 10 + icon, fm.height() + 4), has};
    }
    return {};
}

std::string Describe(const char* dialog, const CDialog& dlg, QWidget* w) {
    return std::string(dialog) + " control " + std::to_string(dlg.GetDlgCtrlID(w)) + " \"" +
           w->property("text").toString().toStdString() + "\"";
}

void CheckDialog(const Maker& maker, const char* lang) {
    std::unique_ptr<CDialog> dlg = maker.make();
    // Modeless creation lets the geometry be read at once without anyone closing the dialog.
    ASSERT_TRUE(dlg->CreateModeless(nullptr));
    std::vector<QWidget*> placed;
    // Only direct children of the dialog are walked and hidden ones are skipped, so controls
    // nested in other widgets are not measured here.
    for (QWidget* w : dlg->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (w->isHidden()) continue;
        const std::string what = Describe(maker.name, *dlg, w) + " in " + lang;
        EXPECT_TRUE(dlg->rect().contains(w->geometry())) << what;
        const auto [need, has] = Need(w, *dlg);
        EXPECT_LE(need.width(), has.width()) << what;
        EXPECT_LE(need.height(), has.height()) << what;
        // Group boxes are left out of the overlap check because they enclose the controls drawn
        // over them.
        if (!qobject_cast<QGroupBox*>(w)) placed.push_back(w);
    }
    // Each unordered pair is compared once, since j starts after i.
    for (size_t i = 0; i < placed.size(); ++i)
        for (size_t j = i + 1; j < placed.size(); ++j)
            EXPECT_FALSE(placed[i]->geometry().intersects(placed[j]->geometry()))
                << Describe(maker.name, *dlg, placed[i]) << " overlaps "
                << Describe(maker.name, *dlg, placed[j]) << " in " << lang;
    // Pictures are saved only when the variable is set and not empty; the language part of the
    // name is its first two characters, giving names like avi-codec-ja.png and avi-codec-C..png.
    if (const char* out = std::getenv("TALVERN_SCREENSHOT_DIR"); out && *out) {
        QDir().mkpath(QString::fromUtf8(out));
        const QString file = QStringLiteral("%1/%2-%3.png")
                                 .arg(QString::fromUtf8(out), QString::fromUtf8(maker.name),
                                      QString::fromUtf8(lang).left(2));
        dlg->grab().save(file);
    }
}

// The letter a text's single '&' marks, lower case; 0 when it marks none.
QChar Mnemonic(const QString& text) {
    // The loop stops one short of the end because a mnemonic needs a following character, and a
    // doubled '&' is stepped over as a literal; "&&Save &As" gives 'a'.
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != QLatin1Char('&')) continue;
        if (text[i + 1] != QLatin1Char('&')) return text[i + 1].toLower();
        ++i;
    }
    return QChar();
}

// Two controls of one dialog with one mnemonic: Qt finds the key ambiguous and neither acts.
void CheckMnemonics(const Maker& maker, const char* lang) {
    std::unique_ptr<CDialog> dlg = maker.make();
    ASSERT_TRUE(dlg->CreateModeless(nullptr));
    std::map<QChar, QWidget*> owner;
    // Unlike the fit check this walks all descendants, so controls inside group boxes count too.
    for (QWidget* w : dlg->findChildren<QWidget*>()) {
        QString text;
        if (auto* b = qobject_cast<QAbstractButton*>(w))
            text = b->text();
        else if (auto* g = qobject_cast<QGroupBox*>(w))
            text = g->title();
        else if (auto* l = qobject_cast<QLabel*>(w); l && l->buddy())
            text = l->text();
        const QChar key = Mnemonic(text);
        if (key.isNull()) continue;
        // emplace keeps the first holder, so at names the control that claimed the key first and
        // fresh is false for every later one.
        const auto [at, fresh] = owner.emplace(key, w);
        EXPECT_TRUE(fresh) << Describe(maker.name, *dlg, w) << " shares its mnemonic with "
                           << Describe(maker.name, *dlg, at->second) << " in " << lang;
    }
}

class LabelsFit : public DialogFixture {};

}  // namespace

TEST_F(LabelsFit, EveryTextFitsItsControlInBothLanguages) {
    // Each pass sets the language for its scope and rebuilds every dialog under it.
    for (const char* lang : {"C.UTF-8", "ja_JP.UTF-8"}) {
        talvern::test::ScopedLanguage scope(lang);
        for (const Maker& m : kDialogs) CheckDialog(m, lang);
    }
}

TEST_F(LabelsFit, NoTwoControlsOfADialogShareAMnemonic) {
    for (const char* lang : {"C.UTF-8", "ja_JP.UTF-8"}) {
        talvern::test::ScopedLanguage scope(lang);
        for (const Maker& m : kDialogs) CheckMnemonics(m, lang);
    }
}
